#include "services/xmltv.h"

#include "models/record.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <limits>

namespace zelto {

namespace {

constexpr int kLengthBits = 22;
constexpr int kOffsetBits = 22;
constexpr quint64 kLengthMask = (quint64(1) << kLengthBits) - 1;
constexpr quint64 kOffsetMask = (quint64(1) << kOffsetBits) - 1;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

int digitsAt(QStringView text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[at + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Appends at most what is left of `limit` characters.
void appendBounded(QString &to, QStringView text, qsizetype limit) {
    const qsizetype room = limit - to.size();
    if (room > 0)
        to.append(text.left(room));
}

// The text without white space around it as UTF-8, cut to `maxBytes`, in `buffer`, which is
// kept from one programme to the next so that no programme allocates its own.
QByteArrayView cutUtf8(QStringView text, qsizetype maxBytes, QByteArray &buffer) {
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype room = encoder.requiredSpace(text.size());
    if (buffer.size() < room)
        buffer.resize(room);
    char *const start = buffer.data();
    qsizetype size = encoder.appendToBuffer(start, text) - start;
    if (size > maxBytes) {
        size = maxBytes;
        // Never cut inside a character.
        while (size > 0 && (static_cast<unsigned char>(buffer[size]) & 0xc0) == 0x80)
            --size;
    }
    return QByteArrayView(start, size);
}

} // namespace

namespace {
XmltvLimits &limitsInUse() {
    static XmltvLimits limits;
    return limits;
}
} // namespace

XmltvLimits XmltvLimits::current() {
    return limitsInUse();
}

void XmltvLimits::set(const XmltvLimits &limits) {
    limitsInUse() = limits;
}

TextArena::Ref TextArena::add(QByteArrayView utf8) {
    if (utf8.isEmpty())
        return 0;
    const qsizetype length = std::min<qsizetype>(utf8.size(), kBlockSize);
    if (kBlockSize - m_used < length) {
        m_blocks.push_back(std::make_unique<char[]>(static_cast<size_t>(kBlockSize)));
        m_used = 0;
    }
    std::memcpy(m_blocks.back().get() + m_used, utf8.data(), static_cast<size_t>(length));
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
    if (block >= m_blocks.size() || offset + length > kBlockSize)
        return {};
    return QByteArrayView(m_blocks[block].get() + offset, length);
}

QString TextArena::text(Ref ref) const {
    return QString::fromUtf8(view(ref));
}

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
        std::stable_sort(
            list.begin(), list.end(),
            [](const GuideProgramme &a, const GuideProgramme &b) { return a.start < b.start; });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const GuideProgramme &a, const GuideProgramme &b) {
                                   return a.start == b.start;
                               }),
                   list.end());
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
        foldedIds.insert(foldedName(channel.id), i);
        for (const QString &name : channel.names) {
            const QString folded = foldedName(name);
            if (!names.contains(folded))
                names.insert(folded, i);
        }
    }
    // A guide that names its channels only by id still matches playlists that name them so.
    for (auto it = foldedIds.cbegin(); it != foldedIds.cend(); ++it) {
        if (!names.contains(it.key()))
            names.insert(it.key(), it.value());
    }
    QHash<qint64, int> out;
    for (const GuideChannelKey &key : keys) {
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
    if (unknownZone)
        *unknownZone = false;
    text = text.trimmed();
    qsizetype digits = 0;
    while (digits < text.size() && digits < 14 && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    if (digits < 8 || digits % 2 != 0)
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 4, 2);
    const int day = digitsAt(text, 6, 2);
    const int hour = digits >= 10 ? digitsAt(text, 8, 2) : 0;
    const int minute = digits >= 12 ? digitsAt(text, 10, 2) : 0;
    const int second = digits >= 14 ? digitsAt(text, 12, 2) : 0;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    qint64 offset = 0;
    QStringView zone = text.sliced(digits).trimmed();
    if (!zone.isEmpty()) {
        const QChar sign = zone[0];
        bool known = false;
        if ((sign == u'+' || sign == u'-') && zone.size() >= 5) {
            // "+HHMM" or "+HH:MM", nothing after it.
            const bool colon = zone.size() == 6 && zone[3] == u':';
            if (zone.size() == 5 || colon) {
                const int hh = digitsAt(zone, 1, 2);
                const int mm = digitsAt(zone, colon ? 4 : 3, 2);
                if (hh >= 0 && hh <= 14 && mm >= 0 && mm < 60) {
                    offset = (qint64(hh) * 3600 + mm * 60) * (sign == u'-' ? -1 : 1);
                    known = true;
                }
            }
        } else if (zone.compare(u"Z", Qt::CaseInsensitive) == 0 ||
                   zone.compare(u"UTC", Qt::CaseInsensitive) == 0 ||
                   zone.compare(u"GMT", Qt::CaseInsensitive) == 0) {
            known = true;
        }
        if (!known && unknownZone)
            *unknownZone = true;
    }
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + qint64(hour) * 3600 +
           qint64(minute) * 60 + second - offset;
}

// ---------------------------------------------------------------------------------------

XmltvReader::XmltvReader(const GuideWanted &wanted, GuideData &out, qint64 from, qint64 to,
                         XmltvLimits limits)
    : m_wanted(wanted), m_out(out), m_from(from), m_to(to), m_limits(limits) {
    m_xml.setNamespaceProcessing(false);
    // Entity declarations stop the reading (see DTD below); this only bounds what a single
    // predefined or character reference could do.
    m_xml.setEntityExpansionLimit(64);
}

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

bool XmltvReader::feed(QByteArrayView bytes) {
    if (m_error || m_done)
        return false;
    if (!m_gzip) {
        m_head.append(bytes);
        if (m_head.size() < 2)
            return true;
        m_gzip = static_cast<unsigned char>(m_head[0]) == 0x1f &&
                 static_cast<unsigned char>(m_head[1]) == 0x8b;
        if (*m_gzip)
            m_inflater = std::make_unique<Inflater>(Inflater::Kind::Gzip);
        const QByteArray head = std::move(m_head);
        m_head.clear();
        return feed(head);
    }
    if (!*m_gzip)
        return feedXml(bytes);
    const bool ok = m_inflater->feed(bytes, [this](QByteArrayView xml) { return feedXml(xml); });
    if (!ok && !m_error && !m_done && m_inflater->damaged())
        fail(QStringLiteral("The guide's compressed data is damaged"));
    return !m_error && !m_done;
}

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
    if (!m_done) {
        fail(m_xmlBytes == 0
                 ? QStringLiteral("The guide address gave an empty answer")
                 : QStringLiteral("The guide ends early, at line %1").arg(m_xml.lineNumber()));
        return false;
    }
    return true;
}

bool XmltvReader::feedXml(QByteArrayView xml) {
    if (m_error || m_done)
        return false;
    m_xmlBytes += xml.size();
    if (m_xmlBytes > m_limits.maxBytes) {
        fail(QStringLiteral("The guide is larger than %1 MiB").arg(m_limits.maxBytes >> 20));
        return false;
    }
    if (m_start.size() < 256)
        m_start.append(xml.first(qMin<qsizetype>(xml.size(), 256 - m_start.size())));
    m_xml.addData(xml.toByteArray());
    readTokens();
    return !m_error && !m_done;
}

void XmltvReader::readTokens() {
    while (!m_error && !m_done) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        switch (token) {
        case QXmlStreamReader::Invalid:
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return;
            failXml(QStringLiteral("The guide is not well-formed XML at line %1: %2")
                        .arg(m_xml.lineNumber())
                        .arg(m_xml.errorString()));
            return;
        case QXmlStreamReader::DTD:
            // Declared entities are how a few hundred bytes expand into gigabytes.
            if (!m_xml.entityDeclarations().isEmpty())
                fail(QStringLiteral("The guide declares entities of its own, which are not read"));
            break;
        case QXmlStreamReader::StartElement:
            ++m_depth;
            if (!m_skipDepth)
                startElement();
            break;
        case QXmlStreamReader::EndElement:
            if (m_skipDepth) {
                if (m_depth == m_skipDepth)
                    m_skipDepth = 0;
            } else {
                endElement();
            }
            // What follows the guide's end is not read, however much of it has arrived.
            if (m_depth == 1)
                m_done = true;
            --m_depth;
            break;
        case QXmlStreamReader::Characters:
            if (m_field != Field::None && !m_skipDepth && m_depth == m_fieldDepth)
                appendBounded(m_fieldText, m_xml.text(),
                              m_field == Field::Desc ? m_limits.maxDescBytes
                                                     : m_limits.maxTitleBytes);
            break;
        case QXmlStreamReader::EntityReference:
            // An entity of an external document type, which is never fetched.
            if (m_field != Field::None && !m_skipDepth && m_xml.name() == u"nbsp")
                m_fieldText.append(u' ');
            break;
        case QXmlStreamReader::EndDocument:
            m_done = true;
            break;
        default:
            break;
        }
    }
}

void XmltvReader::startElement() {
    const QStringView name = m_xml.name();
    if (m_depth == 1) {
        if (name != u"tv")
            failXml(QStringLiteral("The guide address answered something that is not a guide "
                                   "(it starts with <%1>)")
                        .arg(name.left(40)));
        return;
    }
    if (m_depth == 2) {
        if (name == u"programme") {
            ++m_stats.programmes;
            const QXmlStreamAttributes attributes = m_xml.attributes();
            const QStringView channel = attributes.value(QLatin1StringView("channel"));
            int index = -1;
            if (channel == m_lastChannelAttr && !m_lastChannelAttr.isNull()) {
                index = m_lastChannel;
            } else {
                const QString id = channel.toString();
                const auto known = m_seenIds.constFind(id);
                if (known != m_seenIds.constEnd())
                    index = *known;
                else if (m_wanted.wantsId(id))
                    index = m_out.channelOf(id);
                m_seenIds.insert(id, index);
                m_lastChannelAttr = id;
                m_lastChannel = index;
            }
            // Most of a large guide is channels the playlist does not have: those are skipped
            // before their times are read.
            if (index < 0) {
                m_skipDepth = m_depth;
                return;
            }
            bool unknownZone = false;
            const std::optional<qint64> start =
                parseXmltvTime(attributes.value(QLatin1StringView("start")), &unknownZone);
            bool stopZone = false;
            const std::optional<qint64> stop =
                parseXmltvTime(attributes.value(QLatin1StringView("stop")), &stopZone);
            if (!start) {
                ++m_stats.badTime;
                m_skipDepth = m_depth;
                return;
            }
            if (unknownZone || stopZone)
                ++m_stats.unknownZone;
            m_stats.newestStop = std::max(m_stats.newestStop, stop ? *stop : *start);
            if (stop && *start >= *stop) {
                ++m_stats.backwards;
                m_skipDepth = m_depth;
                return;
            }
            const qint64 last = std::numeric_limits<quint32>::max();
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
            m_programme = GuideProgramme{quint32(*start), quint32(stop.value_or(0)), 0, 0};
            m_haveTitle = m_haveDesc = false;
            // Emptied keeping their room, for the next programme's texts.
            m_title.resize(0);
            m_desc.resize(0);
            return;
        }
        if (name == u"channel") {
            m_in = In::Channel;
            m_channelId = m_xml.attributes().value(QLatin1StringView("id")).toString();
            m_names.clear();
            if (m_channelId.isEmpty()) {
                m_in = In::Nothing;
                m_skipDepth = m_depth;
            }
            return;
        }
        m_skipDepth = m_depth;
        return;
    }
    if (m_depth == 3 && m_in == In::Channel && name == u"display-name" &&
        m_names.size() < m_limits.maxNames) {
        m_field = Field::DisplayName;
    } else if (m_depth == 3 && m_in == In::Programme && name == u"title" && !m_haveTitle) {
        m_field = Field::Title;
    } else if (m_depth == 3 && m_in == In::Programme && name == u"desc" && !m_haveDesc) {
        m_field = Field::Desc;
    } else {
        m_skipDepth = m_depth;
        return;
    }
    m_fieldDepth = m_depth;
    m_fieldText.resize(0);
}

void XmltvReader::endElement() {
    if (m_field != Field::None && m_depth == m_fieldDepth) {
        switch (m_field) {
        case Field::DisplayName:
            if (const QString text = m_fieldText.trimmed(); !text.isEmpty())
                m_names.append(text);
            break;
        case Field::Title:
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
        return;
    }
    if (m_depth != 2)
        return;
    if (m_in == In::Programme) {
        finishProgramme();
    } else if (m_in == In::Channel) {
        const auto seen = m_seenIds.constFind(m_channelId);
        const bool repeated = seen != m_seenIds.constEnd() && m_declared.contains(m_channelId);
        if (repeated)
            ++m_stats.repeatedChannels;
        m_declared.insert(m_channelId);
        int index = seen != m_seenIds.constEnd() ? *seen : -1;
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
        m_lastChannelAttr = QString();
    }
    m_in = In::Nothing;
}

void XmltvReader::finishProgramme() {
    if (m_out.kept >= m_limits.maxProgrammes) {
        fail(QStringLiteral("The guides have more than %1 programmes").arg(m_limits.maxProgrammes));
        return;
    }
    GuideProgramme programme = m_programme;
    programme.title = m_out.text.add(cutUtf8(m_title, m_limits.maxTitleBytes, m_utf8));
    programme.desc = m_out.text.add(cutUtf8(m_desc, m_limits.maxDescBytes, m_utf8));
    std::vector<GuideProgramme> &list = m_out.channels[size_t(m_channel)].programmes;
    // Grown by half rather than doubled: the lists of a large guide are most of its memory.
    if (list.size() == list.capacity())
        list.reserve(list.size() + list.size() / 2 + 8);
    list.push_back(programme);
    ++m_stats.kept;
    ++m_out.kept;
}

} // namespace zelto
