#pragma once

#include "playback/core_clock.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace zelto::test {

// A clock that only moves when the test says so.
class ManualClock final : public CoreClock {
public:
    ~ManualClock() override;

    std::unique_ptr<CoreTimer> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override;
    std::unique_ptr<CoreTimer> every(std::chrono::milliseconds interval,
                                     std::function<void()> fire) override;

    // Moves time forward, firing every timer that falls due on the way, in order.
    void advance(std::chrono::milliseconds by);
    qint64 nowMs() const { return m_now; }
    // Timers not yet cancelled or finished.
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }

private:
    struct Entry {
        qint64 due;
        qint64 interval; // 0 for a one-shot timer
        std::function<void()> fire;
    };
    class Handle;
    std::unique_ptr<CoreTimer> add(qint64 delay, qint64 interval, std::function<void()> fire);

    qint64 m_now = 0;
    quint64 m_nextId = 1;
    std::map<quint64, Entry> m_timers;
    std::shared_ptr<ManualClock *> m_self = std::make_shared<ManualClock *>(this);
};

} // namespace zelto::test
