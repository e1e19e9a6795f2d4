#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelto {

// A running timer; destroying it cancels it.
class CoreTimer {
public:
    virtual ~CoreTimer() = default;
};

// Where the player core gets its timers, so that its 7-, 10- and 15-second rules can be run
// on a clock that a test moves by hand.
class CoreClock {
public:
    virtual ~CoreClock() = default;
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
