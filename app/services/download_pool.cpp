#include "services/download_pool.h"

namespace zelto {

QThreadPool &downloadPool() {
    // Never destroyed: a download that still waits on the network when the program ends
    // must not hold up its exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // Live, movies and series, each with its categories, and a playlist test besides.
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

} // namespace zelto
