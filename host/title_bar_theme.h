#pragma once

#include <cstdint>
#include <optional>

namespace zelto::host {

enum class TitleBarTheme { Unchanged, Dark, Light };

// The user's "apps use light theme" value decides the title bar: 0 is dark, any other value
// light, and an unreadable value leaves the system's choice alone.
constexpr TitleBarTheme titleBarTheme(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme)
        return TitleBarTheme::Unchanged;
    return *appsUseLightTheme == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light;
}

} // namespace zelto::host
