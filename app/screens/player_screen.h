#pragma once

#include "models/content_item.h"
#include "playback/core_clock.h"
#include "playback/player_core.h"
#include "screens/channel_list.h"
#include "services/source.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

class Library;
class Navigator;
class Source;

// What the opener of the player hands over; nothing of it changes while the player is open.
// What the player core needs comes first, as the core takes it.
struct PlayerScreenInputs : PlayerInputs {
    // The list zapping moves through; none when the item was not opened from a list.
    std::optional<ChannelList> channels;
    int channelIndex = -1;
    std::shared_ptr<Source> source;
    std::shared_ptr<Library> library;
    // The favourite record of a movie.
    std::optional<QJsonObject> favEntry;
    // The series whose season is offered beside an episode.
    std::optional<QString> seriesId;
    QString seriesName;
};

// One menu of the player (speed, picture size, tracks) or its information sheet, shown from
// the bottom through the navigator; it closes with the chosen row's index, or nothing.
class PlayerSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the player")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(bool info READ info CONSTANT)

public:
    struct Row {
        QString label;
        // A choice row: marked with a check. An information row: the value above the label.
        bool checked = false;
        QString value;
    };

    PlayerSheet(QString title, QList<Row> rows, bool info, Navigator *navigator,
                QObject *parent = nullptr);

    static QUrl view();
    QString title() const { return m_title; }
    QVariantList rows() const;
    bool info() const { return m_info; }
    const QList<Row> &rowList() const { return m_rows; }

    // Chooses a row; a row that stands for nothing (information, "No other audio tracks")
    // only closes the sheet.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void dismiss();

private:
    QString m_title;
    QList<Row> m_rows;
    bool m_info;
    QPointer<Navigator> m_navigator;
};

// The full-screen page that plays one live channel, catch-up programme, movie or episode: the
// picture with its subtitles, a spinner, the error view, an overlay of controls that hides
// itself, the channel or episode panel, zapping, track, picture size and speed menus, the
// information sheet, the favourite heart and the keys of keyboards and remote controls.
// Opened with `navigator.push(new PlayerScreen(inputs, navigator), PlayerScreen::view())`;
// it starts playing when the navigator shows it and tears its player down when it closes.
class PlayerScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the browsing screens")
    Q_PROPERTY(QObject *player READ playerObject CONSTANT)
    Q_PROPERTY(bool live READ live CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(QString nowOnTitle READ nowOnTitle NOTIFY changed)
    Q_PROPERTY(QString nowOnTimes READ nowOnTimes NOTIFY changed)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY changed)
    Q_PROPERTY(QString nextEpisodeTitle READ nextEpisodeTitle NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(double position READ position NOTIFY changed)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(QString subText READ subText NOTIFY changed)
    Q_PROPERTY(QString resolutionBadge READ resolutionBadge NOTIFY changed)
    Q_PROPERTY(bool overlayShown READ overlayShown NOTIFY changed)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY changed)
    Q_PROPERTY(bool controlsMode READ controlsMode NOTIFY changed)
    Q_PROPERTY(bool hasChannelList READ hasChannelList NOTIFY changed)
    Q_PROPERTY(bool hasEpisodes READ hasEpisodes NOTIFY changed)
    Q_PROPERTY(bool hasFavRecord READ hasFavRecord NOTIFY changed)
    Q_PROPERTY(bool isFavourite READ isFavourite NOTIFY changed)
    Q_PROPERTY(bool canMultiScreen READ canMultiScreen NOTIFY changed)
    Q_PROPERTY(int chIndex READ chIndex NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *channelNames READ channelNames CONSTANT)
    Q_PROPERTY(QVariantList episodeRows READ episodeRows NOTIFY episodesChanged)
    Q_PROPERTY(int currentEpisode READ currentEpisode NOTIFY changed)
    Q_PROPERTY(QString aspect READ aspect NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)

public:
    using MultiScreenOpener = std::function<QCoro::Task<>(
        Navigator *, std::shared_ptr<Library>, std::shared_ptr<Source>, QString profileId)>;

    static constexpr std::chrono::milliseconds kOverlayDelay{5000};
    static constexpr int kFavouriteMessageMs = 1000;
    static constexpr qint64 kSeekStepMs = 10000;
    static constexpr qint64 kPageSeekMs = 30000;
    static constexpr int kPanelRowHeight = 56;
    // Seconds shown before the next episode starts by itself at the end of one.
    static constexpr int kNextEpisodeCountdown = 5;
    // Within this much of the duration a stopped episode counts as ended.
    static constexpr qint64 kEndSlackMs = 1500;

    // Without a factory the player is a libmpv engine player; without a clock, real time.
    PlayerScreen(PlayerScreenInputs inputs, Navigator *navigator,
                 PlayerCore::EngineFactory factory = {}, CoreClock *clock = nullptr,
                 QObject *parent = nullptr);
    ~PlayerScreen() override;

    static QUrl view();
    // The multi-screen page is reached through this; without one the entry is not offered.
    static void setMultiScreenOpener(MultiScreenOpener opener);

    // Speeds offered, and the label of each ("0.5x", "1.0x", ...).
    static QList<double> speeds();
    static QString speedLabel(double speed);
    static QStringList aspects();
    static QString aspectLabel(const QString &aspect);
    // "SD", "HD", "FHD" or "4K" for a picture height; empty while it is unknown.
    static QString resolutionClass(int height);
    static QString streamFormat(const QString &url);
    static QString trackName(const EngineTrack &track, int position);
    // Hours, minutes and seconds, two digits each; hours are not wrapped.
    Q_INVOKABLE static QString formatTime(double ms);

    PlayerCore &core() { return *m_core; }
    const PlayerScreenInputs &inputs() const { return m_in; }
    QObject *playerObject() { return m_core->player(); }
    bool isClosed() const { return m_closed; }

    bool live() const { return m_in.live; }
    QString title() const { return m_core->title(); }
    bool buffering() const { return m_core->buffering(); }
    bool playing() const { return m_core->playing(); }
    bool hasError() const { return m_core->hasError(); }
    QString errorText() const { return m_core->errorTextOrEmpty(); }
    // Waiting for the first picture of what was opened, with nothing gone wrong yet.
    bool connecting() const;
    // The short message of the player, placed by its view clear of the controls.
    QString notice() const { return m_notice; }
    // The programme the current channel's guide shows on now, and its times; empty without.
    QString nowOnTitle() const;
    QString nowOnTimes() const;
    bool hasNextEpisode() const;
    QString nextEpisodeTitle() const;
    // Seconds left before the next episode starts by itself; 0 while none is counted down.
    int countdown() const { return m_countdown; }
    double position() const { return double(m_core->position()); }
    double duration() const { return double(m_core->duration()); }
    QString subText() const { return m_core->subText(); }
    QString resolutionBadge() const { return resolutionClass(m_core->height()); }
    bool overlayShown() const { return m_overlayShown; }
    bool panelOpen() const { return m_panelOpen; }
    bool controlsMode() const { return m_controlsMode; }
    bool hasChannelList() const;
    bool hasEpisodes() const;
    bool hasFavRecord() const { return favRecord().has_value(); }
    bool isFavourite() const { return m_isFavourite; }
    bool canMultiScreen() const;
    int chIndex() const { return m_chIndex; }
    int previousChannel() const { return m_prevIndex; }
    ChannelNamesModel *channelNames() { return &m_channelNames; }
    const QList<ContentItem> &episodes() const { return m_episodes; }
    QVariantList episodeRows() const;
    int currentEpisode() const;
    QString aspect() const { return m_aspect; }
    double speed() const { return m_speed; }
    bool overlayTimerRunning() const { return m_overlayTimer != nullptr; }
    // The favourite record of what plays now, if it has one.
    std::optional<QJsonObject> favRecord() const;

    // Opening sequence; the navigator's showing of this screen runs it.
    void open();
    QCoro::Task<> _loadEpisodes();

    Q_INVOKABLE void _poke();
    Q_INVOKABLE void _zap(int index);
    Q_INVOKABLE void zapBy(int step) { _zap(m_chIndex + step); }
    // Back to the channel watched before the current one.
    Q_INVOKABLE void recallChannel();
    QCoro::Task<> _playEp(int index);
    Q_INVOKABLE void _closeList();
    Q_INVOKABLE void _backInPlayer();
    QCoro::Task<> _toggleFav();
    QCoro::Task<> _speedMenu();
    QCoro::Task<> _aspectMenu();
    QCoro::Task<> _subs();
    QCoro::Task<> _audio();
    QCoro::Task<> _info();
    QCoro::Task<> _multi();

    // Handles one key press as the screen's own focus node; true when the key was used.
    // Keys it leaves move the focus within the overlay or the panel.
    Q_INVOKABLE bool handleKey(int key, bool autoRepeat = false);
    // Going back (Escape, the system back key): inside the screen first, then out of it.
    Q_INVOKABLE void back();
    Q_INVOKABLE void close();

    // Controls of the overlay and the panel.
    Q_INVOKABLE void tapPicture();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekBy(double deltaMs);
    Q_INVOKABLE void seekTo(double positionMs);
    Q_INVOKABLE void openPanel();
    Q_INVOKABLE void chooseChannel(int index);
    Q_INVOKABLE void chooseEpisode(int index);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void toggleFavourite() { _toggleFav(); }
    Q_INVOKABLE void speedMenu() { _speedMenu(); }
    Q_INVOKABLE void aspectMenu() { _aspectMenu(); }
    Q_INVOKABLE void subtitleMenu() { _subs(); }
    Q_INVOKABLE void audioMenu() { _audio(); }
    Q_INVOKABLE void infoSheet() { _info(); }
    Q_INVOKABLE void multiScreen() { _multi(); }
    // Plays the episode after the current one now.
    Q_INVOKABLE void nextEpisode();
    // Stops the countdown to the next episode; the episode that ended stays.
    Q_INVOKABLE void cancelCountdown();
    // Scroll offset at which the panel opens, so the current row shows near the top.
    Q_INVOKABLE static int panelScrollFor(int row);

Q_SIGNALS:
    void changed();
    // The episode rows changed: the season loaded, another episode plays, or marks may differ.
    void episodesChanged();
    // The view moves the focus: to the play/pause button, or back to the screen itself.
    void focusPlayPause();
    void focusScreen();
    // A sheet opens or has closed; the view keeps the focus where it was.
    void sheetOpened();
    void sheetClosed();

private:
    void redraw();
    void setOverlayShown(bool shown);
    void onOverlayTimer();
    void refreshFavourite();
    QCoro::Task<std::optional<int>> showSheet(QString title, QList<PlayerSheet::Row> rows,
                                              bool info = false);
    QCoro::Task<> applyAspect(QString aspect);
    void setControlsMode(bool on);
    void showNotice(const QString &text, int ms);
    QCoro::Task<> loadGuide();
    // Starts or stops the countdown as the episode reaches its end or leaves it.
    void watchForEnd();
    const GuideEntry *airing() const;

    PlayerScreenInputs m_in;
    ChannelNamesModel m_channelNames;
    QPointer<Navigator> m_navigator;
    CoreClock *m_clock;
    std::unique_ptr<PlayerCore> m_core;
    std::unique_ptr<CoreTimer> m_overlayTimer;
    std::unique_ptr<CoreTimer> m_noticeTimer;
    std::unique_ptr<CoreTimer> m_countdownTimer;
    QString m_notice;
    int m_countdown = 0;
    // The episode whose countdown was cancelled; its end starts none again.
    QString m_countdownCancelledFor;
    QList<GuideEntry> m_guide;
    QString m_guideFor;

    int m_chIndex;
    int m_prevIndex = -1;
    QList<ContentItem> m_episodes;
    bool m_overlayShown = true;
    bool m_panelOpen = false;
    bool m_controlsMode = false;
    bool m_isFavourite = false;
    QString m_aspect;
    double m_speed;
    bool m_opened = false;
    bool m_closed = false;
    LoadScope m_loads;
};

} // namespace zelto
