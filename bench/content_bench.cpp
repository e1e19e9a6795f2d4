// Loads provider-sized inputs through the player's own code paths over loopback HTTP and
// reports, per input: time from request to items in memory, throughput, peak resident memory,
// the longest time the event loop was kept from running, and the time to read the same section
// back from its cache file.
//
//   content_bench generate DIR [N]   writes DIR/playlist.m3u and DIR/vod_streams.json
//   content_bench m3u FILE           one M3U load (prints a RESULT line)
//   content_bench xtream FILE        one Xtream get_vod_streams load
//   content_bench parts FILE KIND    where a load's time goes: the transfer alone over
//                                    loopback, and the parse alone from memory
//   content_bench records FILE KIND  every record the parse gives, then every record read back
//                                    from its cache file, as compact JSON one a line: for
//                                    comparing two builds byte for byte
//   content_bench serve FILE KIND    the provider: a separate process, so that its copy of the
//                                    answer and its socket buffers never count as ours
//   content_bench stalled FILE       a healthy Xtream list load alone, then beside eight loads
//                                    from a provider that never answers (goal: at most 1.2x)
//   content_bench [DIR]              generates what is missing and runs both loads

#include "content_inputs.h"
#include "proc_stats.h"
#include "services/library.h"
#include "services/m3u.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/deflate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelto;

namespace {

// Pieces of this size reach the socket one by one, as from a real server's write loop.
constexpr int kPieceBytes = 64 * 1024;

// Measures the longest gap between turns of the calling thread's event loop with a 1 ms
// timer (a busier probe would take a core from the load it watches); the gap includes the
// timer's own millisecond.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 longestUs = 0;
    LoopWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestUs = qMax(longestUs, since.nsecsElapsed() / 1000);
            since.restart();
        });
        since.start();
        timer.start();
    }
    double longestMs() const { return longestUs / 1000.0; }
};

QByteArray readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return f.readAll();
}

bool sendAll(int fd, const iovec *parts, int count) {
    std::vector<iovec> left(parts, parts + count);
    size_t first = 0;
    while (first < left.size()) {
        const ssize_t sent =
            ::writev(fd, left.data() + first, static_cast<int>(left.size() - first));
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        auto done = static_cast<size_t>(sent);
        while (first < left.size() && done >= left[first].iov_len)
            done -= left[first++].iov_len;
        if (first < left.size()) {
            left[first].iov_base = static_cast<char *>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    return true;
}

// Answers one request on a blocking socket: the list in chunked pieces written as fast as the
// kernel takes them, as a real server's write loop does, or a small answer in one go.
void answer(int fd, const QByteArray &body, const QByteArray &categories, bool xtream, bool gzip) {
    QByteArray head;
    char buffer[16 * 1024];
    while (!head.contains("\r\n\r\n") && head.size() < 64 * 1024) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            ::close(fd);
            return;
        }
        head.append(buffer, got);
    }
    const QByteArray target = head.left(head.indexOf("\r\n"));
    const QByteArray type = xtream ? "application/json" : "audio/x-mpegurl";
    if (xtream && !target.contains("action=get_vod_streams")) {
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " +
                                 QByteArray::number(categories.size()) +
                                 "\r\nConnection: close\r\n\r\n" + categories;
        const iovec one{const_cast<char *>(reply.constData()), size_t(reply.size())};
        sendAll(fd, &one, 1);
        ::close(fd);
        return;
    }
    QByteArray status = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                        (gzip ? "\r\nContent-Encoding: gzip" : "") +
                        "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    const iovec statusPart{status.data(), size_t(status.size())};
    bool ok = sendAll(fd, &statusPart, 1);
    static char crlf[] = "\r\n";
    for (qsizetype at = 0; ok && at < body.size(); at += kPieceBytes) {
        const qsizetype n = qMin<qsizetype>(kPieceBytes, body.size() - at);
        QByteArray size = QByteArray::number(n, 16) + "\r\n";
        const iovec parts[] = {{size.data(), size_t(size.size())},
                               {const_cast<char *>(body.constData() + at), size_t(n)},
                               {crlf, 2}};
        ok = sendAll(fd, parts, 3);
    }
    static char last[] = "0\r\n\r\n";
    const iovec end{last, 5};
    if (ok)
        sendAll(fd, &end, 1);
    ::close(fd);
}

// The provider runs in a process of its own with plain blocking sockets, a thread per
// connection: on this shared machine it takes no more of the cores than a lean server would.
int serve(const QString &path, const QString &kind, bool gzip) {
    // Everything the answers need is built before the port is announced.
    const QByteArray body =
        gzip ? test::gzipped(readFile(path), Z_DEFAULT_COMPRESSION) : readFile(path);
    const QByteArray categories = bench::generateVodCategories();
    const bool xtream = kind == QLatin1String("xtream");
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "the provider cannot listen\n");
        return 2;
    }
    std::printf("PORT %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    // The parent closes our standard input when it is done with us.
    std::thread([] {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        std::_Exit(0);
    }).detach();
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::thread([=, &body, &categories] {
            answer(fd, body, categories, xtream, gzip);
        }).detach();
    }
}

// Starts the provider process and gives its port.
int startProvider(QProcess &provider, const QString &file, const QString &kind, bool gzip = false) {
    provider.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{QStringLiteral("serve"), file, kind};
    if (gzip)
        args.append(QStringLiteral("gzip"));
    provider.start(QCoreApplication::applicationFilePath(), args);
    if (!provider.waitForStarted() || !provider.waitForReadyRead(120'000)) {
        std::fprintf(stderr, "the provider did not start\n");
        std::exit(2);
    }
    const QByteArray line = provider.readLine().trimmed();
    return line.mid(5).toInt();
}

struct Measured {
    qint64 bytes = 0;
    qint64 items = 0;
    double ms = 0;
    double stallMs = 0;
    qint64 baseKiB = 0;
    qint64 peakKiB = 0;
    double cacheMs = 0;
    double cacheStallMs = 0;
    qint64 cacheItems = 0;
    qint64 cacheBytes = 0;
};

Measured measure(const std::shared_ptr<Source> &source, qint64 inputBytes,
                 const std::function<qint64()> &countAll) {
    Measured m;
    m.bytes = inputBytes;
    QTemporaryDir cacheDir;
    {
        Library library(source, QStringLiteral("bench"), cacheDir.path());
        malloc_trim(0);
        m.baseKiB = bench::statusField("VmRSS:");
        bench::resetPeak();
        QElapsedTimer t;
        LoopWatch watch;
        t.start();
        QCoro::waitFor(library.load(Section::movies));
        m.ms = t.nsecsElapsed() / 1e6;
        m.stallMs = watch.longestMs();
        m.peakKiB = bench::statusField("VmHWM:");
        m.items = countAll ? countAll() : library.count(Section::movies);
        QCoro::waitFor(library.saved());
    }
    Library again(source, QStringLiteral("bench"), cacheDir.path());
    m.cacheBytes = QFile(*again._file(Section::movies)).size();
    QElapsedTimer t;
    LoopWatch watch;
    t.start();
    QCoro::waitFor(again.load(Section::movies));
    m.cacheMs = t.nsecsElapsed() / 1e6;
    m.cacheStallMs = watch.longestMs();
    m.cacheItems = again.count(Section::movies);
    return m;
}

void report(const char *name, const Measured &m) {
    // One line for the report script, one for a reader.
    std::printf("RESULT %s bytes=%lld items=%lld ms=%.1f peak_kib=%lld base_kib=%lld "
                "stall_ms=%.2f cache_ms=%.1f cache_items=%lld cache_bytes=%lld "
                "cache_stall_ms=%.2f\n",
                name, static_cast<long long>(m.bytes), static_cast<long long>(m.items), m.ms,
                static_cast<long long>(m.peakKiB), static_cast<long long>(m.baseKiB), m.stallMs,
                m.cacheMs, static_cast<long long>(m.cacheItems),
                static_cast<long long>(m.cacheBytes), m.cacheStallMs);
    std::printf("  %-8s %7.1f MB  %7lld items  %8.1f ms  %7.1f MB/s  peak %6.1f MB (%.2fx input)"
                "  stall %5.2f ms | cache %7lld items %7.1f ms (%.1fx faster), stall %5.2f ms\n",
                name, m.bytes / 1e6, static_cast<long long>(m.items), m.ms, m.bytes / 1e3 / m.ms,
                m.peakKiB / 1024.0, m.peakKiB * 1024.0 / m.bytes, m.stallMs,
                static_cast<long long>(m.cacheItems), m.cacheMs, m.ms / m.cacheMs, m.cacheStallMs);
    std::fflush(stdout);
}

int runCase(const QString &kind, const QString &file, bool gzip) {
    QTemporaryDir data;
    QCoro::waitFor(Store::init(data.path(), nullptr));
    const qint64 size = QFileInfo(file).size();
    QProcess provider;
    const int port = startProvider(provider, file, kind, gzip);
    Measured m;
    if (kind == QLatin1String("m3u")) {
        auto source = std::make_shared<M3USource>(
            QStringLiteral("http://127.0.0.1:%1/get.php?type=m3u_plus").arg(port));
        m = measure(source, size,
                    [&] { return static_cast<qint64>(QCoro::waitFor(source->_load())->size()); });
        report(gzip ? "m3u_gzip" : "m3u", m);
    } else {
        auto account =
            std::make_shared<XtreamAccount>(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                            QStringLiteral("jdoe42"), QStringLiteral("Xk29fLq8"));
        m = measure(account, size, nullptr);
        report(gzip ? "xtream_gzip" : "xtream", m);
    }
    provider.closeWriteChannel();
    provider.waitForFinished(10'000);
    return 0;
}

// Parses a list handed over from memory in pieces of `piece` bytes, as a download hands them
// over.
QList<ContentItem> parseInPieces(const QString &kind, const QByteArray &body, qsizetype piece) {
    const auto feedAll = [&](auto &reader) {
        for (qsizetype at = 0; at < body.size(); at += piece)
            reader.feed(QByteArrayView(body).sliced(at, qMin(piece, body.size() - at)));
    };
    if (kind == QLatin1String("m3u")) {
        M3UParser parser;
        feedAll(parser);
        parser.finish();
        return parser.takeEntries();
    }
    XtreamListReader reader;
    feedAll(reader);
    return reader.takeItems();
}

// Splits a load into its two halves, each timed on its own: the transfer through the same
// download code with nothing done to the pieces, and the parse of the same bytes handed over
// from memory in pieces of the size the download uses.
int runParts(const QString &kind, const QString &file) {
    const QByteArray body = readFile(file);
    // Without the transfer, for a profiler's view of the parse alone.
    const bool parseOnly = qEnvironmentVariableIsSet("ZELTO_BENCH_PARSE_ONLY");
    QElapsedTimer t;
    double fetchMs = 0;
    if (!parseOnly) {
        QProcess provider;
        const int port = startProvider(provider, file, kind);
        const QUrl url(
            QStringLiteral("http://127.0.0.1:%1/player_api.php?action=get_vod_streams").arg(port));
        t.start();
        qint64 received = 0;
        const auto error = QtConcurrent::run([&] {
                               return httpGet(url, HttpOptions{},
                                              [&](QByteArrayView piece) {
                                                  received += piece.size();
                                                  return true;
                                              })
                                   .failure;
                           }).result();
        fetchMs = t.nsecsElapsed() / 1e6;
        provider.closeWriteChannel();
        provider.waitForFinished(10'000);
        if (error || received != body.size()) {
            std::fprintf(stderr, "the transfer failed\n");
            return 2;
        }
    }
    t.start();
    const QList<ContentItem> items = parseInPieces(kind, body, 256 * 1024);
    const double parseMs = t.nsecsElapsed() / 1e6;
    // The cache file of all of them, written and read back as the library does.
    QTemporaryDir dir;
    const QString cacheFile = dir.filePath(QStringLiteral("lib_bench_movies.txt"));
    t.start();
    if (!Library::writeCacheFile(cacheFile, 0, {}, items)) {
        std::fprintf(stderr, "the cache file could not be written\n");
        return 2;
    }
    const double writeMs = t.nsecsElapsed() / 1e6;
    t.start();
    const CachedSection cached = Library::readCacheFile(cacheFile);
    const double readMs = t.nsecsElapsed() / 1e6;
    if (!cached.ok || cached.items.size() != items.size()) {
        std::fprintf(stderr, "the cache file did not read back\n");
        return 2;
    }
    std::printf("  %-8s transfer %7.1f ms (%6.1f MB/s)   parse %7.1f ms (%6.1f MB/s, %lld items)"
                "   cache write %6.1f ms, read %6.1f ms\n",
                qPrintable(kind), fetchMs, body.size() / 1e3 / fetchMs, parseMs,
                body.size() / 1e3 / parseMs, static_cast<long long>(items.size()), writeMs, readMs);
    return 0;
}

// A provider that stalls must cost another provider's load nothing: the same healthy load,
// timed alone and beside eight loads that a second provider accepts and never answers.
int runStalled(const QString &file) {
    QProcess provider;
    const int port = startProvider(provider, file, QStringLiteral("xtream"));
    const QUrl healthy(
        QStringLiteral("http://127.0.0.1:%1/player_api.php?action=get_vod_streams").arg(port));
    // The kernel completes the connections of a socket that listens and never accepts, so each
    // load sends its request and waits for an answer that never begins.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (silent < 0 || ::bind(silent, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(silent, 64) != 0 ||
        ::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "the stalled provider cannot listen\n");
        return 2;
    }
    const QUrl stalled(QStringLiteral("http://127.0.0.1:%1/player_api.php?action=get_live_streams")
                           .arg(ntohs(address.sin_port)));
    auto timeOne = [&] {
        QElapsedTimer t;
        t.start();
        const ListResult result = XtreamAccount::_bgList(healthy).result();
        const double ms = t.nsecsElapsed() / 1e6;
        if (result.error || result.items.isEmpty()) {
            std::fprintf(stderr, "the healthy load failed\n");
            std::exit(2);
        }
        return ms;
    };
    auto median = [&](int rounds) {
        QList<double> times;
        for (int i = 0; i < rounds; ++i)
            times.append(timeOne());
        std::sort(times.begin(), times.end());
        return times.at(times.size() / 2);
    };
    timeOne(); // warms the caches and the threads
    const double alone = median(5);
    auto cancel = std::make_shared<CancelToken>();
    QList<QFuture<ListResult>> stalledLoads;
    for (int i = 0; i < 8; ++i)
        stalledLoads.append(XtreamAccount::_bgList(stalled, cancel));
    const double beside = median(5);
    bool stillStalled = true;
    for (const QFuture<ListResult> &load : std::as_const(stalledLoads))
        stillStalled = stillStalled && !load.isFinished();
    cancel->cancel();
    for (QFuture<ListResult> &load : stalledLoads)
        load.waitForFinished();
    ::close(silent);
    provider.closeWriteChannel();
    provider.waitForFinished(10'000);
    const double ratio = beside / alone;
    std::printf("  healthy load alone %8.1f ms   beside 8 stalled loads %8.1f ms   %.2fx   "
                "(goal at most 1.2x) %s%s\n",
                alone, beside, ratio, ratio <= 1.2 ? "PASS" : "MISS",
                stillStalled ? "" : "   (a stalled load ended early: not a fair run)");
    return 0;
}

// Prints every record of a parse from memory and of its cache file's read-back.
int dumpRecords(const QString &kind, const QString &file) {
    const QByteArray body = readFile(file);
    const QList<ContentItem> items = parseInPieces(kind, body, 64 * 1024);
    QTemporaryDir dir;
    const QString cacheFile = dir.filePath(QStringLiteral("lib_bench_movies.txt"));
    if (!Library::writeCacheFile(cacheFile, 0, {}, items)) {
        std::fprintf(stderr, "the cache file could not be written\n");
        return 2;
    }
    const CachedSection cached = Library::readCacheFile(cacheFile);
    QByteArray out;
    for (const QList<ContentItem> *list : {&std::as_const(items), &cached.items}) {
        for (const ContentItem &item : *list) {
            out.clear();
            item.appendJson(out);
            out.append('\n');
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        }
    }
    return 0;
}

void generate(const QString &dir, int count) {
    QDir().mkpath(dir);
    const QString playlist = dir + QStringLiteral("/playlist.m3u");
    const QString vod = dir + QStringLiteral("/vod_streams.json");
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(2);
        }
    };
    if (!QFile::exists(playlist))
        write(playlist, bench::generatePlaylist(count));
    if (!QFile::exists(vod))
        write(vod, bench::generateVodStreams(count));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("serve") && args.size() >= 3)
        return serve(args[1], args[2], args.value(3) == QLatin1String("gzip"));
    if (mode == QLatin1String("generate") && args.size() >= 2) {
        generate(args[1], args.size() > 2 ? args[2].toInt() : 300'000);
        return 0;
    }
    if (mode == QLatin1String("records") && args.size() >= 3)
        return dumpRecords(args[2], args[1]);
    if (mode == QLatin1String("stalled") && args.size() >= 2)
        return runStalled(args[1]);
    if (mode == QLatin1String("parts") && args.size() >= 3)
        return runParts(args[2], args[1]);
    if ((mode == QLatin1String("m3u") || mode == QLatin1String("xtream")) && args.size() >= 2)
        return runCase(mode, args[1], args.value(2) == QLatin1String("gzip"));
    const QString dir =
        args.isEmpty() ? QDir::tempPath() + QStringLiteral("/zelto-bench-inputs") : args[0];
    generate(dir, 300'000);
    // Each load in a fresh process, so one's memory never counts towards the other's.
    for (const QString &kind : {QStringLiteral("m3u"), QStringLiteral("xtream")}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(
            app.applicationFilePath(),
            {kind, dir + (kind == QLatin1String("m3u") ? QStringLiteral("/playlist.m3u")
                                                       : QStringLiteral("/vod_streams.json"))});
        one.waitForFinished(-1);
    }
    return 0;
}
