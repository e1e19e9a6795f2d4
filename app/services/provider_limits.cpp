/*
 * Holds the network limits as process-wide atomics, so one thread can change a limit while others
 * read it. Durations are kept as plain millisecond counts and turned back into chrono values on
 * reading. A change shows at the next read; a value a caller has already fetched stays as it was.
 */
#include "services/provider_limits.h"

#include <atomic>

namespace zelto {

namespace {

std::atomic<qint64> g_requestLimitMs{90'000};
std::atomic<qint64> g_idleLimitMs{60'000};
// 2 GiB, or 2,147,483,648 bytes; the shift is done in 64 bits because the result does not fit a
// 32-bit int.
std::atomic<qint64> g_maxAnswer{qint64(2) << 30};
// Under 1 KiB a second over a minute.
std::atomic<qint64> g_lowSpeedBytes{60 * 1024};
std::atomic<qint64> g_lowSpeedWindowMs{60'000};
std::atomic<qint64> g_maxRetryWaitMs{30'000};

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

qint64 ProviderLimits::lowSpeedBytes() {
    return g_lowSpeedBytes.load();
}

std::chrono::milliseconds ProviderLimits::lowSpeedWindow() {
    return std::chrono::milliseconds(g_lowSpeedWindowMs.load());
}

// Both are set together because the speed is their ratio: a window of 30 seconds with 60 * 1024
// bytes would demand 2 KiB a second instead of 1.
void ProviderLimits::setLowSpeed(qint64 bytes, std::chrono::milliseconds window) {
    g_lowSpeedBytes.store(bytes);
    g_lowSpeedWindowMs.store(window.count());
}

std::chrono::milliseconds ProviderLimits::maxRetryWait() {
    return std::chrono::milliseconds(g_maxRetryWaitMs.load());
}

void ProviderLimits::setMaxRetryWait(std::chrono::milliseconds limit) {
    g_maxRetryWaitMs.store(limit.count());
}

qint64 ProviderLimits::maxAnswer() {
    return g_maxAnswer.load();
}

void ProviderLimits::setMaxAnswer(qint64 bytes) {
    g_maxAnswer.store(bytes);
}

} // namespace zelto
