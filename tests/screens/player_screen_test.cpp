#include "core/app_state.h"
#include "core/i18n.h"
#include "screens/guide_time.h"
#include "screens/player_screen.h"
#include "services/library.h"
#include "services/source.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_engine.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"
#include "support/scripted_source.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zelto;
using namespace std::chrono_literals;
using test::FakeEngine;
using test::ManualClock;
using test::RecordingNavigator;
using test::ScriptedSource;

namespace {

// One pass is not enough, because a resumed coroutine may queue more work for the next one. No
// real time is waited for and the manual clock does not move, so results that may take longer are
// awaited or polled with QTRY instead.
void settle() {
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

ContentItem channel(int id, const QString &name) {
    ContentItem item;
    item.setNumber(u"stream_id", id);
    item.set(u"name", name);
    item.set(u"category_id", QStringLiteral("4"));
    return item;
}

// An empty number or title is left out of the item altogether, which is how the tests reach the
// fallback labels of the episode list.
ContentItem episode(const QString &id, const QString &num, const QString &title) {
    ContentItem item;
    item.set(u"id", id);
    if (!num.isEmpty())
        item.set(u"episode_num", num);
    if (!title.isEmpty())
        item.set(u"title", title);
    item.set(u"container_extension", QStringLiteral("mkv"));
    return item;
}

} // namespace

// The player page without a window: its overlay, zapping, episodes, menus, keys and going
// back, against the scripted engine on a clock the test moves by hand.
class PlayerScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    // Shared with the screen, so the call log can still be read after the screen has stopped and
    // released the engine.
    std::shared_ptr<FakeEngine> m_engine;
    // The screen gets a plain pointer to this clock, so the clock must outlive every screen made
    // by open().
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<RecordingNavigator> m_nav;
    std::shared_ptr<ScriptedSource> m_source;
    // Counts calls to the engine factory, to show that changing channels keeps using one player.
    int m_enginesMade = 0;
    // Becomes null once the screen is deleted, so helpers can ask about a screen that may already
    // be gone.
    QPointer<PlayerScreen> m_screen;

    PlayerScreen &open(PlayerScreenInputs in) {
        // The store checks in the tests read the records of profile p1, so a screen without a
        // profile is given that one.
        if (in.profileId.isEmpty())
            in.profileId = QStringLiteral("p1");
        auto *screen = new PlayerScreen(
            std::move(in), m_nav.get(),
            [this] {
                // Reads m_engine at the moment the screen asks for it, which is why fresh() can
                // swap the engine between two screens.
                ++m_enginesMade;
                return m_engine;
            },
            m_clock.get());
        m_screen = screen;
        // The returned task is not awaited; it would not finish until the screen closes.
        m_nav->push(screen, PlayerScreen::view());
        // Lets the start-up work run, so that the first stream has been asked for and the series
        // requested when the test goes on. Anything the screen reads while opening has to be set
        // up before this call.
        settle();
        // The reference is good only while the navigator keeps the screen. After closing, use
        // screenOpen() instead.
        return *screen;
    }
    PlayerScreenInputs live(int count, int index) {
        PlayerScreenInputs in;
        QList<ContentItem> list;
        for (int i = 0; i < count; ++i)
            list.append(channel(10 + i, QStringLiteral("Channel %1").arg(i)));
        in.channels = list;
        in.channelIndex = index;
        in.live = true;
        in.source = m_source;
        // The first address is the one to play; the remaining ones are kept as fallbacks in the
        // same order.
        in.url = m_source->liveItemUrls(list.value(index)).value(0);
        in.alts = m_source->liveItemUrls(list.value(index)).mid(1);
        in.title = list.value(index).text(key::name);
        return in;
    }
    // A movie has neither a source nor a channel list here, so zapping and episodes do not apply.
    // Its heart works from favEntry, and startMs is the position to resume from.
    static PlayerScreenInputs movie(qint64 startMs = 0) {
        PlayerScreenInputs in;
        in.url = QStringLiteral("http://p/movie/7.mp4");
        in.title = QStringLiteral("A Movie");
        in.key = QStringLiteral("movies:7");
        in.image = QStringLiteral("http://p/poster.jpg");
        in.startMs = startMs;
        in.favEntry = QJsonObject{{"key", "movies:7"}, {"section", "movies"}, {"name", "A Movie"}};
        return in;
    }
    // The series id and the source are what the episode list is loaded from, so m_source->seasons
    // has to be filled before the screen is opened.
    PlayerScreenInputs episodeOf(const QString &id) {
        PlayerScreenInputs in;
        in.url = m_source->episodeUrl(id, QStringLiteral("mkv"));
        in.title = QStringLiteral("Show - ") + id;
        in.key = QStringLiteral("ep:") + id;
        in.source = m_source;
        in.seriesId = QStringLiteral("77");
        in.seriesName = QStringLiteral("Show");
        return in;
    }
    // The last sheet the screen opened, closed with `choice` (none dismisses it).
    PlayerSheet *lastSheet() {
        // Searches from the newest entry back, because the log also holds the player page itself.
        // Screens of another type are passed over, and null means that no sheet was found.
        for (qsizetype i = m_nav->openedLog.size() - 1; i >= 0; --i) {
            if (auto *sheet = qobject_cast<PlayerSheet *>(m_nav->openedLog[i].screen.data()))
                return sheet;
        }
        return nullptr;
    }
    // Marks the checked row with a star, so that one comparison covers both the labels and the
    // current choice.
    QStringList labels(PlayerSheet *sheet) {
        QStringList out;
        for (const auto &row : sheet->rowList())
            out.append(row.checked ? row.label + QStringLiteral(" *") : row.label);
        return out;
    }
    // Closes the open screen and gives the next one an engine of its own.
    void fresh() {
        // The old screen closes and its queued work runs before the engine is replaced, so the new
        // engine's log starts empty and belongs to the next screen.
        if (m_screen)
            m_screen->close();
        settle();
        m_engine = std::make_shared<FakeEngine>();
    }
    QStringList opens() { return m_engine->callsStartingWith(QStringLiteral("open ")); }
    // A deleted screen counts as closed, just like one that is closed but still exists.
    bool screenOpen() { return m_screen && !m_screen->isClosed(); }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_engine = std::make_shared<FakeEngine>();
        m_clock = std::make_unique<ManualClock>();
        m_nav = std::make_unique<RecordingNavigator>();
        m_source = std::make_shared<ScriptedSource>();
        m_enginesMade = 0;
        // The opener is static and would carry over from one test to the next. One test's opener
        // refers to a local variable, so it must not be called after that test has ended.
        PlayerScreen::setMultiScreenOpener({});
    }
    void cleanup() {
        // The screens go first, and their remaining work runs while the engine and the clock still
        // exist. Resetting the clock earlier would leave a screen with a dangling pointer.
        m_nav.reset();
        settle();
        // Finishes pending writes before the next test opens the store somewhere else.
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        m_engine.reset();
        m_clock.reset();
    }

    void statics() {
        // A height of 0 means no picture yet and gives no badge. The pair 699 and 720 lies on
        // either side of the step from SD to HD.
        QCOMPARE(PlayerScreen::resolutionClass(0), QString());
        QCOMPARE(PlayerScreen::resolutionClass(576), QString("SD"));
        QCOMPARE(PlayerScreen::resolutionClass(699), QString("SD"));
        QCOMPARE(PlayerScreen::resolutionClass(720), QString("HD"));
        QCOMPARE(PlayerScreen::resolutionClass(1080), QString("FHD"));
        QCOMPARE(PlayerScreen::resolutionClass(2160), QString("4K"));
        // The .ts in the query must not count; the format is taken from the path.
        QCOMPARE(PlayerScreen::streamFormat("http://a/live/1.m3u8?x=.ts"), QString("HLS (m3u8)"));
        QCOMPARE(PlayerScreen::streamFormat("http://a/live/1.ts"), QString("TS"));
        QCOMPARE(PlayerScreen::streamFormat("http://a/movie/1.mp4"), QString("Direct file"));
        QStringList speeds;
        for (double s : PlayerScreen::speeds())
            speeds.append(PlayerScreen::speedLabel(s));
        QCOMPARE(speeds, QStringList({"0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x"}));
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The next line is 100 hours, where the
        // hours simply grow a third digit rather than wrap.
        QCOMPARE(PlayerScreen::formatTime(3725000), QString("01:02:05"));
        QCOMPARE(PlayerScreen::formatTime(360000000), QString("100:00:00"));
        // The first rows need no scrolling; further down the list the panel opens already scrolled
        // to the chosen row.
        QCOMPARE(PlayerScreen::panelScrollFor(1), 0);
        QCOMPARE(PlayerScreen::panelScrollFor(10), 440);
        // A title is used alone or joined with the language. With neither, the name falls back to
        // a number counted from 1, so index 1 becomes Track 2.
        QCOMPARE(PlayerScreen::trackName({"1", "English", "", "", false, false}, 0),
                 QString("English"));
        QCOMPARE(PlayerScreen::trackName({"2", "", "", "", false, false}, 1), QString("Track 2"));
        QCOMPARE(PlayerScreen::trackName({"3", "Director", "eng", "", false, false}, 2),
                 QString("Director - eng"));
    }

    void overlayHidesOnlyWhilePlainlyPlaying() {
        PlayerScreen &screen = open(movie());
        QVERIFY(screen.overlayShown());
        // Paused: the timer fires but the overlay stays until the next poke.
        m_engine->emitPicture(640, 360, false);
        m_clock->advance(5s);
        QVERIFY(screen.overlayShown());
        m_engine->emitPicture(640, 360, true);
        // The timer has already fired during the pause, so a poke is needed to start a new one.
        screen._poke();
        // Each poke starts the 5 seconds again. At this point 4 have passed, and after the second
        // poke 4 more: 8 in total, but still 1 short of hiding.
        m_clock->advance(4s);
        screen._poke();
        m_clock->advance(4s);
        QVERIFY(screen.overlayShown());
        m_clock->advance(1s);
        QVERIFY(!screen.overlayShown());
        // Any key shows it again.
        screen.handleKey(Qt::Key_A);
        QVERIFY(screen.overlayShown());

        // Controls mode keeps it.
        QSignalSpy toPlayPause(&screen, &PlayerScreen::focusPlayPause);
        QVERIFY(screen.handleKey(Qt::Key_Return));
        QVERIFY(screen.controlsMode());
        QCOMPARE(toPlayPause.size(), 1);
        // Twice the usual delay, to show that controls mode holds the overlay and does not merely
        // prolong it.
        m_clock->advance(10s);
        QVERIFY(screen.overlayShown());
        screen.back();
        QVERIFY(!screen.controlsMode());
        // Leaving controls mode starts the usual 5 seconds again.
        m_clock->advance(5s);
        QVERIFY(!screen.overlayShown());
        // Select with the overlay hidden only shows it.
        QVERIFY(screen.handleKey(Qt::Key_Select));
        QVERIFY(screen.overlayShown());
        QVERIFY(!screen.controlsMode());

        // A tap hides it at once; the next tap shows it.
        screen.tapPicture();
        QVERIFY(!screen.overlayShown());
        screen.tapPicture();
        QVERIFY(screen.overlayShown());
    }

    void overlayStaysWhilePanelOpen() {
        PlayerScreen &screen = open(live(3, 1));
        m_engine->emitPicture(640, 360, true);
        screen.openPanel();
        QVERIFY(screen.panelOpen());
        // Well past the 5 seconds after which the overlay would otherwise hide.
        m_clock->advance(30s);
        QVERIFY(screen.overlayShown());
        // One tap closes the panel and hides the overlay together; neither needs a tap of its own.
        screen.tapPicture();
        QVERIFY(!screen.panelOpen());
        QVERIFY(!screen.overlayShown());
    }

    void zapWrapsAtBothEnds_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("to");
        QTest::newRow("last to first") << 4 << 3 << 1 << 0;
        // Stepping back from 0 must give 3. A plain remainder would not do, since in C++ -1 % 4 is
        // -1.
        QTest::newRow("first to last") << 4 << 0 << -1 << 3;
        QTest::newRow("middle") << 4 << 1 << 1 << 2;
        // A list of one wraps onto itself, and the test still expects the channel to start over,
        // with buffering on and the badge cleared.
        QTest::newRow("one channel forward") << 1 << 0 << 1 << 0;
        QTest::newRow("one channel back") << 1 << 0 << -1 << 0;
    }
    void zapWrapsAtBothEnds() {
        QFETCH(int, count);
        QFETCH(int, from);
        QFETCH(int, step);
        QFETCH(int, to);
        PlayerScreen &screen = open(live(count, from));
        QCOMPARE(opens().size(), 1);
        m_engine->emitPicture(1920, 1080, true);
        QCOMPARE(screen.resolutionBadge(), QString("FHD"));
        // The error starts a timer that would move on to the next address. The zap below must
        // cancel it, or it would act on the new channel.
        m_engine->emitError(QStringLiteral("tcp: connection reset"));
        QVERIFY(m_screen->core().errorTimerRunning());

        // Channel up steps forward and page down steps back; the sign of the step picks the key.
        QVERIFY(screen.handleKey(step > 0 ? Qt::Key_ChannelUp : Qt::Key_PageDown));
        settle();
        QCOMPARE(screen.chIndex(), to);
        QCOMPARE(screen.title(), QString("Channel %1").arg(to));
        QCOMPARE(opens().last(), QString("open http://p/live/%1.m3u8").arg(10 + to));
        // Both addresses now belong to the new channel. Playing starts at the first of them,
        // whatever had been reached on the channel before.
        QCOMPARE(screen.core().urls(), QStringList({QString("http://p/live/%1.m3u8").arg(10 + to),
                                                    QString("http://p/live/%1.ts").arg(10 + to)}));
        QCOMPARE(screen.core().urlIndex(), 0);
        QVERIFY(screen.buffering());
        // The badge described the old picture, so it stays empty until the new channel delivers
        // one.
        QCOMPARE(screen.resolutionBadge(), QString());
        // The old channel's error burst does not move the new one to its next address.
        QVERIFY(!screen.core().errorTimerRunning());
        QCOMPARE(screen.core().key2(), QString());
    }

    void zapDoesNothingWithoutAList_data() {
        QTest::addColumn<bool>("withList");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("withSource");
        // Three ways to be unable to zap: no list, a list without a position in it (index -1), and
        // a list without the source that would supply the addresses.
        QTest::newRow("from the guide") << false << -1 << false;
        QTest::newRow("from favourites") << true << -1 << true;
        QTest::newRow("no source") << true << 0 << false;
    }
    void zapDoesNothingWithoutAList() {
        QFETCH(bool, withList);
        QFETCH(int, index);
        QFETCH(bool, withSource);
        PlayerScreenInputs in = live(3, 0);
        in.channelIndex = index;
        if (!withList)
            in.channels.reset();
        if (!withSource)
            in.source.reset();
        // The library and the opener are given in every row, so that whether multi-screen is
        // offered depends on the source alone.
        in.library = std::make_shared<Library>(nullptr, QStringLiteral("p1"));
        PlayerScreen::setMultiScreenOpener([](Navigator *, std::shared_ptr<Library>,
                                              std::shared_ptr<Source>,
                                              QString) -> QCoro::Task<> { co_return; });
        PlayerScreen &screen = open(in);
        // The key is reported as handled although nothing changes, so it does not go on to
        // anything else.
        QVERIFY(screen.handleKey(Qt::Key_ChannelUp));
        QVERIFY(screen.handleKey(Qt::Key_PageDown));
        screen.zapBy(1);
        screen.handleKey(Qt::Key_L);
        settle();
        // The one open is the stream the screen started with; neither the zaps nor the recall
        // added another.
        QCOMPARE(opens().size(), 1);
        // Index -1 counts as having no list, even when channels were passed in.
        QCOMPARE(screen.hasChannelList(), withList && index >= 0);
        QCOMPARE(screen.hasFavRecord(), withList && index >= 0);
        QCOMPARE(screen.canMultiScreen(), withSource);
        if (!screen.hasChannelList()) {
            screen.openPanel();
            QVERIFY(!screen.panelOpen());
        }
    }

    void zappingFasterThanStreamsOpenEndsOnTheLastChoice() {
        // Opens are logged but stay unfinished until finishOpens(), so the key presses below
        // arrive while earlier streams are still opening.
        m_engine->holdOpens = true;
        PlayerScreen &screen = open(live(5, 0));
        for (int i = 0; i < 4; ++i)
            QVERIFY(screen.handleKey(Qt::Key_ChannelUp));
        // A held key repeats nothing.
        QVERIFY(!screen.handleKey(Qt::Key_ChannelUp, true));
        settle();
        QCOMPARE(screen.chIndex(), 4);
        QCOMPARE(opens().last(), QString("open http://p/live/14.m3u8"));
        // The first stream plus one for each of the four presses. Finishing them all later adds
        // none, so no late result starts a stream again.
        QCOMPARE(opens().size(), 5);
        m_engine->finishOpens(true);
        settle();
        // All the zapping went through a single player.
        QCOMPARE(m_enginesMade, 1);
        QCOMPARE(opens().size(), 5);
        QCOMPARE(screen.title(), QString("Channel 4"));

        // Back to the channel before, and back again.
        QVERIFY(screen.handleKey(Qt::Key_L));
        settle();
        QCOMPARE(screen.chIndex(), 3);
        screen.recallChannel();
        settle();
        QCOMPARE(screen.chIndex(), 4);

        // Closing while an open still waits stops and releases the one player.
        QVERIFY(screen.handleKey(Qt::Key_ChannelUp));
        screen.handleKey(Qt::Key_Escape);
        settle();
        QVERIFY(!screenOpen());
        // Exactly one stop and one release, even though several opens were started and one had not
        // finished.
        QCOMPARE(m_engine->calls.count("stop"), 1);
        QCOMPARE(m_engine->calls.count("release"), 1);
    }

    void aDecoderSwitchOfTheOldChannelDoesNotReopenIt() {
        PlayerScreen &screen = open(live(3, 0));
        // Keeps the decoder setting pending, so that the zap lands in the middle of the switch.
        m_engine->holdSets = true;
        m_engine->emitError(QStringLiteral("vd: Error while decoding frame!"));
        settle();
        QCOMPARE(m_engine->calls.last(), QString("set hwdec=auto-safe"));
        screen.zapBy(1);
        settle();
        // The switch for channel 10 completes only now, when channel 11 is playing. It must notice
        // the change and leave the stream alone; otherwise a third open would appear in the list.
        m_engine->finishSets();
        settle();
        QCOMPARE(opens(),
                 QStringList({"open http://p/live/10.m3u8", "open http://p/live/11.m3u8"}));
        QVERIFY(!screen.core().switching());
    }

    void onlyTheLastOfOverlappingZapsOpens() {
        PlayerScreen &screen = open(live(4, 0));
        // A decoder switch first, so that every zap resets the decoder and waits for it.
        m_engine->emitError(QStringLiteral("vd: Error while decoding frame!"));
        settle();
        QVERIFY(screen.core().decoderChanged());
        m_engine->holdSets = true;
        // Both zaps wait for the pending decoder reset. When it completes, the first finds that it
        // has been overtaken and gives up, and only index 2, stream 12, is opened.
        screen.zapBy(1);
        screen.zapBy(1);
        settle();
        m_engine->finishSets();
        settle();
        QCOMPARE(screen.chIndex(), 2);
        QCOMPARE(opens().last(), QString("open http://p/live/12.m3u8"));
        // The stream chosen last opens once; the one skipped never opens.
        QCOMPARE(opens().count("open http://p/live/12.m3u8"), 1);
        QVERIFY(!opens().contains("open http://p/live/11.m3u8"));
    }

    void backGoesOutOneLevelAtATime() {
        PlayerScreen &screen = open(live(3, 1));
        QSignalSpy toScreen(&screen, &PlayerScreen::focusScreen);
        QSignalSpy toPlayPause(&screen, &PlayerScreen::focusPlayPause);

        // Panel open, controls mode off: the first Escape closes the panel only.
        screen.openPanel();
        QVERIFY(screen.handleKey(Qt::Key_Escape));
        QVERIFY(!screen.panelOpen());
        QVERIFY(screenOpen());
        // With controls mode off, closing the panel gives the focus back to the screen as a whole.
        QCOMPARE(toScreen.size(), 1);

        // Controls mode on with the panel open: panel, then controls mode, then the screen.
        QVERIFY(screen.handleKey(Qt::Key_Enter));
        QVERIFY(screen.controlsMode());
        // Opening the panel does not end controls mode, so there are now three levels to leave.
        screen.openPanel();
        // Keys other than back are left to the focus movement inside the panel.
        QVERIFY(!screen.handleKey(Qt::Key_Down));
        QVERIFY(!screen.handleKey(Qt::Key_Space));
        // Outside the panel this key would zap; here it is refused and the channel stays the same.
        QVERIFY(!screen.handleKey(Qt::Key_PageUp));
        QCOMPARE(screen.chIndex(), 1);
        QVERIFY(screen.handleKey(Qt::Key_Escape));
        QVERIFY(!screen.panelOpen());
        // The first signal came from entering controls mode, the second from closing the panel,
        // which returns the focus to the play button instead of the screen.
        QCOMPARE(toPlayPause.size(), 2);
        QVERIFY(screen.controlsMode());
        QVERIFY(screen.handleKey(Qt::Key_Back));
        QVERIFY(!screen.controlsMode());
        QVERIFY(screenOpen());
        QVERIFY(screen.handleKey(Qt::Key_Escape));
        QVERIFY(!screenOpen());
        settle();
        QCOMPARE(m_engine->calls.count("stop"), 1);
        QVERIFY(m_engine->released);
        // A timer left running would call into a screen that is already closed.
        QVERIFY(m_clock->pendingTimers() == 0);
    }

    void choosingAChannelRowZapsAndClosesThePanel() {
        PlayerScreen &screen = open(live(3, 0));
        QAbstractItemModelTester tester(screen.channelNames(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList names;
        for (int row = 0; row < screen.channelNames()->rowCount(); ++row)
            names.append(screen.channelNames()->index(row).data().toString());
        QCOMPARE(names, QStringList({"Channel 0", "Channel 1", "Channel 2"}));
        screen.openPanel();
        // Goes through the same change of channel as zapping, and closes the panel as well.
        screen.chooseChannel(2);
        settle();
        QVERIFY(!screen.panelOpen());
        QCOMPARE(screen.chIndex(), 2);
        QCOMPARE(opens().last(), QString("open http://p/live/12.m3u8"));
    }

    void seekKeysOnMoviesOnly() {
        PlayerScreen &screen = open(movie());
        // The engine's position stays at 100000 after a seek, so each target below is counted from
        // there: 10 seconds either way for the arrows, 30 for the page keys.
        m_engine->pos = 100000;
        QVERIFY(screen.handleKey(Qt::Key_Right));
        QVERIFY(screen.handleKey(Qt::Key_Left));
        QVERIFY(screen.handleKey(Qt::Key_PageUp));
        QVERIFY(screen.handleKey(Qt::Key_PageDown));
        QVERIFY(screen.handleKey(Qt::Key_Space));
        QVERIFY(screen.handleKey(Qt::Key_MediaTogglePlayPause));
        // Ten seconds back from 3000 ms would be -7000; the target is held at 0.
        m_engine->pos = 3000;
        QVERIFY(screen.handleKey(Qt::Key_Left));
        settle();
        // The two logs are joined, seeks first and toggles after, so this checks the order within
        // each kind but not between them.
        QCOMPARE(m_engine->callsStartingWith("seek ") + m_engine->callsStartingWith("toggle"),
                 QStringList({"seek 110000", "seek 90000", "seek 130000", "seek 70000", "seek 0",
                              "toggle", "toggle"}));

        fresh();
        PlayerScreen &channelScreen = open(live(2, 0));
        // Arrows on a live channel are left to the focus movement.
        QVERIFY(!channelScreen.handleKey(Qt::Key_Right));
        QVERIFY(!channelScreen.handleKey(Qt::Key_Left));
        // Calls the seek directly, past the key handling, to show that a live channel refuses it
        // there too.
        channelScreen.seekBy(10000);
        settle();
        QVERIFY(m_engine->callsStartingWith("seek ").isEmpty());
    }

    void resumesAndSavesProgressThroughTheCore() {
        PlayerScreen &screen = open(movie(60000));
        // The resume seek waits for the duration to be known. The screen starts with 60000 and
        // asks for it once.
        m_engine->emitDuration(600000);
        settle();
        QCOMPARE(m_engine->callsStartingWith("seek "), QStringList({"seek 60000"}));
        m_engine->emitPosition(61000);
        // Ten seconds of playing are enough for progress to be saved without leaving the screen.
        m_clock->advance(10s);
        settle();
        QJsonArray recents = Store::recents("p1");
        QCOMPARE(recents.size(), 1);
        QJsonObject entry = recents.at(0).toObject();
        QCOMPARE(entry.value("key").toString(), QString("movies:7"));
        QCOMPARE(entry.value("pos").toInteger(), 61000);
        QCOMPARE(entry.value("dur").toInteger(), 600000);
        QCOMPARE(entry.value("name").toString(), QString("A Movie"));
        QCOMPARE(entry.value("stream_icon").toString(), QString("http://p/poster.jpg"));
        // Leaving saves where the user stopped.
        m_engine->pos = 120000;
        screen.close();
        settle();
        QCOMPARE(Store::recents("p1").at(0).toObject().value("pos").toInteger(), 120000);
    }

    void episodesOfThePlayingSeason() {
        // 201 has no number and 202 no title, so the labels must fill in: the first takes its
        // place in the list, 1, and the second the word Episode.
        m_source->seasons = {{"1", {episode("101", "1", "Pilot"), episode("102", "2", "Two")}},
                             {"2",
                              {episode("201", "", "Return"), episode("202", "7", ""),
                               episode("203", "8", "Finale")}}};
        // Progress saved earlier for 203 gives it a mark in the list and a position to resume
        // from.
        test::awaitOr(Store::saveProgress(
                          "p1", QJsonObject{{"key", "ep:203"}, {"pos", 50000}, {"dur", 900000}}),
                      30s, "the progress saved");
        PlayerScreen &screen = open(episodeOf("202"));
        QVERIFY(screen.hasEpisodes());
        QVERIFY(!screen.hasChannelList());
        // An index within the season being played: 202 is the second episode of season 2, and
        // season 1 is not listed.
        QCOMPARE(screen.currentEpisode(), 1);
        QStringList rows;
        for (const QVariant &row : screen.episodeRows()) {
            const QVariantMap map = row.toMap();
            rows.append(map.value("label").toString() +
                        (map.value("marked").toBool() ? " \u2022" : ""));
        }
        // The one playing is marked without saved progress; 203 has progress.
        QCOMPARE(rows, QStringList({"1. Return", "7. Episode \u2022", "8. Finale \u2022"}));

        // The playing row only closes the panel.
        screen.openPanel();
        screen.chooseEpisode(1);
        settle();
        QVERIFY(!screen.panelOpen());
        QCOMPARE(opens().size(), 1);

        // Another row saves this one's progress, opens that one and resumes it.
        m_engine->emitDuration(1000000);
        // The position to be saved for 202 when another episode is chosen.
        m_engine->emitPosition(300000);
        screen.openPanel();
        screen.chooseEpisode(2);
        QTRY_COMPARE(opens().last(), QString("open http://p/series/203.mkv"));
        // The most recent record comes first, so 202 now stands before the older one for 203.
        QCOMPARE(Store::recents("p1").at(0).toObject().value("key").toString(), QString("ep:202"));
        QCOMPARE(Store::recents("p1").at(0).toObject().value("pos").toInteger(), 300000);
        QCOMPARE(screen.core().key2(), QString("ep:203"));
        QCOMPARE(screen.title(), QString("Show - Finale"));
        // As with a movie, the saved 50000 is applied when the duration arrives and not at the
        // time of opening.
        m_engine->emitDuration(900000);
        settle();
        QCOMPARE(m_engine->callsStartingWith("seek ").last(), QString("seek 50000"));
        QCOMPARE(screen.currentEpisode(), 2);
    }

    void nextEpisodeFollowsTheEnd_data() {
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expectedOpen");
        QTest::newRow("counts down, then plays") << "101"
                                                 << "wait"
                                                 << "http://p/series/102.mkv";
        QTest::newRow("cancel") << "101"
                                << "cancel"
                                << "";
        QTest::newRow("back still leaves") << "101"
                                           << "back"
                                           << "";
        QTest::newRow("play now") << "101"
                                  << "now"
                                  << "http://p/series/102.mkv";
        // With nothing after 103 there is no countdown, and the end of the file leaves the screen
        // as it is.
        QTest::newRow("last episode") << "103"
                                      << "wait"
                                      << "";
    }
    void nextEpisodeFollowsTheEnd() {
        QFETCH(QString, playing);
        QFETCH(QString, action);
        QFETCH(QString, expectedOpen);
        m_source->seasons = {{"1",
                              {episode("101", "1", "Pilot"), episode("102", "2", "Two"),
                               episode("103", "3", "Three")}}};
        PlayerScreen &screen = open(episodeOf(playing));
        QCOMPARE(screen.hasNextEpisode(), playing != "103");
        if (screen.hasNextEpisode())
            QCOMPARE(screen.nextEpisodeTitle(), QString("2. Two"));
        // Playing on, nothing is counted down.
        m_engine->emitDuration(600000);
        m_engine->emitPosition(300000);
        m_engine->emitPicture(1280, 720, true);
        QCOMPARE(screen.countdown(), 0);
        // The engine stops at the end of the file.
        m_engine->emitPosition(599600);
        m_engine->emitPicture(1280, 720, false);
        settle();
        // Taken before the action, so that the checks below count just the opens that the action
        // or the countdown causes.
        const int opened = opens().size();
        if (playing == "103") {
            QCOMPARE(screen.countdown(), 0);
        } else {
            QCOMPARE(screen.countdown(), PlayerScreen::kNextEpisodeCountdown);
            QVERIFY(screen.overlayShown());
            m_clock->advance(1s);
            QCOMPARE(screen.countdown(), PlayerScreen::kNextEpisodeCountdown - 1);
        }
        if (action == "cancel") {
            screen.cancelCountdown();
            QCOMPARE(screen.countdown(), 0);
            QVERIFY(screenOpen());
        } else if (action == "back") {
            QVERIFY(screen.handleKey(Qt::Key_Escape));
            QVERIFY(!screenOpen());
            // Leaving takes the countdown with it: nothing opens afterwards.
            m_clock->advance(std::chrono::seconds(PlayerScreen::kNextEpisodeCountdown + 1));
            settle();
            QCOMPARE(opens().size(), opened);
            // The checks below use the screen, which must not be touched once it has closed.
            return;
        } else if (action == "now") {
            screen.nextEpisode();
        }
        // Also runs after playing at once or cancelling: the countdown must be gone by then, or it
        // would open an episode a second time or against the user's wish.
        m_clock->advance(std::chrono::seconds(PlayerScreen::kNextEpisodeCountdown + 1));
        settle();
        if (expectedOpen.isEmpty()) {
            QCOMPARE(opens().size(), opened);
            QCOMPARE(screen.countdown(), 0);
        } else {
            QTRY_COMPARE(opens().size(), opened + 1);
            QCOMPARE(opens().last(), "open " + expectedOpen);
            QCOMPARE(screen.core().key2(), QString("ep:102"));
            QCOMPARE(screen.countdown(), 0);
        }
    }

    void nowOnFollowsTheChannel() {
        const qint64 now = 1700000000;
        // The clock counts milliseconds while the guide's timestamps are in seconds.
        m_clock->setMs(now * 1000);
        const auto programme = [](const QString &title, qint64 begin, qint64 end) {
            GuideEntry entry;
            entry.set(u"title", title);
            entry.set(u"start_timestamp", QString::number(begin));
            entry.set(u"stop_timestamp", QString::number(end));
            return entry;
        };
        // Filed under stream id 10, which is Channel 0. At now the first programme has ended and
        // the second runs for another 1200 seconds, when the third begins.
        m_source->guides.insert("10", {programme("Earlier", now - 7200, now - 3600),
                                       programme("The News", now - 600, now + 1200),
                                       programme("Later", now + 1200, now + 4800)});
        PlayerScreen &screen = open(live(2, 0));
        QTRY_COMPARE(screen.nowOnTitle(), QString("The News"));
        QCOMPARE(screen.nowOnTimes(),
                 guide::hm(now - 600) + QString(" \u2013 ") + guide::hm(now + 1200));
        // The next channel has no guide; coming back shows the programme on by then.
        screen.zapBy(1);
        settle();
        QCOMPARE(screen.nowOnTitle(), QString());
        // 1500 seconds on, The News has ended at 1200 and Later runs until 4800. A title
        // remembered from the first visit would be out of date.
        m_clock->setMs((now + 1500) * 1000);
        screen.zapBy(-1);
        QTRY_COMPARE(screen.nowOnTitle(), QString("Later"));
    }

    void connectingUntilThePictureOrTheError() {
        PlayerScreen &screen = open(live(2, 0));
        QVERIFY(screen.connecting());
        QCOMPARE(screen.title(), QString("Channel 0"));
        m_engine->emitPicture(1280, 720, true);
        QVERIFY(!screen.connecting());
        // Another channel connects again; a refused address is left only after the quiet
        // interval that follows the engine's last error.
        m_engine->openResult = false;
        // Opens so far, so the loop can count those of the new channel alone.
        const int before = int(opens().size());
        screen.zapBy(1);
        settle();
        QVERIFY(screen.connecting());
        const int addresses = int(screen.core().urls().size());
        // With a single address the loop could not show the move from one to the next.
        QVERIFY(addresses > 1);
        // Each address is tried once. After its error nothing happens for 6999 ms, and at 7000 ms
        // the next one is opened or, after the last, the error is shown. With two addresses that
        // makes two opens and then the error.
        for (int i = 1; i <= addresses; ++i) {
            QCOMPARE(opens().size(), before + i);
            QVERIFY(!screen.hasError());
            m_engine->emitError(QStringLiteral("Failed to open"));
            m_clock->advance(6999ms);
            settle();
            QCOMPARE(opens().size(), before + i);
            m_clock->advance(1ms);
            settle();
        }
        QVERIFY(screen.hasError());
        QVERIFY(!screen.connecting());
        QCOMPARE(opens().size(), before + addresses);
    }

    void episodesAbsentWhenTheSeriesCannotBeRead_data() {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("playing");
        QTest::newRow("request fails") << true << "101";
        // The request succeeds, but no season contains the episode being played, so there is no
        // season to list.
        QTest::newRow("not in any season") << false << "999";
    }
    void episodesAbsentWhenTheSeriesCannotBeRead() {
        QFETCH(bool, fail);
        QFETCH(QString, playing);
        m_source->failEpisodes = fail;
        m_source->seasons = {{"1", {episode("101", "1", "Pilot")}}};
        PlayerScreen &screen = open(episodeOf(playing));
        // Asked once and not again after a failure.
        QCOMPARE(m_source->episodeRequests, 1);
        QVERIFY(!screen.hasEpisodes());
        screen.openPanel();
        QVERIFY(!screen.panelOpen());
        // A missing episode list costs the panel, not the playback.
        QVERIFY(screenOpen());
    }

    void oneEpisodeSeries() {
        m_source->seasons = {{"1", {episode("101", "1", "Only")}}};
        PlayerScreen &screen = open(episodeOf("101"));
        QVERIFY(screen.hasEpisodes());
        screen.openPanel();
        // Row 0 is the episode already playing, so choosing it closes the panel without opening
        // the stream again.
        screen.chooseEpisode(0);
        settle();
        QCOMPARE(opens().size(), 1);
        QVERIFY(!screen.panelOpen());
    }

    void speedAndPictureSizeMenus() {
        // Saved before the screen opens, which applies the stored picture size as it starts.
        test::awaitOr(Store::setAspect("cover"), 30s, "the picture size saved");
        PlayerScreen &screen = open(movie());
        settle();
        QCOMPARE(screen.aspect(), QString("cover"));
        QCOMPARE(m_engine->callsStartingWith("set panscan").last(), QString("set panscan=1.0"));

        screen.speedMenu();
        PlayerSheet *sheet = lastSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->title(), QString("Speed"));
        QCOMPARE(labels(sheet), QStringList({"0.5x", "0.75x", "1.0x *", "1.25x", "1.5x", "2.0x"}));
        // Rows count from 0, so 4 is the fifth speed, 1.5x. It is kept in the store as well as
        // sent to the engine.
        sheet->choose(4);
        settle();
        QCOMPARE(screen.speed(), 1.5);
        QCOMPARE(Store::speed(), 1.5);
        QCOMPARE(m_engine->callsStartingWith("rate ").last(), QString("rate 1.5"));

        screen.aspectMenu();
        sheet = lastSheet();
        QCOMPARE(sheet->title(), QString("Picture size"));
        QCOMPARE(labels(sheet),
                 QStringList({"Fit (original ratio)", "Zoom (fill, crop edges) *", "Stretch"}));
        // The stored words are easily confused: cover is the row called Zoom, and fill is the row
        // called Stretch.
        sheet->choose(2);
        settle();
        QCOMPARE(Store::aspect(), QString("fill"));
        QCOMPARE(m_engine->callsStartingWith("set keepaspect").last(),
                 QString("set keepaspect=no"));
        // Stretch also has to undo the earlier zoom; setting keepaspect alone would leave panscan
        // at 1.0.
        QCOMPARE(m_engine->callsStartingWith("set panscan").last(), QString("set panscan=0.0"));

        // Dismissing a sheet changes nothing.
        screen.speedMenu();
        lastSheet()->dismiss();
        settle();
        QCOMPARE(Store::speed(), 1.5);
    }

    void trackMenus() {
        // The first track has neither title nor language and is shown by number; the second is
        // joined from both.
        m_engine->subList = {{"1", "", "", "subrip", false, false},
                             {"2", "Forced", "ara", "subrip", true, false}};
        m_engine->subSelected = "2";
        PlayerScreen &screen = open(movie());
        screen.subtitleMenu();
        PlayerSheet *sheet = lastSheet();
        QCOMPARE(sheet->title(), QString("Subtitles"));
        QCOMPARE(labels(sheet), QStringList({"Off", "Track 1", "Forced - ara *"}));
        // Row 0 is Off, so the tracks start at row 1.
        sheet->choose(1);
        settle();
        QCOMPARE(m_engine->calls.last(), QString("sid 1"));
        screen.subtitleMenu();
        lastSheet()->choose(0);
        settle();
        QCOMPARE(m_engine->calls.last(), QString("sid no"));

        // No audio tracks: one row that does nothing.
        screen.audioMenu();
        sheet = lastSheet();
        QCOMPARE(labels(sheet), QStringList({"No other audio tracks"}));
        // Remembered to show that the placeholder row sends the engine nothing.
        const int before = int(m_engine->calls.size());
        sheet->choose(0);
        settle();
        QCOMPARE(m_engine->calls.size(), before);

        m_engine->audioList = {{"1", "", "eng", "aac", true, false},
                               {"2", "", "", "ac3", false, false}};
        m_engine->audioSelected = "1";
        screen.audioMenu();
        sheet = lastSheet();
        QCOMPARE(labels(sheet), QStringList({"eng *", "Track 2"}));
        // The audio menu has no Off row, so here row 1 is the second track.
        sheet->choose(1);
        settle();
        QCOMPARE(m_engine->calls.last(), QString("aid 2"));
    }

    void menuTitlesAndTrackNamesStayAsTheyAre() {
        AppState::instance()->setLang("ar");
        // The language is shared by the whole process. A failed comparison returns from the test
        // early, and the guard still puts English back for the tests that follow.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        PlayerScreen &screen = open(movie());
        const QList<std::pair<void (PlayerScreen::*)(), QString>> menus{
            {&PlayerScreen::speedMenu, "Speed"},
            {&PlayerScreen::aspectMenu, "Picture size"},
            {&PlayerScreen::subtitleMenu, "Subtitles"},
            {&PlayerScreen::audioMenu, "Audio"}};
        for (const auto &[menu, title] : menus) {
            (screen.*menu)();
            QCOMPARE(lastSheet()->title(), title);
            lastSheet()->dismiss();
            settle();
        }
        // The rows that are words of the player's own are in the user's language.
        screen.audioMenu();
        QVERIFY(labels(lastSheet()).constFirst() != QString("No other audio tracks"));
        lastSheet()->dismiss();
        settle();
        // Track names, including the numbered fallback, are not translated, unlike the placeholder
        // row above.
        m_engine->audioList = {{"1", "", "", "aac", true, false}};
        m_engine->audioSelected = "1";
        screen.audioMenu();
        QCOMPARE(labels(lastSheet()), QStringList{"Track 1 *"});
    }

    void informationSheet() {
        m_engine->videoList = {{"1", "", "", "h264", true, false}};
        m_engine->audioList = {{"1", "", "", "aac", true, false}};
        PlayerScreen &screen = open(live(2, 0));
        screen.infoSheet();
        PlayerSheet *sheet = lastSheet();
        QVERIFY(sheet->info());
        QCOMPARE(sheet->title(), QString("Info"));
        QStringList rows;
        for (const auto &row : sheet->rowList())
            rows.append(row.label + "=" + row.value);
        // Before the first picture the resolution is a dash. A channel's first address is an HLS
        // one, and hardware decoding is off in a new store.
        QCOMPARE(rows, QStringList({"Name=Channel 0", "Resolution=-", "Stream format=HLS (m3u8)",
                                    "Decoding=Software"}));
        sheet->choose(0);
        settle();
        m_engine->emitPicture(1920, 1080, true);
        test::awaitOr(Store::setHwAccel(true), 30s, "the hardware decoding setting saved");
        // The sheet is built when it is opened, so the new picture size and decoding setting
        // appear in this second one.
        screen.infoSheet();
        rows.clear();
        for (const auto &row : lastSheet()->rowList())
            rows.append(row.label + "=" + row.value);
        QVERIFY(rows.contains("Resolution=1920 x 1080"));
        QVERIFY(rows.contains("Decoding=Hardware"));
    }

    void favouriteHeartFollowsTheChannel() {
        PlayerScreen &screen = open(live(3, 0));
        QVERIFY(screen.hasFavRecord());
        QVERIFY(!screen.isFavourite());
        screen.toggleFavourite();
        QTRY_VERIFY(screen.isFavourite());
        // The player tells it itself, where its view keeps it clear of the controls.
        QCOMPARE(screen.notice(), QString("Added to Favorites"));
        QVERIFY(m_nav->messages.isEmpty());
        // The notice lasts one second of the manual clock: still there at 999 ms, gone at 1000.
        m_clock->advance(999ms);
        QCOMPARE(screen.notice(), QString("Added to Favorites"));
        m_clock->advance(1ms);
        QCOMPARE(screen.notice(), QString());
        // The key is made of the section and the stream id, and the channel itself is stored under
        // item.
        const QJsonObject stored = Store::favorites("p1").at(0).toObject();
        QCOMPARE(stored.value("key").toString(), QString("live:10"));
        QCOMPARE(stored.value("section").toString(), QString("live"));
        QCOMPARE(stored.value("name").toString(), QString("Channel 0"));
        QCOMPARE(stored.value("item").toObject().value("stream_id").toInteger(), 10);

        screen.zapBy(1);
        QVERIFY(!screen.isFavourite());
        screen.zapBy(-1);
        QVERIFY(screen.isFavourite());
        screen.toggleFavourite();
        QTRY_COMPARE(screen.notice(), QString("Removed from Favorites"));
        QVERIFY(!screen.isFavourite());
        QVERIFY(Store::favorites("p1").isEmpty());

        // A movie's heart is its favourite record; without one there is no heart.
        fresh();
        PlayerScreen &film = open(movie());
        QVERIFY(film.hasFavRecord());
        PlayerScreenInputs catchup = movie();
        // Without a favourite record there is nothing to store, so the toggle below must do
        // nothing.
        catchup.favEntry.reset();
        fresh();
        PlayerScreen &programme = open(catchup);
        QVERIFY(!programme.hasFavRecord());
        programme.toggleFavourite();
        settle();
        QVERIFY(Store::favorites("p1").isEmpty());
    }

    void multiScreenPausesAndResumes() {
        // Stands for the time multi-screen stays open: the opener's coroutine waits until this is
        // fired.
        auto closed = std::make_shared<OneShot>();
        QString givenProfile;
        PlayerScreen::setMultiScreenOpener(
            [closed, &givenProfile](Navigator *, std::shared_ptr<Library>, std::shared_ptr<Source>,
                                    QString profile) -> QCoro::Task<> {
                givenProfile = profile;
                co_await waitFor(closed);
            });
        PlayerScreenInputs in = live(2, 0);
        in.library = std::make_shared<Library>(nullptr, QStringLiteral("p1"));
        PlayerScreen &screen = open(in);
        QVERIFY(screen.canMultiScreen());
        screen.multiScreen();
        settle();
        QCOMPARE(m_engine->calls.last(), QString("pause"));
        QCOMPARE(givenProfile, QString("p1"));
        // The opener's task ends here, and that is what tells the player to resume.
        closed->fire();
        settle();
        QCOMPARE(m_engine->calls.last(), QString("play"));
    }

    void retryStartsOverFromTheFirstUrl() {
        PlayerScreen &screen = open(live(2, 0));
        // The first error and 7 quiet seconds lead to the .ts address, the second to the error
        // state, since no address is left.
        m_engine->emitError("tcp: Connection refused");
        m_clock->advance(7s);
        settle();
        QCOMPARE(opens().last(), QString("open http://p/live/10.ts"));
        m_engine->emitError("tcp: Connection refused");
        m_clock->advance(7s);
        QVERIFY(screen.hasError());
        QVERIFY(!screen.buffering() || screen.hasError());
        screen.retry();
        settle();
        QVERIFY(!screen.hasError());
        // Retry goes back to the start of the list and does not repeat the address that failed
        // last.
        QCOMPARE(opens().last(), QString("open http://p/live/10.m3u8"));
    }
};

QTEST_GUILESS_MAIN(PlayerScreenTest)
#include "player_screen_test.moc"
