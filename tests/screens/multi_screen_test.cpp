/*
 * Drives the multi-channel page through direct calls and then reads back what it asked of its
 * engines and navigator. The factory handed to the page stores the engines it makes in m_engines,
 * so a test can follow a channel from a tap or an assignment to the ordered calls on one engine,
 * while the navigator's log gives access to the picker or menu that a tap put up. The work is
 * asynchronous, so steps are followed by settle() before their results are checked. The source's
 * list and the stored settings have to be in place before the page is opened, because it loads its
 * channels then.
 */
#include "playback/player_core.h"
#include "screens/multi_screen.h"
#include "screens/player_screen.h"
#include "services/library.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_engine.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"
#include "support/scripted_source.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;
using test::FakeEngine;
using test::RecordingNavigator;
using test::ScriptedSource;

namespace {

// Runs the event loop several times because one finished step can queue the next, as a resumed
// coroutine does. It waits for no fixed time, so slower work such as saving a setting goes through
// awaitOr instead.
void settle() {
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

// The id ends up in the stream's address, so a test can tell from an engine's "open" call which
// channel it was given.
ContentItem channel(int id, const QString &name, const QString &category = QStringLiteral("1")) {
    ContentItem item;
    item.setNumber(u"stream_id", id);
    item.set(u"name", name);
    item.set(u"category_id", category);
    return item;
}

// The address an engine is expected to open for a stream id: id 7 gives one ending in 7.m3u8. It
// has to agree with what the scripted source builds.
QString urlOf(int id) {
    return QStringLiteral("http://p/live/%1.m3u8").arg(id);
}

} // namespace

// The multi-screen page without a window: its tiles, the sound, the channel picker, the tiles'
// decoder switch and going back, each tile against a scripted engine of its own.
class MultiScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<RecordingNavigator> m_nav;
    std::shared_ptr<ScriptedSource> m_source;
    std::shared_ptr<Library> m_library;
    // In order of creation, not by tile: if tiles 0 and 1 are filled and tile 0 is then given
    // another channel, its new engine is at index 2. Sharing ownership keeps the recorded calls
    // readable after a tile has let go of its engine.
    QList<std::shared_ptr<FakeEngine>> m_engines;
    // While set, every new engine holds its opens.
    bool m_holdOpens = false;
    // Becomes null when the page is deleted, so a test can ask about the page after closing it,
    // when the reference returned by open() may no longer be valid.
    QPointer<MultiScreen> m_screen;

    // Leaves the page pushed and its channel list loaded or failed. The factory reads m_holdOpens
    // when an engine is made, so changing the flag affects later assignments and not engines that
    // exist already.
    MultiScreen &open() {
        auto *screen =
            new MultiScreen(m_library, m_source, QStringLiteral("p1"), m_nav.get(), [this] {
                auto engine = std::make_shared<FakeEngine>();
                engine->holdOpens = m_holdOpens;
                m_engines.append(engine);
                return engine;
            });
        m_screen = screen;
        m_nav->push(screen, MultiScreen::view());
        settle();
        return *screen;
    }
    // Ids start at 10 while names start at 0, so "Channel 3" has id 13. With 0 the list is empty,
    // which is enough for tests that assign channels directly.
    MultiScreen &openWith(int channels) {
        QList<ContentItem> list;
        for (int i = 0; i < channels; ++i)
            list.append(channel(10 + i, QStringLiteral("Channel %1").arg(i)));
        m_source->live = list;
        return open();
    }
    // Skips the picker, so the channel need not be in the source's list. Here the name is made
    // from the id itself, unlike in openWith().
    void assign(MultiScreen &screen, int tile, int id) {
        screen._assign(tile, channel(id, QStringLiteral("Channel %1").arg(id)));
        settle();
    }
    // The volume each engine was set to last, -1 for none; engines of closed tiles included.
    static QList<int> lastVolumes(const QList<std::shared_ptr<FakeEngine>> &engines) {
        QList<int> out;
        for (const auto &engine : engines) {
            const QStringList volumes = engine->callsStartingWith(QStringLiteral("volume "));
            // Seven is the length of "volume ", so "volume 100" yields 100.
            out.append(volumes.isEmpty() ? -1 : volumes.constLast().mid(7).toInt());
        }
        return out;
    }
    // Null when nothing was opened or when the newest entry is of another type, so checking the
    // result also checks which kind of screen came up.
    template <typename T> T *lastOpened() {
        return m_nav->openedLog.isEmpty()
                   ? nullptr
                   : qobject_cast<T *>(m_nav->openedLog.constLast().screen.data());
    }

private Q_SLOTS:
    // Qt Test runs this before every data row, so each one gets a fresh directory, source and
    // library, and engine indexes start at 0 again.
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_nav = std::make_unique<RecordingNavigator>();
        m_source = std::make_shared<ScriptedSource>();
        m_library = std::make_shared<Library>(m_source, QStringLiteral("p1"), m_dir->path());
        m_engines.clear();
        m_holdOpens = false;
    }
    // The navigator goes first, and settle() lets whatever that sets off finish while the library
    // is still held. Pending preferences are written out before the next init() replaces the
    // directory.
    void cleanup() {
        m_nav.reset();
        settle();
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        m_library.reset();
    }

    void decoderPattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tile");
        QTest::addColumn<bool>("player");
        // The capitals check that both patterns ignore case.
        QTest::newRow("decoding") << "vd: Error while DECODING frame" << true << true;
        QTest::newRow("capabilities") << "exceeds capabilities" << true << true;
        QTest::newRow("format") << "pixel format is unsupported" << true << true;
        QTest::newRow("open codec") << "Could not open codec h264" << true << true;
        // Only the full player's pattern knows this one.
        QTest::newRow("codec not") << "codec hevc not available" << false << true;
        // A lost connection must match neither pattern, or it would be answered with a pointless
        // change of decoder.
        QTest::newRow("network") << "tcp: Connection refused" << false << false;
    }
    void decoderPattern() {
        QFETCH(QString, text);
        QFETCH(bool, tile);
        QFETCH(bool, player);
        QCOMPARE(MultiScreen::_isDecoderError(text), tile);
        QCOMPARE(PlayerCore::_isDecoderError(text), player);
    }

    // The rows sit on both sides of the limit: 699 still gives one column and 700 gives two. At
    // 1280 there is still no third.
    void columns_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("699") << 699 << 1;
        QTest::newRow("700") << 700 << 2;
        QTest::newRow("1280") << 1280 << 2;
    }
    void columns() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(MultiScreen::columnsFor(width), columns);
    }

    void loadingEndsWhetherTheListLoadsOrNot_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("loaded") << false;
        QTest::newRow("failed") << true;
    }
    void loadingEndsWhetherTheListLoadsOrNot() {
        QFETCH(bool, fail);
        // Has to be set before the page opens, since opening it starts the load.
        m_source->failLive = fail;
        MultiScreen &screen = openWith(3);
        QVERIFY(!screen.loading());
        QCOMPARE(screen.pickableChannels().size(), fail ? 0 : 3);
        // The picker opens all the same, with nothing to choose from after a failure.
        screen.tap(0);
        settle();
        auto *picker = lastOpened<ChannelPicker>();
        QVERIFY(picker);
        QCOMPARE(picker->rows().size(), fail ? 0 : 3);
        // Putting up the picker creates no engine; that waits until a channel is assigned.
        QVERIFY(m_engines.isEmpty());
    }

    // The whole call list is compared, so any further property set on a tile's engine fails here.
    // The volume is sent before the open and again after it.
    void assigningOpensATilePlayer() {
        MultiScreen &screen = openWith(0);
        assign(screen, 2, 7);
        QCOMPARE(m_engines.size(), 1);
        const FakeEngine &engine = *m_engines.first();
        // Only looping is set; the tile is the one heard from before it opens.
        QCOMPARE(engine.calls, (QStringList{"volume 100", "set loop-file=inf", "open " + urlOf(7),
                                            "volume 100"}));
        QCOMPARE(engine.openHeaders.first(),
                 (HttpHeaders{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}}));
        QCOMPARE(screen.audioTile(), 2);
        const QVariantMap tile = screen.tiles().at(2).toMap();
        QVERIFY(tile.value("filled").toBool() && tile.value("audible").toBool());
        QCOMPARE(tile.value("name").toString(), QString("Channel 7"));
        // Compares identity: the tile hands out the very engine the factory made, as a QObject
        // pointer.
        QCOMPARE(tile.value("player").value<QObject *>(), m_engines.first().get());
        QVERIFY(!screen.tiles().at(0).toMap().value("filled").toBool());
    }

    void soundFollowsTheChosenTile() {
        MultiScreen &screen = openWith(0);
        for (int tile = 0; tile < 4; ++tile)
            assign(screen, tile, 20 + tile);
        // The tile assigned last is the only one heard.
        QCOMPARE(lastVolumes(m_engines), (QList<int>{0, 0, 0, 100}));
        // A tap on a filled tile moves the sound to it, while a tap on an empty one opens the
        // picker.
        screen.tap(1);
        settle();
        QCOMPARE(screen.audioTile(), 1);
        QCOMPARE(lastVolumes(m_engines), (QList<int>{0, 100, 0, 0}));
        QVERIFY(screen.tiles().at(1).toMap().value("audible").toBool());
        QVERIFY(!screen.tiles().at(3).toMap().value("audible").toBool());

        // Removing the heard tile leaves every other one muted until one is tapped.
        screen._clear(1);
        settle();
        // The sound stays with the emptied tile instead of passing to a neighbour, which is why
        // the remaining ones are all silent.
        QCOMPARE(screen.audioTile(), 1);
        QCOMPARE(m_engines.at(1)->calls.mid(m_engines.at(1)->calls.size() - 2),
                 (QStringList{"stop", "release"}));
        // Positions shift without engine 1: index 1 in this list is tile 2, so the tap on tile 2
        // below gives 0, 100, 0.
        const QList<std::shared_ptr<FakeEngine>> others{m_engines.at(0), m_engines.at(2),
                                                        m_engines.at(3)};
        QCOMPARE(lastVolumes(others), (QList<int>{0, 0, 0}));
        QVERIFY(!screen.tiles().at(1).toMap().value("filled").toBool());
        QCOMPARE(screen.tiles().at(1).toMap().value("name").toString(), QString());
        screen.tap(2);
        settle();
        QCOMPARE(lastVolumes(others), (QList<int>{0, 100, 0}));
    }

    void reassigningClosesTheOldPlayerEvenWhileItOpens() {
        MultiScreen &screen = openWith(0);
        m_holdOpens = true;
        assign(screen, 0, 1);
        assign(screen, 1, 2);
        // Makes sure the first open is still pending, so that the reassignment really does
        // interrupt it.
        QCOMPARE(m_engines.at(0)->heldOpens(), 1);
        assign(screen, 0, 3);
        QCOMPARE(m_engines.size(), 3);
        const FakeEngine &first = *m_engines.at(0);
        QCOMPARE(first.calls.mid(first.calls.size() - 2), (QStringList{"stop", "release"}));
        // The first channel's open, ended by the stop, is not followed by anything of its own.
        QCOMPARE(first.callsStartingWith("volume"), (QStringList{"volume 100", "volume 0"}));
        // Engine 0 was tile 0's first player and engine 1 belongs to tile 1, so the replacement is
        // engine 2.
        QCOMPARE(m_engines.at(2)->callsStartingWith("open"), QStringList{"open " + urlOf(3)});
        QCOMPARE(screen.tiles().at(0).toMap().value("name").toString(), QString("Channel 3"));
        QCOMPARE(screen.tiles().at(0).toMap().value("player").value<QObject *>(),
                 m_engines.at(2).get());
        // Two channels are never heard at once, even while they open.
        QCOMPARE(lastVolumes(m_engines).mid(1), (QList<int>{0, 100}));
    }

    // The switch goes to the opposite of the saved setting: with hardware decoding on the tile
    // falls back to "no", and with it off it tries "auto-safe".
    void decoderSwitchOncePerAssignment_data() {
        QTest::addColumn<bool>("hwAccel");
        QTest::addColumn<QString>("other");
        QTest::newRow("hardware setting") << true << "no";
        QTest::newRow("software setting") << false << "auto-safe";
    }
    void decoderSwitchOncePerAssignment() {
        QFETCH(bool, hwAccel);
        QFETCH(QString, other);
        test::awaitOr(Store::setHwAccel(hwAccel), 30s, "the hardware decoding setting saved");
        MultiScreen &screen = openWith(0);
        assign(screen, 0, 5);
        FakeEngine &engine = *m_engines.first();
        // Marks the end of the calls made by the assignment, so that the slice below holds just
        // what the error caused.
        const qsizetype before = engine.calls.size();
        engine.emitError(QStringLiteral("vd: Error while decoding frame!"));
        settle();
        // The decoder is set before the same channel is opened again, so the new open already runs
        // with it.
        QCOMPARE(engine.calls.mid(before), (QStringList{"set hwdec=" + other, "open " + urlOf(5)}));
        QCOMPARE(engine.openHeaders.last(),
                 (HttpHeaders{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}}));

        // A second decoder error, and every other failure, change nothing: the tile stays
        // black with its name.
        const qsizetype switched = engine.calls.size();
        engine.emitError(QStringLiteral("vd: Error while decoding frame!"));
        engine.emitError(QStringLiteral("tcp: Connection refused"));
        // This text does match the tile's pattern, but the one switch for this assignment is
        // already used up.
        engine.emitLog("vd", "error", "Could not open codec");
        settle();
        QCOMPARE(engine.calls.size(), switched);
        QVERIFY(screen.slot(0).player);
        QCOMPARE(screen.slot(0).name, QString("Channel 5"));

        // A new channel in the tile may switch once again.
        assign(screen, 0, 6);
        FakeEngine &next = *m_engines.last();
        next.emitError(QStringLiteral("Could not open codec"));
        settle();
        QCOMPARE(next.callsStartingWith("set hwdec"), QStringList{"set hwdec=" + other});
        // The first open and the one after the switch.
        QCOMPARE(next.callsStartingWith("open").size(), 2);
    }

    // Holding the "set" call stops the switch halfway, between choosing the decoder and reopening.
    // Clearing the tile at that point must cancel the second half, so the count of opens stays at
    // 1.
    void aSwitchOfAReplacedChannelDoesNotReopenIt() {
        MultiScreen &screen = openWith(0);
        assign(screen, 0, 5);
        FakeEngine &engine = *m_engines.first();
        engine.holdSets = true;
        engine.emitError(QStringLiteral("decoding failed"));
        settle();
        screen._clear(0);
        settle();
        QCOMPARE(engine.callsStartingWith("open").size(), 1);
        QVERIFY(engine.released);
    }

    // The list has 401 channels and the picker shows at most 150, so the empty query and the 200
    // "news" matches are both cut to 150. "sport 19" finds 19 and 190 to 199, which makes 11.
    void pickerSearch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        QTest::newRow("empty") << "" << 150 << "Sport 0";
        QTest::newRow("news") << "news" << 150 << "World NEWS 0";
        QTest::newRow("upper case") << "NeWs" << 150 << "World NEWS 0";
        QTest::newRow("few") << "sport 19" << 11 << "Sport 19";
        QTest::newRow("arabic") << QString::fromUtf8("\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1")
                                << 1
                                << QString::fromUtf8("\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1");
        QTest::newRow("none") << "weather" << 0 << "";
    }
    void pickerSearch() {
        QFETCH(QString, query);
        QFETCH(int, rows);
        QFETCH(QString, first);
        QList<ContentItem> list;
        for (int i = 0; i < 200; ++i) {
            list.append(channel(i, QStringLiteral("Sport %1").arg(i)));
            list.append(channel(1000 + i, QStringLiteral("World NEWS %1").arg(i)));
        }
        list.append(channel(5000, QString::fromUtf8("\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1")));
        ChannelPicker picker(list, m_nav.get());
        picker.setQuery(query);
        const QStringList shown = picker.rows();
        QCOMPARE(shown.size(), rows);
        // value(0) gives an empty string when there are no rows, which is what the "none" row
        // expects.
        QCOMPARE(shown.value(0), first);
        // Starts below the first valid index so that a match at 0 passes. The strict comparison in
        // the loop also rules out the same channel appearing twice.
        int previous = -1;
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY2(shown.at(i).contains(query, Qt::CaseInsensitive), qPrintable(shown.at(i)));
            // In list order.
            QVERIFY(picker.matches().at(i) > previous);
            previous = picker.matches().at(i);
        }
    }

    void pickingByTheTileAssignsTheChosenChannel() {
        MultiScreen &screen = openWith(5);
        screen.tap(3);
        settle();
        auto *picker = lastOpened<ChannelPicker>();
        QVERIFY(picker);
        QCOMPARE(m_nav->openedLog.constLast().view, ChannelPicker::view());
        QCOMPARE(m_nav->openedLog.constLast().kind, Navigator::Kind::Dialog);
        // A second press while it is up opens nothing more.
        screen.tap(3);
        settle();
        // The page itself is the first entry and the picker the second.
        QCOMPARE(m_nav->openedLog.size(), 2);
        picker->setQuery(QStringLiteral("channel 3"));
        // The index counts the filtered rows. The query leaves just "Channel 3", so 0 means id 13
        // here, whereas without the query it would mean "Channel 0".
        picker->choose(0);
        settle();
        QCOMPARE(m_engines.size(), 1);
        QCOMPARE(m_engines.first()->callsStartingWith("open"), QStringList{"open " + urlOf(13)});
        QCOMPARE(screen.slot(3).name, QString("Channel 3"));
        QCOMPARE(screen.audioTile(), 3);

        // Closing the picker without a choice leaves the tile as it was.
        screen.tap(0);
        settle();
        lastOpened<ChannelPicker>()->dismiss();
        settle();
        QVERIFY(!screen.slot(0).player);
        QCOMPARE(m_engines.size(), 1);
    }

    // Locked channels are left out when a PIN exists and showing them is off. Without a PIN the
    // lock has no effect, even though the category is still marked as locked.
    void lockedCategoriesAreLeftOut_data() {
        QTest::addColumn<bool>("withPin");
        QTest::addColumn<bool>("showLocked");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("hidden") << true << false << QStringList{"Open 1", "Open 2"};
        QTest::newRow("shown with the PIN")
            << true << true << QStringList{"Open 1", "Locked", "Open 2"};
        QTest::newRow("no PIN") << false << false << QStringList{"Open 1", "Locked", "Open 2"};
    }
    void lockedCategoriesAreLeftOut() {
        QFETCH(bool, withPin);
        QFETCH(bool, showLocked);
        QFETCH(QStringList, offered);
        if (withPin)
            test::awaitOr(Store::setPin(QStringLiteral("1234")), 30s, "the PIN saved");
        // The entry is the category id with "live:" in front, so it covers the channel created
        // with category "9".
        test::awaitOr(Store::setLocked(QStringLiteral("p1"), {QStringLiteral("live:9")}), 30s,
                      "the locked categories saved");
        Store::setShowLocked(showLocked);
        m_source->live = {channel(1, "Open 1", "1"), channel(2, "Locked", "9"),
                          channel(3, "Open 2", "2")};
        MultiScreen &screen = open();
        screen.tap(0);
        settle();
        auto *picker = lastOpened<ChannelPicker>();
        QVERIFY(picker);
        QCOMPARE(picker->rows(), offered);
        picker->dismiss();
        // Puts the setting back to hidden before the next row.
        Store::setShowLocked(false);
    }

    // The menu depends on the tile: an empty one offers just the change of channel, and a filled
    // one also offers removal as the second row.
    void tileMenuChangesOrRemoves() {
        MultiScreen &screen = openWith(3);
        screen.tileMenu(0);
        settle();
        auto *sheet = lastOpened<PlayerSheet>();
        QVERIFY(sheet);
        QCOMPARE(sheet->rowList().size(), 1);
        QCOMPARE(sheet->rowList().first().label, QString("Change channel"));
        sheet->choose(0);
        settle();
        auto *picker = lastOpened<ChannelPicker>();
        QVERIFY(picker);
        picker->choose(1);
        settle();
        QCOMPARE(screen.slot(0).name, QString("Channel 1"));

        screen.tileMenu(0);
        settle();
        // Looked up again because the second menu is a new sheet, and the earlier pointer belongs
        // to one that has already been answered.
        sheet = lastOpened<PlayerSheet>();
        QCOMPARE(sheet->rowList().size(), 2);
        QCOMPARE(sheet->rowList().at(1).label, QString("Remove"));
        sheet->choose(1);
        settle();
        QVERIFY(!screen.slot(0).player);
        QVERIFY(m_engines.first()->released);
    }

    // The opens are held, so the page closes while all three tiles are still opening, and each
    // engine must nevertheless end with a stop followed by a release.
    void leavingClosesEveryPlayer() {
        MultiScreen &screen = openWith(0);
        m_holdOpens = true;
        for (int tile = 0; tile < 3; ++tile)
            assign(screen, tile, tile);
        screen.close();
        settle();
        // After closing, the page may be deleted already or still exist in its closed state; both
        // are accepted.
        QVERIFY(!m_screen || m_screen->isClosed());
        QCOMPARE(m_nav->depth(), 0);
        for (const auto &engine : std::as_const(m_engines)) {
            QCOMPARE(engine->calls.mid(engine->calls.size() - 2), (QStringList{"stop", "release"}));
            // A message that arrives after the page closed changes nothing.
            const qsizetype before = engine->calls.size();
            engine->emitError(QStringLiteral("decoding failed"));
            settle();
            QCOMPARE(engine->calls.size(), before);
        }
        // The late errors did not make the page create a replacement engine either.
        QCOMPARE(m_engines.size(), 3);
    }

    void thePlayerReachesThePage() {
        auto done = std::make_shared<bool>(false);
        // The values come in as parameters because a coroutine copies those into its own frame,
        // while captures would be gone with the temporary lambda at the first suspension. The
        // shared flag stays valid even if the test returns early.
        [](Navigator *nav, std::shared_ptr<Library> library, std::shared_ptr<Source> source,
           std::shared_ptr<bool> out) -> QCoro::Task<> {
            co_await MultiScreen::openPage(nav, library, source, QStringLiteral("p1"));
            *out = true;
        }(m_nav.get(), m_library, m_source, done);
        settle();
        auto *page = lastOpened<MultiScreen>();
        QVERIFY(page);
        QCOMPARE(m_nav->openedLog.constLast().kind, Navigator::Kind::Page);
        // openPage() finishes when the page is closed, not when it is shown, so the flag must
        // still be false here.
        QVERIFY(!*done);
        page->close();
        settle();
        QVERIFY(*done);
    }
};

// Creates a QCoreApplication without any GUI, which is enough for the event processing in
// settle().
QTEST_GUILESS_MAIN(MultiScreenTest)
#include "multi_screen_test.moc"
