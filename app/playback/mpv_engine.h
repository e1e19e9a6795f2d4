#pragma once

#include "core/one_shot.h"
#include "playback/engine.h"

#include <QHash>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

struct mpv_handle;
struct mpv_event;
struct mpv_event_property;

namespace zelto {

// How one engine player is built. The full-screen player and the multi-screen tiles differ
// only here.
struct MpvEngineConfig {
    // Demuxer buffer, both ahead and behind.
    qint64 demuxerBytes = 33554432;
    // Hardware-accelerated (OpenGL) rendering; the software path is capped at 1280x720.
    bool hardwareRendering = false;

    static MpvEngineConfig player(bool hwAccel) { return {33554432, hwAccel}; }
    // Four tiles decode at once, so each gets a quarter of the buffer; they always render
    // through OpenGL at the size of the video.
    static MpvEngineConfig tile() { return {8388608, true}; }
};

// The engine player on one libmpv handle. libmpv's wakeup callback only queues a drain of its
// event queue onto the owner's thread, so every signal is emitted on the UI thread.
class MpvEngine final : public EnginePlayer {
    Q_OBJECT
public:
    explicit MpvEngine(MpvEngineConfig config = {}, QObject *parent = nullptr);
    ~MpvEngine() override;

    static const QStringList &protocolWhitelist();
    // The value of "demuxer-lavf-o".
    static QString demuxerLavfOptions();
    // The base options in the order they are applied, for the given configuration.
    static QList<QPair<QString, QString>> baseOptions(const MpvEngineConfig &config);
    // The folder of the engine's disk cache, in the user's own cache folder and closed to
    // others; empty when it cannot be made.
    static QString diskCacheDir();
    // Waits at most `bound` for the handles of closed players to finish going, joining their
    // threads; false when some are still going. The program calls it before it ends, so that
    // no engine thread is left running while the process tears down.
    static bool awaitHandlesDestroyed(std::chrono::milliseconds bound);

    const MpvEngineConfig &config() const { return m_config; }
    bool isValid() const { return m_handle != nullptr; }
    bool isReleased() const { return m_released; }
    // Shared with the video output, which must free its render context before the handle is
    // destroyed: the handle lives until the last holder lets go. Null after release.
    std::shared_ptr<mpv_handle> handle() const { return m_handle; }
    // Switches the bare player to the render interface once a render context exists.
    QCoro::Task<bool> attachVideoOutput();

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
    QCoro::Task<bool> videoOutputReady(std::chrono::milliseconds limit) override;
    bool hasVideoOutput() const { return m_outputAttached; }

    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool isBuffering() const override { return m_buffering; }
    int width() const override { return m_width; }
    int height() const override { return m_height; }
    QList<EngineTrack> audioTracks() const override { return m_audioTracks; }
    QList<EngineTrack> subtitleTracks() const override { return m_subTracks; }
    QList<EngineTrack> videoTracks() const override { return m_videoTracks; }
    QString selectedAudioTrack() const override;
    QString selectedSubtitleTrack() const override;
    QString subText() const override { return m_subText; }

Q_SIGNALS:
    // The handle is about to be let go; holders of render contexts free them now.
    void released();
    // The first picture of the current file was shown after opening or seeking.
    void playbackRestarted();
    // The render interface is now the player's video output.
    void videoOutputAttached();

private:
    struct OpenWait {
        std::shared_ptr<OneShot> done = std::make_shared<OneShot>();
        bool ok = false;
        qint64 entryId = -1;
    };
    struct Pending {
        std::shared_ptr<OneShot> done = std::make_shared<OneShot>();
        int error = 0;
        // Set for a load, whose reply names the playlist entry it created.
        std::shared_ptr<OpenWait> open;
    };

    // Sends one asynchronous request and waits for its reply; failures of the engine's own
    // requests are reported as log lines when `description` is set.
    QCoro::Task<int> request(std::function<int(mpv_handle *, quint64)> send, QString description,
                             std::shared_ptr<OpenWait> open = {});
    QCoro::Task<bool> command(QStringList args, QString description);
    void reportFailure(int error, const QString &description);
    void scheduleDrain();
    void drain();
    void handleEvent(const mpv_event &event);
    void handleProperty(quint64 id, const mpv_event_property &property);
    void handleLog(const QString &prefix, const QString &level, const QString &text);
    void finishOpen(bool ok);
    void updatePlaying();
    void updateBuffering();

    MpvEngineConfig m_config;
    std::shared_ptr<mpv_handle> m_handle;
    bool m_released = false;
    bool m_outputAttached = false;
    std::shared_ptr<std::atomic_bool> m_drainQueued = std::make_shared<std::atomic_bool>(false);
    quint64 m_nextRequest = 1000;
    QHash<quint64, std::shared_ptr<Pending>> m_pending;
    std::shared_ptr<OpenWait> m_open;
    qint64 m_currentEntry = -1;

    qint64 m_position = 0;
    qint64 m_duration = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_paused = true;
    bool m_pausedForCache = false;
    bool m_seeking = false;
    bool m_eof = false;
    bool m_loaded = false;
    bool m_opening = false;
    bool m_playing = false;
    bool m_buffering = true;
    QString m_subText;
    QList<EngineTrack> m_audioTracks;
    QList<EngineTrack> m_subTracks;
    QList<EngineTrack> m_videoTracks;
};

} // namespace zelto
