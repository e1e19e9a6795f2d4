#pragma once

#include <QThreadPool>

namespace zelto {

// The workers that run list downloads: each blocks its thread while it waits for the network,
// so they have threads of their own, enough for every section of a profile at once, rather
// than taking the few that parsing and cache reading share.
QThreadPool &downloadPool();

} // namespace zelto
