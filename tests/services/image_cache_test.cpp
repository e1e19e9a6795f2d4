#include "qml/network_image_provider.h"
#include "services/image_cache.h"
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

// Asks the provider as the image loader would, from a thread of its own.
QImage load(NetworkImageProvider &provider, const QUrl &url, QSize size) {
    std::unique_ptr<QQuickImageResponse> response;
    std::atomic<bool> finished = false;
    QThread loader;
    QObject inLoader;
    inLoader.moveToThread(&loader);
    loader.start();
    QMetaObject::invokeMethod(
        &inLoader,
        [&] {
            response.reset(provider.requestImageResponse(
                QString::fromUtf8(QUrl::toPercentEncoding(url.toString())), size));
            QObject::connect(
                response.get(), &QQuickImageResponse::finished, response.get(),
                [&finished] { finished = true; }, Qt::DirectConnection);
        },
        Qt::BlockingQueuedConnection);
    if (!QTest::qWaitFor([&finished] { return finished.load(); }, 5000))
        return QImage();
    loader.quit();
    loader.wait();
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    return factory ? factory->image() : QImage();
}

} // namespace

class ImageCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        ImageCache::instance().clear();
        ImageCache::instance().setLimits(400, 120ll * 1024 * 1024);
    }

    void dropsTheLeastRecentlyUsedByCountAndBytes() {
        ImageCache &cache = ImageCache::instance();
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
        QCOMPARE(cache.count(), 3);
        QVERIFY(cache.bytes() <= 900 * 1024);
        QVERIFY(!cache.find("1"));

        cache.insert("2", solid(1, 1)); // replacing keeps the byte count right
        QCOMPARE(cache.bytes(), 2 * 256 * 256 * 4 + 4);
    }

    void loadsDecodesNarrowAndCaches() {
        test::HttpServer server;
        server.route("/logo.png", [](const test::Request &) {
            test::Response response = test::Response::text(png(solid(400, 200)));
            response.setHeader("Content-Type", "image/png");
            return response;
        });
        NetworkImageProvider provider;
        const QImage image = load(provider, server.url("/logo.png"), QSize(100, 0));
        QCOMPARE(image.size(), QSize(100, 50));
        QCOMPARE(QColor(image.pixel(50, 25)), QColor(Qt::red));
        QCOMPARE(load(provider, server.url("/logo.png"), QSize(100, 0)).size(), QSize(100, 50));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(ImageCache::instance().count(), 1);
    }

    void brokenPicturesGiveNoImage() {
        test::HttpServer server;
        server.route("/broken.png",
                     [](const test::Request &) { return test::Response::text("not a picture"); });
        NetworkImageProvider provider;
        QVERIFY(load(provider, server.url("/broken.png"), QSize()).isNull());
        QVERIFY(load(provider, server.url("/missing.png"), QSize()).isNull());
        QCOMPARE(ImageCache::instance().count(), 0);
    }
};

QTEST_MAIN(ImageCacheTest)
#include "image_cache_test.moc"
