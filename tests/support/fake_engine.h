#pragma once

#include "core/one_shot.h"
#include "playback/core_clock.h"
#include "playback/engine.h"
#include "support/manual_clock.h"

#include <QSet>
#include <QStringList>

#include <chrono>
#include <memory>

namespace zelto::test {

// A scripted engine player: it records every request as a line of text, answers from the
// script, and lets the test emit the engine's events.
class FakeEngine final : public EnginePlayer {
    Q_OBJECT
public:
    // Every request in order, e.g. "set tls-verify=yes", "open http://a", "rate 1.5",
    // "seek 12000", "stop", "release".
    QStringList calls;
    QList<HttpHeaders> openHeaders;
    // Property names whose setting is refused.
    QSet<QString> refused;
    // While set, opens wait until `finishOpens` is called.
    bool holdOpens = false;
    // While set, property sets wait until `finishSets` is called.
    bool holdSets = false;
    bool openResult = true;
    bool released = false;

    qint64 pos = 0;
    qint64 dur = 0;
    bool playingNow = false;
    int widthNow = 0;
    int heightNow = 0;
    QList<EngineTrack> audioList;
    QList<EngineTrack> subList;
    QList<EngineTrack> videoList;
    QString audioSelected = QStringLiteral("no");
    QString subSelected = QStringLiteral("no");

    // Lets every held open complete with `ok`.
    void finishOpens(bool ok = true);
    int heldOpens() const { return static_cast<int>(m_held.size()); }
    // Lets every held property set complete.
    void finishSets();
    QStringList callsStartingWith(const QString &prefix) const;

    // Events, as the real engine would emit them.
    void emitLog(const QString &prefix, const QString &level, const QString &text);
    void emitError(const QString &text) { Q_EMIT errorMessage(text); }
    void emitDuration(qint64 ms);
    void emitPosition(qint64 ms);
    void emitPicture(int width, int height, bool playing);

    QCoro::Task<bool> setPropertyText(QString name, QString value) override;
    QCoro::Task<bool> open(QString url, HttpHeaders headers) override;
    QCoro::Task<bool> setRate(double rate) override;
    QCoro::Task<bool> seek(qint64 positionMs) override;
    QCoro::Task<bool> play() override;
    QCoro::Task<bool> pause() override;
    QCoro::Task<bool> playOrPause() override;
    QCoro::Task<bool> setVolume(int volume) override;
    QCoro::Task<bool> selectAudioTrack(QString id) override;
    QCoro::Task<bool> selectSubtitleTrack(QString id) override;
    QCoro::Task<bool> stop() override;
    void release() override;

    qint64 position() const override { return pos; }
    qint64 duration() const override { return dur; }
    bool isPlaying() const override { return playingNow; }
    bool isBuffering() const override { return false; }
    int width() const override { return widthNow; }
    int height() const override { return heightNow; }
    QList<EngineTrack> audioTracks() const override { return audioList; }
    QList<EngineTrack> subtitleTracks() const override { return subList; }
    QList<EngineTrack> videoTracks() const override { return videoList; }
    QString selectedAudioTrack() const override { return audioSelected; }
    QString selectedSubtitleTrack() const override { return subSelected; }
    QString subText() const override { return QString(); }

private:
    QCoro::Task<bool> record(QString line);
    struct Held {
        std::shared_ptr<OneShot> done;
        std::shared_ptr<bool> ok;
    };
    QList<Held> m_held;
    QList<std::shared_ptr<OneShot>> m_heldSets;
};

} // namespace zelto::test
