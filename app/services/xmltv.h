#pragma once

#include "services/inflater.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct _xmlParserCtxt;

namespace zelto {

// Programme texts of a whole guide packed into large blocks, so that a million programmes
// cost a few allocations rather than two each.
class TextArena {
public:
    // Where a text lies: block, offset in it and length, in one word.
    using Ref = quint64;

    Ref add(QByteArrayView utf8);
    QByteArrayView view(Ref ref) const;
    QString text(Ref ref) const;
    qsizetype byteSize() const { return qsizetype(m_blocks.size()) * kBlockSize; }

private:
    static constexpr qsizetype kBlockSize = qsizetype(1) << 22;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_used = kBlockSize;
};

// One programme as kept: start and end in seconds since 1970 (UTC; unsigned 32 bits reach
// 2106, and a guide's window is around today), title and description.
struct GuideProgramme {
    quint32 start = 0;
    quint32 stop = 0;
    TextArena::Ref title = 0;
    TextArena::Ref desc = 0;
};

// A channel of a guide with its programmes in order of start.
struct GuideChannel {
    QString id;
    QStringList names;
    std::vector<GuideProgramme> programmes;
};

// What one or more guides hold for the channels of a playlist.
struct GuideData {
    TextArena text;
    std::vector<GuideChannel> channels;
    // Channel index by guide channel id.
    QHash<QString, int> index;
    // Programmes kept over all channels.
    qsizetype kept = 0;

    int channelOf(const QString &id);
    qsizetype programmeCount() const;
    // Orders each channel's programmes, drops repeats of a start time (a channel listed by two
    // guides), ends a programme without an end where the next begins.
    void finish();
};

// What a playlist channel is known by when it is matched to a guide channel.
struct GuideChannelKey {
    qint64 streamId = 0;
    QString tvgId;
    QString tvgName;
    QString name;
    qint32 shiftSeconds = 0;
    qint32 archiveDays = 0;

    friend bool operator==(const GuideChannelKey &, const GuideChannelKey &) = default;
};

// A name as the matching compares it: case and white space ignored.
QString foldedName(QStringView name);

// The guide channel of each playlist channel: by tvg-id, then by tvg-name, then by the
// channel's name, against the guide channel's id and its display names.
QHash<qint64, int> matchChannels(const QList<GuideChannelKey> &keys, const GuideData &guide);

// Which guide channels a playlist can use, so that a reader keeps only those.
class GuideWanted {
public:
    explicit GuideWanted(const QList<GuideChannelKey> &keys);
    bool wantsId(const QString &id) const;
    bool wantsName(const QString &name) const;

private:
    QSet<QString> m_ids;
    QSet<QString> m_folded;
};

// Bounds on one guide; tests lower them.
struct XmltvLimits {
    qint64 maxBytes = qint64(1) << 30;   // uncompressed XML of one guide
    qsizetype maxProgrammes = 5'000'000; // programmes kept over all guides
    qsizetype maxTitleBytes = 512;       // a title is cut there
    qsizetype maxDescBytes = 4096;       // a description is cut there
    int maxNames = 8;                    // display names kept per channel

    static XmltvLimits current();
    static void set(const XmltvLimits &limits);
};

// What a reader met that it did not keep, for the log.
struct XmltvStats {
    qsizetype programmes = 0;       // programme elements read
    qsizetype kept = 0;             // of them kept
    qsizetype outsideWindow = 0;    // before yesterday or more than a week ahead
    qsizetype backwards = 0;        // starting at or after their end
    qsizetype badTime = 0;          // with a start that is no time
    qsizetype unknownZone = 0;      // with a time zone that is no offset (read as UTC)
    qsizetype repeatedChannels = 0; // channel ids declared twice
    qint64 newestStop = 0;          // the latest end of any programme read
};

// Reads one XMLTV guide as it arrives, plain or gzip-compressed (told by its first bytes),
// into `out`, keeping the wanted channels and the programmes in [from, to). Entity
// declarations are refused, so no document can expand into more than it is.
class XmltvReader {
public:
    XmltvReader(const GuideWanted &wanted, GuideData &out, qint64 from, qint64 to,
                XmltvLimits limits = {});

    // False once reading can stop: an error, or the guide was read to its end.
    bool feed(QByteArrayView bytes);
    // Ends the guide; false when it was cut short or broken (see error()).
    bool finish();
    // Why the guide could not be read to its end, in English; what was read before stays.
    std::optional<QString> error() const { return m_error; }
    const XmltvStats &stats() const { return m_stats; }

private:
    enum class Field { None, DisplayName, Title, Desc };

    bool feedXml(QByteArrayView xml);
    void startParser();
    // Hands the text to the parser; `last` when no more will come.
    void parse(QByteArrayView xml, bool last);
    // The parser's events: names, attributes and texts are its UTF-8.
    void onStart(const unsigned char *name, const unsigned char *prefix, int attributeCount,
                 const unsigned char **attributes);
    void onEnd();
    void onText(const unsigned char *text, int size);
    void onReference(const unsigned char *name);
    void onError(int level, int code, const char *message, const char *name, int line);
    void finishProgramme(QByteArrayView title, QByteArrayView desc);
    void endChannel();
    void fail(const QString &message);
    void failXml(const QString &message);

    struct ParserFree {
        void operator()(_xmlParserCtxt *parser) const;
    };

    const GuideWanted &m_wanted;
    GuideData &m_out;
    qint64 m_from;
    qint64 m_to;
    XmltvLimits m_limits;
    XmltvStats m_stats;

    QByteArray m_head;
    // The first bytes of the text, to tell a web page from a broken guide.
    QByteArray m_start;
    std::optional<bool> m_gzip;
    std::unique_ptr<Inflater> m_inflater;
    qint64 m_xmlBytes = 0;
    std::unique_ptr<_xmlParserCtxt, ParserFree> m_parser;
    // The parser's own copies of the names this reader looks for, compared by address.
    struct Tags {
        const unsigned char *tv, *programme, *channel, *displayName, *title, *desc, *start, *stop,
            *id;
    } m_tags = {};
    std::optional<QString> m_error;
    bool m_done = false;
    // The last text has been given: what the parser finds wrong now is where the text ends.
    bool m_finishing = false;
    int m_endLine = 0;

    int m_depth = 0;
    // Depth of the element whose events are ignored until it ends, 0 for none.
    int m_skipDepth = 0;
    enum class In { Nothing, Channel, Programme } m_in = In::Nothing;
    Field m_field = Field::None;
    int m_fieldDepth = 0;
    // The field being read, up to one byte past its limit.
    QByteArray m_fieldText;
    int m_channel = -1;
    QString m_channelId;
    QStringList m_names;
    GuideProgramme m_programme;
    bool m_haveTitle = false;
    bool m_haveDesc = false;
    QByteArray m_title;
    QByteArray m_desc;
    // The last programme's channel attribute as the parser gave it and where it went, since
    // programmes come channel by channel.
    QByteArray m_lastChannel;
    bool m_haveLastChannel = false;
    int m_lastChannelIndex = -1;
    QHash<QString, int> m_seenIds;
    QSet<QString> m_declared;
};

// Seconds since 1970 of an XMLTV time ("20240501200000 +0200"); none when it is no time.
// `unknownZone` is set when the zone is neither an offset nor UTC (the time is read as UTC).
std::optional<qint64> parseXmltvTime(QStringView text, bool *unknownZone = nullptr);

} // namespace zelto
