#include "services/download_pool.h"

#include <QHash>

#include <mutex>

namespace zelto {

namespace {

// Live, movies and series, each with its categories, and a playlist test besides.
constexpr int kListThreads = 8;
// Beyond this many providers in one run the lanes are shared; users have a handful.
constexpr int kMaxLanes = 32;

QThreadPool *newPool(int threads) {
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    return pool;
}

} // namespace

QString originOf(const QUrl &url) {
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(url.port(-1));
}

QThreadPool &downloadPool(const QUrl &url) {
    // Never destroyed: a download that still waits on the network when the program ends
    // must not hold up its exit.
    static std::mutex mutex;
    static QHash<QString, QThreadPool *> lanes;
    static QThreadPool *shared = newPool(kListThreads);
    const QString origin = url.isLocalFile() ? QStringLiteral("file:") : originOf(url);
    const std::lock_guard lock(mutex);
    if (QThreadPool *lane = lanes.value(origin))
        return *lane;
    if (lanes.size() >= kMaxLanes)
        return *shared;
    QThreadPool *lane = newPool(kListThreads);
    lanes.insert(origin, lane);
    return *lane;
}

QThreadPool &requestPool() {
    static QThreadPool *pool = newPool(8);
    return *pool;
}

} // namespace zelto
