// Open-to-first-frame of the engine player on local HLS and TS streams served over loopback,
// and zapping in the player screen beside a cold open of the same stream ("--zap").
#include "playback/mpv_engine.h"
#include "playback/mpv_render.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "services/store.h"
#include "support/scratch.h"
#include "support/scripted_source.h"
#include "support/test_streams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace zelto;

namespace {

test::TestStreams *streams = nullptr;
test::StreamServer *server = nullptr;

// Opens `path` in a fresh player with the software video output attached and answers the
// milliseconds until the first frame with a picture was drawn; negative on a time-out.
double openToFirstFrame(const QString &path) {
    auto engine = std::make_shared<MpvEngine>(MpvEngineConfig::player(false));
    auto notifier = std::make_shared<FrameNotifier>();
    auto renderer = MpvRenderer::createSoftware(engine->handle(), notifier);
    QEventLoop loop;
    QElapsedTimer clock;
    double result = -1;
    QObject context;
    notifier->setReceiver([&context, &renderer, &loop, &clock, &result](FrameNotifier::Notice n) {
        if (n != FrameNotifier::Notice::NewFrame)
            return;
        QMetaObject::invokeMethod(
            &context,
            [&renderer, &loop, &clock, &result] {
                if (result >= 0 || !renderer->frameWaiting())
                    return;
                if (test::hasPicture(renderer->renderSoftware(QSize(320, 180)))) {
                    result = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                    loop.quit();
                }
            },
            Qt::QueuedConnection);
    });
    engine->attachVideoOutput();
    clock.start();
    QString url = server->url(path).toString();
    HttpHeaders headers{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}};
    engine->open(url, headers);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    notifier->setReceiver({});
    renderer.reset();
    engine->release();
    return result;
}

double commandLineRun(const QStringList &arguments);
QStringList commandLineOptions();

// An engine player of the player screen with the software output attached, as its view would
// attach it, that notes the time of the first picture after `armed` was set.
struct WatchedPlayer {
    std::shared_ptr<MpvEngine> engine;
    std::shared_ptr<FrameNotifier> notifier = std::make_shared<FrameNotifier>();
    std::unique_ptr<MpvRenderer> renderer;
    QObject context;
    QElapsedTimer *clock = nullptr;
    // Set when timing starts; a picture counts only once the file opened after it restarts.
    bool armed = false;
    bool restarted = false;
    double pictureMs = -1;

    explicit WatchedPlayer(QElapsedTimer *timer)
        : engine(std::make_shared<MpvEngine>(MpvEngineConfig::player(false))), clock(timer) {
        renderer = MpvRenderer::createSoftware(engine->handle(), notifier);
        QObject::connect(engine.get(), &MpvEngine::playbackRestarted, &context, [this] {
            if (armed)
                restarted = true;
        });
        notifier->setReceiver([this](FrameNotifier::Notice n) {
            if (n != FrameNotifier::Notice::NewFrame)
                return;
            QMetaObject::invokeMethod(
                &context,
                [this] {
                    if (!renderer || !renderer->frameWaiting())
                        return;
                    const QImage frame = renderer->renderSoftware(QSize(320, 180));
                    if (armed && restarted && pictureMs < 0 && test::hasPicture(frame))
                        pictureMs = static_cast<double>(clock->nsecsElapsed()) / 1e6;
                },
                Qt::QueuedConnection);
        });
        engine->attachVideoOutput();
    }
    ~WatchedPlayer() {
        notifier->setReceiver({});
        renderer.reset();
    }
    void arm() {
        armed = true;
        restarted = false;
        pictureMs = -1;
    }
};

bool waitUntil(const std::function<bool()> &done, int limitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

ContentItem benchChannel(int id) {
    ContentItem item;
    item.setNumber(u"stream_id", id);
    item.set(u"name", QStringLiteral("Channel %1").arg(id));
    return item;
}

// Milliseconds from the channel-up key of a player screen playing channel 1 to the first
// picture of channel 2 (`zap`), or from opening a player screen on channel 2 to its first
// picture (cold); negative on a time-out.
double playerScreenMs(const QString &path, bool zap) {
    auto source = std::make_shared<test::ScriptedSource>();
    test::StreamServer *served = server;
    // Each channel asks for an address of its own, served from the same file.
    source->channelUrls = [served, path](const ContentItem &item) {
        return QStringList{
            served->url(path + QStringLiteral("?ch=") + item.text(key::stream_id)).toString()};
    };
    QElapsedTimer clock;
    std::unique_ptr<WatchedPlayer> watched;
    Navigator navigator;
    PlayerScreenInputs in;
    in.live = true;
    in.profileId = QStringLiteral("bench");
    in.source = source;
    in.channels = QList<ContentItem>{benchChannel(1), benchChannel(2)};
    in.channelIndex = zap ? 0 : 1;
    in.url = source->liveItemUrl(in.channels->at(in.channelIndex));
    in.title = in.channels->at(in.channelIndex).text(key::name);
    auto *screen = new PlayerScreen(in, &navigator, [&watched, &clock] {
        watched = std::make_unique<WatchedPlayer>(&clock);
        return std::shared_ptr<EnginePlayer>(watched->engine);
    });
    // The engine player is made when the screen asks for it first, as its view would.
    screen->playerObject();
    double result = -1;
    if (!zap) {
        watched->arm();
        clock.start();
        navigator.push(screen, PlayerScreen::view());
        if (waitUntil([&] { return watched->pictureMs >= 0; }, 20000))
            result = watched->pictureMs;
    } else {
        navigator.push(screen, PlayerScreen::view());
        watched->arm();
        clock.start();
        // Channel 1 plays a moment before the key is pressed.
        if (waitUntil([&] { return watched->pictureMs >= 0; }, 20000)) {
            waitUntil([] { return false; }, 500);
            watched->arm();
            clock.restart();
            screen->handleKey(Qt::Key_ChannelUp);
            if (waitUntil([&] { return watched->pictureMs >= 0; }, 20000))
                result = watched->pictureMs;
        }
    }
    navigator.close(screen);
    waitUntil([] { return false; }, 50);
    watched.reset();
    return result;
}

int zapTable(int runs) {
    test::Scratch scratch;
    QCoro::waitFor(Store::init(scratch.path(), nullptr));
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? -1.0 : values.at(values.size() / 2);
    };
    const bool haveMpv = !QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty();
    constexpr double kTarget = 1.2;
    printf("zapping: key press to the next channel's first picture, beside a cold open of the "
           "same stream in a new player screen (medians of %d runs)\n",
           runs);
    printf("%-6s %10s %10s %8s %8s %6s %14s\n", "stream", "cold (ms)", "zap (ms)", "ratio",
           "target", "", "mpv open (ms)");
    for (const char *path : {"/hls/stream.m3u8", "/stream.ts"}) {
        QList<double> cold, zapped, theirs;
        for (int run = 0; run < runs; ++run) {
            cold.append(playerScreenMs(QString::fromLatin1(path), false));
            zapped.append(playerScreenMs(QString::fromLatin1(path), true));
            if (haveMpv) {
                const double startup =
                    commandLineRun({"--no-config", "--really-quiet", "--idle=no"});
                const double total = commandLineRun(commandLineOptions() +
                                                    QStringList{server->url(path).toString()});
                theirs.append(std::max(0.0, total - startup));
            }
        }
        const double a = median(cold);
        const double b = median(zapped);
        const double ratio = a > 0 && b > 0 ? b / a : -1;
        printf("%-6s %10.1f %10.1f %8.2f %8.2f %6s %14.1f\n",
               QByteArray(path).contains("hls") ? "HLS" : "TS", a, b, ratio, kTarget,
               ratio > 0 && ratio <= kTarget ? "PASS" : "MISS", haveMpv ? median(theirs) : -1.0);
    }
    return 0;
}

void BM_OpenToFirstFrame(benchmark::State &state, const char *path) {
    for (auto _ : state) {
        const double ms = openToFirstFrame(QString::fromLatin1(path));
        if (ms < 0) {
            state.SkipWithError("no picture within 20 seconds");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

// The same stream through the mpv command-line player with the same tuning, for comparison:
// the time until it has shown (to a null output) its first frame and quit, less the time the
// program needs to start and quit with nothing to play.
double commandLineRun(const QStringList &arguments) {
    QProcess mpv;
    QElapsedTimer clock;
    clock.start();
    // The streams are served from this thread, so it keeps running its loop while mpv plays.
    QEventLoop loop;
    QObject::connect(&mpv, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    mpv.start(QStringLiteral("mpv"), arguments);
    loop.exec();
    if (mpv.state() != QProcess::NotRunning)
        return -1;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

QStringList commandLineOptions() {
    // Options that only make sense for an embedded player, or that this mpv does not know.
    static const QStringList skipped{"vo",  "vid",           "idle",          "pause", "keep-open",
                                     "osc", "subs-fallback", "audio-display", "mute",  "osd-level"};
    // libmpv starts without the web-video hook and the on-screen controller; so does this.
    QStringList out{"--no-config", "--really-quiet", "--ytdl=no", "--osc=no",
                    "--ao=null",   "--vo=null",      "--frames=1"};
    for (const auto &[name, value] : MpvEngine::baseOptions(MpvEngineConfig::player(false))) {
        if (!skipped.contains(name))
            out.append(QStringLiteral("--%1=%2").arg(name, value));
    }
    out.append(QStringLiteral("--user-agent=VLC/3.0.20 LibVLC/3.0.20"));
    return out;
}

void BM_MpvCommandLine(benchmark::State &state, const char *path) {
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        state.SkipWithError("the mpv command-line player is not installed");
        return;
    }
    const QStringList options = commandLineOptions();
    for (auto _ : state) {
        const double startup = commandLineRun({"--no-config", "--really-quiet", "--idle=no"});
        const double total = commandLineRun(options + QStringList{server->url(path).toString()});
        if (startup < 0 || total < 0) {
            state.SkipWithError("mpv did not finish within 20 seconds");
            return;
        }
        state.SetIterationTime(std::max(0.0, total - startup) / 1000.0);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_MpvCommandLine, hls, "/hls/stream.m3u8")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_MpvCommandLine, ts, "/stream.ts")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_OpenToFirstFrame, hls, "/hls/stream.m3u8")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_OpenToFirstFrame, ts, "/stream.ts")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::TestStreams generated;
    QString error;
    if (!generated.generate(&error)) {
        fprintf(stderr, "could not make the test streams: %s\n", qPrintable(error));
        return 1;
    }
    test::StreamServer served(generated.dir());
    streams = &generated;
    server = &served;

    // "--zap [RUNS]": zapping beside a cold open, with the target.
    if (argc > 1 && qstrcmp(argv[1], "--zap") == 0)
        return zapTable(argc > 2 ? std::max(1, atoi(argv[2])) : 7);
    // "--table": medians of both players side by side with their ratio.
    if (argc > 1 && qstrcmp(argv[1], "--table") == 0) {
        const auto median = [](QList<double> values) {
            std::sort(values.begin(), values.end());
            return values.isEmpty() ? -1.0 : values.at(values.size() / 2);
        };
        const bool haveMpv = !QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty();
        printf("%-6s %12s %12s %8s\n", "stream", "ours (ms)", "mpv (ms)", "ratio");
        for (const char *path : {"/hls/stream.m3u8", "/stream.ts"}) {
            QList<double> ours, theirs;
            for (int run = 0; run < 9; ++run) {
                ours.append(openToFirstFrame(QString::fromLatin1(path)));
                if (haveMpv) {
                    const double startup =
                        commandLineRun({"--no-config", "--really-quiet", "--idle=no"});
                    const double total = commandLineRun(commandLineOptions() +
                                                        QStringList{server->url(path).toString()});
                    theirs.append(std::max(0.0, total - startup));
                }
            }
            const double a = median(ours);
            const double b = haveMpv ? median(theirs) : -1;
            printf("%-6s %12.1f %12.1f %8.2f\n", QByteArray(path).contains("hls") ? "HLS" : "TS", a,
                   b, b > 0 ? a / b : 0.0);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
