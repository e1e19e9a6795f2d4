#pragma once

#include <QtGlobal>

#include <chrono>

namespace zelto {

// Network limits of provider requests; tests shorten them.
struct ProviderLimits {
    // Until a list download's answer begins, or for the whole of any other request.
    static std::chrono::milliseconds request();
    static void setRequest(std::chrono::milliseconds limit);
    // The longest silence while an answer's body arrives.
    static std::chrono::milliseconds idle();
    static void setIdle(std::chrono::milliseconds limit);
    // A body that brings fewer than `lowSpeedBytes()` in any `lowSpeedWindow()` is ended: a
    // provider that trickles must not hold a download thread for ever.
    static qint64 lowSpeedBytes();
    static std::chrono::milliseconds lowSpeedWindow();
    static void setLowSpeed(qint64 bytes, std::chrono::milliseconds window);
    // The longest a request waits for the time a provider's Retry-After asked for.
    static std::chrono::milliseconds maxRetryWait();
    static void setMaxRetryWait(std::chrono::milliseconds limit);
    // The most decoded bytes an answer may have.
    static qint64 maxAnswer();
    static void setMaxAnswer(qint64 bytes);
};

// The most a single answer that is not a list (a sign-in, a series' details, a short guide) may
// hold; lists keep ProviderLimits::maxAnswer().
inline constexpr qint64 kMaxRequestAnswer = qint64(64) << 20;

// The user agent every provider request carries.
inline constexpr char kUserAgent[] = "ZELTOPlayer/1.0";

} // namespace zelto
