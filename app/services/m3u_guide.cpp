/*
 * Reads the guide and catch-up attributes of an M3U playlist, loads the XMLTV guides it names and
 * builds archive addresses. The header line gives guide addresses and defaults, guideKeysOf turns
 * live items into channel keys, and fetchGuides uses such keys to fill one GuideData. An M3UGuide
 * holds keys and data together; rematch must run after either changes, because guideEntriesOf
 * finds a stream's programmes through its tables. m3uCatchupUrl needs no guide data, just the item
 * and the times. The cache functions store a guide and rebuild it through a matching Writer and
 * Reader.
 */
#include "services/m3u_guide.h"

#include "models/secret_mask.h"
#include "services/private_files.h"
#include "services/provider_limits.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>

#include <cstring>

namespace zelto {

namespace m3u_key {
QByteArray tvgId() {
    return QByteArrayLiteral("epg_channel_id");
}
QByteArray tvgName() {
    return QByteArrayLiteral("tvg_name");
}
QByteArray tvgShift() {
    return QByteArrayLiteral("tvg_shift");
}
QByteArray catchup() {
    return QByteArrayLiteral("catchup");
}
QByteArray catchupSource() {
    return QByteArrayLiteral("catchup_source");
}
QByteArray archiveDays() {
    return QByteArrayLiteral("tv_archive_duration");
}
} // namespace m3u_key

namespace {

constexpr int kMaxGuideAddresses = 8;

// The hyphen counts as part of a name, so that x-tvg-url is read whole and not as url.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

QByteArray textOf(const ContentItem &item, const QByteArray &name) {
    const auto value = item.findName(name);
    return value ? value->bytes.toByteArray() : QByteArray();
}

} // namespace

// Looks for =" pairs and reads each name backwards from its equals sign, so anything between
// attributes is passed over. Guide addresses add up over both spellings of their attribute, while
// a repeated shift or catch-up attribute replaces the earlier value.
M3UHeader parseM3UHeader(QByteArrayView line) {
    M3UHeader header;
    QSet<QString> seen;
    const char *p = line.data();
    const char *end = p + line.size();
    while (p < end) {
        const char *eq = static_cast<const char *>(std::memchr(p, '=', size_t(end - p)));
        if (!eq || end - eq < 2)
            break;
        if (eq[1] != '"') {
            p = eq + 1;
            continue;
        }
        // p stands behind the previous closing quote or equals sign, so a name cannot reach back
        // into an earlier value.
        const char *nameStart = eq;
        while (nameStart > p && isWordChar(nameStart[-1]))
            --nameStart;
        const char *close =
            static_cast<const char *>(std::memchr(eq + 2, '"', size_t(end - eq - 2)));
        if (!close)
            break;
        const QByteArrayView name(nameStart, eq - nameStart);
        const QByteArrayView value(eq + 2, close - eq - 2);
        if (name == "url-tvg" || name == "x-tvg-url") {
            for (const QByteArray &part : value.toByteArray().split(',')) {
                const QString address = QString::fromUtf8(part.trimmed());
                const QUrl url(address);
                const bool network = url.scheme() == u"http" || url.scheme() == u"https";
                if (network && !url.host().isEmpty() && !seen.contains(address) &&
                    header.guideUrls.size() < kMaxGuideAddresses) {
                    seen.insert(address);
                    header.guideUrls.append(address);
                }
            }
        } else if (name == "tvg-shift") {
            header.shiftSeconds = shiftSecondsOf(value);
        } else if (name == "catchup") {
            header.catchup = value.toByteArray();
        } else if (name == "catchup-source") {
            header.catchupSource = value.toByteArray();
        } else if (name == "catchup-days") {
            header.catchupDays = value.toByteArray();
        }
        p = close + 1;
    }
    return header;
}

// Hours may be fractions or negative: 5.5 gives 19800 and -3 gives -10800. Text that is no number
// gives 0, the same as no shift.
qint32 shiftSecondsOf(QByteArrayView text) {
    bool ok = false;
    const double hours = QString::fromUtf8(text).trimmed().toDouble(&ok);
    // More than a day of shift is no time zone: a typing error.
    if (!ok || hours < -24 || hours > 24)
        return 0;
    return static_cast<qint32>(hours * 3600);
}

// The pointer goes into keys and is good only until keys changes. The range check covers keys that
// shrank after the last rematch.
const GuideChannelKey *M3UGuide::keyOf(qint64 streamId) const {
    const qsizetype at = m_keyAt.value(streamId, -1);
    return at >= 0 && at < keys.size() ? &keys[at] : nullptr;
}

void M3UGuide::rematch() {
    m_keyAt.clear();
    // If a stream id occurs twice, the later key wins.
    for (qsizetype i = 0; i < keys.size(); ++i)
        m_keyAt.insert(keys[i].streamId, i);
    match = data ? matchChannels(keys, *data) : QHash<qint64, int>();
}

QList<GuideChannelKey> guideKeysOf(const QList<ContentItem> &live, qint32 headerShift) {
    QList<GuideChannelKey> keys;
    keys.reserve(live.size());
    const QByteArray idKey = m3u_key::tvgId();
    const QByteArray nameKey = m3u_key::tvgName();
    const QByteArray shiftKey = m3u_key::tvgShift();
    const QByteArray daysKey = m3u_key::archiveDays();
    for (const ContentItem &item : live) {
        GuideChannelKey key;
        key.streamId = item.toInt(u"stream_id", -1);
        if (key.streamId < 0)
            continue;
        key.tvgId = QString::fromUtf8(textOf(item, idKey));
        key.tvgName = QString::fromUtf8(textOf(item, nameKey));
        key.name = item.text(key::name);
        const QByteArray shift = textOf(item, shiftKey);
        // The channel's own shift replaces the header's and is not added to it: with 2 hours in
        // the header, a channel with 1 gets 3600 seconds and one with 0 gets none.
        key.shiftSeconds = shift.isEmpty() ? headerShift : shiftSecondsOf(shift);
        if (item.textEquals(key::tv_archive, "1")) {
            bool ok = false;
            const int days = textOf(item, daysKey).toInt(&ok);
            key.archiveDays = ok && days > 0 ? days : kDefaultArchiveDays;
        }
        keys.append(key);
    }
    return keys;
}

// Midnights are taken in local time and by calendar day, so a change of clocks does not move them.
// For a time on 10 May the window runs from 9 May 00:00 to 18 May 00:00.
std::pair<qint64, qint64> guideWindow(qint64 now) {
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    const qint64 from = QDateTime(today.addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 to = QDateTime(today.addDays(8), QTime(0, 0)).toSecsSinceEpoch();
    return {from, to};
}

// Loads the addresses one after another into a single GuideData, so programmes from several guides
// end up together. A guide that fails leaves a message and the next one is still tried.
GuideFetch fetchGuides(const QStringList &addresses, const QList<GuideChannelKey> &keys, qint64 now,
                       const CancelFlag &cancel) {
    GuideFetch result;
    result.data = std::make_shared<GuideData>();
    const GuideWanted wanted(keys);
    const auto [from, to] = guideWindow(now);
    int readable = 0;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const QString label =
            addresses.size() == 1
                ? QStringLiteral("Guide")
                : QStringLiteral("Guide %1 of %2").arg(i + 1).arg(addresses.size());
        auto note = [&](const QString &message) {
            const QString line = label + QStringLiteral(": ") + message;
            qWarning("%s", qPrintable(line));
            result.messages.append(line);
        };
        // The reader writes straight into the shared data, so what a guide delivered before it
        // failed can stay there.
        XmltvReader reader(wanted, *result.data, from, to, XmltvLimits::current());
        HttpOptions options;
        options.headers = {{"User-Agent", kUserAgent}, {"Connection", "close"}};
        // The guide's own declaration says how its text is encoded, and gzip is bytes.
        options.utf8 = Utf8Check::Off;
        options.cancel = cancel;
        options.maxBytes = XmltvLimits::current().maxBytes;
        HttpOutcome outcome;
        try {
            outcome = httpGet(QUrl(addresses[i]), options,
                              [&](QByteArrayView piece) { return reader.feed(piece); });
        } catch (const std::bad_alloc &) {
            outcome.failure = HttpFailure::OutOfMemory;
        }
        // Tested before the outcome is judged, so that a transfer broken off by the cancel is not
        // reported as a fault of the guide.
        if (cancel && cancel->load()) {
            result.cancelled = true;
            result.data.reset();
            return result;
        }
        if (reader.error()) {
            note(*reader.error());
        } else if (outcome.failure == HttpFailure::TooLarge) {
            note(QStringLiteral("The guide is larger than %1 MiB")
                     .arg(XmltvLimits::current().maxBytes >> 20));
        } else if (outcome.failure) {
            // Notes are made on this worker, where no translation may be looked up.
            QString text = httpFailureText(*outcome.failure);
            if (text.contains(QLatin1String("%1")))
                text = text.arg(outcome.status);
            note(text);
            // An error page holds no programmes; a cut-off guide keeps those it had.
            if (!statusFailure(outcome.status))
                reader.finish();
        } else if (!reader.finish()) {
            note(*reader.error());
        } else {
            ++readable;
        }
        const XmltvStats &stats = reader.stats();
        if (stats.backwards)
            note(QStringLiteral("%1 programmes that end before they start were left out")
                     .arg(stats.backwards));
        if (stats.badTime)
            note(QStringLiteral("%1 programmes without a readable start were left out")
                     .arg(stats.badTime));
        if (stats.unknownZone)
            note(QStringLiteral("%1 programmes have a time zone that is not an offset; read as UTC")
                     .arg(stats.unknownZone));
        if (stats.repeatedChannels)
            note(QStringLiteral("%1 channel ids are declared more than once; their programmes "
                                "were merged")
                     .arg(stats.repeatedChannels));
        if (stats.newestStop > 0 && stats.newestStop < now)
            note(QStringLiteral("The guide ends on %1 UTC: it is out of date")
                     .arg(QDateTime::fromSecsSinceEpoch(stats.newestStop, QTimeZone::utc())
                              .toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    }
    result.data->finish();
    // A readable guide without programmes keeps its empty data, as does a call without addresses.
    // Without a cancel, null means that no guide was read to its end and none left a programme.
    if (readable == 0 && result.data->programmeCount() == 0 && !addresses.isEmpty())
        result.data.reset();
    return result;
}

QList<GuideEntry> guideEntriesOf(const M3UGuide &guide, qint64 streamId, qint64 now) {
    QList<GuideEntry> out;
    const int index = guide.match.value(streamId, -1);
    const GuideChannelKey *key = guide.keyOf(streamId);
    if (index < 0 || !guide.data || index >= int(guide.data->channels.size()) || !key)
        return out;
    const GuideChannel &channel = guide.data->channels[size_t(index)];
    const QByteArray channelId = channel.id.toUtf8();
    const QByteArray stream = QByteArray::number(streamId);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    out.reserve(qsizetype(channel.programmes.size()));
    for (const GuideProgramme &programme : channel.programmes) {
        // The shift belongs to the stream, not to the stored programme, so two streams on the same
        // guide channel can differ. Widened to 64 bits first, so that a negative shift cannot
        // wrap.
        const qint64 start = qint64(programme.start) + key->shiftSeconds;
        const qint64 stop = qint64(programme.stop) + key->shiftSeconds;
        // Replay is offered only for a programme that has ended and whose start is no older than
        // the archive: with 7 days, at most 604800 seconds ago.
        const bool archived =
            key->archiveDays > 0 && stop <= now && now - start <= qint64(key->archiveDays) * 86400;
        RecordBuilder b;
        b.addString(key::id, QByteArray::number(start));
        b.addNamed("epg_id", ValueType::String, stream);
        b.addString(key::title, guide.data->text.view(programme.title));
        // The texts are in local time, whereas the timestamps below are plain seconds since the
        // epoch.
        b.addString(key::start, QDateTime::fromSecsSinceEpoch(start).toString(format).toUtf8());
        b.addNamed("end", ValueType::String,
                   QDateTime::fromSecsSinceEpoch(stop).toString(format).toUtf8());
        b.addString(key::description, guide.data->text.view(programme.desc));
        b.addNamed("channel_id", ValueType::String, channelId);
        b.addString(key::start_timestamp, QByteArray::number(start));
        b.addString(key::stop_timestamp, QByteArray::number(stop));
        // The stop itself no longer counts, so of two adjoining programmes just one is playing.
        b.addNamed("now_playing", ValueType::Number, start <= now && now < stop ? "1" : "0");
        b.add(key::has_archive, ValueType::Number, archived ? "1" : "0");
        out.append(GuideEntry(b.take()));
    }
    return out;
}

// ---------------------------------------------------------------------------------------

namespace {

QString twoDigits(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// A time written by a format of the letters Y, m, d, H, M and S (UTC).
QString formatTime(qint64 secs, const QString &format) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc());
    QString out;
    for (const QChar c : format) {
        switch (c.unicode()) {
        case 'Y':
            out += QString::number(t.date().year());
            break;
        case 'm':
            out += twoDigits(t.date().month());
            break;
        case 'd':
            out += twoDigits(t.date().day());
            break;
        case 'H':
            out += twoDigits(t.time().hour());
            break;
        case 'M':
            out += twoDigits(t.time().minute());
            break;
        case 'S':
            out += twoDigits(t.time().second());
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The catch-up template with its placeholders filled in; unknown ones stay as they are.
QString expandTemplate(const QString &text, qint64 start, qint64 stop, qint64 now) {
    // Matches {name} and ${name}, each with an optional argument after a colon, such as
    // {utc:Y-m-d} or {duration:60}.
    static const QRegularExpression placeholder(
        QStringLiteral("\\$?\\{([A-Za-z]+)(?::([^}]*))?\\}"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        const QString arg = m.captured(2);
        const bool dollar = m.captured(0).startsWith(QLatin1Char('$'));
        std::optional<QString> value;
        // {duration:60} turns 5400 seconds into 90; a remainder is dropped. An argument that is no
        // number, zero or negative leaves the seconds undivided, which also rules out a division
        // by zero.
        auto divided = [&](qint64 seconds) {
            bool ok = false;
            const qint64 by = arg.toLongLong(&ok);
            return QString::number(ok && by > 0 ? seconds / by : seconds);
        };
        if (name == u"utc" || name == u"start") {
            value = arg.isEmpty() ? QString::number(start) : formatTime(start, arg);
        } else if (name == u"utcend" || name == u"end") {
            value = arg.isEmpty() ? QString::number(stop) : formatTime(stop, arg);
        } else if (name == u"lutc" || name == u"now" || name == u"timestamp") {
            value = arg.isEmpty() ? QString::number(now) : formatTime(now, arg);
        } else if (name == u"duration") {
            value = divided(stop - start);
        } else if (name == u"offset") {
            // Single letters are parts of the start time and are read only without the dollar
            // sign. The length test is needed because contains would also accept a run such as md.
            value = divided(now - start);
        } else if (!dollar && name.size() == 1 && QStringLiteral("YmdHMS").contains(name)) {
            value = formatTime(start, name);
        }
        // last stays put, so the unknown placeholder is copied along with the text before the next
        // known one or with the tail.
        if (!value)
            continue;
        out += QStringView(text).sliced(last, m.capturedStart(0) - last);
        out += *value;
        last = m.capturedEnd(0);
    }
    out += QStringView(text).sliced(last);
    return out;
}

// The address with `extra` ("name=value...") added to its query.
QString withQuery(const QString &url, const QString &extra) {
    // The query has to stand before a fragment: a#f with utc=1 becomes a?utc=1#f.
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    const QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    const QChar joiner = base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return base + joiner + extra + fragment;
}

// A channel's address followed by a relative template, whose leading "?" becomes "&" when the
// address has a query already.
QString appended(const QString &url, const QString &suffix) {
    if (suffix.startsWith(QLatin1Char('?')) && url.contains(QLatin1Char('?')))
        return url + QLatin1Char('&') + suffix.mid(1);
    return url + suffix;
}

// The archive form of a live address of the flussonic kind: ".../name/index.m3u8" becomes
// ".../name/index-START-DURATION.m3u8", ".../name/mpegts" or a ".ts" file becomes
// ".../name/timeshift_abs-START.ts"; the query stays.
std::optional<QString> flussonicUrl(const QString &url, qint64 start, qint64 stop) {
    // The query is cut off first, because a slash in it would be mistaken for the last one of the
    // path.
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    const QString path = query < 0 ? url : url.left(query);
    const QString rest = query < 0 ? QString() : url.mid(query);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype scheme = path.indexOf(QStringLiteral("://"));
    if (slash < 0 || (scheme >= 0 && slash < scheme + 3))
        return std::nullopt;
    const QString dir = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    if (file == u"mpegts" || file.endsWith(QStringLiteral(".ts")))
        return dir + QStringLiteral("timeshift_abs-") + QString::number(start) +
               QStringLiteral(".ts") + rest;
    // The name before the extension is kept: index.m3u8 from 1000 to 4600 becomes
    // index-1000-3600.m3u8. A bare .m3u8 has no name and is refused.
    if (file.endsWith(QStringLiteral(".m3u8")) && file.size() > 5)
        return dir + file.chopped(5) + QLatin1Char('-') + QString::number(start) +
               QLatin1Char('-') + QString::number(stop - start) + QStringLiteral(".m3u8") + rest;
    return std::nullopt;
}

} // namespace

// Chooses the form of the archive address by the channel's catch-up mode; a mode it does not know
// gives no address.
std::optional<QString> m3uCatchupUrl(const ContentItem &channel, qint64 start, qint64 stop,
                                     qint64 now) {
    // The programme must have begun but need not have ended, so one that is still running can be
    // watched from its start.
    if (!channel.textEquals(key::tv_archive, "1") || start <= 0 || stop <= start || start >= now)
        return std::nullopt;
    bool ok = false;
    // Falls back as guideKeysOf does, so that the has_archive mark and this limit use the same
    // number of days.
    int days = textOf(channel, m3u_key::archiveDays()).toInt(&ok);
    if (!ok || days <= 0)
        days = kDefaultArchiveDays;
    if (now - start > qint64(days) * 86400)
        return std::nullopt;
    const QString url = channel.text(key::direct_url);
    if (url.isEmpty())
        return std::nullopt;
    const QString mode = QString::fromUtf8(textOf(channel, m3u_key::catchup())).toLower();
    const QString source = QString::fromUtf8(textOf(channel, m3u_key::catchupSource()));
    const QString shift = QStringLiteral("utc=") + QString::number(start) +
                          QStringLiteral("&lutc=") + QString::number(now);
    if (mode == u"flussonic" || mode == u"flussonic-hls" || mode == u"flussonic-ts" ||
        mode == u"fs")
        return flussonicUrl(url, start, stop);
    if (mode == u"shift" || mode == u"timeshift" || (mode.isEmpty() && source.isEmpty()))
        return withQuery(url, shift);
    if (mode == u"default" || mode == u"append" || mode.isEmpty()) {
        if (source.isEmpty())
            return withQuery(url, shift);
        const QString filled = expandTemplate(source, start, stop, now);
        // The template itself decides, before filling: one with :// is a full address, another is
        // joined to the channel's address. In append mode it is joined in either case.
        const bool absolute = source.contains(QStringLiteral("://"));
        if (mode == u"append" || !absolute)
            return appended(url, filled);
        return filled;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------

namespace {

// Eight bytes with no closing zero, hence sizeof is the exact length. readGuideCache refuses a
// file that starts otherwise, so a change of the layout must change these bytes too.
constexpr char kMagic[8] = {'Z', 'G', 'U', 'I', 'D', 'E', '1', '\n'};

// Builds the file's bytes independently of the machine: numbers go low byte first, so 0x01020304
// is stored as 04 03 02 01, and texts follow their length. Reader undoes exactly this.
class Writer {
public:
    void u32(quint32 v) {
        char b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        out.append(b, 4);
    }
    void i64(qint64 v) {
        const auto u = static_cast<quint64>(v);
        u32(static_cast<quint32>(u & 0xffffffffu));
        u32(static_cast<quint32>(u >> 32));
    }
    void bytes(QByteArrayView v) {
        u32(static_cast<quint32>(v.size()));
        out.append(v.data(), v.size());
    }
    void text(const QString &v) { bytes(v.toUtf8()); }
    QByteArray out;
};

// A read past the end clears m_ok, and nothing sets it again, so a row of reads can be checked
// once at its end. Values got after a failure mean nothing.
class Reader {
public:
    explicit Reader(QByteArrayView in) : m_in(in) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_in.size(); }
    quint32 u32() {
        if (m_in.size() - m_at < 4) {
            m_ok = false;
            return 0;
        }
        quint32 v = 0;
        // Without the cast to unsigned char, a byte from 0x80 up would be sign-extended where char
        // is signed and spoil the higher bits.
        for (int i = 0; i < 4; ++i)
            v |= quint32(static_cast<unsigned char>(m_in[m_at + i])) << (8 * i);
        m_at += 4;
        return v;
    }
    qint64 i64() {
        const quint64 low = u32();
        const quint64 high = u32();
        return static_cast<qint64>(low | (high << 32));
    }
    QByteArrayView bytes() {
        const quint32 n = u32();
        if (!m_ok || m_in.size() - m_at < qsizetype(n)) {
            m_ok = false;
            return {};
        }
        const QByteArrayView v = m_in.sliced(m_at, n);
        m_at += n;
        return v;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    // A count of items that each take at least `each` bytes, so that a damaged count cannot
    // ask for more than the file holds.
    quint32 count(qsizetype each) {
        // With 100 bytes left and 28 for each item, a count of 3 passes and 4 is refused. A
        // refused count comes back as 0, so the caller's loop does not start.
        const quint32 n = u32();
        if (qsizetype(n) > (m_in.size() - m_at) / each)
            m_ok = false;
        return m_ok ? n : 0;
    }

private:
    QByteArrayView m_in;
    qsizetype m_at = 0;
    bool m_ok = true;
};

} // namespace

QString guideCacheFile(const QString &directory, const QString &profileId) {
    return QDir(directory).filePath(QStringLiteral("lib_") + profileId +
                                    QStringLiteral("_guide.bin"));
}

// The order of the fields is the file format, and readGuideCache must follow it step by step. The
// matches are left out, as rematch rebuilds them.
bool writeGuideCache(const QString &path, const M3UGuide &guide) {
    Writer w;
    w.out.append(kMagic, sizeof kMagic);
    w.i64(guide.fetchedMs);
    w.u32(static_cast<quint32>(guide.addresses.size()));
    for (const QString &address : guide.addresses)
        w.text(address);
    w.u32(static_cast<quint32>(guide.keys.size()));
    for (const GuideChannelKey &key : guide.keys) {
        w.i64(key.streamId);
        w.text(key.tvgId);
        w.text(key.tvgName);
        w.text(key.name);
        // A negative shift travels as its bit pattern: -3600 is stored as 4294963696 and cast back
        // on reading.
        w.u32(static_cast<quint32>(key.shiftSeconds));
        w.u32(static_cast<quint32>(key.archiveDays));
    }
    // A guide without data is written as one with no channels, so it comes back with empty data
    // and not with null.
    const GuideData empty;
    const GuideData &data = guide.data ? *guide.data : empty;
    w.u32(static_cast<quint32>(data.channels.size()));
    for (const GuideChannel &channel : data.channels) {
        w.text(channel.id);
        w.u32(static_cast<quint32>(channel.names.size()));
        for (const QString &name : channel.names)
            w.text(name);
        w.u32(static_cast<quint32>(channel.programmes.size()));
        for (const GuideProgramme &programme : channel.programmes) {
            w.u32(programme.start);
            w.u32(programme.stop);
            w.bytes(data.text.view(programme.title));
            w.bytes(data.text.view(programme.desc));
        }
    }
    // QSaveFile writes to a temporary file, and commit puts it in the place of the old cache; on a
    // failure before that the old one stays.
    QSaveFile file(path);
    // With the fallback, Qt would write over the old cache directly if it could not make the
    // temporary file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The guide names the user's channels: closed to others before anything is written.
    if (!file.setPermissions(kPrivateFile) || file.write(w.out) != w.out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Takes a file as a whole or not at all: one that is missing, starts with other bytes, is cut
// short or has bytes left over gives no guide.
std::optional<M3UGuide> readGuideCache(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = file.readAll();
    if (all.size() < qsizetype(sizeof kMagic) || std::memcmp(all.data(), kMagic, sizeof kMagic))
        return std::nullopt;
    Reader r(QByteArrayView(all).sliced(sizeof kMagic));
    M3UGuide guide;
    guide.fetchedMs = r.i64();
    for (quint32 n = r.count(4); r.ok() && n > 0; --n)
        guide.addresses.append(r.text());
    // At least 28 bytes: 8 for the stream id, 4 for the length of each of three texts and 8 for
    // the shift and the days.
    for (quint32 n = r.count(28); r.ok() && n > 0; --n) {
        GuideChannelKey key;
        key.streamId = r.i64();
        key.tvgId = r.text();
        key.tvgName = r.text();
        key.name = r.text();
        key.shiftSeconds = static_cast<qint32>(r.u32());
        key.archiveDays = static_cast<qint32>(r.u32());
        guide.keys.append(key);
    }
    auto data = std::make_shared<GuideData>();
    // At least 12 bytes: the length of the id and the two counts.
    for (quint32 n = r.count(12); r.ok() && n > 0; --n) {
        const int index = data->channelOf(r.text());
        GuideChannel &channel = data->channels[size_t(index)];
        for (quint32 names = r.count(4); r.ok() && names > 0; --names)
            channel.names.append(r.text());
        for (quint32 count = r.count(16); r.ok() && count > 0; --count) {
            GuideProgramme programme;
            programme.start = r.u32();
            programme.stop = r.u32();
            programme.title = data->text.add(r.bytes());
            programme.desc = data->text.add(r.bytes());
            channel.programmes.push_back(programme);
        }
    }
    // Bytes left over mean that the counts do not fit the file, even though each read succeeded.
    if (!r.ok() || !r.atEnd())
        return std::nullopt;
    data->finish();
    guide.data = std::move(data);
    guide.rematch();
    return guide;
}

} // namespace zelto
