#pragma once

#include "models/content_item.h"
#include "services/http_transport.h"
#include "services/xmltv.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelto {

// What a playlist's "#EXTM3U" line says for all of its channels.
struct M3UHeader {
    // The guide addresses of "url-tvg" and "x-tvg-url", in order, without repeats.
    QStringList guideUrls;
    // "tvg-shift" in hours, as seconds.
    qint32 shiftSeconds = 0;
    // Catch-up defaults for channels that give none of their own.
    QByteArray catchup;
    QByteArray catchupSource;
    QByteArray catchupDays;

    friend bool operator==(const M3UHeader &, const M3UHeader &) = default;
};

// The guide of a playlist as the source keeps it: the programmes, what the playlist's channels
// were known by when they were matched, and where each of them found its guide channel.
struct M3UGuide {
    std::shared_ptr<const GuideData> data;
    QStringList addresses;
    QList<GuideChannelKey> keys;
    QHash<qint64, int> match;
    qint64 fetchedMs = 0;

    // The key of a playlist channel, by its "stream_id".
    const GuideChannelKey *keyOf(qint64 streamId) const;
    // Matches `keys` to the guide's channels again.
    void rematch();

private:
    QHash<qint64, qsizetype> m_keyAt;
};

// What fetching a playlist's guides gave: the programmes (none when cancelled or when no
// guide could be read at all) and what went wrong on the way, one message per problem.
struct GuideFetch {
    std::shared_ptr<GuideData> data;
    QStringList messages;
    bool cancelled = false;
};

// Record keys of the guide and catch-up attributes that M3U entries carry.
namespace m3u_key {
QByteArray tvgId();         // "epg_channel_id"
QByteArray tvgName();       // "tvg_name"
QByteArray tvgShift();      // "tvg_shift"
QByteArray catchup();       // "catchup"
QByteArray catchupSource(); // "catchup_source"
QByteArray archiveDays();   // "tv_archive_duration"
} // namespace m3u_key

// Days of catch-up a channel that says nothing of them keeps.
inline constexpr int kDefaultArchiveDays = 7;

// How old a stored guide may be before it is fetched again.
inline constexpr qint64 kGuideRefreshMs = qint64(12) * 3600 * 1000;

// Reads "url-tvg", "x-tvg-url", "tvg-shift" and the catch-up attributes of an "#EXTM3U" line.
M3UHeader parseM3UHeader(QByteArrayView line);

// Hours as "tvg-shift" writes them ("+3", "-1.5", "2"), in seconds; 0 when no number.
qint32 shiftSecondsOf(QByteArrayView text);

// The keys of the live channels of a playlist; `headerShift` applies where a channel has no
// "tvg-shift" of its own.
QList<GuideChannelKey> guideKeysOf(const QList<ContentItem> &live, qint32 headerShift);

// The window of programmes kept at `now` (seconds since 1970): from the start of yesterday,
// local time, to a week after today.
std::pair<qint64, qint64> guideWindow(qint64 now);

// Downloads and reads every guide address on the calling thread (a worker), merging them;
// messages go to the log as well.
GuideFetch fetchGuides(const QStringList &addresses, const QList<GuideChannelKey> &keys, qint64 now,
                       const CancelFlag &cancel);

// The programmes of one playlist channel as guide entries with the panel's field names.
QList<GuideEntry> guideEntriesOf(const M3UGuide &guide, qint64 streamId, qint64 now);

// The address of a recorded programme of `channel` (an M3U entry with its catch-up
// attributes) from `start` to `stop`, at `now` (all seconds since 1970); none when the channel
// keeps no archive, the programme has not begun or began more than its catch-up days ago.
std::optional<QString> m3uCatchupUrl(const ContentItem &channel, qint64 start, qint64 stop,
                                     qint64 now);

// The guide's cache file of a profile in `directory`.
QString guideCacheFile(const QString &directory, const QString &profileId);
bool writeGuideCache(const QString &path, const M3UGuide &guide);
// None when the file is missing or not exactly what writeGuideCache wrote.
std::optional<M3UGuide> readGuideCache(const QString &path);

} // namespace zelto
