#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace zelto {

// A running timer; destroying it cancels it.
class CoreTimer {
public:
    virtual ~CoreTimer() = default;
};

// Where the player core, the screens and the guides get the time and their timers, so that
// their time rules can be run on a clock that a test moves by hand.
class CoreClock {
public:
    virtual ~CoreClock() = default;
    // Wall-clock time in milliseconds since 1970.
    virtual qint64 nowMs() const = 0;
    qint64 nowSecs() const { return nowMs() / 1000; }
    // Calls `fire` once after `delay`.
    virtual std::unique_ptr<CoreTimer> after(std::chrono::milliseconds delay,
                                             std::function<void()> fire) = 0;
    // Calls `fire` every `interval` until the timer is destroyed.
    virtual std::unique_ptr<CoreTimer> every(std::chrono::milliseconds interval,
                                             std::function<void()> fire) = 0;

    // Real time, on the calling thread's event loop.
    static CoreClock &system();
};

} // namespace zelto
