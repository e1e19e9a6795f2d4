/*
 * Logs each engine request as a line in `calls` and answers it from flags the test sets. Opens and
 * property sets can wait on a OneShot until finishOpens or finishSets fires it, while most other
 * requests go straight through `record`. The emit methods mostly store a value and then signal it.
 * After `release`, requests are still logged but answer false.
 */
#include "support/fake_engine.h"

namespace zelto::test {

void FakeEngine::finishOpens(bool ok) {
    // Emptying the member first means an open held while these fire joins a new list, not the one
    // being walked.
    const auto held = std::exchange(m_held, {});
    for (const Held &open : held) {
        *open.ok = ok;
        // Fires after the result is stored, because the waiting `open` reads `*held.ok` once it
        // resumes.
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
    // Stored before the signal, so a slot that calls duration() sees the new value.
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
    // Sizes of zero or below are signalled as nullopt, while width() and height() still return the
    // raw numbers.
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
    // Read after the wait, so a release or a change to `refused` during the hold decides the
    // answer.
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
    // The flag is shared because the list holds a copy of `held`; finishOpens writes through that
    // copy.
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
    // Set before the held requests are woken, so a waiting property set resumes and answers false.
    released = true;
    finishOpens(false);
    finishSets();
}

} // namespace zelto::test
