#pragma once

#include <QQuickAsyncImageProvider>

namespace zelto {

// "image://net/<percent-encoded URL>" in QML: the picture from the network, decoded no wider
// than the requested width and kept in the image cache.
class NetworkImageProvider : public QQuickAsyncImageProvider {
public:
    // Must be made on the UI thread, which then does the network work.
    NetworkImageProvider();
    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;
};

} // namespace zelto
