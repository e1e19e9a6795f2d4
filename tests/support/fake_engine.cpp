#include "support/fake_engine.h"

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
        std::function<void()> fire = next->second.fire;
        if (next->second.interval > 0)
            next->second.due += next->second.interval;
        else
            next->second.due = std::numeric_limits<qint64>::max();
        // The callback may cancel this timer or create others.
        fire();
        auto again = m_timers.find(id);
        if (again != m_timers.end() && again->second.interval == 0)
            m_timers.erase(again);
    }
    m_now = end;
}

void FakeEngine::finishOpens(bool ok) {
    const auto held = std::exchange(m_held, {});
    for (const Held &open : held) {
        *open.ok = ok;
        open.done->fire();
    }
}

QStringList FakeEngine::callsStartingWith(const QString &prefix) const {
    QStringList out;
    for (const QString &call : calls) {
        if (call.startsWith(prefix))
            out.append(call);
    }
    return out;
}

void FakeEngine::emitLog(const QString &prefix, const QString &level, const QString &text) {
    Q_EMIT logLine(prefix, level, text);
}

void FakeEngine::emitDuration(qint64 ms) {
    dur = ms;
    Q_EMIT durationChanged(ms);
}

void FakeEngine::emitPosition(qint64 ms) {
    pos = ms;
    Q_EMIT positionChanged(ms);
}

void FakeEngine::emitPicture(int width, int height, bool playing) {
    widthNow = width;
    heightNow = height;
    playingNow = playing;
    Q_EMIT widthChanged(width > 0 ? std::optional<int>(width) : std::nullopt);
    Q_EMIT heightChanged(height > 0 ? std::optional<int>(height) : std::nullopt);
    Q_EMIT playingChanged(playing);
}

QCoro::Task<bool> FakeEngine::record(QString line) {
    calls.append(line);
    co_return !released;
}

QCoro::Task<bool> FakeEngine::setPropertyText(QString name, QString value) {
    calls.append(QStringLiteral("set ") + name + QLatin1Char('=') + value);
    if (holdSets && !released) {
        auto done = std::make_shared<OneShot>();
        m_heldSets.append(done);
        co_await waitFor(done);
    }
    co_return !released && !refused.contains(name);
}

void FakeEngine::finishSets() {
    const auto held = std::exchange(m_heldSets, {});
    for (const auto &done : held)
        done->fire();
}

QCoro::Task<bool> FakeEngine::open(QString url, HttpHeaders headers) {
    calls.append(QStringLiteral("open ") + url);
    openHeaders.append(headers);
    if (released)
        co_return false;
    if (!holdOpens)
        co_return openResult;
    Held held{std::make_shared<OneShot>(), std::make_shared<bool>(false)};
    m_held.append(held);
    co_await waitFor(held.done);
    co_return *held.ok;
}

QCoro::Task<bool> FakeEngine::setRate(double rate) {
    return record(QStringLiteral("rate ") + QString::number(rate));
}

QCoro::Task<bool> FakeEngine::seek(qint64 positionMs) {
    return record(QStringLiteral("seek ") + QString::number(positionMs));
}

QCoro::Task<bool> FakeEngine::play() {
    return record(QStringLiteral("play"));
}

QCoro::Task<bool> FakeEngine::pause() {
    return record(QStringLiteral("pause"));
}

QCoro::Task<bool> FakeEngine::playOrPause() {
    return record(QStringLiteral("toggle"));
}

QCoro::Task<bool> FakeEngine::setVolume(int volume) {
    return record(QStringLiteral("volume ") + QString::number(volume));
}

QCoro::Task<bool> FakeEngine::selectAudioTrack(QString id) {
    return record(QStringLiteral("aid ") + id);
}

QCoro::Task<bool> FakeEngine::selectSubtitleTrack(QString id) {
    return record(QStringLiteral("sid ") + id);
}

QCoro::Task<bool> FakeEngine::stop() {
    // A stop ends any open still waiting, as the real engine does.
    finishOpens(false);
    return record(QStringLiteral("stop"));
}

void FakeEngine::release() {
    if (released)
        return;
    calls.append(QStringLiteral("release"));
    released = true;
    finishOpens(false);
    finishSets();
}

} // namespace zelto::test
