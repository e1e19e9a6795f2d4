/*
 * Supplies the real clock: wall time from the system, and timers that wrap a QTimer and stop when
 * the caller drops the returned pointer.
 */
#include "core/core_clock.h"

#include <QDateTime>
#include <QTimer>

namespace zelto {

namespace {

class QtCoreTimer final : public CoreTimer {
public:
    QtCoreTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> fire) {
        m_timer.setSingleShot(!repeat);
        m_timer.setInterval(interval);
        // The timer is also the context object, so the connection ends with it and the callback
        // cannot be called after destruction.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class SystemClock final : public CoreClock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    std::unique_ptr<CoreTimer> after(std::chrono::milliseconds delay,
                                     std::function<void()> fire) override {
        return std::make_unique<QtCoreTimer>(delay, false, std::move(fire));
    }
    std::unique_ptr<CoreTimer> every(std::chrono::milliseconds interval,
                                     std::function<void()> fire) override {
        return std::make_unique<QtCoreTimer>(interval, true, std::move(fire));
    }
};

} // namespace

CoreClock &CoreClock::system() {
    // Built on the first call and shared; it keeps no state of its own, so callers cannot disturb
    // each other.
    static SystemClock clock;
    return clock;
}

} // namespace zelto
