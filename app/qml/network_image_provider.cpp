#include "qml/network_image_provider.h"

#include "services/cancel_token.h"
#include "services/http_transport.h"
#include "services/image_cache.h"
#include "services/provider_limits.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent>

#include <chrono>
#include <memory>

namespace zelto {

namespace {

using namespace std::chrono_literals;

constexpr auto kPictureLimit = 20s;
// No poster or logo comes near this; an answer that does is not read further.
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;

QThreadPool &picturePool() {
    // Pictures wait for the network on threads of their own, so they never queue behind list
    // downloads nor hold up service calls. Never destroyed: a picture still on the network
    // when the program ends must not hold up its exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(6);
        return p;
    }();
    return *pool;
}

QImage decode(const QByteArray &bytes, int width) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (width > 0 && size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, qMax(1, size.height() * width / size.width())));
    return reader.read();
}

// Runs on the picture pool; a null image for anything short of a whole, readable picture.
QImage fetchPicture(const QUrl &url, int width, const CancelFlag &cancel) {
    // Addresses come from providers, so only a web address may say where a picture is read.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    if (cancel->load(std::memory_order_relaxed))
        return {};
    HttpOptions options;
    options.headers = {{"User-Agent", kUserAgent}};
    options.utf8 = Utf8Check::Off;
    options.limit = kPictureLimit;
    options.limitWholeAnswer = true;
    options.maxBytes = kMaxPictureBytes;
    options.cancel = cancel;
    QByteArray bytes;
    const HttpOutcome outcome = httpGet(url, options, [&bytes](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    // An error page can carry a picture of its own, which is not the one asked for.
    if (outcome.failure || outcome.status < 200 || outcome.status > 299)
        return {};
    return decode(bytes, width);
}

// Created on an image loading thread. The watcher is its child, so a result that arrives
// after the view has given up on this response goes nowhere.
class NetworkImageResponse : public QQuickImageResponse {
public:
    NetworkImageResponse(const QUrl &url, int width) {
        const QString key = url.toString() + QLatin1Char('@') + QString::number(width);
        if (auto cached = ImageCache::instance().find(key)) {
            m_image = *cached;
            QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
            return;
        }
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            m_image = watcher->result();
            Q_EMIT finished();
        });
        const CancelFlag cancel = m_cancel;
        watcher->setFuture(QtConcurrent::run(&picturePool(), [url, width, key, cancel] {
            QImage image = fetchPicture(url, width, cancel);
            if (!image.isNull())
                ImageCache::instance().insert(key, image);
            return image;
        }));
    }

    // A response dropped without a cancel ends its transfer all the same.
    ~NetworkImageResponse() override { m_cancel->cancel(); }

    QQuickTextureFactory *textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    // The views show their placeholder on any error, so the text only has to be non-empty.
    QString errorString() const override {
        return m_image.isNull() ? QStringLiteral("image not available") : QString();
    }

    // The tile that asked is gone: the transfer stops at its next look at the flag.
    void cancel() override { m_cancel->cancel(); }

private:
    std::shared_ptr<CancelToken> m_cancel = std::make_shared<CancelToken>();
    QImage m_image;
};

} // namespace

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id,
                                                                const QSize &requestedSize) {
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
    return new NetworkImageResponse(url, requestedSize.width());
}

} // namespace zelto
