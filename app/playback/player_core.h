#pragma once

#include "playback/core_clock.h"
#include "playback/engine.h"

#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zelto {

// What the player screen hands to its player core.
struct PlayerInputs {
    QString url;
    QStringList alts;
    bool live = false;
    // Progress key; empty means progress is never saved.
    QString key;
    QString title;
    QString image;
    qint64 startMs = 0;
    QString profileId;
    QString userAgent = QStringLiteral("VLC/3.0.20 LibVLC/3.0.20");
};

// The player of one player screen: its engine player, the URLs of the current item, recovery
// from decoder failures and broken URLs, resume and periodic progress saving. All of it runs on
// the UI thread; every event, timer and finished wait checks that the screen is still open.
class PlayerCore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *player READ playerObject CONSTANT)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY changed)
    Q_PROPERTY(qint64 duration READ duration NOTIFY changed)
    Q_PROPERTY(int width READ width NOTIFY changed)
    Q_PROPERTY(int height READ height NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subText READ subText NOTIFY changed)

public:
    using EngineFactory = std::function<std::shared_ptr<EnginePlayer>()>;

    static constexpr std::chrono::milliseconds kErrorDelay{7000};
    static constexpr std::chrono::milliseconds kProgressInterval{10000};
    static constexpr std::chrono::milliseconds kDurationWait{15000};
    static constexpr qint64 kResumeThresholdMs = 5000;
    // How far short of a resume target the engine may land and still count as there.
    static constexpr qint64 kResumeToleranceMs = 1000;
    static constexpr int kRecentLogLines = 6;

    // Without a factory the player is a libmpv engine player set up from "hw_accel".
    explicit PlayerCore(PlayerInputs inputs, EngineFactory factory = {}, CoreClock *clock = nullptr,
                        QObject *parent = nullptr);
    ~PlayerCore() override;

    // The engine player, created at first use; null after teardown.
    EnginePlayer *player();
    QObject *playerObject() { return player(); }

    QCoro::Task<> _start();
    QCoro::Task<bool> _openUrl(QString url);
    static bool _isDecoderError(const QString &text);
    QCoro::Task<> _switchDecoder(QString message);
    QCoro::Task<> _resetDecoder();
    // "TRY AGAIN" in the error view.
    Q_INVOKABLE void retry();
    QCoro::Task<> _saveProgress();
    qint64 _savedPos(const QString &key) const;
    // The position saved for a progress key of a profile, 0 when none; every way into a title
    // reads it here, so all of them resume where the player saved.
    static qint64 savedPosition(const QString &profileId, const QString &key);
    // Plays another episode of the loaded season in this player; `url` is the source's
    // episode URL for `episodeId`, and an episode without a title passes an empty one.
    QCoro::Task<> _playEp(QString episodeId, QString url, QString seriesName, QString episodeTitle);
    // Plays another live item (a channel change) in this player, from the first of its URLs.
    // Only the latest of overlapping changes reaches the engine, so zapping faster than
    // streams open ends on the channel chosen last.
    QCoro::Task<> _switchItem(QStringList urls, QString title);
    // Cancels the timers, saves progress, then stops and releases the player.
    Q_INVOKABLE void teardown();

    bool isClosed() const { return m_closed; }
    const QStringList &urls() const { return m_urls; }
    int urlIndex() const { return m_urlIndex; }
    QString key2() const { return m_key2; }
    QString curUrl() const { return m_curUrl; }
    QString title() const { return m_title; }
    bool tracking() const { return m_tracking; }
    bool decoderSwitched() const { return m_decoderSwitched; }
    bool decoderChanged() const { return m_decoderChanged; }
    bool switching() const { return m_switching; }
    const QStringList &recentLogLines() const { return m_recentLog; }
    std::optional<QString> errorText() const { return m_errorText; }
    QString errorTextOrEmpty() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    // The engine's lines as they may be shown: an address that is not one of `own` came from an
    // answer's body, so it and the rest of its line are left out.
    static QStringList shownLines(const QStringList &lines, const QStringList &own);
    bool buffering() const { return m_buffering; }
    bool playing() const { return m_playing; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    QString subText() const;
    bool errorTimerRunning() const { return m_errorTimer != nullptr; }
    bool progressTimerRunning() const { return m_progressTimer != nullptr; }

Q_SIGNALS:
    // Any field shown by the screen changed.
    void changed();

private:
    void subscribe();
    void onLogLine(const QString &prefix, const QString &level, const QString &text);
    void onErrorMessage(const QString &text);
    void onErrorTimer(const QString &message);
    // Waits for the first duration above zero, at most the resume limit; true when it came.
    QCoro::Task<bool> waitForDuration();
    // `resumeId` is what `beginResume` gave for this resume.
    QCoro::Task<> resumeAt(qint64 positionMs, quint64 resumeId);
    // A resume is pending from before its open until the engine reports the target position.
    quint64 beginResume(qint64 positionMs);
    void endResume();
    bool resumePending() const { return m_resumeTarget > 0; }
    // True (and the resume over) when the engine, playing the file the resume was for, is at
    // the target.
    bool resumeLanded(qint64 positionMs);
    void setError(QString text);
    void redraw();

    PlayerInputs m_inputs;
    EngineFactory m_factory;
    CoreClock *m_clock;
    std::shared_ptr<EnginePlayer> m_player;

    QStringList m_urls;
    int m_urlIndex = 0;
    QString m_key2;
    QString m_curUrl;
    QString m_title;
    bool m_tracking = true;
    bool m_decoderSwitched = false;
    bool m_decoderChanged = false;
    bool m_switching = false;
    QStringList m_recentLog;
    std::optional<QString> m_errorText;
    bool m_buffering = true;
    bool m_playing = true;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<CoreTimer> m_errorTimer;
    std::unique_ptr<CoreTimer> m_progressTimer;
    qint64 m_resumeTarget = 0;
    // Raised by every resume; an earlier one's wait or seek then leaves the pending one alone.
    quint64 m_resumeId = 0;
    bool m_resumeArmed = false;
    std::unique_ptr<CoreTimer> m_resumeTimer;
    bool m_closed = false;
    bool m_subscribed = false;
    // Raised by every item change; a decoder switch started for an earlier item gives up.
    quint64 m_itemGeneration = 0;
};

} // namespace zelto
