// Reads a provider-sized XMLTV guide for a playlist of half its channels through the player's
// own guide fetch (the transport reading a local file, the streaming reader, the merge), and
// reports time, throughput, peak resident memory and the programmes kept.
//
//   guide_bench generate DIR   writes DIR/guide.xml (about 200 MB: 10,000 channels,
//                              1,500,000 programmes from yesterday on) and DIR/channels.txt
//                              (the ids of every other channel: the playlist)
//   guide_bench read DIR [--gzip]
//                              one read (of DIR/guide.xml.gz with --gzip); prints a RESULT
//                              line with a hash of every programme kept and the processor time
//   guide_bench ui DIR [--gzip]
//                              the guide as the player reads it for a playlist served over
//                              loopback HTTP, started on the UI thread with its event loop
//                              running, while a 1 ms timer there records how long the thread
//                              was held: a first read, and a 12-hour-old guide from the cache
//                              replaced by a fresh one; three rounds, medians printed

#include "proc_stats.h"
#include "services/guide_queue.h"
#include "services/m3u.h"
#include "services/m3u_guide.h"
#include "services/xmltv.h"
#include "support/http_server.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace zelto;

namespace {

constexpr int kChannels = 10'000;
constexpr int kProgrammesPerChannel = 150;

QByteArray channelId(int i) {
    return "c" + QByteArray::number(i).rightJustified(4, '0');
}

QByteArray xmltvTime(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc())
               .toString(QStringLiteral("yyyyMMddHHmmss"))
               .toUtf8() +
           " +0000";
}

int generate(const QString &dir) {
    QDir().mkpath(dir);
    QFile guide(QDir(dir).filePath(QStringLiteral("guide.xml")));
    QFile channels(QDir(dir).filePath(QStringLiteral("channels.txt")));
    if (!guide.open(QIODevice::WriteOnly) || !channels.open(QIODevice::WriteOnly))
        return 1;
    // Programmes of 20 to 50 minutes from the start of yesterday, as a guide of a few days.
    const qint64 from = guideWindow(QDateTime::currentSecsSinceEpoch()).first;
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench\">\n";
    for (int c = 0; c < kChannels; ++c) {
        out += "  <channel id=\"" + channelId(c) + "\">\n    <display-name lang=\"en\">Channel " +
               QByteArray::number(c) + "</display-name>\n    <icon src=\"http://img.example/" +
               QByteArray::number(c) + ".png\"/>\n  </channel>\n";
        if (c % 2 == 0)
            channels.write(channelId(c) + '\n');
    }
    guide.write(out);
    for (int c = 0; c < kChannels; ++c) {
        out.clear();
        qint64 start = from + (c % 6) * 300;
        for (int p = 0; p < kProgrammesPerChannel; ++p) {
            const qint64 stop = start + 60 * (20 + (c * 7 + p * 13) % 31);
            const int show = (c * 31 + p * 17) % 997;
            out += "<programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(stop) +
                   "\" channel=\"" + channelId(c) + "\"><title>Show " + QByteArray::number(show) +
                   "</title><desc>Part " + QByteArray::number(p) + ".</desc></programme>\n";
            start = stop;
        }
        guide.write(out);
    }
    guide.write("</tv>\n");
    std::printf("wrote %s (%.1f MB, %d channels, %d programmes)\n", qPrintable(guide.fileName()),
                double(guide.size()) / 1e6, kChannels, kChannels * kProgrammesPerChannel);
    return 0;
}

// What was kept, in the order kept, so that a change to the reader can be shown to keep the
// same.
QByteArray keptHash(const GuideData &data) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const GuideChannel &channel : data.channels) {
        hash.addData(channel.id.toUtf8() + '\n' + channel.names.join('|').toUtf8() + '\n');
        for (const GuideProgramme &p : channel.programmes) {
            const quint32 times[] = {p.start, p.stop};
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(times), sizeof times));
            hash.addData(data.text.view(p.title));
            hash.addData("\t");
            hash.addData(data.text.view(p.desc));
            hash.addData("\n");
        }
    }
    return hash.result().toHex().left(16);
}

QString guideFile(const QString &dir, bool gzip) {
    return QDir(dir).filePath(gzip ? QStringLiteral("guide.xml.gz") : QStringLiteral("guide.xml"));
}

int read(const QString &dir, bool gzip) {
    const QString path = guideFile(dir, gzip);
    // Throughput is of the guide's XML, whichever form it came in.
    const double mb = double(QFileInfo(guideFile(dir, false)).size()) / 1e6;
    QFile list(QDir(dir).filePath(QStringLiteral("channels.txt")));
    if (!list.open(QIODevice::ReadOnly))
        return 1;
    QList<GuideChannelKey> keys;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        GuideChannelKey key;
        key.streamId = keys.size();
        key.tvgId = QString::fromUtf8(line);
        key.name = QStringLiteral("Playlist name ") + QString::number(keys.size());
        keys.append(key);
    }
    const qint64 baseKiB = bench::statusField("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    const double processorStart = bench::processorSeconds();
    const GuideFetch fetched = fetchGuides({QUrl::fromLocalFile(path).toString()}, keys,
                                           QDateTime::currentSecsSinceEpoch(), {});
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double processor = bench::processorSeconds() - processorStart;
    if (!fetched.data)
        return 1;
    M3UGuide guide;
    guide.data = fetched.data;
    guide.keys = keys;
    guide.rematch();
    std::printf("RESULT zelto %.3f %.1f %lld %lld %lld %lld %s %.3f\n", seconds, mb,
                static_cast<long long>(fetched.data->programmeCount()),
                static_cast<long long>(bench::statusField("VmHWM:")),
                static_cast<long long>(baseKiB), static_cast<long long>(guide.match.size()),
                keptHash(*fetched.data).constData(), processor);
    return 0;
}

// ---------------------------------------------------------------------------------------
// The UI thread while a guide is read.

// Times each event the main thread handles during a measure, so that the longest can be
// named and the ones that handed the guide over can be timed.
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        if (!m_measuring || QThread::currentThread() != thread())
            return QCoreApplication::notify(receiver, event);
        // The receiver may be gone once its event is handled (a deferred delete).
        const char *what = receiver->metaObject()->className();
        const int type = int(event->type());
        const qint64 begin = m_clock.nsecsElapsed();
        ++m_depth;
        const bool handled = QCoreApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0) {
            const qint64 took = m_clock.nsecsElapsed() - begin;
            if (took > m_longestNs) {
                m_longestNs = took;
                m_longest = QByteArray(what) + " event " + QByteArray::number(type);
            }
            m_windowNs = std::max(m_windowNs, took);
        }
        return handled;
    }

    void beginMeasure() {
        m_clock.start();
        m_longestNs = 0;
        m_longest.clear();
        m_measuring = true;
    }
    void endMeasure() { m_measuring = false; }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    QByteArray longest() const { return m_longest; }
    // The longest event since the window began.
    void beginWindow() { m_windowNs = 0; }
    double windowMs() const { return double(m_windowNs) / 1e6; }

private:
    bool m_measuring = false;
    int m_depth = 0;
    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
    QByteArray m_longest;
    qint64 m_windowNs = 0;
};

// A 1 ms timer on the UI thread: the gaps between its ticks are how long the thread could not
// run it. On a shared machine part of a gap is spent waiting for a core, which the kernel
// counts for each thread; the rest is the thread held by the player's own work.
class GapMeter {
public:
    GapMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    ~GapMeter() {
        if (m_sched >= 0)
            ::close(m_sched);
    }
    GapMeter(const GapMeter &) = delete;
    GapMeter &operator=(const GapMeter &) = delete;

    void start() {
        if (m_sched < 0)
            m_sched = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_clock.start();
        m_last = 0;
        m_lastWait = waitedNs();
        m_gap = {};
        m_held = {};
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }

    struct Figures {
        qint64 maxNs = 0;
        int over4 = 0, over8 = 0, over16 = 0;
        void add(qint64 ns) {
            maxNs = std::max(maxNs, ns);
            over4 += ns > 4'000'000;
            over8 += ns > 8'000'000;
            over16 += ns > 16'000'000;
        }
    };
    // Between ticks: the whole time, and that time less the wait for a core.
    const Figures &gaps() const { return m_gap; }
    const Figures &held() const { return m_held; }

private:
    // Nanoseconds the thread has waited for a core: the second figure of its schedstat.
    qint64 waitedNs() const {
        char text[96] = {};
        if (m_sched < 0 || ::pread(m_sched, text, sizeof text - 1, 0) <= 0)
            return 0;
        char *end = nullptr;
        (void)std::strtoll(text, &end, 10);
        return std::strtoll(end, nullptr, 10);
    }
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 waited = waitedNs();
        const qint64 gap = now - m_last;
        m_gap.add(gap);
        m_held.add(std::max<qint64>(0, gap - (waited - m_lastWait)));
        m_last = now;
        m_lastWait = waited;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_sched = -1;
    qint64 m_last = 0;
    qint64 m_lastWait = 0;
    Figures m_gap;
    Figures m_held;
};

// Serves the playlist and its guide from a thread of its own, so that sending the guide does
// not count against the UI thread.
class BenchServer {
public:
    BenchServer(const QList<QByteArray> &ids, const QString &guidePath) {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_anchor,
            [&] {
                m_server = new test::HttpServer;
                m_server->setRecording(false);
                const QByteArray guide = m_server->url(QStringLiteral("/guide")).toEncoded();
                QByteArray playlist = "#EXTM3U url-tvg=\"" + guide + "\"\n";
                for (qsizetype i = 0; i < ids.size(); ++i) {
                    const QByteArray n = QByteArray::number(i);
                    playlist += "#EXTINF:-1 tvg-id=\"" + ids[i] + "\" tvg-name=\"Channel " + n +
                                "\" group-title=\"Group " + QByteArray::number(i % 40) +
                                "\",Playlist name " + n + "\nhttp://127.0.0.1:9/live/" + n +
                                ".ts\n";
                }
                m_server->route(QStringLiteral("/playlist.m3u"), [playlist](const test::Request &) {
                    return test::Response::text(playlist);
                });
                m_server->route(QStringLiteral("/guide"), [guidePath](const test::Request &) {
                    auto file = std::make_shared<QFile>(guidePath);
                    if (!file->open(QIODevice::ReadOnly))
                        return test::Response::text("no guide", 404);
                    test::Response r;
                    r.headers = {{"Content-Type", "application/octet-stream"}};
                    r.stream = [file] { return file->read(1 << 20); };
                    return r;
                });
                m_playlist = m_server->url(QStringLiteral("/playlist.m3u")).toString();
            },
            Qt::BlockingQueuedConnection);
    }
    ~BenchServer() {
        QMetaObject::invokeMethod(
            &m_anchor, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString playlist() const { return m_playlist; }

private:
    QThread m_thread;
    QObject m_anchor;
    test::HttpServer *m_server = nullptr;
    QString m_playlist;
};

// Rows of a guide grid in sight, whose guides a screen asks for at once.
constexpr int kRows = 20;
constexpr qint64 kWaitMs = 180'000;

struct UiRound {
    bool ok = false;
    // The longest gap between the timer's ticks less what the thread waited for a core in it,
    // and how many gaps so counted were over 4, 8 and 16 ms.
    double heldMs = 0;
    int over4 = 0, over8 = 0, over16 = 0;
    // The same for the whole gaps.
    double gapMs = 0;
    int gapOver4 = 0, gapOver8 = 0, gapOver16 = 0;
    // The longest event on the UI thread while the guide was handed over: from the start of the
    // read to the rows' answers, or for a refresh while the fresh guide replaced the cached one.
    double handOverMs = 0;
    // From the first row's guide until every row in sight had its guide.
    double rowsMs = 0;
    // One more row asked for once the guide is there.
    double epgMs = 0;
    // From the start until the guide (the fresh one for a refresh) was answerable.
    double seconds = 0;
    // Letting go of the playlist's source afterwards.
    double closeMs = 0;
    double longestMs = 0;
    QByteArray longest;
};

struct UiContext {
    TimedApp *app;
    GapMeter *meter;
    QEventLoop *loop;
    UiRound *out;
};

QStringList rowIds(const QList<ContentItem> &live, qsizetype from, qsizetype count) {
    QStringList ids;
    for (qsizetype i = from; i < std::min(live.size(), from + count); ++i)
        ids.append(QString::number(live[i].toInt(u"stream_id", -1)));
    return ids;
}

// Asks for the rows' guides as a screen does and waits until every one has answered. `restMs`
// is what the others took after the first, `allMs` what all took from the asking.
QCoro::Task<bool> answerRows(GuideQueue *queue, QStringList rows, double *restMs = nullptr,
                             double *allMs = nullptr) {
    QElapsedTimer clock;
    clock.start();
    qint64 firstNs = -1;
    qint64 lastNs = 0;
    const QMetaObject::Connection seen =
        QObject::connect(queue, &GuideQueue::ready, queue, [&](const QString &) {
            lastNs = clock.nsecsElapsed();
            if (firstNs < 0)
                firstNs = lastNs;
        });
    for (const QString &row : rows)
        queue->want(row);
    auto allDone = [&] {
        return std::all_of(rows.begin(), rows.end(),
                           [&](const QString &row) { return queue->isDone(row); });
    };
    // Answers are timed where they arrive, so looking for them now and then costs no accuracy.
    while (!allDone() && clock.elapsed() < kWaitMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    QObject::disconnect(seen);
    if (restMs && firstNs >= 0)
        *restMs = double(lastNs - firstNs) / 1e6;
    if (allMs)
        *allMs = double(lastNs) / 1e6;
    co_return allDone();
}

// Ends a measure after a short tail, in which work the hand-over left behind still counts.
QCoro::Task<> endMeasure(UiContext c) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    c.meter->stop();
    c.app->endMeasure();
    const GapMeter::Figures &held = c.meter->held();
    const GapMeter::Figures &gaps = c.meter->gaps();
    c.out->heldMs = double(held.maxNs) / 1e6;
    c.out->over4 = held.over4;
    c.out->over8 = held.over8;
    c.out->over16 = held.over16;
    c.out->gapMs = double(gaps.maxNs) / 1e6;
    c.out->gapOver4 = gaps.over4;
    c.out->gapOver8 = gaps.over8;
    c.out->gapOver16 = gaps.over16;
    c.out->longestMs = c.app->longestMs();
    c.out->longest = c.app->longest();
    c.loop->quit();
}

// A playlist opened for the first time: its live list, then the guides of the rows in sight,
// which wait for the guide to be read.
QCoro::Task<> firstRead(std::shared_ptr<M3USource> source, UiContext c) {
    QElapsedTimer clock;
    clock.start();
    try {
        const QList<ContentItem> live = co_await source->liveStreams();
        // The guide is being read now; what the UI thread does from here to the rows' answers
        // is the hand-over.
        c.app->beginWindow();
        GuideQueue queue(source);
        const bool answered = co_await answerRows(&queue, rowIds(live, 0, kRows), &c.out->rowsMs);
        c.out->seconds = double(clock.nsecsElapsed()) / 1e9;
        c.out->handOverMs = c.app->windowMs();
        const bool more =
            co_await answerRows(&queue, rowIds(live, kRows, 1), nullptr, &c.out->epgMs);
        c.out->ok = answered && more;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the first read failed: %s\n", e.what());
    }
    co_await endMeasure(c);
}

// A playlist opened again with a 12-hour-old guide in its cache: the cached guide answers at
// once, and the fresh one read in the background replaces it.
QCoro::Task<> refreshRead(std::shared_ptr<M3USource> source, UiContext c) {
    QElapsedTimer clock;
    clock.start();
    try {
        const QList<ContentItem> live = co_await source->liveStreams();
        {
            GuideQueue queue(source);
            if (!co_await answerRows(&queue, rowIds(live, 0, kRows)))
                throw std::runtime_error("the cached guide did not answer");
        }
        // Compared by address only, so that the old guide is let go where the player lets go.
        const M3UGuide *cached = (co_await source->_guide()).get();
        c.app->beginWindow();
        QElapsedTimer waited;
        waited.start();
        while ((co_await source->_guide()).get() == cached) {
            if (waited.elapsed() > kWaitMs)
                throw std::runtime_error("the fresh guide did not replace the cached one");
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        }
        c.out->seconds = double(clock.nsecsElapsed()) / 1e9;
        c.out->handOverMs = c.app->windowMs();
        GuideQueue queue(source);
        const bool answered =
            co_await answerRows(&queue, rowIds(live, kRows, 1), nullptr, &c.out->epgMs);
        c.out->ok = answered;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the refresh failed: %s\n", e.what());
    }
    co_await endMeasure(c);
}

template <typename Run>
UiRound measure(TimedApp &app, GapMeter &meter, std::shared_ptr<M3USource> &source, Run run) {
    UiRound out;
    QEventLoop loop;
    const UiContext context{&app, &meter, &loop, &out};
    QTimer::singleShot(0, [&] {
        meter.start();
        app.beginMeasure();
        (void)run(source, context);
    });
    loop.exec();
    // Letting go of a playlist is the UI thread's too (another profile is opened).
    QElapsedTimer close;
    close.start();
    source.reset();
    out.closeMs = double(close.nsecsElapsed()) / 1e6;
    return out;
}

template <typename T> T medianOf(const std::vector<UiRound> &rounds, T UiRound::*field) {
    std::vector<T> v;
    for (const UiRound &r : rounds)
        v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v.empty() ? T() : v[v.size() / 2];
}

int ui(const QString &dir, bool gzip, TimedApp &app) {
    QFile list(QDir(dir).filePath(QStringLiteral("channels.txt")));
    if (!list.open(QIODevice::ReadOnly) || !QFileInfo::exists(guideFile(dir, gzip)))
        return 1;
    QList<QByteArray> ids;
    for (const QByteArray &line : list.readAll().split('\n'))
        if (!line.isEmpty())
            ids.append(line);
    BenchServer server(ids, guideFile(dir, gzip));
    GapMeter meter;
    std::vector<UiRound> first;
    std::vector<UiRound> refresh;
    const QString profile = QStringLiteral("bench");
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir home;
        auto source = std::make_shared<M3USource>(server.playlist());
        source->setCacheScope(home.path(), profile);
        first.push_back(measure(app, meter, source, firstRead));
        // The guide kept on disk is made 13 hours old, so that opening the playlist again
        // serves it and reads a fresh one.
        const QString cacheFile = guideCacheFile(home.path(), profile);
        std::optional<M3UGuide> kept = readGuideCache(cacheFile);
        if (!kept)
            return 1;
        kept->fetchedMs -= qint64(13) * 3600 * 1000;
        if (!writeGuideCache(cacheFile, *kept))
            return 1;
        kept.reset();
        source = std::make_shared<M3USource>(server.playlist());
        source->setCacheScope(home.path(), profile);
        refresh.push_back(measure(app, meter, source, refreshRead));
    }
    const char *form = gzip ? "gzip" : "plain";
    auto report = [&](const char *phase, const std::vector<UiRound> &rounds) {
        for (size_t i = 0; i < rounds.size(); ++i) {
            const UiRound &r = rounds[i];
            std::printf("%s %s round %zu: %s held at most %.1f ms (over 4/8/16 ms: %d/%d/%d), "
                        "longest gap %.1f ms (over 4/8/16 ms: %d/%d/%d), hand-over %.1f ms, "
                        "rows in sight %.1f ms later, next row %.2f ms, answerable after "
                        "%.2f s, closing %.1f ms; longest event %.1f ms (%s)\n",
                        form, phase, i + 1, r.ok ? "ok" : "FAILED", r.heldMs, r.over4, r.over8,
                        r.over16, r.gapMs, r.gapOver4, r.gapOver8, r.gapOver16, r.handOverMs,
                        r.rowsMs, r.epgMs, r.seconds, r.closeMs, r.longestMs,
                        r.longest.constData());
        }
        const bool ok =
            std::all_of(rounds.begin(), rounds.end(), [](const UiRound &r) { return r.ok; });
        std::printf("RESULT ui %s %s %.2f %d %d %d %.2f %d %d %d %.2f %.2f %.3f %.2f %s\n", form,
                    phase, medianOf(rounds, &UiRound::heldMs), medianOf(rounds, &UiRound::over4),
                    medianOf(rounds, &UiRound::over8), medianOf(rounds, &UiRound::over16),
                    medianOf(rounds, &UiRound::gapMs), medianOf(rounds, &UiRound::gapOver4),
                    medianOf(rounds, &UiRound::gapOver8), medianOf(rounds, &UiRound::gapOver16),
                    medianOf(rounds, &UiRound::handOverMs), medianOf(rounds, &UiRound::epgMs),
                    medianOf(rounds, &UiRound::seconds), medianOf(rounds, &UiRound::closeMs),
                    ok ? "ok" : "failed");
        return ok;
    };
    const bool ok = report("first", first) & report("refresh", refresh);
    const double held =
        std::max(medianOf(first, &UiRound::heldMs), medianOf(refresh, &UiRound::heldMs));
    const double gap =
        std::max(medianOf(first, &UiRound::gapMs), medianOf(refresh, &UiRound::gapMs));
    std::printf("UI thread held at most %.1f ms (target 8), %s guide, median of 3: %s "
                "(longest gap between ticks %.1f ms, the rest of it waiting for a core)\n",
                held, form, held <= 8 && ok ? "PASS" : "MISS", gap);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    TimedApp app(argc, argv);
    const QStringList args = app.arguments();
    const bool gzip = args.size() == 4 && args[3] == QLatin1String("--gzip");
    if (args.size() == 3 && args[1] == QLatin1String("generate"))
        return generate(args[2]);
    if ((args.size() == 3 || gzip) && args[1] == QLatin1String("read"))
        return read(args[2], gzip);
    if ((args.size() == 3 || gzip) && args[1] == QLatin1String("ui"))
        return ui(args[2], gzip, app);
    std::fprintf(stderr, "usage: guide_bench generate DIR | guide_bench read|ui DIR [--gzip]\n");
    return 2;
}
