#pragma once

#include "screens/guide_time.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <memory>

namespace zelto::test {

// A guide clock that stands still until the test moves it; timers fire as it passes them.
class ManualGuideClock final : public GuideClock {
public:
    explicit ManualGuideClock(qint64 nowMs = 0) : m_now(nowMs) {}

    qint64 nowMs() const override { return m_now; }
    void set(const QDateTime &at) { m_now = at.toMSecsSinceEpoch(); }
    void setMs(qint64 ms) { m_now = ms; }

    std::unique_ptr<CoreTimer> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override {
        auto timer = std::make_unique<Timer>(this);
        m_pending.insert({m_now + delay.count(), {timer.get(), std::move(fire)}});
        return timer;
    }

    // Moves the clock on, firing every timer it passes in the order they fall due.
    void advance(qint64 ms) {
        const qint64 until = m_now + ms;
        while (!m_pending.empty() && m_pending.begin()->first <= until) {
            auto next = m_pending.extract(m_pending.begin());
            m_now = next.key();
            next.mapped().second();
        }
        m_now = until;
    }

    int pending() const { return int(m_pending.size()); }

private:
    struct Timer final : CoreTimer {
        explicit Timer(ManualGuideClock *clock) : clock(clock) {}
        ~Timer() override {
            std::erase_if(clock->m_pending,
                          [this](const auto &e) { return e.second.first == this; });
        }
        ManualGuideClock *clock;
    };

    qint64 m_now;
    std::multimap<qint64, std::pair<Timer *, std::function<void()>>> m_pending;
};

} // namespace zelto::test
