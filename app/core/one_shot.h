#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>

namespace zelto {

// A one-time event that one coroutine waits for. QCoro resumes signal waiters through queued
// calls, so a signal that fires twice before its waiter runs resumes it twice; giving every
// waiter an event of its own that fires at most once avoids that.
class OneShot : public QObject {
    Q_OBJECT
public:
    bool isFired() const { return m_fired; }
    void fire() {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};

// Completes when `shot` fires, or after `limit` (when given); answers whether it fired.
inline QCoro::Task<bool> waitFor(std::shared_ptr<OneShot> shot,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
    if (!shot->isFired())
        co_await qCoro(shot.get(), &OneShot::fired, limit);
    co_return shot->isFired();
}

} // namespace zelto
