#pragma once

#include "models/content_item.h"
#include "playback/engine.h"
#include "services/source.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

namespace zelto {

class Library;
class Navigator;
class Source;

// The searchable list of live channels a multi-screen tile is filled from. It closes with the
// position of the chosen channel in the list it was given, or with nothing.
class ChannelPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the multi-screen view")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    Q_PROPERTY(QStringList rows READ rows NOTIFY rowsChanged)

public:
    static constexpr int kMaxRows = 150;

    ChannelPicker(QList<ContentItem> channels, Navigator *navigator, QObject *parent = nullptr);

    static QUrl view();
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // Names of the channels shown, in list order.
    QStringList rows() const;
    // Positions in the given list of the channels shown.
    const QList<int> &matches() const { return m_matches; }

    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void rowsChanged();

private:
    void filter();

    QList<ContentItem> m_channels;
    // Lower-cased once, so that typing does not lower-case every name again.
    QStringList m_lowerNames;
    QString m_query;
    QList<int> m_matches;
    QPointer<Navigator> m_navigator;
};

// Up to four live channels at once in a grid of tiles, one of them heard. Each filled tile runs
// a small engine player of its own: a quarter of the main player's demuxer buffer, always
// rendered through OpenGL, one URL, and one switch of decoder per channel assignment; other
// failures leave the tile black. Opened with
// `navigator.push(new MultiScreen(library, source, profileId, navigator), MultiScreen::view())`.
class MultiScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the dashboard and the player")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int audioTile READ audioTile NOTIFY changed)
    // One map per tile: "filled", "name", "audible" and the engine "player" (or null).
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)

public:
    using EngineFactory = std::function<std::shared_ptr<EnginePlayer>()>;

    static constexpr int kTiles = 4;
    static constexpr int kTwoColumnWidth = 700;
    // How long a new tile waits for its view before it opens its channel all the same.
    static constexpr std::chrono::milliseconds kOutputWait{3000};

    // One tile; it is empty while it has no player.
    struct Slot {
        std::shared_ptr<EnginePlayer> player;
        QString name;
        QString url;
        // Raised by every assignment, so that the work of a replaced one gives up.
        quint64 assignment = 0;
        bool decoderSwitched = false;
    };

    // Without a factory each tile gets a libmpv engine player with the tile configuration.
    MultiScreen(std::shared_ptr<Library> library, std::shared_ptr<Source> source, QString profileId,
                Navigator *navigator, EngineFactory factory = {}, QObject *parent = nullptr);
    ~MultiScreen() override;

    static QUrl view();
    // Opens the page and completes when it has closed; this is how the player reaches it.
    static QCoro::Task<> openPage(Navigator *navigator, std::shared_ptr<Library> library,
                                  std::shared_ptr<Source> source, QString profileId);
    // The tiles' decoder pattern: that of the full player without its last alternative.
    static bool _isDecoderError(const QString &text);
    // Two columns from this width on, one below it.
    Q_INVOKABLE static int columnsFor(qreal width) { return width >= kTwoColumnWidth ? 2 : 1; }

    bool loading() const { return m_loading; }
    int audioTile() const { return m_audio; }
    QVariantList tiles() const;
    const Slot &slot(int index) const { return m_slots.at(size_t(index)); }
    bool isClosed() const { return m_closed; }
    // The live channels the picker offers: those whose category is not hidden.
    QList<ContentItem> pickableChannels() const;

    // The navigator's showing of the page runs this.
    void open();

    QCoro::Task<> _tile(int index);
    QCoro::Task<> _tileMenu(int index);
    QCoro::Task<> _pick(int index);
    QCoro::Task<> _assign(int index, ContentItem channel);
    void _applyAudio();
    void _clear(int index);
    static QCoro::Task<> _close(std::shared_ptr<EnginePlayer> player);

    // A tap, or Enter, on a tile.
    Q_INVOKABLE void tap(int index) { _tile(index); }
    // A long press, holding Enter, or the menu key on a tile.
    Q_INVOKABLE void tileMenu(int index) { _tileMenu(index); }
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();
    // A picker or menu opened from this tile has closed; the view gives the tile the focus.
    void tileFocusBack(int index);

private:
    void redraw();
    void onTileError(int index, quint64 assignment, const QString &text);
    void teardown();

    std::shared_ptr<Library> m_library;
    std::shared_ptr<Source> m_source;
    QString m_profileId;
    QPointer<Navigator> m_navigator;
    EngineFactory m_factory;
    std::array<Slot, kTiles> m_slots;
    quint64 m_assignments = 0;
    int m_audio = 0;
    bool m_loading = true;
    bool m_opened = false;
    bool m_closed = false;
    LoadScope m_loads;
    // A picker or menu is up; a second one is not stacked on it.
    bool m_asking = false;
};

} // namespace zelto
