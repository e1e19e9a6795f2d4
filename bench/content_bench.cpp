// Loads provider-sized inputs through the real code paths over loopback HTTP and prints one
// table: time from request to items in memory, throughput, extra resident memory at the
// peak, the longest stall of the UI thread's event loop, and the time to read the same
// section back from its cache file.

#include "services/library.h"
#include "services/m3u.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/fake_m3u_server.h"
#include "support/fake_xtream_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace zelto;
using namespace zelto::test;

namespace {

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// Samples the event loop of the calling thread while a load runs.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 longestMs = 0;
    qint64 baseKiB = residentKiB();
    qint64 peakKiB = 0;
    LoopWatch() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestMs = qMax(longestMs, since.restart());
            peakKiB = qMax(peakKiB, residentKiB());
        });
        since.start();
        timer.start();
    }
};

void row(const char *what, qint64 bytes, qint64 items, qint64 ms, const LoopWatch &w) {
    std::printf("%-34s %9.1f MB %8lld items %7lld ms %8.1f MB/s %+8.1f MB peak %5lld ms stall\n",
                what, bytes / 1e6, static_cast<long long>(items), static_cast<long long>(ms),
                ms > 0 ? bytes / 1e3 / ms : 0.0, (w.peakKiB - w.baseKiB) / 1024.0,
                static_cast<long long>(w.longestMs));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 300'000;
    QTemporaryDir data;
    QCoro::waitFor(Store::init(data.path(), nullptr));

    {
        FakeM3UServer server;
        const QByteArray playlist = FakeM3UServer::generate(count);
        FakeM3UServer::Options options;
        options.pieceSize = 1 << 20;
        server.serve(playlist, options);
        auto source = std::make_shared<M3USource>(server.link());
        Library library(source, QStringLiteral("bench"));
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(library.load(Section::movies));
        const qint64 ms = t.elapsed();
        row("M3U playlist, movies section", playlist.size(),
            QCoro::waitFor(source->_load())->size(), ms, watch);
        QCoro::waitFor(library.saved());
        Library again(source, QStringLiteral("bench"));
        LoopWatch cacheWatch;
        t.restart();
        QCoro::waitFor(again.load(Section::movies));
        row("  same section from the cache", QFile(*again._file(Section::movies)).size(),
            again.count(Section::movies), t.elapsed(), cacheWatch);
    }
    {
        FakeXtreamPanel panel;
        panel.vodCount = count;
        panel.pieceSize = 1 << 20;
        const qint64 answerBytes = FakeXtreamPanel::vodStreams(count).size();
        auto account = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        Library library(account, QStringLiteral("bench2"));
        LoopWatch watch;
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(library.load(Section::movies));
        row("Xtream get_vod_streams", answerBytes, library.count(Section::movies), t.elapsed(),
            watch);
        QCoro::waitFor(library.saved());
        Library again(account, QStringLiteral("bench2"));
        LoopWatch cacheWatch;
        t.restart();
        QCoro::waitFor(again.load(Section::movies));
        row("  same section from the cache", QFile(*again._file(Section::movies)).size(),
            again.count(Section::movies), t.elapsed(), cacheWatch);
    }
    return 0;
}
