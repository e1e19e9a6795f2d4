/*
 * Plays several live channels side by side in a fixed set of tiles, with sound from one. A tap on
 * an empty tile opens a ChannelPicker, whose answer is a position in the list it was given;
 * _assign() then creates a player for that tile and opens the channel in steps. Work that waits
 * carries the assignment number of its tile and stops when the number has moved on or the page has
 * closed. The navigator drives the lifetime: its opened signal starts the library load, and its
 * closed signal leads to teardown(), which stops the players.
 */
#include "screens/multi_screen.h"

#include "core/i18n.h"
#include "playback/mpv_engine.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "services/library.h"
#include "services/source.h"
#include "services/store.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <exception>

namespace zelto {

namespace {

// Sent on the first open and again on the reopening after a decoder switch, so that the server
// sees the same client both times.
const QByteArray kTileUserAgent = QByteArrayLiteral("VLC/3.0.20 LibVLC/3.0.20");

// The default factory; each call makes a separate player, so closing one tile does not affect
// another.
std::shared_ptr<EnginePlayer> createTilePlayer() {
    return std::make_shared<MpvEngine>(MpvEngineConfig::tile());
}

} // namespace

// ---- ChannelPicker -----------------------------------------------------------------------

ChannelPicker::ChannelPicker(QList<ContentItem> channels, Navigator *navigator, QObject *parent)
    : QObject(parent), m_channels(std::move(channels)), m_navigator(navigator) {
    // Kept parallel to m_channels: index i means the same channel in both. Neither list changes
    // after construction, which keeps the positions in m_matches valid.
    m_lowerNames.reserve(m_channels.size());
    for (const ContentItem &channel : std::as_const(m_channels))
        m_lowerNames.append(channel.text(key::name).toLower());
    filter();
}

QUrl ChannelPicker::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/ChannelPickerView.qml"));
}

void ChannelPicker::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    // Filtered before the signal, because rows() reads m_matches when the view responds.
    filter();
    Q_EMIT rowsChanged();
}

// Keeps positions of names that contain the query anywhere, ignoring case, and stops at kMaxRows.
// With 1000 channels and an empty query the result is positions 0 to 149.
void ChannelPicker::filter() {
    m_matches.clear();
    const QString needle = m_query.toLower();
    for (qsizetype i = 0; i < m_lowerNames.size() && m_matches.size() < kMaxRows; ++i) {
        if (needle.isEmpty() || m_lowerNames.at(i).contains(needle))
            m_matches.append(int(i));
    }
}

QStringList ChannelPicker::rows() const {
    QStringList out;
    out.reserve(m_matches.size());
    for (int index : m_matches)
        out.append(m_channels.at(index).text(key::name));
    return out;
}

// Translates a shown row into a position in the full list. With matches 4, 9 and 17, row 1 closes
// with 9, while row 3 is out of range and closes with no value.
void ChannelPicker::choose(int row) {
    if (!m_navigator)
        return;
    if (row < 0 || row >= m_matches.size())
        m_navigator->close(this);
    else
        m_navigator->close(this, m_matches.at(row));
}

void ChannelPicker::dismiss() {
    if (m_navigator)
        m_navigator->close(this);
}

// ---- MultiScreen -------------------------------------------------------------------------

MultiScreen::MultiScreen(std::shared_ptr<Library> library, std::shared_ptr<Source> source,
                         QString profileId, Navigator *navigator, EngineFactory factory,
                         QObject *parent)
    : QObject(parent), m_library(std::move(library)), m_source(std::move(source)),
      m_profileId(std::move(profileId)), m_navigator(navigator),
      m_factory(factory ? std::move(factory) : EngineFactory(createTilePlayer)) {
    // The navigator reports on other screens too, so both handlers react only when the screen is
    // this one.
    if (m_navigator) {
        connect(m_navigator, &Navigator::opened, this, [this](QObject *screen) {
            if (screen == this)
                open();
        });
        connect(m_navigator, &Navigator::closed, this, [this](QObject *screen) {
            if (screen == this)
                teardown();
        });
    }
}

// Has an effect only if the page was not closed before; teardown() returns at once the second
// time.
MultiScreen::~MultiScreen() {
    teardown();
}

QUrl MultiScreen::view() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/MultiScreenView.qml"));
}

QCoro::Task<> MultiScreen::openPage(Navigator *navigator, std::shared_ptr<Library> library,
                                    std::shared_ptr<Source> source, QString profileId) {
    if (!navigator)
        co_return;
    // Built before the push, so the constructor has connected to opened by the time the navigator
    // announces the page. No factory is passed, which gives the tiles createTilePlayer().
    auto *page =
        new MultiScreen(std::move(library), std::move(source), std::move(profileId), navigator);
    co_await navigator->push(page, view());
}

// Decides from the message text alone. "Could not open codec" and "unsupported pixel format"
// match; a plain network timeout does not. The pattern is static, so it is compiled once.
bool MultiScreen::_isDecoderError(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("decod|exceeds (the )?capabilit|format.{0,20}unsupported|"
                       "unsupported.{0,20}format|could not open codec"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

// Returns kTiles maps in tile order, empty tiles included, so a list position is a tile index.
// m_audio may point at an empty tile, as it does at the start, hence the extra test for "audible".
// The player is a plain pointer; the slot keeps the ownership.
QVariantList MultiScreen::tiles() const {
    QVariantList out;
    for (int i = 0; i < kTiles; ++i) {
        const Slot &tile = m_slots.at(size_t(i));
        const bool filled = tile.player != nullptr;
        out.append(QVariantMap{
            {QStringLiteral("filled"), filled},
            {QStringLiteral("name"), tile.name},
            {QStringLiteral("audible"), filled && i == m_audio},
            {QStringLiteral("player"), QVariant::fromValue<QObject *>(tile.player.get())}});
    }
    return out;
}

void MultiScreen::redraw() {
    if (!m_closed)
        Q_EMIT changed();
}

// Builds a new list at each call. A caller that keeps positions, as _pick() does, must keep the
// list they came from.
QList<ContentItem> MultiScreen::pickableChannels() const {
    QList<ContentItem> out;
    if (!m_library)
        return out;
    const QList<ContentItem> all = m_library->items.value(Section::live);
    const QString prefix = sectionName(Section::live) + QLatin1Char(':');
    for (const ContentItem &channel : all) {
        if (!Store::isHidden(m_profileId, prefix + channel.text(key::category_id)))
            out.append(channel);
    }
    return out;
}

void MultiScreen::open() {
    if (m_opened || m_closed)
        return;
    // Set at once, so a repeated opened signal does not start a second load.
    m_opened = true;
    // The lambda captures nothing and takes what it needs as parameters. Parameters are copied
    // into the coroutine, whereas captures would be gone with the temporary lambda at the first
    // wait.
    [](QPointer<MultiScreen> self, std::shared_ptr<Library> library,
       CancelFlag cancel) -> QCoro::Task<> {
        if (library) {
            try {
                co_await library->load(Section::live, false, cancel);
            } catch (const std::exception &) {
                // The grid shows all the same; the picker then offers no channels.
            }
        }
        if (!self || self->m_closed)
            co_return;
        // Reached after a failed load and without a library as well, so the view does not stay in
        // its loading state.
        self->m_loading = false;
        self->redraw();
    }(this, m_library, m_loads.token());
}

// A filled tile becomes the one that is heard; an empty one asks for a channel, and _assign()
// moves the sound if one is chosen.
QCoro::Task<> MultiScreen::_tile(int index) {
    if (m_closed || index < 0 || index >= kTiles)
        co_return;
    if (!m_slots.at(size_t(index)).player) {
        co_await _pick(index);
        co_return;
    }
    m_audio = index;
    redraw();
    _applyAudio();
}

QCoro::Task<> MultiScreen::_tileMenu(int index) {
    if (m_closed || m_asking || !m_navigator || index < 0 || index >= kTiles)
        co_return;
    QPointer<MultiScreen> self(this);
    const bool filled = m_slots.at(size_t(index)).player != nullptr;
    QList<PlayerSheet::Row> rows{{zelto::tr(QStringLiteral("Change channel")), false, {}}};
    if (filled)
        rows.append({zelto::tr(QStringLiteral("Remove")), false, {}});
    m_asking = true;
    auto *sheet = new PlayerSheet(QString(), rows, false, m_navigator);
    const QVariant chosen = co_await m_navigator->showSheet(sheet, PlayerSheet::view());
    // The sheet can outlast the page, so self is tested before any member is read.
    if (!self || m_closed)
        co_return;
    // Cleared before _pick() below, which refuses to run while it is set.
    m_asking = false;
    if (!chosen.isValid()) {
        Q_EMIT tileFocusBack(index);
        co_return;
    }
    // Row 0 is "Change channel". The only other row is "Remove", offered just for a filled tile,
    // so any other answer clears it. _pick() gives the focus back itself on its path.
    if (chosen.toInt() == 0) {
        co_await _pick(index);
        co_return;
    }
    _clear(index);
    Q_EMIT tileFocusBack(index);
}

QCoro::Task<> MultiScreen::_pick(int index) {
    if (m_closed || m_asking || !m_navigator || index < 0 || index >= kTiles)
        co_return;
    QPointer<MultiScreen> self(this);
    // Held across the wait, so the returned position refers to the same list the picker showed,
    // even if the library or the hidden categories change meanwhile.
    const QList<ContentItem> channels = pickableChannels();
    m_asking = true;
    auto *picker = new ChannelPicker(channels, m_navigator);
    const QVariant chosen = co_await m_navigator->showDialog(picker, ChannelPicker::view());
    if (!self || m_closed)
        co_return;
    m_asking = false;
    // Sent whether or not a channel was chosen, and before _assign(), whose waits may be long.
    Q_EMIT tileFocusBack(index);
    bool ok = false;
    const int position = chosen.toInt(&ok);
    if (!chosen.isValid() || !ok || position < 0 || position >= channels.size())
        co_return;
    co_await _assign(index, channels.at(position));
}

// Replaces whatever the tile plays: it takes a new number, lets go of the old player, fills the
// slot, then prepares and opens the new player. After each wait it checks that the tile is still
// its own.
QCoro::Task<> MultiScreen::_assign(int index, ContentItem channel) {
    if (m_closed || index < 0 || index >= kTiles)
        co_return;
    Slot &tile = m_slots.at(size_t(index));
    // Raised first: the stop below may resume the replaced assignment, which must give up.
    const quint64 assignment = ++m_assignments;
    tile.assignment = assignment;
    if (tile.player) {
        // Disconnected first, so errors from the stopping player no longer arrive. The slot is
        // emptied before the stop begins, and the stop is not awaited, so the new channel need not
        // wait for it.
        disconnect(tile.player.get(), nullptr, this, nullptr);
        _close(std::exchange(tile.player, nullptr));
    }
    // The tile is filled before the first wait, so that a second assignment to it closes this
    // player even while it is still opening.
    std::shared_ptr<EnginePlayer> player = m_factory();
    if (!player) {
        redraw();
        co_return;
    }
    tile.player = player;
    tile.name = channel.text(key::name);
    tile.url = m_source ? m_source->liveItemUrl(channel) : QString();
    // A new channel gets its own single decoder switch, whatever the previous one used up.
    tile.decoderSwitched = false;
    m_audio = index;
    redraw();
    // The tile that was heard is muted now rather than once this channel has opened, so that
    // two channels are never heard together.
    _applyAudio();

    QPointer<MultiScreen> self(this);
    // If this call took number 5 and a second channel then takes the same tile with 6, the first
    // finds 6 instead of 5 and gives up. One counter serves all tiles, so a number belongs to one
    // assignment only.
    const auto current = [this, self, index, assignment] {
        return self && !m_closed && m_slots.at(size_t(index)).assignment == assignment;
    };
    QString name = QStringLiteral("loop-file");
    QString value = QStringLiteral("inf");
    // In mpv this repeats the file without end, so a stream that ends is started again.
    co_await player->setPropertyText(name, value);
    if (!current())
        co_return;
    // The number is captured with the tile index, so onTileError() can tell a message of a
    // replaced channel from one of the current channel.
    connect(
        player.get(), &EnginePlayer::errorMessage, this,
        [this, index, assignment](const QString &text) { onTileError(index, assignment, text); });
    // Opened before the tile's view draws it, a channel would start without its picture, and
    // end at once where there is no sound device either.
    co_await player->videoOutputReady(kOutputWait);
    if (!current())
        co_return;
    // Looked up again through m_slots: the `tile` reference points into the page, which may be
    // gone after a wait, and only current() shows that it isn't.
    QString url = m_slots.at(size_t(index)).url;
    HttpHeaders headers{{QByteArrayLiteral("User-Agent"), kTileUserAgent}};
    co_await player->open(url, headers);
    if (!current())
        co_return;
    // Uses m_audio as it stands now, since the user may have tapped another tile during the
    // opening.
    _applyAudio();
}

// Reopens the channel with the other decoder setting, once per assignment. Messages that do not
// look like decoder trouble are ignored here.
void MultiScreen::onTileError(int index, quint64 assignment, const QString &text) {
    if (m_closed)
        return;
    Slot &tile = m_slots.at(size_t(index));
    if (tile.assignment != assignment || !tile.player || tile.decoderSwitched ||
        !_isDecoderError(text))
        return;
    // Set before the coroutine starts, so further errors during the switch do not start another.
    tile.decoderSwitched = true;
    [](QPointer<MultiScreen> self, std::shared_ptr<EnginePlayer> player, int index,
       quint64 assignment, QString url) -> QCoro::Task<> {
        QString hwdec = QStringLiteral("hwdec");
        // The opposite of the stored preference: in mpv "no" decodes in software, and "auto-safe"
        // permits hardware decoders known to work well.
        QString other = Store::hwAccel() ? QStringLiteral("no") : QStringLiteral("auto-safe");
        co_await player->setPropertyText(hwdec, other);
        if (!self || self->m_closed || self->m_slots.at(size_t(index)).assignment != assignment)
            co_return;
        HttpHeaders headers{{QByteArrayLiteral("User-Agent"), kTileUserAgent}};
        co_await player->open(url, headers);
    }(this, tile.player, index, assignment, tile.url);
}

// With m_audio at 2, tile 2 gets volume 100 and the other filled tiles 0. If m_audio points at an
// empty tile, all players are muted.
void MultiScreen::_applyAudio() {
    if (m_closed)
        return;
    for (int i = 0; i < kTiles; ++i) {
        if (const std::shared_ptr<EnginePlayer> &player = m_slots.at(size_t(i)).player)
            player->setVolume(i == m_audio ? 100 : 0);
    }
}

// Leaves m_audio as it is, so removing the heard channel does not hand the sound to another tile.
void MultiScreen::_clear(int index) {
    if (m_closed || index < 0 || index >= kTiles)
        return;
    Slot &tile = m_slots.at(size_t(index));
    // Work still under way for the removed channel gives up.
    tile.assignment = ++m_assignments;
    if (tile.player) {
        disconnect(tile.player.get(), nullptr, this, nullptr);
        _close(std::exchange(tile.player, nullptr));
    }
    tile.name.clear();
    tile.url.clear();
    tile.decoderSwitched = false;
    redraw();
}

// Static, with the player held by value: the coroutine keeps it alive until the stop has finished,
// even when the page has been destroyed by then.
QCoro::Task<> MultiScreen::_close(std::shared_ptr<EnginePlayer> player) {
    if (!player)
        co_return;
    // The stop may fail; the player is released all the same once it has finished.
    co_await player->stop();
    player->release();
}

// Normally goes through the navigator, whose closed signal then runs teardown(). Without one, the
// page is torn down directly.
void MultiScreen::close() {
    if (m_navigator && !m_closed)
        m_navigator->close(this);
    else
        teardown();
}

void MultiScreen::teardown() {
    if (m_closed)
        return;
    // Set before anything is stopped: work that resumes from here on sees it and gives up, and
    // redraw() stays silent. It also makes later calls, such as the destructor's, do nothing.
    m_closed = true;
    m_loads.cancel();
    for (Slot &tile : m_slots) {
        if (!tile.player)
            continue;
        disconnect(tile.player.get(), nullptr, this, nullptr);
        _close(std::exchange(tile.player, nullptr));
        tile.assignment = ++m_assignments;
    }
}

} // namespace zelto
