#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace zelto {

// One audio or subtitle track as the engine lists it.
struct EngineTrack {
    QString id; // the engine's track id, as text
    QString title;
    QString lang;
    QString codec;
    bool selected = false;
    bool external = false;

    bool operator==(const EngineTrack &) const = default;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Whether a stream address uses a network protocol. Anything else (local files, pipes,
// engine-internal schemes, bare paths) could make the engine read or run things on this
// machine, so such an address is never opened.
bool isNetworkStreamUrl(const QString &url);

// What the player core needs of a playback engine player. Every operation runs on the UI
// thread; the awaitable ones finish when the engine has answered. Property values and events
// are always in the engine's own text form or whole milliseconds.
class EnginePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sets an engine property by name; answers false (and changes nothing) when the engine
    // refuses it. Failures here are the caller's to judge, so they are never logged.
    virtual QCoro::Task<bool> setPropertyText(QString name, QString value) = 0;
    // Opens a URL with extra request headers; playback starts once it is open. Completes
    // true when the file is open, false when opening failed or was replaced or stopped.
    virtual QCoro::Task<bool> open(QString url, HttpHeaders headers) = 0;
    virtual QCoro::Task<bool> setRate(double rate) = 0;
    virtual QCoro::Task<bool> seek(qint64 positionMs) = 0;
    virtual QCoro::Task<bool> play() = 0;
    virtual QCoro::Task<bool> pause() = 0;
    virtual QCoro::Task<bool> playOrPause() = 0;
    virtual QCoro::Task<bool> setVolume(int volume) = 0;
    virtual QCoro::Task<bool> selectAudioTrack(QString id) = 0;
    // "no" turns subtitles off.
    virtual QCoro::Task<bool> selectSubtitleTrack(QString id) = 0;
    virtual QCoro::Task<bool> stop() = 0;
    // Frees the player; nothing may be asked of it afterwards. Safe to call twice.
    virtual void release() = 0;
    // Completes once a video output draws this player's pictures, or after `limit`; true when
    // one does. A file opened before then would be read without its picture. Engines whose
    // players need no output of their own are always ready.
    virtual QCoro::Task<bool> videoOutputReady(std::chrono::milliseconds limit) {
        Q_UNUSED(limit);
        co_return true;
    }

    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isBuffering() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual QList<EngineTrack> audioTracks() const = 0;
    virtual QList<EngineTrack> subtitleTracks() const = 0;
    // Only the information sheet reads these, so an engine may leave them out.
    virtual QList<EngineTrack> videoTracks() const { return {}; }
    virtual QString selectedAudioTrack() const = 0;
    virtual QString selectedSubtitleTrack() const = 0;
    virtual QString subText() const = 0;

Q_SIGNALS:
    // Every engine log line at the requested level, each part trimmed.
    void logLine(const QString &prefix, const QString &level, const QString &text);
    // The subset of error lines that tell that the stream or its decoder failed.
    void errorMessage(const QString &text);
    void bufferingChanged(bool buffering);
    void playingChanged(bool playing);
    void positionChanged(std::optional<qint64> positionMs);
    void durationChanged(std::optional<qint64> durationMs);
    void widthChanged(std::optional<int> width);
    void heightChanged(std::optional<int> height);
    void tracksChanged();
    void subTextChanged(const QString &text);
};

} // namespace zelto
