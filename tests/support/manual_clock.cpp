/*
 * Keeps timers in a map by id and lets advance() step time from one due moment to the next, so
 * callbacks run synchronously inside it. The caller owns a handle whose destruction removes the
 * map entry, which is how a timer is cancelled.
 */
#include "support/manual_clock.h"

#include <limits>

namespace zelto::test {

class ManualClock::Handle final : public CoreTimer {
public:
    Handle(std::weak_ptr<ManualClock *> clock, quint64 id) : m_clock(std::move(clock)), m_id(id) {}
    ~Handle() override {
        if (auto clock = m_clock.lock())
            (*clock)->m_timers.erase(m_id);
    }

private:
    std::weak_ptr<ManualClock *> m_clock;
    quint64 m_id;
};

// Expires the weak pointers before the map goes, so a handle that outlives the clock, or is owned
// by a stored callback, leaves the map alone.
ManualClock::~ManualClock() {
    m_self.reset();
}

std::unique_ptr<CoreTimer> ManualClock::add(qint64 delay, qint64 interval,
                                            std::function<void()> fire) {
    const quint64 id = m_nextId++;
    m_timers.emplace(id, Entry{m_now + delay, interval, std::move(fire)});
    return std::make_unique<Handle>(m_self, id);
}

std::unique_ptr<CoreTimer> ManualClock::after(std::chrono::milliseconds delay,
                                              std::function<void()> fire) {
    return add(delay.count(), 0, std::move(fire));
}

std::unique_ptr<CoreTimer> ManualClock::every(std::chrono::milliseconds interval,
                                              std::function<void()> fire) {
    return add(interval.count(), interval.count(), std::move(fire));
}

// With a 100 ms repeating timer set at 0, advance(250) fires at 100 and 200, leaves the next
// firing at 300 and the clock at 250.
void ManualClock::advance(std::chrono::milliseconds by) {
    const qint64 end = m_now + by.count();
    for (;;) {
        // The earliest timer due by the end; ties go to the one created first.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= end &&
                (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        const quint64 id = next->first;
        // A copy, since the callback may drop its own handle and so erase the entry it came from.
        std::function<void()> fire = next->second.fire;
        if (next->second.interval > 0)
            next->second.due += next->second.interval;
        else
            next->second.due = std::numeric_limits<qint64>::max();
        // The callback may cancel this timer or create others.
        fire();
        // Looked up again because the iterator may be stale by now; ids are not reused, so a hit
        // is the same timer.
        auto again = m_timers.find(id);
        if (again != m_timers.end() && again->second.interval == 0)
            m_timers.erase(again);
    }
    m_now = end;
}

} // namespace zelto::test
