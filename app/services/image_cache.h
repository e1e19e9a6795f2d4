#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

namespace zelto {

// The decoded pictures of posters and channel logos kept in memory, bounded both by count and
// by bytes; the least recently used go first. Image providers fill it from their threads.
class ImageCache {
public:
    static ImageCache &instance();

    void setLimits(int maxImages, qint64 maxBytes);
    int maxImages() const;
    qint64 maxBytes() const;

    std::optional<QImage> find(const QString &key);
    void insert(const QString &key, const QImage &image);
    void clear();

    int count() const;
    qint64 bytes() const;

private:
    void trim();

    mutable QMutex m_mutex;
    int m_maxImages = 400;
    qint64 m_maxBytes = 120ll * 1024 * 1024;
    qint64 m_bytes = 0;
    std::list<std::pair<QString, QImage>> m_lru; // most recent first
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> m_index;
};

} // namespace zelto
