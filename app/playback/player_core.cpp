#include "playback/player_core.h"

#include "core/i18n.h"
#include "core/one_shot.h"
#include "models/content_item.h"
#include "models/secret_mask.h"
#include "models/time_value.h"
#include "playback/mpv_engine.h"
#include "services/store.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace zelto {

namespace {

std::shared_ptr<EnginePlayer> createMpvPlayer() {
    return std::make_shared<MpvEngine>(MpvEngineConfig::player(Store::hwAccel()));
}

// Stops the player and releases it once the stop has finished. It owns its share of the
// player, so it completes even when the core is gone by then.
QCoro::Task<> stopAndRelease(std::shared_ptr<EnginePlayer> player) {
    co_await player->stop();
    player->release();
}

} // namespace

PlayerCore::PlayerCore(PlayerInputs inputs, EngineFactory factory, CoreClock *clock,
                       QObject *parent)
    : QObject(parent), m_inputs(std::move(inputs)),
      m_factory(factory ? std::move(factory) : EngineFactory(createMpvPlayer)),
      m_clock(clock ? clock : &CoreClock::system()) {
    m_urls.append(m_inputs.url);
    m_urls.append(m_inputs.alts);
    m_key2 = m_inputs.key;
    m_curUrl = m_inputs.url;
    m_title = m_inputs.title;
}

PlayerCore::~PlayerCore() {
    teardown();
}

EnginePlayer *PlayerCore::player() {
    if (!m_player && !m_closed)
        m_player = m_factory();
    return m_player.get();
}

QString PlayerCore::subText() const {
    return m_player ? m_player->subText() : QString();
}

void PlayerCore::redraw() {
    if (!m_closed)
        Q_EMIT changed();
}

void PlayerCore::setError(QString text) {
    m_errorText = std::move(text);
    redraw();
}

QStringList PlayerCore::shownLines(const QStringList &lines, const QStringList &own) {
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://"));
    QStringList masked;
    for (const QString &url : own)
        masked.append(maskSecrets(url));
    QStringList out;
    for (const QString &line : lines) {
        QString shown = line;
        qsizetype from = 0;
        for (QRegularExpressionMatch m = address.match(shown, from); m.hasMatch();
             m = address.match(shown, from)) {
            const qsizetype at = m.capturedStart();
            const QStringView rest = QStringView(shown).mid(at);
            qsizetype ownLength = 0;
            for (const QString &url : std::as_const(masked)) {
                if (!url.isEmpty() && rest.startsWith(url) && url.size() > ownLength)
                    ownLength = url.size();
            }
            if (ownLength == 0) {
                shown = shown.left(at) + QStringLiteral("\u2026");
                break;
            }
            from = at + ownLength;
        }
        out.append(shown.trimmed());
    }
    return out;
}

bool PlayerCore::_isDecoderError(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("decod|exceeds (the )?capabilit|format.{0,20}unsupported|"
                       "unsupported.{0,20}format|could not open codec|"
                       "codec.{0,20}(not|unsupported)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

QCoro::Task<> PlayerCore::_start() {
    EnginePlayer *engine = player();
    if (!engine)
        co_return;
    QPointer<PlayerCore> self(this);
    std::shared_ptr<EnginePlayer> keep = m_player;
    // Pending from the first moment: the screen shows where it starts, and a decoder switch
    // during the open comes back here too.
    const bool resume = !m_inputs.live && m_inputs.startMs > kResumeThresholdMs;
    const quint64 resumeId = resume ? beginResume(m_inputs.startMs) : 0;

    QList<QPair<QString, QString>> options{
        {QStringLiteral("tls-verify"), QStringLiteral("yes")},
        {QStringLiteral("network-timeout"), QStringLiteral("15")},
        {QStringLiteral("cache-pause-initial"), QStringLiteral("no")},
        {QStringLiteral("cache-pause-wait"), QStringLiteral("3")},
        {QStringLiteral("cache-secs"), QStringLiteral("50")},
        {QStringLiteral("demuxer-readahead-secs"), QStringLiteral("15")},
    };
    if (m_inputs.live)
        options.append({QStringLiteral("loop-file"), QStringLiteral("inf")});
    options.append({QStringLiteral("demuxer-lavf-probesize"), QStringLiteral("500000")});
    options.append({QStringLiteral("demuxer-lavf-analyzeduration"), QStringLiteral("1")});
    options.append({QStringLiteral("hls-bitrate"), QStringLiteral("max")});
    for (const auto &option : options) {
        QString name = option.first;
        QString value = option.second;
        // A refused option is skipped; the next one is still set.
        co_await keep->setPropertyText(name, value);
        if (!self || m_closed)
            co_return;
    }

    subscribe();

    QString first = m_urls.value(0);
    co_await _openUrl(first);
    if (!self || m_closed)
        co_return;

    if (resume) {
        const qint64 startMs = m_inputs.startMs;
        co_await resumeAt(startMs, resumeId);
        if (!self || m_closed)
            co_return;
    }

    if (!m_inputs.live && !m_key2.isEmpty() && !m_progressTimer) {
        m_progressTimer = m_clock->every(kProgressInterval, [this] { _saveProgress(); });
    }
}

void PlayerCore::subscribe() {
    if (m_subscribed || !m_player)
        return;
    m_subscribed = true;
    EnginePlayer *engine = m_player.get();
    connect(engine, &EnginePlayer::logLine, this, &PlayerCore::onLogLine);
    connect(engine, &EnginePlayer::errorMessage, this, &PlayerCore::onErrorMessage);
    connect(engine, &EnginePlayer::bufferingChanged, this, [this](bool value) {
        if (m_closed)
            return;
        m_buffering = value;
        redraw();
    });
    connect(engine, &EnginePlayer::playingChanged, this, [this](bool value) {
        if (m_closed)
            return;
        m_playing = value;
        redraw();
    });
    connect(engine, &EnginePlayer::positionChanged, this, [this](std::optional<qint64> value) {
        // Live streams have no meaningful position, and redrawing for it would be wasted.
        if (m_closed || m_inputs.live)
            return;
        const qint64 position = value.value_or(0);
        // Until the resume seek lands, the engine still reports the start of the file; the
        // screen shows where it is going instead.
        if (resumePending() && !resumeLanded(position))
            return;
        m_position = position;
        redraw();
    });
    connect(engine, &EnginePlayer::durationChanged, this, [this](std::optional<qint64> value) {
        if (m_closed)
            return;
        m_duration = value.value_or(0);
        redraw();
    });
    connect(engine, &EnginePlayer::widthChanged, this, [this](std::optional<int> value) {
        if (m_closed)
            return;
        m_width = value.value_or(0);
        redraw();
    });
    connect(engine, &EnginePlayer::heightChanged, this, [this](std::optional<int> value) {
        if (m_closed)
            return;
        m_height = value.value_or(0);
        redraw();
    });
    connect(engine, &EnginePlayer::subTextChanged, this, [this] { redraw(); });
}

QCoro::Task<bool> PlayerCore::_openUrl(QString url) {
    if (!m_player || m_closed)
        co_return false;
    if (!isNetworkStreamUrl(url)) {
        // Never handed to the engine: it would read local files or run engine-internal
        // sources.
        m_errorTimer.reset();
        m_buffering = false;
        setError(zelto::tr(QStringLiteral("This stream's address is not supported: it does not "
                                          "use a network protocol")));
        co_return false;
    }
    std::shared_ptr<EnginePlayer> keep = m_player;
    QPointer<PlayerCore> self(this);
    HttpHeaders headers{{QByteArrayLiteral("User-Agent"), m_inputs.userAgent.toUtf8()}};
    const bool opened = co_await keep->open(url, headers);
    if (!self || m_closed)
        co_return opened;
    const double speed = Store::speed();
    if (speed != 1.0)
        co_await keep->setRate(speed);
    co_return opened;
}

void PlayerCore::onLogLine(const QString &prefix, const QString &level, const QString &text) {
    if (m_closed)
        return;
    if (level != QLatin1String("error") && level != QLatin1String("fatal"))
        return;
    // Log lines end up on screen in the error view, so no account may show in them.
    const QString joined = maskSecrets(prefix + QStringLiteral(": ") + text);
    const QString line = joined.trimmed();
    m_recentLog.append(line);
    while (m_recentLog.size() > kRecentLogLines)
        m_recentLog.removeFirst();
    if (_isDecoderError(joined))
        _switchDecoder(line);
}

void PlayerCore::onErrorMessage(const QString &text) {
    if (text.isEmpty() || m_closed || text.contains(QLatin1String("force-seekable")))
        return;
    const QString message = maskSecrets(text);
    if (_isDecoderError(message)) {
        _switchDecoder(message);
        return;
    }
    // A burst of messages is judged once, a quiet interval after the last of them.
    m_errorTimer.reset();
    m_errorTimer = m_clock->after(kErrorDelay, [this, message] { onErrorTimer(message); });
}

void PlayerCore::onErrorTimer(const QString &message) {
    // The timer is still running this call, so it is destroyed only after the call returns.
    std::shared_ptr<CoreTimer> fired(std::move(m_errorTimer));
    QMetaObject::invokeMethod(
        this, [fired] {}, Qt::QueuedConnection);
    if (m_closed || !m_player)
        return;
    if (m_width > 0 && m_player->isPlaying())
        return;
    if (m_urlIndex + 1 < m_urls.size()) {
        ++m_urlIndex;
        _openUrl(m_urls.at(m_urlIndex));
        return;
    }
    QStringList lines{message};
    lines.append(m_recentLog);
    setError(shownLines(lines, m_urls).join(QLatin1Char('\n')));
    // Whatever the engine still holds (entries an answer's body listed, a stream that keeps
    // failing) is not fetched on behind the error view.
    m_player->stop();
}

QCoro::Task<bool> PlayerCore::waitForDuration() {
    if (!m_player)
        co_return false;
    if (m_player->duration() > 0)
        co_return true;
    auto arrived = std::make_shared<OneShot>();
    auto timedOut = std::make_shared<bool>(false);
    QObject guard;
    connect(m_player.get(), &EnginePlayer::durationChanged, &guard,
            [arrived](std::optional<qint64> value) {
                if (value.value_or(0) > 0)
                    arrived->fire();
            });
    std::unique_ptr<CoreTimer> limit = m_clock->after(kDurationWait, [arrived, timedOut] {
        if (arrived->isFired())
            return;
        *timedOut = true;
        arrived->fire();
    });
    co_await waitFor(arrived);
    co_return !*timedOut;
}

QCoro::Task<> PlayerCore::resumeAt(qint64 positionMs, quint64 resumeId) {
    // Positions from here on are the opened file's; before, they could be the replaced one's,
    // which may well have been at the target already.
    if (resumeId == m_resumeId)
        m_resumeArmed = true;
    QPointer<PlayerCore> self(this);
    std::shared_ptr<EnginePlayer> keep = m_player;
    const bool known = co_await waitForDuration();
    if (!self || m_closed)
        co_return;
    // A later resume (a decoder switch reopening the file, another episode) has taken over;
    // seeking the file it replaces would be lost, and giving up would end that one too.
    if (resumeId != m_resumeId)
        co_return;
    if (!known) {
        endResume();
        co_return;
    }
    const bool sought = co_await keep->seek(positionMs);
    if (!self || m_closed || resumeId != m_resumeId)
        co_return;
    if (!sought) {
        endResume();
        co_return;
    }
    // A stream that takes the seek but never gets there must not hold progress back for good.
    m_resumeTimer = m_clock->after(kDurationWait, [this, resumeId] {
        // The timer is still running this call, so it is destroyed only after the call returns.
        std::shared_ptr<CoreTimer> fired(std::move(m_resumeTimer));
        QMetaObject::invokeMethod(
            this, [fired] {}, Qt::QueuedConnection);
        if (resumeId == m_resumeId)
            endResume();
    });
}

quint64 PlayerCore::beginResume(qint64 positionMs) {
    m_resumeTimer.reset();
    m_resumeTarget = positionMs;
    m_resumeArmed = false;
    m_position = positionMs;
    redraw();
    return ++m_resumeId;
}

void PlayerCore::endResume() {
    m_resumeTimer.reset();
    m_resumeTarget = 0;
    // A resume still waiting for its duration belongs to what played before.
    ++m_resumeId;
}

bool PlayerCore::resumeLanded(qint64 positionMs) {
    if (!m_resumeArmed || positionMs < m_resumeTarget - kResumeToleranceMs)
        return false;
    endResume();
    return true;
}

QCoro::Task<> PlayerCore::_switchDecoder(QString message) {
    if (m_switching || m_closed || !m_player)
        co_return;
    m_errorTimer.reset();
    if (m_decoderSwitched) {
        setError(zelto::tr(QStringLiteral("This video format is not supported by this device's "
                                          "decoder.")) +
                 QLatin1Char('\n') + shownLines({message}, m_urls).join(QLatin1Char('\n')));
        co_return;
    }
    m_decoderSwitched = true;
    m_switching = true;
    // A resume not yet reached is where the user expects to be, not the start of the file.
    const qint64 position = std::max(m_player->position(), m_resumeTarget);
    QString url = m_urls.value(m_urlIndex);
    const quint64 generation = m_itemGeneration;
    QPointer<PlayerCore> self(this);
    std::shared_ptr<EnginePlayer> keep = m_player;

    QString hwdec = QStringLiteral("hwdec");
    QString other = Store::hwAccel() ? QStringLiteral("no") : QStringLiteral("auto-safe");
    const bool set = co_await keep->setPropertyText(hwdec, other);
    if (!self || m_closed)
        co_return;
    if (set)
        m_decoderChanged = true;
    if (generation != m_itemGeneration) {
        // The user moved to another item meanwhile: reopening this one would replace it.
        m_switching = false;
        co_return;
    }

    // The reopened file reports its start until the seek back lands; that is not shown.
    const bool resume = !m_inputs.live && position > kResumeThresholdMs;
    const quint64 resumeId = resume ? beginResume(position) : 0;
    co_await _openUrl(url);
    if (!self || m_closed)
        co_return;
    if (resume) {
        co_await resumeAt(position, resumeId);
        if (!self || m_closed)
            co_return;
    }
    m_switching = false;
}

QCoro::Task<> PlayerCore::_resetDecoder() {
    m_decoderSwitched = false;
    if (!m_decoderChanged || !m_player)
        co_return;
    m_decoderChanged = false;
    std::shared_ptr<EnginePlayer> keep = m_player;
    QString hwdec = QStringLiteral("hwdec");
    QString setting = Store::hwAccel() ? QStringLiteral("auto-safe") : QStringLiteral("no");
    co_await keep->setPropertyText(hwdec, setting);
}

void PlayerCore::retry() {
    if (m_closed)
        return;
    _resetDecoder();
    endResume();
    m_errorText.reset();
    m_urlIndex = 0;
    m_buffering = true;
    redraw();
    _openUrl(m_urls.value(0));
}

QCoro::Task<> PlayerCore::_saveProgress() {
    if (m_inputs.live || m_key2.isEmpty() || !m_tracking || !m_player)
        co_return;
    // Read now: teardown stops the engine right after starting this.
    const qint64 position = m_player->position();
    const qint64 duration = m_player->duration();
    if (duration <= 0 || position < kResumeThresholdMs)
        co_return;
    // Before the resume has landed the engine is still near the start, and saving that would
    // throw away the position the user left at.
    if (resumePending() && position < m_resumeTarget - kResumeToleranceMs)
        co_return;
    QString profileId = m_inputs.profileId;
    QString key = m_key2;
    if (static_cast<double>(position) / static_cast<double>(duration) > 0.95) {
        co_await Store::removeProgress(profileId, key);
        co_return;
    }
    QJsonObject entry{{QStringLiteral("key"), key},
                      {QStringLiteral("name"), m_title},
                      {QStringLiteral("stream_icon"), m_inputs.image},
                      {QStringLiteral("url"), m_curUrl},
                      {QStringLiteral("pos"), position},
                      {QStringLiteral("dur"), duration}};
    co_await Store::saveProgress(profileId, entry);
}

qint64 PlayerCore::_savedPos(const QString &key) const {
    return savedPosition(m_inputs.profileId, key);
}

qint64 PlayerCore::savedPosition(const QString &profileId, const QString &key) {
    const QJsonArray list = Store::recents(profileId);
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("key")).toString() != key)
            continue;
        const QJsonValue pos = entry.value(QLatin1String("pos"));
        return pos.isDouble() ? clampedMs(pos.toDouble()) : 0;
    }
    return 0;
}

QCoro::Task<> PlayerCore::_playEp(QString episodeId, QString url, QString seriesName,
                                  QString episodeTitle) {
    if (m_closed)
        co_return;
    QPointer<PlayerCore> self(this);
    co_await _saveProgress();
    if (!self || m_closed)
        co_return;
    const QString newKey = episodeKey(episodeId);
    const qint64 saved = _savedPos(newKey);

    m_tracking = false;
    co_await _resetDecoder();
    if (!self || m_closed)
        co_return;

    m_key2 = newKey;
    m_curUrl = url;
    m_title = seriesName + QStringLiteral(" - ") + episodeTitle;
    m_urls = QStringList{url};
    m_urlIndex = 0;
    m_errorText.reset();
    m_buffering = true;
    m_width = 0;
    m_height = 0;
    m_position = 0;
    m_duration = 0;
    quint64 resumeId = 0;
    if (saved > kResumeThresholdMs)
        resumeId = beginResume(saved);
    else
        endResume();
    redraw();

    QString first = url;
    co_await _openUrl(first);
    if (!self || m_closed)
        co_return;
    if (saved > kResumeThresholdMs) {
        co_await resumeAt(saved, resumeId);
        if (!self || m_closed)
            co_return;
    }
    // A later episode change owns tracking from now on.
    if (m_key2 == newKey)
        m_tracking = true;
}

QCoro::Task<> PlayerCore::_switchItem(QStringList urls, QString title) {
    if (m_closed || urls.isEmpty())
        co_return;
    const quint64 generation = ++m_itemGeneration;
    QPointer<PlayerCore> self(this);
    // A verdict on the previous item's errors must not move this item to its next URL.
    m_errorTimer.reset();
    endResume();
    m_switching = false;
    m_urls = std::move(urls);
    m_urlIndex = 0;
    m_curUrl = m_urls.constFirst();
    m_title = std::move(title);
    m_errorText.reset();
    m_buffering = true;
    m_width = 0;
    m_height = 0;
    redraw();

    co_await _resetDecoder();
    if (!self || m_closed || generation != m_itemGeneration)
        co_return;
    QString first = m_urls.constFirst();
    co_await _openUrl(first);
}

void PlayerCore::teardown() {
    if (m_closed)
        return;
    m_errorTimer.reset();
    m_progressTimer.reset();
    // Reads the engine before the stop below is sent.
    _saveProgress();
    m_resumeTimer.reset();
    m_closed = true;
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        stopAndRelease(std::exchange(m_player, nullptr));
    }
}

} // namespace zelto
