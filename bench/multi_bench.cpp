// The multi-screen view and the player screen in a real window (run it under xvfb-run or on a
// desktop), on streams made with ffmpeg and served over loopback:
//
//   multi_bench tiles [--seconds N]  CPU time of four 720p tiles beside one tile, the frames each
//                                    tile draws per second, and the memory of a tile
//   multi_bench zaps [--count N]     RSS over N zaps in one player screen
//   multi_bench cycles [--count N]   RSS over N openings and closings of the multi-screen view
//
// Each prints its figures with the target and PASS or MISS. Built with LeakSanitizer as
// multi_bench_lsan, short runs of "zaps" and "cycles" report what our code leaks.
#include "playback/mpv_engine.h"
#include "playback/video_output.h"
#include "proc_stats.h"
#include "screens/multi_screen.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "services/library.h"
#include "services/store.h"
#include "support/navigator_host.h"
#include "support/scratch.h"
#include "support/scripted_source.h"
#include "support/test_streams.h"
#include "support/view_driver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <mpv/client.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>

using namespace zelto;

namespace {

constexpr int kFps = 25;

// Waits in a running event loop, as the application does: objects let go with deleteLater()
// are deleted only by an event loop, never by processEvents() called outside one.
bool waitUntil(const std::function<bool()> &done, int limitMs) {
    // Checks about every 20 ms. The condition is tested before the first wait, so one that already
    // holds costs nothing, and once more at the end, so one that comes true just at the limit
    // still counts.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The condition cannot hold, so the full time passes while timers, drawing and deferred deletions
// go on.
void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

// CPU time each kind of thread of this process ran, and the time it waited for a CPU while it
// could have run (the machine's other work), in seconds; threads are grouped by name without
// their numbers.
struct ThreadTime {
    double ran = 0;
    double waited = 0;
};
// Returns running totals since each thread began, so a caller takes two snapshots and subtracts
// them. Threads whose names become equal are added together.
QMap<QString, ThreadTime> threadTimes() {
    QMap<QString, ThreadTime> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        // A thread may end between the listing and the opening of its files; it is then left out.
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromUtf8(comm.readAll()).trimmed();
        // Strips digits and colons from the end only: "worker:12" becomes "worker", while digits
        // inside a name stay.
        while (!name.isEmpty() && (name.back().isDigit() || name.back() == QLatin1Char(':')))
            name.chop(1);
        // schedstat gives nanoseconds, first the time spent running and then the time spent
        // waiting to run. A missing field reads as 0.
        const QList<QByteArray> fields = stat.readAll().trimmed().split(' ');
        ThreadTime &time = out[name];
        time.ran += fields.value(0).toDouble() / 1e9;
        time.waited += fields.value(1).toDouble() / 1e9;
    }
    return out;
}

// The id decides which stream the source hands out for this channel, by the rule set in
// Bench::start().
ContentItem channel(int id) {
    ContentItem item;
    item.setNumber(u"stream_id", id);
    item.set(u"name", QStringLiteral("Channel %1").arg(id));
    item.set(u"category_id", QStringLiteral("1"));
    return item;
}

// What is alive in the window's item tree.
struct LiveItems {
    int items = 0;
    int videos = 0;
};
// Counts `at` itself as well, so a root without children gives 1. It follows visual parents, which
// is how a page's items hang in the window.
void countItems(QQuickItem *at, LiveItems *live) {
    ++live->items;
    if (qobject_cast<VideoOutput *>(at))
        ++live->videos;
    for (QQuickItem *child : at->childItems())
        countItems(child, live);
}

class Bench {
public:
    test::TestStreams streams;
    std::unique_ptr<test::StreamServer> server;
    test::Scratch scratch;
    std::shared_ptr<test::ScriptedSource> source = std::make_shared<test::ScriptedSource>();
    std::shared_ptr<Library> library;
    // Declared after the server, the source and the library, so it is destroyed before them: the
    // window and any page left in it go while what they use still exists.
    QQmlApplicationEngine engine;
    // Both stay null until start() has loaded the host window, and are valid no longer than the
    // engine.
    QQuickWindow *window = nullptr;
    Navigator *nav = nullptr;

    // Has to return true before a mode is run. Files come first, then the server that offers them,
    // then the store and library, and last the window whose pages use them all.
    bool start() {
        QString error;
        if (!streams.generate(&error)) {
            fprintf(stderr, "could not make the test streams: %s\n", qPrintable(error));
            return false;
        }
        // The four tiles play 720p at the rate of a broadcast.
        QProcess ffmpeg;
        // Twenty seconds at 25 frames per second make 500 frames, with a key frame at least every
        // 50 frames or 2 s. The file is shorter than the default measuring time of 60 s, so Watch
        // has to cope with the position starting over.
        ffmpeg.start("ffmpeg", {"-hide_banner",
                                "-loglevel",
                                "error",
                                "-y",
                                "-f",
                                "lavfi",
                                "-i",
                                QStringLiteral("testsrc2=size=1280x720:rate=%1").arg(kFps),
                                "-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=440:sample_rate=48000",
                                "-t",
                                "20",
                                "-pix_fmt",
                                "yuv420p",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "veryfast",
                                "-g",
                                "50",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "64k",
                                "-f",
                                "mpegts",
                                streams.file("hd.ts")});
        // The wait also fails when ffmpeg could not be started, so a machine without it ends up
        // here too.
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
            fprintf(stderr, "could not make the 720p stream\n");
            return false;
        }
        server = std::make_unique<test::StreamServer>(streams.dir());
        QCoro::waitFor(Store::init(scratch.path(), nullptr));
        // The lambda keeps a plain pointer. The server is declared ahead of the source that stores
        // the lambda, and so is destroyed after it.
        test::StreamServer *served = server.get();
        // Channels 1 to 4 are the 720p stream, 11 and 12 the small HLS and TS streams; each
        // asks for an address of its own.
        source->channelUrls = [served](const ContentItem &item) {
            // Id 3 gives /hd.ts?ch=3, the odd 11 gives /stream.ts?ch=11 and the even 12 gives
            // /hls/stream.m3u8?ch=12. The query is what keeps the addresses apart when the file is
            // the same.
            const int id = item.text(key::stream_id).toInt();
            const QString path = id <= 4  ? QStringLiteral("/hd.ts?ch=%1")
                                 : id % 2 ? QStringLiteral("/stream.ts?ch=%1")
                                          : QStringLiteral("/hls/stream.m3u8?ch=%1");
            return QStringList{served->url(path.arg(id)).toString()};
        };
        for (int id : {1, 2, 3, 4, 11, 12})
            source->live.append(channel(id));
        library = std::make_shared<Library>(source, QStringLiteral("bench"), scratch.path());
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(test::kNavigatorHost);
        if (engine.rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        nav = window ? window->property("navigator").value<Navigator *>() : nullptr;
        // Qt Quick draws only into an exposed window; before that, no tile could count a frame.
        return nav && waitUntil([this] { return window->isExposed(); }, 10000);
    }

    // The tiles of the page on top only: a page that was closed must not answer for it.
    VideoOutput *tileVideo(int tile) {
        // Goes from the page stack to its current page, then to the tile and its video item; a
        // missing link gives null. The search is repeated on every call because pages and their
        // items come and go.
        QQuickItem *stack =
            test::ViewDriver::itemIn(window->contentItem(), QStringLiteral("pageStack"));
        auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
        QQuickItem *frame =
            page ? test::ViewDriver::itemIn(page, QStringLiteral("tile%1").arg(tile)) : nullptr;
        return frame ? qobject_cast<VideoOutput *>(
                           test::ViewDriver::itemIn(frame, QStringLiteral("tileVideo")))
                     : nullptr;
    }
    // A tile without a video item counts as 0 frames, so a wait for its picture simply goes on.
    int framesOf(int tile) {
        VideoOutput *video = tileVideo(tile);
        return video ? video->framesRendered() : 0;
    }
    // Where a tile's frames went while it was watched: seconds of the stream it played, frames
    // its decoder dropped (decoding fell behind) and frames its video output dropped (drawn too
    // late). libmpv counts per file and the file loops, so counts are summed from samples.
    struct Watch {
        double played = 0;
        qint64 decoderDrops = 0;
        qint64 outputDrops = 0;
        double lastPos = -1;
        qint64 lastDecoder = 0;
        qint64 lastOutput = 0;

        // Growth of a counter that may restart: from 120 to 125 it is 5, and from 120 to 3 it is
        // 3, all since the restart. Drops between the last sample and the restart are not seen,
        // which is why samples are taken often.
        static qint64 grown(qint64 last, qint64 now) { return now >= last ? now - last : now; }
        void sample(MpvEngine *engine, bool first) {
            // A tile without a running libmpv player leaves the record as it was.
            if (!engine || !engine->handle())
                return;
            mpv_handle *handle = engine->handle().get();
            double pos = 0;
            int64_t decoder = 0;
            int64_t output = 0;
            mpv_get_property(handle, "time-pos", MPV_FORMAT_DOUBLE, &pos);
            mpv_get_property(handle, "decoder-frame-drop-count", MPV_FORMAT_INT64, &decoder);
            mpv_get_property(handle, "frame-drop-count", MPV_FORMAT_INT64, &output);
            // The first sample only sets the starting values; otherwise everything played and
            // dropped before the watch would be added.
            if (!first) {
                // When the file loops from 19.8 s to 0.1 s, 0.1 is added and the last 0.2 s before
                // the end go uncounted.
                played += pos >= lastPos ? pos - lastPos : pos;
                decoderDrops += grown(lastDecoder, decoder);
                outputDrops += grown(lastOutput, output);
            }
            lastPos = pos;
            lastDecoder = decoder;
            lastOutput = output;
        }
    };

    // The navigator shows the page, and the pointer returned is for use until closeAndRelease()
    // closes it. After 10 s the screen is returned even if it is still loading.
    MultiScreen *openMulti() {
        auto *screen = new MultiScreen(library, source, QStringLiteral("bench"), nav);
        nav->push(screen, MultiScreen::view());
        waitUntil([screen] { return !screen->loading(); }, 10000);
        return screen;
    }
    // Asks for more than two frames, so the tile is known to be playing and not just showing a
    // first picture.
    bool fill(MultiScreen *screen, int tile, int id) {
        screen->_assign(tile, channel(id));
        return waitUntil([&] { return framesOf(tile) > 2; }, 30000);
    }
    // Closes a page and waits until every libmpv handle it held is gone.
    bool closeAndRelease(QObject *screen, QList<std::weak_ptr<mpv_handle>> handles) {
        // The list holds weak references, so this wait does not itself keep a handle alive; each
        // expires when its last owner lets go. An empty list is done at once.
        nav->close(screen);
        return waitUntil(
            [&] {
                return std::all_of(handles.begin(), handles.end(),
                                   [](const auto &handle) { return handle.expired(); });
            },
            30000);
    }

    // Measures one tile and then all four in the same page, tile 0 playing throughout, so the
    // ratio compares like with like. A MISS is only printed; the result is 1 only when a tile
    // shows no picture.
    int tiles(int seconds) {
        MultiScreen *screen = openMulti();
        // Lets the opening work die down, so that the memory of the empty view is a steady base
        // for the later differences.
        pause(2000);
        const qint64 rssEmpty = bench::statusField("VmRSS:");
        QList<Watch> watched;
        double elapsed = 0;
        QMap<QString, ThreadTime> threadsBefore;
        QMap<QString, ThreadTime> threadsAfter;
        // Fills `watched`, `elapsed` and the two thread snapshots outside itself, and overwrites
        // them on each call; what is wanted from one call must be taken before the next.
        const auto measure = [&](QList<int> tiles, double *cpu, QList<double> *fps) {
            // Opening the stream and filling its buffers costs more than steady play, so the first
            // three seconds stay outside the window.
            pause(3000);
            // Gives null for a slot whose player is missing or of another kind, which sample()
            // accepts.
            const auto engineOf = [screen](int tile) {
                return qobject_cast<MpvEngine *>(screen->slot(tile).player.get());
            };
            QList<int> before;
            watched = QList<Watch>(tiles.size());
            for (qsizetype i = 0; i < tiles.size(); ++i) {
                before.append(framesOf(tiles[i]));
                watched[i].sample(engineOf(tiles[i]), true);
            }
            threadsBefore = threadTimes();
            const double cpuBefore = bench::processorSeconds();
            QElapsedTimer clock;
            clock.start();
            // pause() runs the event loop, so the tiles go on drawing between samples. The window
            // overshoots a little, hence the division by the measured time and not by `seconds`.
            while (clock.elapsed() < seconds * 1000) {
                pause(250);
                for (qsizetype i = 0; i < tiles.size(); ++i)
                    watched[i].sample(engineOf(tiles[i]), false);
            }
            elapsed = double(clock.elapsed()) / 1000.0;
            *cpu = (bench::processorSeconds() - cpuBefore) / elapsed;
            threadsAfter = threadTimes();
            fps->clear();
            for (qsizetype i = 0; i < tiles.size(); ++i)
                fps->append(double(framesOf(tiles[i]) - before[i]) / elapsed);
        };
        const auto where = [&elapsed](const Watch &watch) {
            return QStringLiteral("played %1 s of stream in %2 s; dropped %3 by the decoder, %4 "
                                  "by the output")
                .arg(watch.played, 0, 'f', 1)
                .arg(elapsed, 0, 'f', 1)
                .arg(watch.decoderDrops)
                .arg(watch.outputDrops);
        };
        if (!fill(screen, 0, 1)) {
            fprintf(stderr, "the first tile shows no picture\n");
            return 1;
        }
        double cpuOne = 0;
        QList<double> fpsOne;
        measure({0}, &cpuOne, &fpsOne);
        // Made into text now, because the next measure() replaces both the watch records and the
        // elapsed time.
        const QString whereOne = where(watched[0]);
        const qint64 rssOne = bench::statusField("VmRSS:");
        for (int tile = 1; tile < 4; ++tile) {
            // Tile 1 plays channel 2 and tile 3 plays channel 4, so each tile has an address and a
            // connection of its own.
            if (!fill(screen, tile, tile + 1)) {
                fprintf(stderr, "tile %d shows no picture\n", tile);
                return 1;
            }
        }
        double cpuFour = 0;
        QList<double> fpsFour;
        measure({0, 1, 2, 3}, &cpuFour, &fpsFour);
        const qint64 rssFour = bench::statusField("VmRSS:");
        // Threads that started during the window count from zero, which is what they ran.
        QStringList threadLines;
        for (auto it = threadsAfter.cbegin(); it != threadsAfter.cend(); ++it) {
            const ThreadTime before = threadsBefore.value(it.key());
            // A share of one CPU: a group that ran 3 s more in a window of 60 s shows 0.050.
            // Groups under 0.01 in both figures are left out.
            const double ran = (it->ran - before.ran) / elapsed;
            const double waited = (it->waited - before.waited) / elapsed;
            if (ran >= 0.01 || waited >= 0.01)
                threadLines.append(QStringLiteral("    %1: ran %2, waited for a CPU %3")
                                       .arg(it.key(), -18)
                                       .arg(ran, 0, 'f', 3)
                                       .arg(waited, 0, 'f', 3));
        }

        constexpr double kTarget = 4.4;
        // Four tiles at exactly four times the cost of one give 4.0, so the target leaves a tenth
        // on top: 0.20 for one and 0.84 for four make 4.2, a PASS.
        const double ratio = cpuFour / cpuOne;
        printf("four 720p tiles beside one, %d s each, CPU seconds per second of this process\n",
               seconds);
        printf("  one tile %.3f, four tiles %.3f, ratio %.2f (target at most %.1f) %s\n", cpuOne,
               cpuFour, ratio, kTarget, ratio <= kTarget ? "PASS" : "MISS");
        printf("  frames drawn per second (stream %d, target at least %.1f):\n", kFps, kFps * 0.9);
        printf("    one tile: %.1f %s (%s)\n", fpsOne[0], fpsOne[0] >= kFps * 0.9 ? "PASS" : "MISS",
               qPrintable(whereOne));
        for (int tile = 0; tile < 4; ++tile)
            printf("    tile %d of four: %.1f %s (%s)\n", tile, fpsFour[tile],
                   fpsFour[tile] >= kFps * 0.9 ? "PASS" : "MISS", qPrintable(where(watched[tile])));
        printf("  threads of four tiles, seconds per second (on a quiet machine \"waited\" is near "
               "0):\n%s\n",
               qPrintable(threadLines.join(QLatin1Char('\n'))));
        // The figure per tile is an average, which includes whatever was loaded just once with the
        // first tile.
        printf("  memory: empty view %lld KiB, one tile +%lld KiB, four tiles +%lld KiB (%lld KiB "
               "a tile)\n",
               rssEmpty, rssOne - rssEmpty, rssFour - rssEmpty, (rssFour - rssEmpty) / 4);
        // Collected before the close, while the screen's slots can still be asked for their
        // players.
        QList<std::weak_ptr<mpv_handle>> handles;
        for (int tile = 0; tile < 4; ++tile) {
            if (auto *engine = qobject_cast<MpvEngine *>(screen->slot(tile).player.get()))
                handles.append(engine->handle());
        }
        closeAndRelease(screen, handles);
        return 0;
    }

    // Compares with the reading after 50 rounds and not with the start, so caches that fill early
    // do not count as growth. From 200000 to 208000 KiB is 4.0 %, a PASS.
    void printGrowth(const char *what, int count, qint64 after50, qint64 end) {
        constexpr double kTarget = 5.0;
        const double growth = 100.0 * double(end - after50) / double(after50);
        printf("%s: RSS after 50 %lld KiB, after %d %lld KiB, growth %.1f %% (target at most "
               "%.0f %%) %s\n",
               what, after50, count, end, growth, kTarget, growth <= kTarget ? "PASS" : "MISS");
    }

    // Stays in one player screen whose list holds a TS channel (11) and an HLS channel (12). The
    // address and the index given to the screen both name the first of them.
    int zaps(int count) {
        PlayerScreenInputs in;
        in.live = true;
        in.profileId = QStringLiteral("bench");
        in.source = source;
        in.channels = QList<ContentItem>{channel(11), channel(12)};
        in.channelIndex = 0;
        in.url = source->liveItemUrl(in.channels->at(0));
        in.title = QStringLiteral("Channel 11");
        auto *screen = new PlayerScreen(in, nav);
        nav->push(screen, PlayerScreen::view());
        auto *engine = qobject_cast<MpvEngine *>(screen->playerObject());
        if (!engine)
            return 1;
        int restarts = 0;
        // The lambda counts into a local variable, so the page and its engine have to be closed
        // before this function returns.
        QObject::connect(engine, &MpvEngine::playbackRestarted, [&restarts] { ++restarts; });
        waitUntil([&] { return restarts > 0; }, 30000);
        // Stays -1 in runs of fewer than 50 zaps, for which no growth is printed.
        qint64 after50 = -1;
        int late = 0;
        for (int zap = 1; zap <= count; ++zap) {
            // Read before the key is sent, so a restart that follows at once is still seen as new.
            const int before = restarts;
            screen->handleKey(Qt::Key_ChannelUp);
            // Each channel shows its picture before the next key, as a viewer would see it.
            if (!waitUntil([&] { return restarts > before; }, 20000))
                ++late;
            if (zap == 50)
                after50 = bench::statusField("VmRSS:");
        }
        // Read while the player screen is still open, as it was at the fiftieth zap; after the
        // close the two would not be comparable.
        const qint64 end = bench::statusField("VmRSS:");
        if (late)
            printf("zaps: %d of %d channels showed no picture within 20 s\n", late, count);
        const std::weak_ptr<mpv_handle> handle = engine->handle();
        closeAndRelease(screen, {handle});
        if (count >= 50)
            printGrowth("zaps in one player screen", count, after50, end);
        return 0;
    }

    // Opens the page, fills four tiles, waits for their pictures and closes it again, then checks
    // that nothing of the pages remains. The item count taken first, with no page open, is the
    // base for that check.
    int cycles(int count) {
        qint64 after50 = -1;
        LiveItems before;
        countItems(window->contentItem(), &before);
        // A QPointer turns null when its screen is deleted, so those still set at the end are the
        // screens that were left behind.
        QList<QPointer<MultiScreen>> screens;
        int silent = 0;
        for (int cycle = 1; cycle <= count; ++cycle) {
            MultiScreen *screen = openMulti();
            screens.append(screen);
            QList<std::weak_ptr<mpv_handle>> handles;
            for (int tile = 0; tile < 4; ++tile) {
                // Tiles 0 and 2 play the HLS channel 12, tiles 1 and 3 the TS channel 11, so each
                // opening uses both kinds of stream twice.
                screen->_assign(tile, channel(tile % 2 ? 11 : 12));
                if (auto *engine = qobject_cast<MpvEngine *>(screen->slot(tile).player.get()))
                    handles.append(engine->handle());
            }
            if (!waitUntil(
                    [&] {
                        for (int tile = 0; tile < 4; ++tile) {
                            if (framesOf(tile) < 1)
                                return false;
                        }
                        return true;
                    },
                    20000))
                ++silent;
            // A player that is not let go is reported with the number of its opening, and the run
            // continues.
            if (!closeAndRelease(screen, handles))
                printf("cycles: the players of opening %d were not all let go\n", cycle);
            // The stack has to be empty before the next opening, so that pages do not pile up and
            // the memory readings are taken with none open.
            waitUntil([this] { return nav->depth() == 0; }, 5000);
            if (cycle == 50)
                after50 = bench::statusField("VmRSS:");
            if (cycle % 25 == 0) {
                // What the program holds on the heap, beside what the allocator keeps free.
                const struct mallinfo2 heap = mallinfo2();
                // Tells two kinds of growth apart: a rising "in use" means the program holds more,
                // a rising "kept free" means the allocator has not given freed memory back. hblkhd
                // adds the large blocks mapped on their own, which uordblks leaves out.
                printf("  after %d openings: RSS %lld KiB, heap in use %zu KiB, kept free by the "
                       "allocator %zu KiB, threads %d\n",
                       cycle, bench::statusField("VmRSS:"), (heap.uordblks + heap.hblkhd) / 1024,
                       heap.fordblks / 1024, int(bench::statusField("Threads:")));
            }
        }
        const qint64 end = bench::statusField("VmRSS:");
        if (silent)
            printf("cycles: in %d of %d openings a tile showed no picture within 20 s\n", silent,
                   count);
        if (count >= 50)
            printGrowth("multi-screen openings and closings", count, after50, end);
        // Whatever a closed page leaves behind stays in the window or in memory.
        waitUntil(
            [this] {
                return !test::ViewDriver::itemIn(window->contentItem(), QStringLiteral("pageStack"))
                            ->property("busy")
                            .toBool();
            },
            5000);
        // Gives deletions that were put off until the event loop runs their turn before the final
        // count.
        pause(500);
        LiveItems after;
        countItems(window->contentItem(), &after);
        const auto alive =
            std::count_if(screens.begin(), screens.end(),
                          [](const QPointer<MultiScreen> &s) { return !s.isNull(); });
        // PASS needs all three: as many items as before the first opening, no video output in the
        // window, and no multi-screen object alive, in the window or out of it.
        printf("left after %d closed pages: %d items in the window (%d before), %d video outputs, "
               "%lld multi-screens %s\n",
               count, after.items, before.items, after.videos, static_cast<long long>(alive),
               after.items == before.items && after.videos == 0 && alive == 0 ? "PASS" : "MISS");
        return 0;
    }
};

// An option that is absent or has no value after it gives the fallback. A value below 1 or no
// number at all becomes 1, so "--count 0" still runs one round.
int option(const QStringList &args, const QString &name, int fallback) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? std::max(1, args.at(at + 1).toInt()) : fallback;
}

} // namespace

int main(int argc, char **argv) {
    // The graphics API can be chosen only before the first window is made, and the controls' style
    // only before QML using them is loaded.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const QStringList args = app.arguments();
    // Empty when no argument is given, which leads to the usage text and status 2. Status 1 stands
    // for a run that could not be set up or showed no picture; a printed MISS still ends with 0.
    const QString mode = args.value(1);
    if (mode != "tiles" && mode != "zaps" && mode != "cycles") {
        fprintf(stderr, "usage: multi_bench tiles [--seconds N] | zaps [--count N] | cycles "
                        "[--count N]\n");
        return 2;
    }
    int rc = 1;
    {
        // Lives in a block of its own, so the window, the pages and the library are gone before
        // the wait for libmpv's threads begins.
        Bench bench;
        if (!bench.start())
            return 1;
        if (mode == "tiles")
            rc = bench.tiles(option(args, "--seconds", 60));
        else if (mode == "zaps")
            rc = bench.zaps(option(args, "--count", 1000));
        else
            rc = bench.cycles(option(args, "--count", 200));
    }
    // libmpv's handles are destroyed on threads of their own; they finish before the exit, so
    // that the leak check does not race them.
    for (int waited = 0, last = -1, same = 0; waited < 30 && same < 4; ++waited) {
        pause(500);
        const int threads = int(bench::statusField("Threads:"));
        // The first reading differs from -1 and sets the count to 0, so four equal readings must
        // follow: the wait takes at least 5 * 0.5 = 2.5 s, and at most 30 * 0.5 = 15 s.
        same = threads == last ? same + 1 : 0;
        last = threads;
    }
    return rc;
}
