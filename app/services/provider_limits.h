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
    // The most decoded bytes an answer may have.
    static qint64 maxAnswer();
    static void setMaxAnswer(qint64 bytes);
};

// The user agent every provider request carries.
inline constexpr char kUserAgent[] = "ZELTOPlayer/1.0";

} // namespace zelto
