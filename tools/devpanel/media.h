#pragma once

#include "support/http_server.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelto::devpanel {

// The pictures the demo provider streams, made with ffmpeg into a cache folder and kept there
// for the next run: one looping live feed per channel category (HLS segments, also sent one
// after another as an endless MPEG-TS stream), a few movie files and a few episode files.
class Media {
public:
    static constexpr int kSegmentSeconds = 2;
    static constexpr int kSegments = 15; // a 30-second loop per live feed
    static constexpr int kMovieFiles = 3;
    static constexpr int kEpisodeFiles = 2;

    // `feedTitles` are drawn on the live feeds, one feed each.
    Media(QString dir, QStringList feedTitles);

    // Makes whatever the cache folder lacks; false, with the reason in `error`, when ffmpeg is
    // missing or fails. `progress` hears one line per step.
    bool prepare(QString *error, const std::function<void(const QString &)> &progress);
    bool ready() const { return m_ready; }
    QString dir() const { return m_dir; }
    int feeds() const { return int(m_feedTitles.size()); }

    QString segmentFile(int feed, int segment) const;
    QString movieFile(int index) const;
    QString episodeFile(int index) const;
    // The path under which the server offers a feed's segments.
    static QString segmentPath(int feed, int segment);

    // A live HLS playlist: a window of the last segments of the feed's loop at this moment, with
    // a discontinuity where the loop starts over.
    QByteArray livePlaylist(int feed, qint64 nowSeconds) const;
    // A finished HLS playlist of the given length made of the feed's loop, for catch-up.
    QByteArray archivePlaylist(int feed, int minutes) const;
    // An MPEG-TS stream that never ends within a viewing: the feed's segments in a loop, sent
    // at the pace they play.
    test::Response liveTransportStream(int feed, qint64 nowSeconds);

private:
    QString feedDir(int feed) const;
    bool complete() const;

    QString m_dir;
    QStringList m_feedTitles;
    bool m_ready = false;
    QHash<int, QList<QByteArray>> m_segmentBytes; // read on first use
};

} // namespace zelto::devpanel
