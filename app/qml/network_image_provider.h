#pragma once

#include <QQuickAsyncImageProvider>

namespace zelto {

// "image://net/<percent-encoded URL>" in QML: the picture from the web through the app's HTTP
// transport, decoded no wider than the requested width and kept in the image cache. A picture
// that cannot be had gives an empty image, so the view shows its placeholder.
class NetworkImageProvider : public QQuickAsyncImageProvider {
public:
    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;
};

} // namespace zelto
