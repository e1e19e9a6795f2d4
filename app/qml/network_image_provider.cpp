#include "qml/network_image_provider.h"

#include "services/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QtConcurrent>

namespace zelto {

namespace {

constexpr int kImageTimeoutMs = 20'000;
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

QNetworkAccessManager *imageNetwork() {
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return m;
    }();
    return manager;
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

// Lives on the UI thread, where the network manager is; removes itself after answering.
class ImageFetch : public QObject {
    Q_OBJECT
public:
    void start(const QUrl &url, int width, const QString &key) {
        if (m_cancelled) {
            Q_EMIT done(QImage());
            deleteLater();
            return;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(kImageTimeoutMs);
        QNetworkReply *reply = imageNetwork()->get(request);
        m_reply = reply;
        // A picture larger than any poster is not read to its end.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > kMaxImageBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, width, key] {
            reply->deleteLater();
            const QByteArray bytes =
                reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
            QtConcurrent::run([bytes, width, key] {
                QImage image = bytes.isEmpty() ? QImage() : decode(bytes, width);
                if (!image.isNull())
                    ImageCache::instance().insert(key, image);
                return image;
            }).then(this, [this](const QImage &image) {
                Q_EMIT done(image);
                deleteLater();
            });
        });
    }

    // The tile that asked is gone: the download stops where it is.
    void cancel() {
        m_cancelled = true;
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
    }

Q_SIGNALS:
    void done(const QImage &image);

private:
    QPointer<QNetworkReply> m_reply;
    bool m_cancelled = false;
};

// Created on an image loading thread; answers arrive through queued signals, which Qt drops
// when the view has already given up on this response.
class NetworkImageResponse : public QQuickImageResponse {
public:
    NetworkImageResponse(const QUrl &url, int width) {
        const QString key = url.toString() + QLatin1Char('@') + QString::number(width);
        if (auto cached = ImageCache::instance().find(key)) {
            m_image = *cached;
            QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
            return;
        }
        auto *fetch = new ImageFetch;
        m_fetch = fetch;
        fetch->moveToThread(imageNetwork()->thread());
        connect(fetch, &ImageFetch::done, this, [this](const QImage &image) {
            m_image = image;
            Q_EMIT finished();
        });
        QMetaObject::invokeMethod(fetch,
                                  [fetch, url, width, key] { fetch->start(url, width, key); });
    }

    QQuickTextureFactory *textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override {
        return m_image.isNull() ? QStringLiteral("image not available") : QString();
    }

    void cancel() override {
        QMetaObject::invokeMethod(imageNetwork(), [fetch = m_fetch] {
            if (fetch)
                fetch->cancel();
        });
    }

private:
    QImage m_image;
    QPointer<ImageFetch> m_fetch;
};

} // namespace

NetworkImageProvider::NetworkImageProvider() {
    imageNetwork();
}

QQuickImageResponse *NetworkImageProvider::requestImageResponse(const QString &id,
                                                                const QSize &requestedSize) {
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
    return new NetworkImageResponse(url, requestedSize.width());
}

} // namespace zelto

#include "network_image_provider.moc"
