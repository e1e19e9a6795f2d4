#pragma once

#include <QThreadPool>
#include <QUrl>

namespace zelto {

// The scheme, host and port of `url`: what a provider's lane and its Retry-After speak for.
QString originOf(const QUrl &url);

// The workers that run list downloads from the provider at `url`: each blocks its thread while
// it waits for the network, so they have threads of their own, enough for every section of a
// profile at once. Each provider has its own lane, so that one that stalls never holds up
// another's loads.
QThreadPool &downloadPool(const QUrl &url);

// The workers of a provider's short requests (sign-in, a series' details, a channel's guide):
// they never wait behind list downloads.
QThreadPool &requestPool();

} // namespace zelto
