/*
 * Turns a stream of XMLTV bytes, plain or gzip, into programme lists for the channels a playlist
 * wants. `XmltvReader::feed` settles the compression from the first two bytes, `feedXml` counts
 * and passes the XML to a libxml2 push parser, and the parser's callbacks build one channel or
 * programme at a time in `GuideData`, with the texts in its arena. The reader's `finish` tells a
 * complete guide from a cut one, and `GuideData::finish` then orders the lists and fills in
 * missing ends. `matchChannels` ties streams to channels by the same name folding that
 * `GuideWanted` filters with during reading.
 */
#include "services/xmltv.h"

#include "models/record.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace zelto {

namespace {

// A `Ref` packs the length into its low 22 bits, the offset into the next 22 and the block number
// above those 44. `kBlockSize` must therefore not exceed 4,194,303, or the length of a text that
// fills a block would spill into the offset.
constexpr int kLengthBits = 22;
constexpr int kOffsetBits = 22;
constexpr quint64 kLengthMask = (quint64(1) << kLengthBits) - 1;
constexpr quint64 kOffsetMask = (quint64(1) << kOffsetBits) - 1;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a year. For 1970-01-01 this gives year 1969, era 4, year of era 369, day of
    // year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, so that `yoe` stays
    // within 0 to 399.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

char16_t unitAt(QStringView text, qsizetype at) {
    return text[at].unicode();
}

char16_t unitAt(QByteArrayView text, qsizetype at) {
    return static_cast<unsigned char>(text[at]);
}

// Answers -1 as soon as one of the `count` characters is not an ASCII digit. The caller has to
// make sure that `at + count` lies within the text, since nothing here checks it.
template <typename View> int digitsAt(View text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = unitAt(text, at + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// `upper` has to be in capitals already, as only the text's letters are raised. The sizes are
// compared first, so the loop stays inside both.
template <typename View> bool sameLetters(View text, const char *upper) {
    const auto size = static_cast<qsizetype>(std::strlen(upper));
    if (text.size() != size)
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = unitAt(text, i);
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c != char16_t(upper[i]))
            return false;
    }
    return true;
}

// One reading of a time for both a text and the parser's UTF-8, whose times are all ASCII
// when they are times at all.
template <typename View> std::optional<qint64> parseTime(View text, bool *unknownZone) {
    if (unknownZone)
        *unknownZone = false;
    text = text.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && digits < 14 && unitAt(text, digits) >= u'0' &&
           unitAt(text, digits) <= u'9')
        ++digits;
    // Date and time may stop after the day, the hour or the minute, and what is absent counts as
    // 0: "2024010118" is 18:00:00. An odd count such as "202401011" cuts a field in half and is
    // refused.
    if (digits < 8 || digits % 2 != 0)
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 4, 2);
    const int day = digitsAt(text, 6, 2);
    const int hour = digits >= 10 ? digitsAt(text, 8, 2) : 0;
    const int minute = digits >= 12 ? digitsAt(text, 10, 2) : 0;
    const int second = digits >= 14 ? digitsAt(text, 12, 2) : 0;
    // Second 60 is let through for leap seconds and simply counts into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    qint64 offset = 0;
    const View zone = text.sliced(digits).trimmed();
    if (!zone.isEmpty()) {
        const char16_t sign = unitAt(zone, 0);
        bool known = false;
        if ((sign == u'+' || sign == u'-') && zone.size() >= 5) {
            // "+HHMM" or "+HH:MM", nothing after it.
            const bool colon = zone.size() == 6 && unitAt(zone, 3) == u':';
            if (zone.size() == 5 || colon) {
                const int hh = digitsAt(zone, 1, 2);
                const int mm = digitsAt(zone, colon ? 4 : 3, 2);
                if (hh >= 0 && hh <= 14 && mm >= 0 && mm < 60) {
                    // "-0330" gives -(3 * 3600 + 30 * 60) = -12600. The offset is subtracted at
                    // the end, so a zone west of Greenwich moves the time later in UTC.
                    offset = (qint64(hh) * 3600 + mm * 60) * (sign == u'-' ? -1 : 1);
                    known = true;
                }
            }
        } else if (sameLetters(zone, "Z") || sameLetters(zone, "UTC") || sameLetters(zone, "GMT")) {
            known = true;
        }
        // A zone that cannot be read does not lose the time: the offset stays 0, the time is taken
        // as UTC and the caller is told through the flag. "+1500" ends here, as hours above 14 are
        // not accepted.
        if (!known && unknownZone)
            *unknownZone = true;
    }
    // "20240101003000 +0200" is day 19723, so 1704067200 + 1800 - 7200 = 1704061800, which is
    // 22:30 UTC on the evening before.
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + qint64(hour) * 3600 +
           qint64(minute) * 60 + second - offset;
}

} // namespace

namespace {
XmltvLimits &limitsInUse() {
    static XmltvLimits limits;
    return limits;
}
} // namespace

// Hands out a copy, so a later `set` does not change limits that a caller has already taken.
XmltvLimits XmltvLimits::current() {
    return limitsInUse();
}

void XmltvLimits::set(const XmltvLimits &limits) {
    limitsInUse() = limits;
}

// An empty text takes no room and is `Ref` 0, which `view` reads back as empty. A text longer than
// a block is cut to one block.
TextArena::Ref TextArena::add(QByteArrayView utf8) {
    if (utf8.isEmpty())
        return 0;
    const qsizetype length = std::min<qsizetype>(utf8.size(), kBlockSize);
    // A text never spans two blocks: when the rest of the current one is too short it is left
    // unused and a new block begins. Blocks do not move once allocated, as the vector only holds
    // pointers to them, so views stay valid while later texts are added.
    if (kBlockSize - m_used < length) {
        m_blocks.push_back(std::make_unique<char[]>(static_cast<size_t>(kBlockSize)));
        m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, utf8.data(), static_cast<size_t>(length));
    // Block 1, offset 10 and length 5 become (1 << 44) | (10 << 22) | 5.
    const Ref ref = (quint64(m_blocks.size() - 1) << (kLengthBits + kOffsetBits)) |
                    (quint64(m_used) << kLengthBits) | quint64(length);
    m_used += length;
    return ref;
}

QByteArrayView TextArena::view(Ref ref) const {
    const auto length = static_cast<qsizetype>(ref & kLengthMask);
    if (length == 0)
        return {};
    const auto offset = static_cast<qsizetype>((ref >> kLengthBits) & kOffsetMask);
    const auto block = static_cast<size_t>(ref >> (kLengthBits + kOffsetBits));
    // A reference that points beyond the blocks held here reads as empty instead of reaching
    // outside them.
    if (block >= m_blocks.size() || offset + length > kBlockSize)
        return {};
    return QByteArrayView(m_blocks[block].get() + offset, length);
}

QString TextArena::text(Ref ref) const {
    return QString::fromUtf8(view(ref));
}

// A channel is known by its position in `channels`, and `index` maps its id to that position, so
// the two must grow together and no channel may be removed or reordered. Callers keep the number
// rather than a reference, because adding a channel can move the others.
int GuideData::channelOf(const QString &id) {
    const auto it = index.constFind(id);
    if (it != index.constEnd())
        return *it;
    const int at = static_cast<int>(channels.size());
    channels.push_back(GuideChannel{id, {}, {}});
    index.insert(id, at);
    return at;
}

qsizetype GuideData::programmeCount() const {
    qsizetype n = 0;
    for (const GuideChannel &channel : channels)
        n += qsizetype(channel.programmes.size());
    return n;
}

void GuideData::finish() {
    for (GuideChannel &channel : channels) {
        auto &list = channel.programmes;
        // The order of these steps matters. The stable sort keeps programmes with the same start
        // in the order they were read, so `unique` retains the first of them. Only then is the
        // next entry certain to start later, which makes its start a usable end.
        std::stable_sort(
            list.begin(), list.end(),
            [](const GuideProgramme &a, const GuideProgramme &b) { return a.start < b.start; });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const GuideProgramme &a, const GuideProgramme &b) {
                                   return a.start == b.start;
                               }),
                   list.end());
        // A stop of 0 means that the guide gave none. With starts at 1000 and 1600 and no stop on
        // the first, the first ends at 1600.
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].stop == 0 && i + 1 < list.size())
                list[i].stop = list[i + 1].start;
        }
        // A last programme without an end has nothing to end it.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const GuideProgramme &p) { return p.stop <= p.start; }),
                   list.end());
        list.shrink_to_fit();
    }
}

// White space anywhere in the name is dropped and case is folded, so "BBC One HD" and "bbconehd"
// are equal. `GuideWanted` and `matchChannels` both depend on this; if they folded differently,
// channels could be discarded during reading that the matching would have found.
QString foldedName(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (!c.isSpace())
            out.append(c);
    }
    return out.toCaseFolded();
}

QHash<qint64, int> matchChannels(const QList<GuideChannelKey> &keys, const GuideData &guide) {
    QHash<QString, int> foldedIds;
    QHash<QString, int> names;
    for (int i = 0; i < int(guide.channels.size()); ++i) {
        const GuideChannel &channel = guide.channels[size_t(i)];
        // `insert` replaces, so among ids that fold alike the last channel stands, while for
        // display names below the first one is kept.
        foldedIds.insert(foldedName(channel.id), i);
        for (const QString &name : channel.names) {
            const QString folded = foldedName(name);
            if (!names.contains(folded))
                names.insert(folded, i);
        }
    }
    // A guide that names its channels only by id still matches playlists that name them so.
    for (auto it = foldedIds.cbegin(); it != foldedIds.cend(); ++it) {
        // A display name takes precedence over another channel's id that folds to the same text.
        if (!names.contains(it.key()))
            names.insert(it.key(), it.value());
    }
    QHash<qint64, int> out;
    for (const GuideChannelKey &key : keys) {
        // The most exact clue is tried first: the id as written, the folded id, then the
        // playlist's guide name and last its own name. A stream that none of them finds is left
        // out of the answer.
        int found = -1;
        if (!key.tvgId.isEmpty()) {
            found = guide.index.value(key.tvgId, -1);
            if (found < 0)
                found = foldedIds.value(foldedName(key.tvgId), -1);
        }
        if (found < 0 && !key.tvgName.isEmpty())
            found = names.value(foldedName(key.tvgName), -1);
        if (found < 0 && !key.name.isEmpty())
            found = names.value(foldedName(key.name), -1);
        if (found >= 0)
            out.insert(key.streamId, found);
    }
    return out;
}

// Ids and names share the one folded set because `matchChannels` also lets a playlist name match a
// guide id. What this filter accepts has to cover everything matched there, as programmes it turns
// away are never stored.
GuideWanted::GuideWanted(const QList<GuideChannelKey> &keys) {
    for (const GuideChannelKey &key : keys) {
        if (!key.tvgId.isEmpty()) {
            m_ids.insert(key.tvgId);
            m_folded.insert(foldedName(key.tvgId));
        }
        if (!key.tvgName.isEmpty())
            m_folded.insert(foldedName(key.tvgName));
        if (!key.name.isEmpty())
            m_folded.insert(foldedName(key.name));
    }
}

bool GuideWanted::wantsId(const QString &id) const {
    return m_ids.contains(id) || m_folded.contains(foldedName(id));
}

bool GuideWanted::wantsName(const QString &name) const {
    return m_folded.contains(foldedName(name));
}

std::optional<qint64> parseXmltvTime(QStringView text, bool *unknownZone) {
    return parseTime(text, unknownZone);
}

// ---------------------------------------------------------------------------------------

XmltvReader::XmltvReader(const GuideWanted &wanted, GuideData &out, qint64 from, qint64 to,
                         XmltvLimits limits)
    : m_wanted(wanted), m_out(out), m_from(from), m_to(to), m_limits(limits) {
    startParser();
}

// The first failure is the one reported, since later ones are usually its consequences. A set
// `m_error` is also the signal on which feeding, parsing and the callbacks stop.
void XmltvReader::fail(const QString &message) {
    if (!m_error)
        m_error = message;
}

void XmltvReader::failXml(const QString &message) {
    // Servers answer a login or error page where the guide should be.
    const QByteArray start = m_start.trimmed().left(16).toLower();
    if (start.startsWith("<!doctype html") || start.startsWith("<html"))
        fail(QStringLiteral("The guide address answered something that is not a guide (it "
                            "starts with <html>)"));
    else
        fail(message);
}

// False means that no more bytes are wanted, either because reading failed or because the closing
// tag has been seen; `finish` tells which.
bool XmltvReader::feed(QByteArrayView bytes) {
    if (m_error || m_done)
        return false;
    if (!m_gzip) {
        // One byte cannot settle whether this is gzip, whose data starts with 1f 8b, so bytes are
        // held back until there are two.
        m_head.append(bytes);
        if (m_head.size() < 2)
            return true;
        m_gzip = static_cast<unsigned char>(m_head[0]) == 0x1f &&
                 static_cast<unsigned char>(m_head[1]) == 0x8b;
        if (*m_gzip)
            m_inflater = std::make_unique<Inflater>(Inflater::Kind::Gzip);
        // The held bytes move into a local array that outlives the nested call, whose view points
        // into it. With `m_gzip` now set, that call cannot come through here again.
        const QByteArray head = std::move(m_head);
        m_head.clear();
        return feed(head);
    }
    if (!*m_gzip)
        return feedXml(bytes);
    const bool ok = m_inflater->feed(bytes, [this](QByteArrayView xml) { return feedXml(xml); });
    // The inflater may also have stopped because `feedXml` wanted no more, after an error or the
    // closing tag, so damage is reported only when neither is the case.
    if (!ok && !m_error && !m_done && m_inflater->damaged())
        fail(QStringLiteral("The guide's compressed data is damaged"));
    return !m_error && !m_done;
}

// To be called after the last `feed`. The checks run from the most specific cause to the least: an
// error already recorded, compressed data cut short, then XML cut short. Once the closing tag has
// been read, a missing end of the compressed data no longer matters.
bool XmltvReader::finish() {
    if (!m_gzip && !m_head.isEmpty()) {
        // Fewer than two bytes in all: plain text.
        m_gzip = false;
        const QByteArray head = std::move(m_head);
        m_head.clear();
        feedXml(head);
    }
    if (m_error)
        return false;
    if (m_gzip && *m_gzip && !m_done && !m_inflater->complete()) {
        fail(QStringLiteral("The guide's compressed data ends early"));
        return false;
    }
    if (!m_done && m_xmlBytes > 0) {
        // Set before the closing parse so that `onError` takes a complaint about the missing rest
        // as the line where the guide ends, not as malformed XML.
        m_finishing = true;
        parse({}, true);
        if (m_error)
            return false;
    }
    if (!m_done) {
        fail(m_xmlBytes == 0 ? QStringLiteral("The guide address gave an empty answer")
                             : QStringLiteral("The guide ends early, at line %1").arg(m_endLine));
        return false;
    }
    return true;
}

bool XmltvReader::feedXml(QByteArrayView xml) {
    if (m_error || m_done)
        return false;
    // For gzip these are the unpacked bytes, so a small download that expands enormously meets the
    // limit too. The piece that crosses it is not parsed. The shift gives whole MiB: 209715200 >>
    // 20 is 200.
    m_xmlBytes += xml.size();
    if (m_xmlBytes > m_limits.maxBytes) {
        fail(QStringLiteral("The guide is larger than %1 MiB").arg(m_limits.maxBytes >> 20));
        return false;
    }
    // The opening bytes are kept for `failXml`, which looks at them to recognise a web page.
    if (m_start.size() < 256)
        m_start.append(xml.first(qMin<qsizetype>(xml.size(), 256 - m_start.size())));
    parse(xml, false);
    return !m_error && !m_done;
}

void XmltvReader::endChannel() {
    const auto seen = m_seenIds.constFind(m_channelId);
    // An id can be in `m_seenIds` merely because a programme used it, so only one declared before
    // counts as repeated.
    const bool repeated = seen != m_seenIds.constEnd() && m_declared.contains(m_channelId);
    if (repeated)
        ++m_stats.repeatedChannels;
    m_declared.insert(m_channelId);
    int index = seen != m_seenIds.constEnd() ? *seen : -1;
    // An id turned down earlier is judged again, because the display names known now may match
    // where the id alone did not. Programmes already skipped for it are not brought back.
    if (index < 0) {
        bool wanted = m_wanted.wantsId(m_channelId);
        for (qsizetype i = 0; !wanted && i < m_names.size(); ++i)
            wanted = m_wanted.wantsName(m_names[i]);
        if (wanted)
            index = m_out.channelOf(m_channelId);
    }
    m_seenIds.insert(m_channelId, index);
    if (index >= 0) {
        QStringList &names = m_out.channels[size_t(index)].names;
        for (const QString &name : std::as_const(m_names)) {
            if (names.size() < m_limits.maxNames && !names.contains(name))
                names.append(name);
        }
    }
    // A programme read before this declaration may have been given another answer.
    m_haveLastChannel = false;
}

void XmltvReader::finishProgramme(QByteArrayView title, QByteArrayView desc) {
    // `kept` in `m_out` belongs to the data being filled, so readers that fill the same
    // `GuideData` one after another share this limit. The error is only recorded here; `onEnd`
    // stops the parser.
    if (m_out.kept >= m_limits.maxProgrammes) {
        fail(QStringLiteral("The guides have more than %1 programmes").arg(m_limits.maxProgrammes));
        return;
    }
    GuideProgramme programme = m_programme;
    programme.title = m_out.text.add(title);
    programme.desc = m_out.text.add(desc);
    // `m_channel` was set when the element opened and still holds, as channels are only ever
    // added. An empty list reserves room for 8 and a full one of 8 for 8 + 4 + 8 = 20.
    std::vector<GuideProgramme> &list = m_out.channels[size_t(m_channel)].programmes;
    // Grown by half rather than doubled: the lists of a large guide are most of its memory.
    if (list.size() == list.capacity())
        list.reserve(list.size() + list.size() / 2 + 8);
    list.push_back(programme);
    ++m_stats.kept;
    ++m_out.kept;
}

namespace {

QByteArrayView bytesOf(const unsigned char *text, qsizetype size) {
    return QByteArrayView(reinterpret_cast<const char *>(text), size);
}

// The length of the UTF-8 character that starts with `lead` (1 for a broken one).
int utf8Length(unsigned char lead) {
    return lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// The code point at the start of `text`, or at its end, for trimming by Unicode's spaces.
char32_t firstCodePoint(QByteArrayView text, int *length) {
    // The text must not be empty. The length is capped at what is left, so a character cut off at
    // the end is not read past.
    const auto lead = static_cast<unsigned char>(text[0]);
    *length = std::min<int>(utf8Length(lead), int(text.size()));
    if (*length == 1)
        return lead;
    // The shift leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four. C2 A0 gives 2, then (2 << 6) | 0x20 = 0xA0, the no-break space.
    char32_t c = lead & (0x7f >> *length);
    for (int i = 1; i < *length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    return c;
}

char32_t lastCodePoint(QByteArrayView text, int *length) {
    // Steps back over at most three continuation bytes, the most a UTF-8 character can have after
    // its lead.
    qsizetype at = text.size() - 1;
    while (at > 0 && text.size() - at < 4 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
        --at;
    return firstCodePoint(text.sliced(at), length);
}

// The text without white space around it (as QString::trimmed sees white space), cut to
// `maxBytes` without cutting a character.
QByteArrayView trimmedUtf8(QByteArrayView text, qsizetype maxBytes) {
    int length = 0;
    while (!text.isEmpty() && QChar::isSpace(firstCodePoint(text, &length)))
        text = text.sliced(length);
    while (!text.isEmpty() && QChar::isSpace(lastCodePoint(text, &length)))
        text.chop(length);
    if (text.size() > maxBytes) {
        // `text[size]` is the first byte to be dropped. While it continues a character the cut
        // would split that character, so it moves back: "abc€" is 6 bytes, and a limit of 4 lands
        // inside the euro sign and leaves "abc".
        qsizetype size = maxBytes;
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80)
            --size;
        text = text.first(size);
    }
    return text;
}

// libxml2 hands an attribute's "&" over as "&#38;", for a tree builder to read again.
QByteArray attributeText(const unsigned char *begin, const unsigned char *end) {
    QByteArray text(reinterpret_cast<const char *>(begin), end - begin);
    if (text.contains('&'))
        text.replace("&#38;", "&");
    return text;
}

XmltvReader *readerOf(void *context) {
    return static_cast<XmltvReader *>(context);
}

} // namespace

void XmltvReader::ParserFree::operator()(_xmlParserCtxt *parser) const {
    xmlFreeParserCtxt(parser);
}

void XmltvReader::startParser() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    xmlSAXHandler handler;
    // Callbacks left null are events that libxml2 passes over, so no tree is built and no memory
    // is spent on one.
    std::memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 would use neither the namespace-aware element callbacks nor
    // `serror`.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = [](void *context, const xmlChar *name, const xmlChar *prefix,
                                const xmlChar *, int, const xmlChar **, int attributeCount, int,
                                const xmlChar **attributes) {
        readerOf(context)->onStart(name, prefix, attributeCount, attributes);
    };
    handler.endElementNs = [](void *context, const xmlChar *, const xmlChar *, const xmlChar *) {
        readerOf(context)->onEnd();
    };
    handler.characters = [](void *context, const xmlChar *text, int size) {
        readerOf(context)->onText(text, size);
    };
    handler.cdataBlock = handler.characters;
    handler.reference = [](void *context, const xmlChar *name) {
        readerOf(context)->onReference(name);
    };
    // Declared entities are how a few hundred bytes expand into gigabytes, or reach out to
    // files and addresses: a guide that declares any is not read. No entity is ever looked
    // up, so none is expanded even before the declaration is seen.
    handler.entityDecl = [](void *context, const xmlChar *, int, const xmlChar *, const xmlChar *,
                            xmlChar *) {
        readerOf(context)->onError(XML_ERR_FATAL, XML_ERR_ENTITY_PROCESSING, nullptr, nullptr, 0);
    };
    handler.unparsedEntityDecl = [](void *context, const xmlChar *, const xmlChar *,
                                    const xmlChar *, const xmlChar *) {
        readerOf(context)->onError(XML_ERR_FATAL, XML_ERR_ENTITY_PROCESSING, nullptr, nullptr, 0);
    };
    handler.serror = [](void *context, xmlErrorPtr error) {
        readerOf(context)->onError(error->level, error->code, error->message, error->str1,
                                   error->line);
    };
    // libxml2 copies the handler, so the local one may go, but it keeps `this` as the callbacks'
    // context: the reader has to stay at its address while the parser lives.
    m_parser.reset(xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr));
    if (!m_parser) {
        fail(QStringLiteral("The guide could not be read: out of memory"));
        return;
    }
    // Never the network, never an external document type, never entity substitution, and
    // the parser's own bounds on names, texts and depth kept (no huge documents).
    xmlCtxtUseOptions(m_parser.get(), XML_PARSE_NONET | XML_PARSE_NOWARNING);
    // The parser takes element and attribute names from its dictionary, which has one address for
    // each distinct name. Looking up the tags in the same dictionary lets `onStart` compare
    // pointers instead of letters. The pointers are valid only as long as this parser's
    // dictionary.
    xmlDictPtr dict = m_parser->dict;
    auto name = [dict](const char *text) {
        return xmlDictLookup(dict, reinterpret_cast<const xmlChar *>(text), -1);
    };
    m_tags = {name("tv"),           name("programme"), name("channel"),
              name("display-name"), name("title"),     name("desc"),
              name("start"),        name("stop"),      name("id")};
}

void XmltvReader::parse(QByteArrayView xml, bool last) {
    if (!m_parser)
        return;
    // In pieces, so that the parser never holds more than one of them besides what it has
    // not yet read.
    constexpr qsizetype kPiece = 64 * 1024;
    // The body runs at least once because `finish` passes no bytes and still has to tell the
    // parser that the input is over. 150 KiB go in as 64, 64 and 22, and the end flag goes with
    // the last piece alone. Failures arrive through `onError`, so the return value is not needed.
    do {
        const qsizetype size = std::min(xml.size(), kPiece);
        const bool end = last && size == xml.size();
        xmlParseChunk(m_parser.get(), xml.data(), int(size), end ? 1 : 0);
        xml = xml.sliced(size);
    } while (!xml.isEmpty() && !m_error && !m_done);
}

void XmltvReader::onError(int level, int code, const char *message, const char *name, int line) {
    // Below the fatal level the parser carries on by itself, and so does the reading.
    if (level != XML_ERR_FATAL || m_error || m_done)
        return;
    // A missing message marks the calls made by the entity callbacks in `startParser`, as opposed
    // to an error raised by libxml2 itself.
    if (code == XML_ERR_ENTITY_PROCESSING && !message) {
        fail(QStringLiteral("The guide declares entities of its own, which are not read"));
    } else if (m_finishing) {
        // What could not be read once the last byte had come is where the guide was cut.
        m_endLine = line;
        return;
    } else if (code == XML_ERR_UNDECLARED_ENTITY && name) {
        failXml(QStringLiteral("The guide is not well-formed XML at line %1: Entity '%2' not "
                               "declared.")
                    .arg(line)
                    .arg(QString::fromUtf8(name).left(40)));
    } else {
        // The parser's own words mean nothing to a user; the line is where to look.
        failXml(QStringLiteral("The guide is not well-formed XML at line %1: check the guide "
                               "address or ask the provider")
                    .arg(line));
    }
    xmlStopParser(m_parser.get());
}

void XmltvReader::onStart(const unsigned char *name, const unsigned char *prefix,
                          int attributeCount, const unsigned char **attributes) {
    // Counted before any return, since `onEnd` takes one off for skipped elements as well;
    // otherwise the depths would drift apart.
    ++m_depth;
    if (m_skipDepth || m_error || m_done)
        return;
    // The name is nulled below when it has a prefix, which makes it equal to no tag; the error
    // message still needs the original.
    const unsigned char *const shown = name;
    // Names with a prefix are another vocabulary's.
    if (prefix)
        name = nullptr;
    auto attribute = [&](const unsigned char *wanted) -> const unsigned char ** {
        for (int i = 0; i < attributeCount; ++i) {
            // libxml2 passes five pointers per attribute: name, prefix, namespace, start of the
            // value and its end. The value is not terminated by a null, so both ends are needed.
            const unsigned char **at = attributes + 5 * i;
            if (at[0] == wanted && !at[1])
                return at;
        }
        return nullptr;
    };
    if (m_depth == 1) {
        if (name != m_tags.tv) {
            failXml(QStringLiteral("The guide address answered something that is not a guide "
                                   "(it starts with <%1>)")
                        .arg(QString::fromUtf8(reinterpret_cast<const char *>(shown)).left(40)));
            xmlStopParser(m_parser.get());
        }
        return;
    }
    if (m_depth == 2) {
        if (name == m_tags.programme) {
            ++m_stats.programmes;
            const unsigned char **channel = attribute(m_tags.channel);
            const QByteArrayView channelText =
                channel ? bytesOf(channel[3], channel[4] - channel[3]) : QByteArrayView();
            int index = -1;
            // Programmes of one channel usually follow each other, so comparing the raw bytes with
            // the previous ones saves the decoding and the table lookups.
            if (m_haveLastChannel && channelText == m_lastChannel) {
                index = m_lastChannelIndex;
            } else {
                const QByteArray bytes =
                    channel ? attributeText(channel[3], channel[4]) : QByteArray();
                const QString id = QString::fromUtf8(bytes);
                const auto known = m_seenIds.constFind(id);
                if (known != m_seenIds.constEnd())
                    index = *known;
                else if (m_wanted.wantsId(id))
                    index = m_out.channelOf(id);
                // A refusal is remembered as -1, so an unwanted id is folded and searched for once
                // and not for each of its programmes.
                m_seenIds.insert(id, index);
                // Copied, because the view points into the parser's memory, which is only valid
                // during this callback.
                m_lastChannel = channelText.toByteArray();
                m_haveLastChannel = true;
                m_lastChannelIndex = index;
            }
            // Most of a large guide is channels the playlist does not have: those are skipped
            // before their times are read.
            if (index < 0) {
                // Everything up to the matching end tag is now ignored; `onEnd` clears the mark
                // when it comes back to this depth.
                m_skipDepth = m_depth;
                return;
            }
            auto timeOf = [&](const unsigned char *which, bool *zone) -> std::optional<qint64> {
                const unsigned char **at = attribute(which);
                if (!at)
                    return std::nullopt;
                return parseTime(bytesOf(at[3], at[4] - at[3]), zone);
            };
            bool unknownZone = false;
            const std::optional<qint64> start = timeOf(m_tags.start, &unknownZone);
            bool stopZone = false;
            std::optional<qint64> stop = timeOf(m_tags.stop, &stopZone);
            // Real guides write a programme that crosses midnight with its stop on the start's
            // date: a stop less than a day before the start is on the next day.
            if (start && stop && *stop < *start && *start - *stop < 86400)
                *stop += 86400;
            if (!start) {
                ++m_stats.badTime;
                m_skipDepth = m_depth;
                return;
            }
            if (unknownZone || stopZone)
                ++m_stats.unknownZone;
            // Taken before the window is checked, so it shows how far the guide reaches even when
            // its programmes are all too old to keep.
            m_stats.newestStop = std::max(m_stats.newestStop, stop ? *stop : *start);
            // The midnight correction has to come first: 23:30 to 00:15 on the same date is 83700
            // seconds backwards, and a day added makes it 45 minutes. What still fails here is a
            // stop equal to the start or at least a day before it.
            if (stop && *start >= *stop) {
                ++m_stats.backwards;
                m_skipDepth = m_depth;
                return;
            }
            const qint64 last = std::numeric_limits<quint32>::max();
            // Times are stored in 32 bits, so values that would wrap are dropped. A programme with
            // a stop must overlap the window. One without may start up to a day before it, as its
            // end is filled in later: with `m_from` at 100000, a start of 13600 is still kept.
            const bool outside = *start < 0 || *start > last || (stop && *stop > last) ||
                                 (stop ? (*stop <= m_from || *start >= m_to)
                                       : (*start >= m_to || *start < m_from - 86400));
            if (outside) {
                ++m_stats.outsideWindow;
                m_skipDepth = m_depth;
                return;
            }
            m_in = In::Programme;
            m_channel = index;
            // 0 can stand for a missing stop because a real one lies after a start that is not
            // negative.
            m_programme = GuideProgramme{quint32(*start), quint32(stop.value_or(0)), 0, 0};
            m_haveTitle = m_haveDesc = false;
            // `resize(0)` keeps the allocated buffer for the next programme, where `clear` would
            // give it up.
            m_title.resize(0);
            m_desc.resize(0);
            return;
        }
        if (name == m_tags.channel) {
            const unsigned char **id = attribute(m_tags.id);
            m_channelId = id ? QString::fromUtf8(attributeText(id[3], id[4])) : QString();
            m_names.clear();
            m_in = In::Channel;
            // Programmes refer to a channel by its id, so a declaration without one is of no use
            // and is skipped whole.
            if (m_channelId.isEmpty()) {
                m_in = In::Nothing;
                m_skipDepth = m_depth;
            }
            return;
        }
        m_skipDepth = m_depth;
        return;
    }
    // Only the first title and the first description count; further ones, such as other languages,
    // fall through to the skip below.
    if (m_depth == 3 && m_in == In::Channel && name == m_tags.displayName &&
        m_names.size() < m_limits.maxNames) {
        m_field = Field::DisplayName;
    } else if (m_depth == 3 && m_in == In::Programme && name == m_tags.title && !m_haveTitle) {
        m_field = Field::Title;
    } else if (m_depth == 3 && m_in == In::Programme && name == m_tags.desc && !m_haveDesc) {
        m_field = Field::Desc;
    } else {
        // This also catches markup inside a field. `m_field` stays set, so the text goes on after
        // the inner element: "A <b>x</b> C" keeps the "A" and the "C" and loses the "x".
        m_skipDepth = m_depth;
        return;
    }
    m_fieldDepth = m_depth;
    m_fieldText.resize(0);
}

// The parser may deliver one text in several calls, cut anywhere, so the pieces are joined here
// and trimmed in `onEnd`.
void XmltvReader::onText(const unsigned char *text, int size) {
    if (m_field == Field::None || m_skipDepth || m_depth != m_fieldDepth)
        return;
    QByteArrayView piece = bytesOf(text, size);
    // White space before the text is no part of it, nor of what the limit allows.
    if (m_fieldText.isEmpty()) {
        qsizetype skip = 0;
        while (skip < piece.size() &&
               (piece[skip] == ' ' || (piece[skip] >= '\t' && piece[skip] <= '\r')))
            ++skip;
        piece = piece.sliced(skip);
    }
    // One byte past the limit tells whether the cut falls inside a character.
    const qsizetype limit =
        (m_field == Field::Desc ? m_limits.maxDescBytes : m_limits.maxTitleBytes) + 1;
    const qsizetype room = limit - m_fieldText.size();
    if (room > 0)
        m_fieldText.append(piece.first(std::min(room, piece.size())));
}

// A reference to `nbsp` counts as a plain space; any other name adds nothing, so the letters
// around it close up.
void XmltvReader::onReference(const unsigned char *name) {
    // An entity of an external document type, which is never fetched.
    if (m_field != Field::None && !m_skipDepth && m_depth == m_fieldDepth &&
        bytesOf(name, qsizetype(std::strlen(reinterpret_cast<const char *>(name)))) == "nbsp")
        onText(reinterpret_cast<const unsigned char *>(" "), 1);
}

void XmltvReader::onEnd() {
    if (m_error || m_done) {
        --m_depth;
        return;
    }
    // The ends of elements nested in a skipped one come through here too, deeper than the mark,
    // and leave it in place.
    if (m_skipDepth) {
        if (m_depth == m_skipDepth)
            m_skipDepth = 0;
    } else if (m_field != Field::None && m_depth == m_fieldDepth) {
        switch (m_field) {
        case Field::DisplayName:
            if (const QByteArrayView text = trimmedUtf8(m_fieldText, m_limits.maxTitleBytes);
                !text.isEmpty())
                m_names.append(QString::fromUtf8(text));
            break;
        case Field::Title:
            // Swapping hands the text over without a copy and leaves the old buffer for the next
            // field to reuse.
            m_title.swap(m_fieldText);
            m_haveTitle = true;
            break;
        case Field::Desc:
            m_desc.swap(m_fieldText);
            m_haveDesc = true;
            break;
        case Field::None:
            break;
        }
        m_field = Field::None;
    } else if (m_depth == 2 && m_in == In::Programme) {
        // The views point into `m_title` and `m_desc`; the arena copies them before the next
        // programme overwrites either.
        finishProgramme(trimmedUtf8(m_title, m_limits.maxTitleBytes),
                        trimmedUtf8(m_desc, m_limits.maxDescBytes));
        m_in = In::Nothing;
    } else if (m_depth == 2 && m_in == In::Channel) {
        endChannel();
        m_in = In::Nothing;
    }
    // What follows the guide's end is not read, however much of it has arrived.
    if (m_depth == 1)
        m_done = true;
    --m_depth;
    // Reached with an error when `finishProgramme` has just hit the programme limit, and with
    // `m_done` at the root's closing tag.
    if (m_error || m_done)
        xmlStopParser(m_parser.get());
}

} // namespace zelto
