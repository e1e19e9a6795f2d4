#include "services/provider_limits.h"

#include <atomic>

namespace zelto {

namespace {

std::atomic<qint64> g_requestLimitMs{90'000};
std::atomic<qint64> g_idleLimitMs{60'000};
std::atomic<qint64> g_maxAnswer{qint64(2) << 30};

} // namespace

std::chrono::milliseconds ProviderLimits::request() {
    return std::chrono::milliseconds(g_requestLimitMs.load());
}

void ProviderLimits::setRequest(std::chrono::milliseconds limit) {
    g_requestLimitMs.store(limit.count());
}

std::chrono::milliseconds ProviderLimits::idle() {
    return std::chrono::milliseconds(g_idleLimitMs.load());
}

void ProviderLimits::setIdle(std::chrono::milliseconds limit) {
    g_idleLimitMs.store(limit.count());
}

qint64 ProviderLimits::maxAnswer() {
    return g_maxAnswer.load();
}

void ProviderLimits::setMaxAnswer(qint64 bytes) {
    g_maxAnswer.store(bytes);
}

} // namespace zelto
