/*
 * Keeps images in a list ordered by use, with a hash from key to list node so that lookups need no
 * scan. Lookups move a node to the front; insertions and new limits drop nodes from the back. One
 * mutex guards it all.
 */
#include "services/image_cache.h"

#include <QMutexLocker>

namespace zelto {

ImageCache &ImageCache::instance() {
    static ImageCache cache;
    return cache;
}

void ImageCache::setLimits(int maxImages, qint64 maxBytes) {
    QMutexLocker lock(&m_mutex);
    m_maxImages = maxImages;
    m_maxBytes = maxBytes;
    trim();
}

int ImageCache::maxImages() const {
    QMutexLocker lock(&m_mutex);
    return m_maxImages;
}

qint64 ImageCache::maxBytes() const {
    QMutexLocker lock(&m_mutex);
    return m_maxBytes;
}

std::optional<QImage> ImageCache::find(const QString &key) {
    QMutexLocker lock(&m_mutex);
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return std::nullopt;
    // Splicing relinks the node without invalidating iterators, so its index entry stays right.
    m_lru.splice(m_lru.begin(), m_lru, *it);
    return m_lru.front().second;
}

void ImageCache::insert(const QString &key, const QImage &image) {
    QMutexLocker lock(&m_mutex);
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        m_bytes -= (*it)->second.sizeInBytes();
        m_lru.erase(*it);
    }
    m_lru.emplace_front(key, image);
    m_index.insert(key, m_lru.begin());
    m_bytes += image.sizeInBytes();
    trim();
}

void ImageCache::clear() {
    QMutexLocker lock(&m_mutex);
    m_lru.clear();
    m_index.clear();
    m_bytes = 0;
}

int ImageCache::count() const {
    QMutexLocker lock(&m_mutex);
    return int(m_lru.size());
}

qint64 ImageCache::bytes() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

// The caller must already hold the mutex, which is not recursive. An image bigger than m_maxBytes
// pushes out every other one and then itself, since the newest entry is not spared.
void ImageCache::trim() {
    while (!m_lru.empty() && (int(m_lru.size()) > m_maxImages || m_bytes > m_maxBytes)) {
        m_bytes -= m_lru.back().second.sizeInBytes();
        m_index.remove(m_lru.back().first);
        m_lru.pop_back();
    }
}

} // namespace zelto
