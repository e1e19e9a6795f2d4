/*
 * Runs the player page over a PlayerCore: keys, taps and menus become calls on the core or its
 * engine player, and the core's changed signal comes back as redraws and as the test for the end
 * of an episode. Playback starts when the navigator announces this screen and is torn down when it
 * reports the screen closed. The guide, the episodes, favourites and sheets are coroutines that
 * hold a guarded pointer and test it, with m_closed, after a wait before touching the screen.
 * Timers drive the overlay, the notice and the next-episode countdown.
 */
#include "screens/player_screen.h"

#include "core/i18n.h"
#include "models/time_value.h"
#include "screens/guide_time.h"
#include "screens/navigator.h"
#include "services/library.h"
#include "services/source.h"
#include "services/store.h"

#include <QVariantMap>

#include <QSet>

#include <algorithm>
#include <exception>

namespace zelto {

namespace {

// Lets a timer go only after the call it is running has returned.
void releaseLater(QObject *context, std::unique_ptr<CoreTimer> &timer) {
    // The member is empty from here on, so tests of it see no timer; the queued, empty lambda
    // keeps the object alive until the event loop has run it.
    std::shared_ptr<CoreTimer> fired(std::move(timer));
    QMetaObject::invokeMethod(
        context, [fired] {}, Qt::QueuedConnection);
}

PlayerScreen::MultiScreenOpener &multiScreenOpener() {
    // One opener for the whole process, empty until setMultiScreenOpener() is called, which is why
    // canMultiScreen() and _multi() test it first.
    static PlayerScreen::MultiScreenOpener opener;
    return opener;
}

} // namespace

// ---- PlayerSheet -------------------------------------------------------------------------

PlayerSheet::PlayerSheet(QString title, QList<Row> rows, bool info, Navigator *navigator,
                         QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_rows(std::move(rows)), m_info(info),
      m_navigator(navigator) {}

QUrl PlayerSheet::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/PlayerSheetView.qml"));
}

QVariantList PlayerSheet::rows() const {
    QVariantList out;
    for (const Row &row : m_rows) {
        out.append(QVariantMap{{QStringLiteral("label"), row.label},
                               {QStringLiteral("checked"), row.checked},
                               {QStringLiteral("value"), row.value}});
    }
    return out;
}

void PlayerSheet::choose(int index) {
    if (!m_navigator)
        return;
    // An info sheet or an index out of range closes without a result, which showSheet() turns into
    // nullopt; row 0 closes with the valid value 0, so the two stay distinct.
    if (m_info || index < 0 || index >= m_rows.size())
        m_navigator->close(this);
    else
        m_navigator->close(this, index);
}

void PlayerSheet::dismiss() {
    if (m_navigator)
        m_navigator->close(this);
}

// ---- PlayerScreen ------------------------------------------------------------------------

PlayerScreen::PlayerScreen(PlayerScreenInputs inputs, Navigator *navigator,
                           PlayerCore::EngineFactory factory, CoreClock *clock, QObject *parent)
    : QObject(parent), m_in(std::move(inputs)),
      m_channelNames(m_in.channels.value_or(ChannelList())), m_navigator(navigator),
      m_clock(clock ? clock : &CoreClock::system()),
      m_core(std::make_unique<PlayerCore>(m_in, std::move(factory), m_clock)),
      m_chIndex(m_in.channelIndex), m_speed(Store::speed()) {
    m_aspect = Store::aspect();
    // A stored value that is none of the known ones falls back to "fit", so the menu has a row to
    // tick.
    if (!aspects().contains(m_aspect))
        m_aspect = QStringLiteral("fit");
    connect(m_core.get(), &PlayerCore::changed, this, &PlayerScreen::redraw);
    connect(m_core.get(), &PlayerCore::changed, this, &PlayerScreen::watchForEnd);
    if (m_navigator) {
        // Every opening is announced on this signal, so the screen picks out its own; playback
        // starts here and not in the constructor.
        connect(m_navigator, &Navigator::opened, this, [this](QObject *screen) {
            if (screen == this)
                open();
        });
        connect(m_navigator, &Navigator::closed, this, [this](QObject *screen) {
            if (screen != this || m_closed)
                return;
            // Set before the teardown, so a changed signal from the core during it is ignored by
            // redraw() and watchForEnd().
            m_closed = true;
            m_loads.cancel();
            m_overlayTimer.reset();
            m_noticeTimer.reset();
            m_countdownTimer.reset();
            m_core->teardown();
        });
    }
}

PlayerScreen::~PlayerScreen() {
    // Covers a screen destroyed without a close; after a normal close this is the second
    // teardown() call.
    m_closed = true;
    m_overlayTimer.reset();
    m_noticeTimer.reset();
    m_countdownTimer.reset();
    m_core->teardown();
}

QUrl PlayerScreen::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/PlayerScreenView.qml"));
}

void PlayerScreen::setMultiScreenOpener(MultiScreenOpener opener) {
    multiScreenOpener() = std::move(opener);
}

QList<double> PlayerScreen::speeds() {
    return {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
}

QString PlayerScreen::speedLabel(double speed) {
    // The 'g' format drops trailing zeros, so 1.0 comes out as "1" and gets its ".0" back, while
    // 0.75 already has a point and becomes "0.75x".
    QString text = QString::number(speed, 'g', 6);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

QStringList PlayerScreen::aspects() {
    return {QStringLiteral("fit"), QStringLiteral("cover"), QStringLiteral("fill")};
}

QString PlayerScreen::aspectLabel(const QString &aspect) {
    if (aspect == QLatin1String("cover"))
        return zelto::tr(QStringLiteral("Zoom (fill, crop edges)"));
    if (aspect == QLatin1String("fill"))
        return zelto::tr(QStringLiteral("Stretch"));
    return zelto::tr(QStringLiteral("Fit (original ratio)"));
}

QString PlayerScreen::resolutionClass(int height) {
    // A height of 0 or less gives an empty text. The limits lie between the usual heights: 576 is
    // SD, 720 HD, 1080 FHD and 2160 4K; 1440 still counts as FHD.
    if (height <= 0)
        return QString();
    if (height < 700)
        return QStringLiteral("SD");
    if (height < 1000)
        return QStringLiteral("HD");
    if (height < 2000)
        return QStringLiteral("FHD");
    return QStringLiteral("4K");
}

QString PlayerScreen::streamFormat(const QString &url) {
    if (url.contains(QLatin1String(".m3u8")))
        return QStringLiteral("HLS (m3u8)");
    if (url.contains(QLatin1String(".ts")))
        return QStringLiteral("TS");
    return zelto::tr(QStringLiteral("Direct file"));
}

QString PlayerScreen::trackName(const EngineTrack &track, int position) {
    QStringList parts;
    if (!track.title.trimmed().isEmpty())
        parts.append(track.title.trimmed());
    if (!track.lang.trimmed().isEmpty())
        parts.append(track.lang.trimmed());
    // `position` counts from 0, so a track with neither title nor language at position 1 becomes
    // "Track 2".
    if (parts.isEmpty())
        return QStringLiteral("Track ") + QString::number(position + 1);
    return parts.join(QStringLiteral(" - "));
}

QString PlayerScreen::formatTime(double ms) {
    // 3,725,000 ms is 3725 s: 3725 / 3600 gives 1, 62 % 60 gives 2 and 3725 % 60 gives 5, hence
    // "01:02:05". Hours are not wrapped at 24.
    const qint64 total = clampedMs(ms) / 1000;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(total / 3600) + QLatin1Char(':') + two(total / 60 % 60) + QLatin1Char(':') +
           two(total % 60);
}

int PlayerScreen::panelScrollFor(int row) {
    // Scrolls to 120 short of the row's top, so what comes before it stays in sight; row 0 would
    // give -120 and gets 0.
    return qMax(0, kPanelRowHeight * row - 120);
}

void PlayerScreen::redraw() {
    if (!m_closed)
        Q_EMIT changed();
}

bool PlayerScreen::hasChannelList() const {
    return m_in.live && m_in.channels && !m_in.channels->isEmpty() && m_chIndex >= 0;
}

bool PlayerScreen::hasEpisodes() const {
    return !m_in.live && !m_episodes.isEmpty() && m_in.source;
}

bool PlayerScreen::canMultiScreen() const {
    return m_in.live && m_in.library && m_in.source && multiScreenOpener();
}

int PlayerScreen::currentEpisode() const {
    // Found afresh from the core's key, so no stored index can lag behind what plays; -1 means
    // that no loaded episode has the key.
    const QString current = m_core->key2();
    for (int i = 0; i < m_episodes.size(); ++i) {
        if (episodeKey(m_episodes.at(i).text(key::id)) == current)
            return i;
    }
    return -1;
}

QVariantList PlayerScreen::episodeRows() const {
    QSet<QString> watched;
    // An episode counts as watched when its key is in the profile's recents, which are read anew
    // on each call.
    for (const QJsonValue &entry : Store::recents(m_in.profileId))
        watched.insert(entry.toObject().value(QLatin1String("key")).toString());
    const int current = currentEpisode();
    QVariantList rows;
    for (int i = 0; i < m_episodes.size(); ++i) {
        const ContentItem &episode = m_episodes.at(i);
        const QString number = episode.text(key::episode_num, QString::number(i + 1));
        const QString title = episode.text(key::title, zelto::tr(QStringLiteral("Episode")));
        rows.append(
            QVariantMap{{QStringLiteral("label"), number + QStringLiteral(". ") + title},
                        {QStringLiteral("marked"),
                         i == current || watched.contains(episodeKey(episode.text(key::id)))}});
    }
    return rows;
}

std::optional<QJsonObject> PlayerScreen::favRecord() const {
    if (!m_in.live)
        return m_in.favEntry;
    if (!hasChannelList() || m_chIndex >= m_in.channels->size())
        return std::nullopt;
    const ContentItem &channel = m_in.channels->at(m_chIndex);
    // A channel without a stream id is keyed by its direct address. refreshFavourite() looks the
    // favourite up by this same key, so a change of its form would lose sight of those already
    // stored.
    const QString id = channel.contains(u"stream_id") ? channel.text(key::stream_id)
                                                      : channel.text(key::direct_url);
    return QJsonObject{{QStringLiteral("key"), QStringLiteral("live:") + id},
                       {QStringLiteral("section"), QStringLiteral("live")},
                       {QStringLiteral("name"), channel.text(key::name)},
                       {QStringLiteral("stream_icon"), channel.text(key::stream_icon)},
                       {QStringLiteral("category_id"), channel.value(u"category_id")},
                       {QStringLiteral("item"), channel.toJsonObject()}};
}

bool PlayerScreen::connecting() const {
    // Buffering with a known picture width does not count, so a stall in mid-play is not taken for
    // connecting.
    return !m_core->hasError() && m_core->buffering() && m_core->width() == 0;
}

const GuideEntry *PlayerScreen::airing() const {
    // The guide is used only while it belongs to the present channel. The returned pointer points
    // into m_guide and is void once loadGuide() clears it.
    if (m_guideFor.isEmpty() || !hasChannelList() ||
        m_in.channels->at(m_chIndex).text(key::stream_id) != m_guideFor)
        return nullptr;
    const qint64 now = m_clock->nowSecs();
    for (const GuideEntry &entry : m_guide) {
        if (GuideTimes::of(entry).airing(now))
            return &entry;
    }
    return nullptr;
}

QString PlayerScreen::nowOnTitle() const {
    const GuideEntry *entry = airing();
    return entry ? entry->text(key::title) : QString();
}

QString PlayerScreen::nowOnTimes() const {
    const GuideEntry *entry = airing();
    if (!entry)
        return QString();
    const GuideTimes times = GuideTimes::of(*entry);
    return guide::hm(times.begin) + QStringLiteral(" \u2013 ") + guide::hm(times.end);
}

QCoro::Task<> PlayerScreen::loadGuide() {
    // Cleared before any early return, so that a channel without a guide does not keep its
    // predecessor's.
    m_guide.clear();
    m_guideFor.clear();
    if (m_closed || !hasChannelList() || !m_in.source || !m_in.source->hasEpg())
        co_return;
    const QString id = m_in.channels->at(m_chIndex).text(key::stream_id);
    if (id.isEmpty())
        co_return;
    QPointer<PlayerScreen> self(this);
    std::shared_ptr<Source> source = m_in.source;
    QList<GuideEntry> entries;
    try {
        entries = co_await source->epg(id, m_loads.token());
    } catch (const std::exception &) {
        // Without its guide the channel simply shows no programme.
        co_return;
    }
    // A zap meanwhile asked for another channel's guide.
    if (!self || m_closed || !hasChannelList() ||
        m_in.channels->at(m_chIndex).text(key::stream_id) != id)
        co_return;
    m_guide = std::move(entries);
    m_guideFor = id;
    redraw();
}

bool PlayerScreen::hasNextEpisode() const {
    const int current = currentEpisode();
    return hasEpisodes() && current >= 0 && current + 1 < m_episodes.size();
}

QString PlayerScreen::nextEpisodeTitle() const {
    if (!hasNextEpisode())
        return QString();
    const int next = currentEpisode() + 1;
    const ContentItem &episode = m_episodes.at(next);
    return episode.text(key::episode_num, QString::number(next + 1)) + QStringLiteral(". ") +
           episode.text(key::title, zelto::tr(QStringLiteral("Episode")));
}

void PlayerScreen::watchForEnd() {
    if (m_closed || m_in.live)
        return;
    // An unknown length (0) is never an end. A picture paused within kEndSlackMs of the end counts
    // as ended, since playing() is then false too.
    const qint64 duration = m_core->duration();
    const bool ended = duration > 0 && m_core->position() >= duration - kEndSlackMs &&
                       !m_core->playing() && !m_core->hasError();
    // The core's signal may come repeatedly at the end, so a running timer, or a key already
    // cancelled or moved on from, keeps a second countdown from starting.
    if (ended && !m_countdownTimer && hasNextEpisode() &&
        m_countdownCancelledFor != m_core->key2()) {
        m_countdown = kNextEpisodeCountdown;
        m_countdownTimer = m_clock->every(std::chrono::seconds(1), [this] {
            // A let-go timer may still tick once before it is gone.
            if (m_countdown <= 0)
                return;
            // A count of 3 would redraw as 2 and 1 and open the next episode on the third tick.
            if (--m_countdown > 0) {
                redraw();
                return;
            }
            // This lambda belongs to the timer, so destroying the timer directly would free the
            // lambda while it is still running.
            releaseLater(this, m_countdownTimer);
            nextEpisode();
        });
        redraw();
        _poke();
    } else if (!ended && m_countdownTimer) {
        // Seeking back or playing on leaves the end, and the countdown with it.
        m_countdownTimer.reset();
        m_countdown = 0;
        redraw();
    }
}

void PlayerScreen::nextEpisode() {
    if (m_closed || !hasNextEpisode())
        return;
    // The episode that ended must not count down again while the next one opens.
    m_countdownCancelledFor = m_core->key2();
    // After a countdown has run out the member is already empty here; the reset matters when the
    // call comes before that.
    m_countdownTimer.reset();
    m_countdown = 0;
    _playEp(currentEpisode() + 1);
}

void PlayerScreen::cancelCountdown() {
    if (m_countdown == 0)
        return;
    // The player still stands at the end, so without this key the next core change would start the
    // countdown again.
    m_countdownCancelledFor = m_core->key2();
    m_countdownTimer.reset();
    m_countdown = 0;
    redraw();
    _poke();
}

void PlayerScreen::showNotice(const QString &text, int ms) {
    m_notice = text;
    // Assigning a new timer drops the one of an earlier notice, which could otherwise clear this
    // text too soon.
    m_noticeTimer = m_clock->after(std::chrono::milliseconds(ms), [this] {
        releaseLater(this, m_noticeTimer);
        m_notice.clear();
        redraw();
    });
    redraw();
}

void PlayerScreen::refreshFavourite() {
    const std::optional<QJsonObject> record = favRecord();
    m_isFavourite =
        record && Store::isFavorite(m_in.profileId, record->value(QLatin1String("key")).toString());
}

void PlayerScreen::open() {
    if (m_opened || m_closed)
        return;
    m_opened = true;
    refreshFavourite();
    // applyAspect() gives up when the core has no engine player, so it comes after _start(); "fit"
    // is taken as the engine's starting state and needs no call.
    m_core->_start();
    if (m_aspect != QLatin1String("fit"))
        applyAspect(m_aspect);
    _loadEpisodes();
    loadGuide();
    _poke();
}

QCoro::Task<> PlayerScreen::_loadEpisodes() {
    if (m_in.live || !m_in.source || !m_in.seriesId)
        co_return;
    QPointer<PlayerScreen> self(this);
    std::shared_ptr<Source> source = m_in.source;
    Seasons seasons;
    try {
        seasons = co_await source->seriesEpisodes(*m_in.seriesId, m_loads.token());
    } catch (const std::exception &) {
        // Without the season the screen simply offers no episodes.
        co_return;
    }
    if (!self || m_closed)
        co_return;
    const QString current = m_core->key2();
    // Only the season that holds the playing episode is kept, so the panel and the next episode
    // end with that season. If none holds it, the list stays empty and hasEpisodes() false.
    for (const Season &season : seasons) {
        const bool playing = std::any_of(season.episodes.begin(), season.episodes.end(),
                                         [&current](const ContentItem &episode) {
                                             return episodeKey(episode.text(key::id)) == current;
                                         });
        if (playing) {
            m_episodes = season.episodes;
            redraw();
            Q_EMIT episodesChanged();
            co_return;
        }
    }
}

void PlayerScreen::setOverlayShown(bool shown) {
    if (m_overlayShown == shown)
        return;
    m_overlayShown = shown;
    redraw();
}

void PlayerScreen::_poke() {
    if (m_closed)
        return;
    // Each poke starts the full delay again, so the overlay goes kOverlayDelay after the last one.
    m_overlayTimer.reset();
    setOverlayShown(true);
    m_overlayTimer = m_clock->after(kOverlayDelay, [this] { onOverlayTimer(); });
}

void PlayerScreen::onOverlayTimer() {
    // The timer is running this call; it is let go only after the call has returned.
    std::shared_ptr<CoreTimer> fired(std::move(m_overlayTimer));
    QMetaObject::invokeMethod(
        this, [fired] {}, Qt::QueuedConnection);
    // With playback paused, the panel open or controls mode on, the overlay stays and no timer is
    // left; it takes another _poke() to start one.
    if (m_closed || !m_core->playing() || m_panelOpen || m_controlsMode)
        return;
    setOverlayShown(false);
}

void PlayerScreen::setControlsMode(bool on) {
    if (m_controlsMode == on)
        return;
    m_controlsMode = on;
    redraw();
}

void PlayerScreen::_zap(int index) {
    // Without a place in a list (opened from the guide or from favourites) there is nothing
    // to move through: a list of favourite records is no list of channels.
    if (m_closed || !hasChannelList() || !m_in.source)
        return;
    const int count = int(m_in.channels->size());
    // Wraps at both ends: with 5 channels index 5 gives 0, and -1 % 5 is -1 in C++, which plus 5
    // gives 4.
    const int target = ((index % count) + count) % count;
    const ContentItem &channel = m_in.channels->at(target);
    // Choosing the channel already on keeps the previous one, so recall does not end up pointing
    // at the present channel.
    if (target != m_chIndex)
        m_prevIndex = m_chIndex;
    // Set before the calls below: refreshFavourite() and loadGuide() both take the channel from
    // m_chIndex.
    m_chIndex = target;
    QStringList urls = m_in.source->liveItemUrls(channel);
    if (urls.isEmpty())
        urls.append(m_in.source->liveItemUrl(channel));
    refreshFavourite();
    m_core->_switchItem(urls, channel.text(key::name));
    loadGuide();
    redraw();
    _poke();
}

void PlayerScreen::recallChannel() {
    if (!hasChannelList() || m_prevIndex < 0 || m_prevIndex >= m_in.channels->size())
        return;
    // _zap() stores the channel being left, so repeated recalls swap between the same two.
    _zap(m_prevIndex);
}

QCoro::Task<> PlayerScreen::_playEp(int index) {
    if (m_closed || !m_in.source || index < 0 || index >= m_episodes.size())
        co_return;
    QPointer<PlayerScreen> self(this);
    // A copy, so that nothing here refers into m_episodes across the wait.
    const ContentItem episode = m_episodes.at(index);
    const QString id = episode.text(key::id);
    // A missing extension is passed as nullopt and one that is present but empty as a string, so
    // episodeUrl() can tell them apart.
    const std::optional<QString> extension =
        episode.contains(u"container_extension")
            ? std::optional<QString>(episode.text(key::container_extension))
            : std::nullopt;
    const QString url = m_in.source->episodeUrl(id, extension);
    _poke();
    Q_EMIT episodesChanged();
    co_await m_core->_playEp(id, url, m_in.seriesName, episode.text(key::title));
    if (!self || m_closed)
        co_return;
    redraw();
    Q_EMIT episodesChanged();
}

void PlayerScreen::_closeList() {
    if (!m_panelOpen)
        return;
    m_panelOpen = false;
    redraw();
    if (m_controlsMode)
        Q_EMIT focusPlayPause();
    else
        Q_EMIT focusScreen();
}

void PlayerScreen::_backInPlayer() {
    // One layer per press: the panel first, then controls mode; back() closes the screen only when
    // neither is left.
    if (m_panelOpen) {
        _closeList();
    } else if (m_controlsMode) {
        setControlsMode(false);
        Q_EMIT focusScreen();
    }
    _poke();
}

void PlayerScreen::back() {
    if (m_closed)
        return;
    if (m_panelOpen || m_controlsMode) {
        _backInPlayer();
        return;
    }
    close();
}

void PlayerScreen::close() {
    if (m_navigator && !m_closed)
        m_navigator->close(this);
}

bool PlayerScreen::handleKey(int key, bool autoRepeat) {
    // Repeats of a held key are refused, so one long press does not zap or seek again and again.
    if (m_closed || autoRepeat)
        return false;
    const bool back = key == Qt::Key_Escape || key == Qt::Key_Back || key == Qt::Key_Backspace;
    if (m_panelOpen || m_controlsMode) {
        if (back) {
            _backInPlayer();
            return true;
        }
        // Left unhandled for the control that has the focus; the poke keeps the overlay up while
        // the user moves about in it.
        _poke();
        return false;
    }
    bool handled = true;
    switch (key) {
    case Qt::Key_Select:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // With the overlay hidden the key just brings it up, through the _poke() at the end; the
        // next press enters controls mode.
        if (m_overlayShown) {
            setControlsMode(true);
            Q_EMIT focusPlayPause();
        }
        break;
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        togglePlay();
        break;
    case Qt::Key_ChannelUp:
    case Qt::Key_PageUp:
        if (m_in.live)
            _zap(m_chIndex + 1);
        else
            seekBy(kPageSeekMs);
        break;
    case Qt::Key_ChannelDown:
    case Qt::Key_PageDown:
        if (m_in.live)
            _zap(m_chIndex - 1);
        else
            seekBy(-kPageSeekMs);
        break;
    case Qt::Key_Right:
    case Qt::Key_Left:
        // seekBy() ignores live pictures, so the arrows are reported as unhandled there.
        if (m_in.live) {
            handled = false;
            break;
        }
        seekBy(key == Qt::Key_Right ? kSeekStepMs : -kSeekStepMs);
        break;
    case Qt::Key_L:
    case Qt::Key_LastNumberRedial:
        recallChannel();
        break;
    default:
        handled = back;
        // The local `back` hides the method, hence `this->`. Neither the panel nor controls mode
        // is on at this point, so the call closes the screen.
        if (back)
            this->back();
        break;
    }
    // After a close m_closed is set and this does nothing; the object still exists, as the
    // navigator deletes it later.
    _poke();
    return handled;
}

void PlayerScreen::tapPicture() {
    if (m_closed)
        return;
    if (m_overlayShown) {
        m_overlayTimer.reset();
        setOverlayShown(false);
        m_panelOpen = false;
        // Nothing of the overlay can hold the focus once it is gone.
        if (m_controlsMode) {
            m_controlsMode = false;
            Q_EMIT focusScreen();
        }
        redraw();
    } else {
        _poke();
    }
}

void PlayerScreen::togglePlay() {
    if (EnginePlayer *player = m_core->player(); player && !m_closed)
        player->playOrPause();
}

void PlayerScreen::seekBy(double deltaMs) {
    if (m_closed || m_in.live)
        return;
    if (EnginePlayer *player = m_core->player())
        player->seek(clampedMs(double(player->position()) + deltaMs));
}

void PlayerScreen::seekTo(double positionMs) {
    if (m_closed || m_in.live)
        return;
    if (EnginePlayer *player = m_core->player())
        player->seek(clampedMs(positionMs));
}

void PlayerScreen::openPanel() {
    if (m_closed || (!hasChannelList() && !hasEpisodes()))
        return;
    m_panelOpen = true;
    // The marks come from the recents, which may have changed since the rows were last read.
    Q_EMIT episodesChanged();
    redraw();
    _poke();
}

void PlayerScreen::chooseChannel(int index) {
    _closeList();
    _zap(index);
}

void PlayerScreen::chooseEpisode(int index) {
    // Asked before anything changes; picking the episode that already plays just closes the panel
    // and does not restart it.
    const bool current = index == currentEpisode();
    _closeList();
    if (!current)
        _playEp(index);
    _poke();
}

void PlayerScreen::retry() {
    m_core->retry();
    _poke();
}

QCoro::Task<> PlayerScreen::_toggleFav() {
    const std::optional<QJsonObject> record = favRecord();
    if (m_closed || !record)
        co_return;
    QPointer<PlayerScreen> self(this);
    _poke();
    const bool added = co_await Store::toggleFavorite(m_in.profileId, *record);
    if (!self || m_closed)
        co_return;
    m_isFavourite = added;
    redraw();
    showNotice(added ? zelto::tr(QStringLiteral("Added to Favorites"))
                     : zelto::tr(QStringLiteral("Removed from Favorites")),
               kFavouriteMessageMs);
}

QCoro::Task<std::optional<int>> PlayerScreen::showSheet(QString title, QList<PlayerSheet::Row> rows,
                                                        bool info) {
    if (m_closed || !m_navigator)
        co_return std::nullopt;
    QPointer<PlayerScreen> self(this);
    QPointer<Navigator> navigator = m_navigator;
    auto *sheet = new PlayerSheet(std::move(title), std::move(rows), info, navigator);
    _poke();
    Q_EMIT sheetOpened();
    const QVariant result = co_await navigator->showSheet(sheet, PlayerSheet::view());
    // After the wait the screen may be gone, so its signals must not be sent before this test.
    if (!self || m_closed)
        co_return std::nullopt;
    Q_EMIT sheetClosed();
    _poke();
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toInt();
}

QCoro::Task<> PlayerScreen::_speedMenu() {
    QList<PlayerSheet::Row> rows;
    for (double speed : speeds())
        rows.append({speedLabel(speed), qFuzzyCompare(speed, m_speed), {}});
    QPointer<PlayerScreen> self(this);
    const std::optional<int> chosen = co_await showSheet(QStringLiteral("Speed"), rows);
    if (!self || m_closed || !chosen)
        co_return;
    // The chosen row is an index into speeds(), as the rows were built in that order: row 3 is
    // 1.25.
    m_speed = speeds().value(*chosen, 1.0);
    redraw();
    if (EnginePlayer *player = m_core->player())
        player->setRate(m_speed);
    co_await Store::setSpeed(m_speed);
}

QCoro::Task<> PlayerScreen::applyAspect(QString aspect) {
    EnginePlayer *player = m_core->player();
    if (!player)
        co_return;
    // The engine may outlive this page until its stop is answered, so both are guarded.
    QPointer<PlayerScreen> self(this);
    QPointer<EnginePlayer> engine(player);
    // libmpv shapes the picture inside the view: bars, cropping by pan-and-scan, or stretching.
    const bool stretch = aspect == QLatin1String("fill");
    const bool crop = aspect == QLatin1String("cover");
    // Both properties are sent for each choice, to undo the one before: "fill" gives no and 0.0,
    // "cover" yes and 1.0, "fit" yes and 0.0.
    co_await player->setPropertyText(QStringLiteral("keepaspect"),
                                     stretch ? QStringLiteral("no") : QStringLiteral("yes"));
    if (!self || !engine || m_closed)
        co_return;
    co_await engine->setPropertyText(QStringLiteral("panscan"),
                                     crop ? QStringLiteral("1.0") : QStringLiteral("0.0"));
}

QCoro::Task<> PlayerScreen::_aspectMenu() {
    QList<PlayerSheet::Row> rows;
    for (const QString &aspect : aspects())
        rows.append({aspectLabel(aspect), aspect == m_aspect, {}});
    QPointer<PlayerScreen> self(this);
    const std::optional<int> chosen = co_await showSheet(QStringLiteral("Picture size"), rows);
    if (!self || m_closed || !chosen)
        co_return;
    m_aspect = aspects().value(*chosen, QStringLiteral("fit"));
    redraw();
    // Not awaited, so storing the choice does not wait for the engine's answers.
    applyAspect(m_aspect);
    co_await Store::setAspect(m_aspect);
}

QCoro::Task<> PlayerScreen::_subs() {
    EnginePlayer *player = m_core->player();
    if (!player)
        co_return;
    const QString selected = player->selectedSubtitleTrack();
    QList<PlayerSheet::Row> rows{
        {zelto::tr(QStringLiteral("Off")), selected == QLatin1String("no"), {}}};
    // This list runs in step with the rows. With engine tracks auto, no, 1 and 2 it becomes no, 1,
    // 2, so choosing row 2 selects track 2.
    QStringList ids{QStringLiteral("no")};
    const QList<EngineTrack> tracks = player->subtitleTracks();
    for (int i = 0; i < tracks.size(); ++i) {
        const EngineTrack &track = tracks.at(i);
        if (track.id == QLatin1String("auto") || track.id == QLatin1String("no"))
            continue;
        rows.append({trackName(track, i), track.id == selected, {}});
        ids.append(track.id);
    }
    QPointer<PlayerScreen> self(this);
    const std::optional<int> chosen = co_await showSheet(QStringLiteral("Subtitles"), rows);
    if (!self || m_closed || !chosen || *chosen >= ids.size())
        co_return;
    // Asked for again, since the player taken before the sheet opened may no longer be the core's.
    if (EnginePlayer *now = m_core->player())
        now->selectSubtitleTrack(ids.at(*chosen));
}

QCoro::Task<> PlayerScreen::_audio() {
    EnginePlayer *player = m_core->player();
    if (!player)
        co_return;
    const QString selected = player->selectedAudioTrack();
    QList<PlayerSheet::Row> rows;
    QStringList ids;
    const QList<EngineTrack> tracks = player->audioTracks();
    for (int i = 0; i < tracks.size(); ++i) {
        const EngineTrack &track = tracks.at(i);
        if (track.id == QLatin1String("auto") || track.id == QLatin1String("no"))
            continue;
        rows.append({trackName(track, i), track.id == selected, {}});
        ids.append(track.id);
    }
    // This row has no id beside it, so choosing it gives 0 against an empty list and the bound
    // test below ends the call.
    if (rows.isEmpty())
        rows.append({zelto::tr(QStringLiteral("No other audio tracks")), false, {}});
    QPointer<PlayerScreen> self(this);
    const std::optional<int> chosen = co_await showSheet(QStringLiteral("Audio"), rows);
    if (!self || m_closed || !chosen || *chosen >= ids.size())
        co_return;
    if (EnginePlayer *now = m_core->player())
        now->selectAudioTrack(ids.at(*chosen));
}

QCoro::Task<> PlayerScreen::_info() {
    const int width = m_core->width();
    const QString size = width < 1 ? QStringLiteral("-")
                                   : QString::number(width) + QStringLiteral(" x ") +
                                         QString::number(m_core->height());
    // value() gives an empty string for an index outside the list, which streamFormat() then
    // reports as a direct file.
    const QString nowPlaying = m_core->urls().value(m_core->urlIndex());
    QList<PlayerSheet::Row> rows{
        {zelto::tr(QStringLiteral("Name")), false, m_core->title()},
        {zelto::tr(QStringLiteral("Resolution")), false, size},
        {zelto::tr(QStringLiteral("Stream format")), false, streamFormat(nowPlaying)},
        {zelto::tr(QStringLiteral("Decoding")), false,
         Store::hwAccel() ? zelto::tr(QStringLiteral("Hardware"))
                          : zelto::tr(QStringLiteral("Software"))},
    };
    co_await showSheet(zelto::tr(QStringLiteral("Info")), rows, true);
}

QCoro::Task<> PlayerScreen::_multi() {
    if (m_closed || !m_in.library || !m_in.source || !multiScreenOpener())
        co_return;
    QPointer<PlayerScreen> self(this);
    if (EnginePlayer *player = m_core->player())
        player->pause();
    // The player stays paused until the multi-screen task completes and then plays on, provided
    // this screen is still open.
    co_await multiScreenOpener()(m_navigator, m_in.library, m_in.source, m_in.profileId);
    if (!self || m_closed)
        co_return;
    if (EnginePlayer *player = m_core->player())
        player->play();
    _poke();
}

} // namespace zelto
