// Open-to-first-frame of the engine player on local HLS and TS streams served over loopback.
#include "playback/mpv_engine.h"
#include "playback/mpv_render.h"
#include "support/test_streams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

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

} // namespace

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
