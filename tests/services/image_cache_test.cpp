/*
 * Checks an image cache's eviction and byte accounting, then an image provider's loading, failure,
 * size cap and cancellation against a local HTTP server. A network test registers a route,
 * requests a picture through a helper that owns a loader thread, and waits on the test thread with
 * the event loop running until the outcome is visible. The cache is a process-wide singleton
 * shared by the tests, so it is emptied and its limits are restored before each one.
 */
#include "qml/network_image_provider.h"
#include "services/image_cache.h"
#include "services/provider_limits.h"
#include "support/deflate.h"
#include "support/http_server.h"

#include <QBuffer>
#include <QTest>

#include <atomic>
#include <memory>

using namespace zelto;

namespace {

QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Asks the provider as the image loader would, from a thread of its own, which also deletes
// the response as the loader does.
class Asking {
public:
    // The worker object moves to the loader thread before anything is invoked on it, so each later
    // call runs in that thread's event loop. Capturing locals by reference works because onLoader
    // returns only after the lambda has run.
    Asking(NetworkImageProvider &provider, const QUrl &url, QSize size) {
        m_inLoader.moveToThread(&m_loader);
        m_loader.start();
        onLoader([&] {
            // Percent-encoding folds the whole URL into one opaque id, with ":" becoming "%3A" and
            // "/" becoming "%2F".
            m_response.reset(provider.requestImageResponse(
                QString::fromUtf8(QUrl::toPercentEncoding(url.toString())), size));
            // The direct connection runs the lambda in whichever thread emits the signal, which is
            // why the flag is atomic.
            QObject::connect(
                m_response.get(), &QQuickImageResponse::finished, m_response.get(),
                [this] { m_finished = true; }, Qt::DirectConnection);
        });
    }
    // The response has to go while the loader's event loop still runs: after quit() nothing would
    // execute the blocking call and it would hang. Waiting for the thread then lets the members be
    // destroyed with no loader running.
    ~Asking() {
        onLoader([this] { m_response.reset(); });
        m_loader.quit();
        m_loader.wait();
    }

    bool waitFinished(int ms) {
        return QTest::qWaitFor([this] { return m_finished.load(); }, ms);
    }
    void cancel() {
        onLoader([this] { m_response->cancel(); });
    }
    // Gives a null image both when the response has not finished and when it has no texture
    // factory, so a test expecting failure must check waitFinished first. The caller owns the
    // factory that textureFactory() returns, hence the unique_ptr.
    QImage image() {
        if (!m_finished)
            return QImage();
        std::unique_ptr<QQuickTextureFactory> factory(m_response->textureFactory());
        return factory ? factory->image() : QImage();
    }

private:
    // Blocks the caller until f has run on the loader thread. Calling it from that thread would
    // deadlock.
    template <typename F> void onLoader(F f) {
        QMetaObject::invokeMethod(&m_inLoader, f, Qt::BlockingQueuedConnection);
    }

    std::unique_ptr<QQuickImageResponse> m_response;
    std::atomic<bool> m_finished = false;
    QThread m_loader;
    QObject m_inLoader;
};

QImage load(NetworkImageProvider &provider, const QUrl &url, QSize size) {
    Asking asking(provider, url, size);
    return asking.waitFinished(5000) ? asking.image() : QImage();
}

} // namespace

class ImageCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so neither small limits nor
    // cached pictures carry over.
    void init() {
        ImageCache::instance().clear();
        ImageCache::instance().setLimits(400, 120ll * 1024 * 1024);
    }

    void dropsTheLeastRecentlyUsedByCountAndBytes() {
        ImageCache &cache = ImageCache::instance();
        // Three 10 x 10 pictures take 1200 bytes, far below 1 MiB, so only the count limit can
        // evict here.
        cache.setLimits(3, 1024 * 1024);
        cache.insert("a", solid(10, 10));
        cache.insert("b", solid(10, 10));
        cache.insert("c", solid(10, 10));
        QVERIFY(cache.find("a")); // "a" is now the most recent
        cache.insert("d", solid(10, 10));
        QCOMPARE(cache.count(), 3);
        QVERIFY(!cache.find("b"));
        QVERIFY(cache.find("a") && cache.find("c") && cache.find("d"));

        // 256 x 256 ARGB is 256 KiB: four of them exceed a 900 KiB budget.
        cache.setLimits(100, 900 * 1024);
        cache.clear();
        for (const char *key : {"1", "2", "3", "4"})
            cache.insert(key, solid(256, 256));
        // Three pictures take 786432 bytes and fit in 921600; the fourth would make 1048576, so
        // "1", the oldest, is dropped.
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.bytes() <= 900 * 1024);
        QVERIFY(!cache.find("1"));

        // The 1 x 1 picture takes 4 bytes in place of 262144, leaving 524292 with "3" and "4".
        cache.insert("2", solid(1, 1)); // replacing keeps the byte count right
        QCOMPARE(cache.bytes(), 2 * 256 * 256 * 4 + 4);
    }

    void loadsDecodesNarrowAndCaches_data() {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("plain") << false;
        QTest::newRow("gzip") << true;
    }

    void loadsDecodesNarrowAndCaches() {
        QFETCH(bool, gzip);
        test::HttpServer server;
        server.route("/logo.png", [gzip](const test::Request &) {
            const QByteArray picture = png(solid(400, 200));
            test::Response response = test::Response::text(gzip ? test::gzipped(picture) : picture);
            response.setHeader("Content-Type", "image/png");
            if (gzip)
                response.setHeader("Content-Encoding", "gzip");
            return response;
        });
        NetworkImageProvider provider;
        // A height of 0 leaves it to follow from the aspect ratio: 400 x 200 narrowed to width 100
        // gives 100 x 50.
        const QImage image = load(provider, server.url("/logo.png"), QSize(100, 0));
        QCOMPARE(image.size(), QSize(100, 50));
        QCOMPARE(QColor(image.pixel(50, 25)), QColor(Qt::red));
        // The repeat must come from the cache, as the server still counts one request afterwards.
        QCOMPARE(load(provider, server.url("/logo.png"), QSize(100, 0)).size(), QSize(100, 50));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().header("User-Agent"), QByteArray(kUserAgent));
        QCOMPARE(ImageCache::instance().count(), 1);
    }

    void failedPicturesGiveNoImage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not a picture") << 200 << QByteArray("not a picture");
        // The body is a valid PNG, so only the status can make this row fail to load.
        QTest::newRow("404 with a picture") << 404 << png(solid(40, 20));
    }

    void failedPicturesGiveNoImage() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        test::HttpServer server;
        server.route("/picture.png", [status, body](const test::Request &) {
            return test::Response::text(body, status).setHeader("Content-Type", "image/png");
        });
        NetworkImageProvider provider;
        Asking asking(provider, server.url("/picture.png"), QSize());
        QVERIFY2(asking.waitFinished(5000), "the picture's response finished");
        QVERIFY(asking.image().isNull());
        QCOMPARE(ImageCache::instance().count(), 0);
    }

    void anEndlessPictureStopsAtTheCap() {
        // Declared before the server, as are the flags in these tests, so that they outlive the
        // handlers that hold references to them.
        qint64 handedOut = 0;
        bool closed = false;
        test::HttpServer server;
        server.route("/endless.png", [&](const test::Request &) {
            test::Response response;
            response.setHeader("Content-Type", "image/png");
            const QByteArray piece(64 * 1024, 'x');
            // The server queues only what the client takes, so this counts what it sent.
            response.stream = [&handedOut, piece] {
                handedOut += piece.size();
                return piece;
            };
            response.ended = [&closed] { closed = true; };
            return response;
        });
        NetworkImageProvider provider;
        Asking asking(provider, server.url("/endless.png"), QSize(100, 0));
        QVERIFY2(asking.waitFinished(15000), "the endless picture's response finished");
        QVERIFY(asking.image().isNull());
        QVERIFY2(QTest::qWaitFor([&closed] { return closed; }, 5000),
                 "the server saw the endless picture's connection close");
        // The bounds are 128 and 512 pieces of 64 KiB. The gap leaves room for data sent but still
        // buffered when the client stops.
        QVERIFY2(handedOut >= 8 * 1024 * 1024, qPrintable(QString::number(handedOut)));
        QVERIFY2(handedOut < 32 * 1024 * 1024, qPrintable(QString::number(handedOut)));
    }

    void cancellingClosesTheConnection() {
        bool asked = false;
        bool closed = false;
        test::HttpServer server;
        server.route("/slow.png", [&](const test::Request &) {
            asked = true;
            // A minute of trickle, so only the cancel can end it within the wait below.
            QList<test::Chunk> trickle(600, test::Chunk{QByteArray(1024, 'x'), 100});
            test::Response response = test::Response::chunks(trickle);
            response.ended = [&closed] { closed = true; };
            return response;
        });
        NetworkImageProvider provider;
        Asking asking(provider, server.url("/slow.png"), QSize());
        // Waiting for the request first ensures the cancel hits a transfer in progress, not one
        // that has yet to reach the server.
        QVERIFY2(QTest::qWaitFor([&asked] { return asked; }, 5000),
                 "the picture's request reached the server");
        asking.cancel();
        QVERIFY2(QTest::qWaitFor([&closed] { return closed; }, 1000),
                 "the server saw the connection close within a second of the cancel");
    }
};

// The generated main supplies the application object whose event loop the waits spin. The moc
// include below is needed because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(ImageCacheTest)
#include "image_cache_test.moc"
