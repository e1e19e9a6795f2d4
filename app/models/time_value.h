#pragma once

#include <QtGlobal>

#include <cmath>

namespace zelto {

// The longest position or duration taken as it is: over thirty thousand years, and far from
// where a qint64 of milliseconds or its arithmetic would overflow.
inline constexpr double kMaxTimeMs = 1e15;

// A position or duration in milliseconds, as stored in a record, reported by the engine or
// passed from a view, as a whole number: what is not a number, or is below zero, is 0, and what
// is too large is held at kMaxTimeMs.
inline qint64 clampedMs(double ms) {
    if (!std::isfinite(ms) || ms <= 0)
        return 0;
    return static_cast<qint64>(std::llround(std::min(ms, kMaxTimeMs)));
}

} // namespace zelto
