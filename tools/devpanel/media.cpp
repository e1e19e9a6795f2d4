/*
 * Makes a cache of synthetic test videos by running ffmpeg and hands them out as HLS playlists and
 * as one long transport stream. prepare() comes first: it turns feeds, movies and episodes into a
 * list of ffmpeg jobs, runs them on a small pool and writes the stamp recipe.txt, by which
 * complete() recognises a finished cache on a later run. The live playlist and the stream work out
 * their place in the loop from the time passed in, so no position is stored per viewer; only
 * segment bytes read from disk are kept.
 */
#include "media.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>

namespace zelto::devpanel {

namespace {

// The stamp does not record this value, so after a change here kRecipe has to change too, or
// caches made at the old rate are still accepted.
constexpr int kFps = 25;
const char *const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Bumped whenever the way the files are made changes, so that old caches are made again.
const char *const kRecipe = "zelto-devpanel-media-3";
// Three hours of MPEG-TS per request; players reconnect after that like after any cut.
constexpr int kTransportSegments = 3 * 3600 / Media::kSegmentSeconds;

struct Job {
    QString label;
    QStringList arguments;
    QString output;
};

// The title goes into a quoted filter option: quotes, backslashes and expansions cannot be
// written there, and a colon needs a backslash to survive the option parser.
QString drawtextEscape(const QString &text) {
    // For example, "Kids: 100% Fun" comes out as "Kids\: 100 Fun".
    QString out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'\'' || c == u'%')
            continue;
        if (c == u':')
            out += u'\\';
        out += c;
    }
    return out;
}

// The option keeps its trailing colon because picture() puts it directly before "text=". Without
// the font file the result is empty and drawtext is left to find a font by itself.
QString fontOption() {
    return QFile::exists(QString::fromLatin1(kFont))
               ? QStringLiteral("fontfile=") + QString::fromLatin1(kFont) + u':'
               : QString();
}

// Both inputs are generated by ffmpeg and have no end of their own, so -t is what stops the
// encode. The tone rises with the variant: 0 gives 220 Hz, 3 gives 385 Hz.
QStringList source(int variant, int seconds) {
    return {"-f", "lavfi",
            "-i", QStringLiteral("testsrc2=size=640x360:rate=%1").arg(kFps),
            "-f", "lavfi",
            "-i", QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(220 + 55 * variant),
            "-t", QString::number(seconds)};
}

// Forces a keyframe every 25 * 2 = 50 frames: -g is the upper bound, -keyint_min the lower one,
// and -sc_threshold 0 stops scene cuts from adding more. The HLS muxer cuts at keyframes, so this
// is what yields the two-second segments the playlists announce.
QStringList codecs() {
    return {"-pix_fmt",
            "yuv420p",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-crf",
            "30",
            "-g",
            QString::number(kFps * Media::kSegmentSeconds),
            "-keyint_min",
            QString::number(kFps * Media::kSegmentSeconds),
            "-sc_threshold",
            "0",
            "-c:a",
            "aac",
            "-b:a",
            "64k"};
}

// A hue turn per variant keeps the feeds apart at a glance; the title sits in a dark band.
QString picture(int variant, const QString &title, const QString &subtitle, bool clock) {
    // The hue wraps at a full turn: variant 10 gives 370 % 360 = 10 degrees. Font, title and
    // subtitle go in through one arg() call, which does not search the inserted text for further
    // placeholders.
    const QString font = fontOption();
    QString filter = QStringLiteral("hue=h=%1,drawbox=y=ih-120:w=iw:h=120:color=black@0.6:t=fill,"
                                    "drawtext=%2text='%3':fontsize=40:fontcolor=white:"
                                    "x=(w-text_w)/2:y=h-108,"
                                    "drawtext=%2text='%4':fontsize=20:fontcolor=white@0.8:"
                                    "x=(w-text_w)/2:y=h-50")
                         .arg(variant * 37 % 360)
                         .arg(font, drawtextEscape(title), drawtextEscape(subtitle));
    if (clock) {
        // arg() fills only %1 here; the %{pts...} part is no placeholder to it and reaches
        // drawtext, which replaces it with the running time.
        filter += QStringLiteral(",drawtext=%1text='%{pts\\:hms}':fontsize=22:fontcolor=white:"
                                 "box=1:boxcolor=black@0.6:boxborderw=6:x=w-text_w-16:y=16")
                      .arg(font);
    }
    return filter;
}

bool run(const Job &job, QString *error) {
    QProcess process;
    // ffmpeg reports problems on stderr; merging the channels lets readAll() below pick them up
    // for the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-y"} + job.arguments);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("ffmpeg could not be started; install it (Debian: ffmpeg)");
        return false;
    }
    // -1 switches off the default 30-second timeout, which a long encode could exceed.
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error =
            job.label + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

} // namespace

Media::Media(QString dir, QStringList feedTitles)
    : m_dir(std::move(dir)), m_feedTitles(std::move(feedTitles)) {}

QString Media::feedDir(int feed) const {
    return m_dir + QStringLiteral("/feed%1").arg(feed);
}

QString Media::segmentFile(int feed, int segment) const {
    return feedDir(feed) + QStringLiteral("/s%1.ts").arg(segment, 2, 10, QLatin1Char('0'));
}

QString Media::movieFile(int index) const {
    return m_dir + QStringLiteral("/movie%1.mp4").arg(index);
}

QString Media::episodeFile(int index) const {
    return m_dir + QStringLiteral("/episode%1.mp4").arg(index);
}

QString Media::segmentPath(int feed, int segment) {
    return QStringLiteral("/streams/feed%1/s%2.ts").arg(feed).arg(segment, 2, 10, QLatin1Char('0'));
}

bool Media::complete() const {
    QFile stamp(m_dir + QStringLiteral("/recipe.txt"));
    if (!stamp.open(QIODevice::ReadOnly))
        return false;
    // The titles are drawn into the pictures, so renaming, adding or reordering feeds makes the
    // cache stale. prepare() writes this same text plus a newline, which trimmed() removes; the
    // two places must change together.
    const QByteArray expected =
        QByteArray(kRecipe) + '\n' +
        QCryptographicHash::hash(m_feedTitles.join(u'\n').toUtf8(), QCryptographicHash::Sha256)
            .toHex();
    if (stamp.readAll().trimmed() != expected)
        return false;
    for (int feed = 0; feed < feeds(); ++feed) {
        for (int segment = 0; segment < kSegments; ++segment) {
            // QFileInfo gives size 0 for a file that does not exist, so this one test covers
            // missing and empty files.
            if (QFileInfo(segmentFile(feed, segment)).size() <= 0)
                return false;
        }
    }
    for (int i = 0; i < kMovieFiles; ++i) {
        if (QFileInfo(movieFile(i)).size() <= 0)
            return false;
    }
    for (int i = 0; i < kEpisodeFiles; ++i) {
        if (QFileInfo(episodeFile(i)).size() <= 0)
            return false;
    }
    return true;
}

bool Media::prepare(QString *error, const std::function<void(const QString &)> &progress) {
    QString ignored;
    if (!error)
        error = &ignored;
    if (complete()) {
        m_ready = true;
        return true;
    }
    if (!QDir().mkpath(m_dir)) {
        *error = QStringLiteral("cannot create ") + m_dir;
        return false;
    }
    // The stamp goes before any video is touched, so a run cut short leaves none behind and the
    // next one starts over.
    QFile::remove(m_dir + QStringLiteral("/recipe.txt"));

    QList<Job> jobs;
    for (int feed = 0; feed < feeds(); ++feed) {
        // Leftover segments would pass the size check in complete(), so the folder is emptied. It
        // must exist again before ffmpeg starts, as the HLS muxer does not create it.
        QDir(feedDir(feed)).removeRecursively();
        QDir().mkpath(feedDir(feed));
        const QString title = m_feedTitles[feed];
        jobs.append(
            Job{QStringLiteral("live feed \"%1\"").arg(title),
                source(feed, kSegments * kSegmentSeconds) +
                    QStringList{"-vf", picture(feed, title,
                                               QStringLiteral("ZELTO demo \u00b7 live"), false)} +
                    codecs() +
                    QStringList{"-f", "hls", "-hls_time", QString::number(kSegmentSeconds),
                                "-hls_list_size", "0", "-hls_segment_filename",
                                feedDir(feed) + QStringLiteral("/s%02d.ts"),
                                feedDir(feed) + QStringLiteral("/index.m3u8")},
                feedDir(feed)});
    }
    // Needs one entry per movie: raising kMovieFiles alone would leave a length of zero for the
    // new one.
    const int movieSeconds[kMovieFiles] = {120, 150, 90};
    for (int i = 0; i < kMovieFiles; ++i) {
        jobs.append(Job{
            QStringLiteral("movie %1").arg(i + 1),
            source(3 + i, movieSeconds[i]) +
                QStringList{"-vf", picture(4 * i + 2, QStringLiteral("Demo feature %1").arg(i + 1),
                                           QStringLiteral("ZELTO demo \u00b7 movie"), true)} +
                codecs() + QStringList{"-movflags", "+faststart", movieFile(i)},
            movieFile(i)});
    }
    for (int i = 0; i < kEpisodeFiles; ++i) {
        jobs.append(Job{
            QStringLiteral("episode %1").arg(i + 1),
            source(6 + i, 60) +
                QStringList{"-vf", picture(5 * i + 7, QStringLiteral("Demo episode %1").arg(i + 1),
                                           QStringLiteral("ZELTO demo \u00b7 series"), true)} +
                codecs() + QStringList{"-movflags", "+faststart", episodeFile(i)},
            episodeFile(i)});
    }

    // Two encoders at a time keep a two-core machine busy without starving the rest.
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    std::atomic<bool> failed = false;
    QString firstError;
    QMutex errorLock;
    std::atomic<int> done = 0;
    const int total = int(jobs.size());
    // Blocks until the list is done. After a failure, jobs already running go on to their end,
    // while those not yet started return at once.
    QtConcurrent::blockingMap(&pool, jobs, [&](const Job &job) {
        if (failed)
            return;
        QString jobError;
        if (!run(job, &jobError)) {
            const QMutexLocker lock(&errorLock);
            if (!failed.exchange(true))
                firstError = jobError;
            return;
        }
        const int finished = ++done;
        // Runs on pool threads, one call at a time under the lock. The count is taken before the
        // lock, so "3/8" can be reported ahead of "2/8".
        if (progress) {
            const QMutexLocker lock(&errorLock);
            progress(QStringLiteral("  made %1 (%2/%3)").arg(job.label).arg(finished).arg(total));
        }
    });
    if (failed) {
        *error = firstError;
        return false;
    }
    // With the stamp removed above, complete() is false here and the stamp gets written. It has to
    // be closed before complete() reads it back through another QFile below.
    if (!complete()) {
        QFile stamp(m_dir + QStringLiteral("/recipe.txt"));
        if (!stamp.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write ") + stamp.fileName();
            return false;
        }
        stamp.write(
            QByteArray(kRecipe) + '\n' +
            QCryptographicHash::hash(m_feedTitles.join(u'\n').toUtf8(), QCryptographicHash::Sha256)
                .toHex() +
            '\n');
        stamp.close();
    }
    m_ready = complete();
    if (!m_ready)
        *error = QStringLiteral("ffmpeg did not make every file in ") + m_dir;
    return m_ready;
}

QByteArray Media::livePlaylist(int feed, qint64 nowSeconds) const {
    constexpr qint64 window = 5;
    // Example: at second 61 newest is 30 and first is 26, so the list runs s11 to s14, a
    // discontinuity, then s00, with discontinuity sequence 26 / 15 = 1. Once segment 30 is itself
    // the first entry its tag is left out and the sequence becomes 2, which keeps the count right
    // for players that reload.
    const qint64 newest = nowSeconds / kSegmentSeconds;
    const qint64 first = qMax<qint64>(0, newest - window + 1);
    QByteArray out =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(kSegmentSeconds) +
        "\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) +
        "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + QByteArray::number(first / kSegments) + "\n";
    for (qint64 k = first; k <= newest; ++k) {
        if (k % kSegments == 0 && k != first)
            out += "#EXT-X-DISCONTINUITY\n";
        out += "#EXTINF:" + QByteArray::number(kSegmentSeconds) + ".000,\n" +
               segmentPath(feed, int(k % kSegments)).toUtf8() + '\n';
    }
    return out;
}

QByteArray Media::archivePlaylist(int feed, int minutes) const {
    // Rounds up to whole segments, widening to 64 bits before multiplying. One minute gives 30
    // segments, two rounds of the loop with a discontinuity at k = 15; zero or fewer minutes give
    // an empty, finished list.
    const qint64 segments = (qint64(minutes) * 60 + kSegmentSeconds - 1) / kSegmentSeconds;
    QByteArray out =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(kSegmentSeconds) +
        "\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MEDIA-SEQUENCE:0\n";
    for (qint64 k = 0; k < segments; ++k) {
        if (k % kSegments == 0 && k != 0)
            out += "#EXT-X-DISCONTINUITY\n";
        out += "#EXTINF:" + QByteArray::number(kSegmentSeconds) + ".000,\n" +
               segmentPath(feed, int(k % kSegments)).toUtf8() + '\n';
    }
    return out + "#EXT-X-ENDLIST\n";
}

test::Response Media::liveTransportStream(int feed, qint64 nowSeconds) {
    // operator[] creates the feed's entry on first use, which is why this method is not const. The
    // map has no lock here, so calls must not overlap.
    auto &segments = m_segmentBytes[feed];
    if (segments.isEmpty()) {
        for (int segment = 0; segment < kSegments; ++segment) {
            QFile file(segmentFile(feed, segment));
            if (!file.open(QIODevice::ReadOnly))
                return test::Response::text("stream not available", 503);
            segments.append(file.readAll());
        }
    }
    // The first two segments go out at once so that playback starts quickly; then one per
    // segment length, as a live encoder would send them.
    QList<test::Chunk> chunks;
    chunks.reserve(kTransportSegments);
    // Viewers who join in the same two seconds start at the same segment: second 61 gives 30, and
    // 30 % 15 is s00. From the third chunk on the delay is 2000 milliseconds.
    const qint64 start = nowSeconds / kSegmentSeconds;
    for (int i = 0; i < kTransportSegments; ++i) {
        chunks.append(test::Chunk{segments[int((start + i) % kSegments)],
                                  i < 2 ? 0 : kSegmentSeconds * 1000});
    }
    test::Response response = test::Response::chunks(std::move(chunks));
    response.setHeader("Content-Type", "video/mp2t");
    return response;
}

} // namespace zelto::devpanel
