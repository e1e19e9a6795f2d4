/*
 * Drives a player page through key presses, clicks and direct calls, and judges it by focus, item
 * properties, engine state and window pixels. The test streams, loopback server, store and
 * scripted source are built once in initTestCase(), while init() gives every test row a fresh QML
 * engine, window and navigator. A test builds its inputs with channels() or movie(), hands them to
 * open(), polls until the page reaches the wanted state, and finishes with leaveByKeys().
 * cleanup() then closes whatever a failed test left open, before the engine goes away. Language
 * and store settings outlive a row, so a test that depends on them has to set them before opening
 * its page.
 */
#include "core/app_state.h"
#include "core/i18n.h"
#include "playback/mpv_engine.h"
#include "playback/video_output.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/navigator_host.h"
#include "support/scratch.h"
#include "support/scripted_source.h"
#include "support/test_streams.h"
#include "support/view_driver.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// An upper bound for polling, not a fixed wait: the QTRY macros return as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr int kPlayLimitMs = 30000;
// The error view waits 7 quiet seconds after the last error before it shows.
constexpr int kErrorLimitMs = 30000;

// The id decides which stream is served: the lambda in initTestCase() reads stream_id back as text
// and compares it with "1".
ContentItem channel(int id, const QString &name) {
    ContentItem item;
    item.setNumber(u"stream_id", id);
    item.set(u"name", name);
    return item;
}

} // namespace

// The player page in a real window, with real libmpv playing streams made by the test and
// served over loopback: it shows the picture, is driven by the keyboard alone, draws the
// subtitles itself, shows bad streams as errors, and Back always leaves.
class PlayerViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT

    test::TestStreams m_streams;
    // Declared after m_streams and before m_source, so it is destroyed before the files it serves
    // and after this class lets go of the source, whose lambda keeps a raw pointer to it.
    std::unique_ptr<test::StreamServer> m_server;
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    // Borrowed from the window's navigator property in init(), so it must not be used once
    // cleanup() has destroyed the engine.
    Navigator *m_nav = nullptr;
    std::shared_ptr<test::ScriptedSource> m_source;
    // Watches the page without owning it. It turns null when the page is destroyed, which is what
    // cleanup() waits for.
    QPointer<PlayerScreen> m_screen;

    // A missing item counts as not shown. Any opacity above 0 counts as shown, so waiting for
    // !shown() waits until a fade has finished. Opacity is the item's own, not that of its
    // parents.
    bool shown(const char *name) {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->opacity() > 0;
    }
    // The inputs come by value, so a test can alter what channels() or movie() returned before
    // passing it on. The profile id is overwritten here for every page.
    PlayerScreen *open(PlayerScreenInputs in) {
        in.profileId = QStringLiteral("p1");
        auto *screen = new PlayerScreen(std::move(in), m_nav);
        m_screen = screen;
        m_nav->push(screen, PlayerScreen::view());
        return screen;
    }
    // The first address becomes the main one and the rest become alternatives. For index 0 the
    // source returns one address, ending in /stream.ts, so alts is empty. The index must be 0 or
    // 1, as at() does not accept others.
    PlayerScreenInputs channels(int index) {
        PlayerScreenInputs in;
        in.channels = QList<ContentItem>{channel(1, "Loopback TS"), channel(2, "Loopback HLS")};
        in.channelIndex = index;
        in.live = true;
        in.source = m_source;
        const QStringList urls = m_source->liveItemUrls(in.channels->at(index));
        in.url = urls.value(0);
        in.alts = urls.mid(1);
        in.title = in.channels->at(index).text(key::name);
        return in;
    }
    // Sets no channels, source or live flag, which is what separates a film from a channel here.
    // The same key is used whatever the path.
    PlayerScreenInputs movie(const QString &path) {
        PlayerScreenInputs in;
        in.url = m_server->url(path).toString();
        in.title = QStringLiteral("Loopback movie");
        in.key = QStringLiteral("movies:1");
        return in;
    }
    // The frame count is tested first, so the costly window grab is skipped until at least four
    // frames were rendered. The grab then proves that a picture reached the window, but it cannot
    // tell which stream drew it.
    bool pictureShows() {
        auto *video = qobject_cast<VideoOutput *>(item("video"));
        return video && video->framesRendered() > 3 && test::hasPicture(m_window->grabWindow());
    }
    // Closes the screen with Escape until it is gone (at most three levels), then checks its
    // player was let go.
    void leaveByKeys() {
        // Taken before any key is pressed, because the page may be gone afterwards. Being weak, it
        // does not keep the handle alive; without a page or an MpvEngine it stays empty and counts
        // as expired.
        std::weak_ptr<mpv_handle> handle;
        if (m_screen) {
            if (auto *engine = qobject_cast<MpvEngine *>(m_screen->playerObject()))
                handle = engine->handle();
        }
        // Checks before each press, so no further Escape is sent once the page has closed.
        for (int i = 0; i < 3 && m_screen && !m_screen->isClosed(); ++i)
            key(Qt::Key_Escape);
        // A failed check returns from this helper alone; the lines after the call in the test
        // still run.
        QVERIFY(!m_screen || m_screen->isClosed());
        // Closing and destruction may finish in later event loop turns, so the empty stack, the
        // missing video item and the released handle are polled for.
        QTRY_COMPARE(m_nav->depth(), 0);
        QTRY_VERIFY(!item("video"));
        // No player is left behind: libmpv's handle is gone too.
        QTRY_VERIFY(handle.expired());
    }

public:
    PlayerViewTest() : test::ViewDriver(FocusName::Control) {}

private Q_SLOTS:
    void initTestCase() {
        // Qt takes the graphics API before the first Quick window exists and the style before any
        // QML using Controls is loaded, so both come ahead of init().
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QQuickStyle::setStyle("Basic");
        QString error;
        // Has to succeed before the server and the file paths below are used. A failure in
        // initTestCase() makes Qt Test skip all the test functions.
        QVERIFY2(m_streams.generate(&error), qPrintable(error));
        m_server = std::make_unique<test::StreamServer>(m_streams.dir());
        test::HttpServer &http = m_server->http();
        // The first byte is held back for 600000 ms, ten minutes, far beyond the time limits in
        // this class, so the page stays waiting for data.
        http.route("/hang.ts", [](const test::Request &) {
            test::Response response = test::Response::text("", 200);
            response.firstByteDelayMs = 600000;
            return response;
        });
        // Answers with status 200, so the failure has to come from the content, unlike the 404
        // row, where the request itself is refused.
        http.route("/page.ts", [](const test::Request &) {
            test::Response response =
                test::Response::text("<html><body>Not a stream</body></html>", 200);
            response.setHeader("Content-Type", "text/html");
            return response;
        });
        // Copied into the handler, which runs long after this function has returned. The
        // connection is cut after a third of the file: 900000 bytes would stop at 300000.
        const QString ts = m_streams.file("stream.ts");
        http.route("/cut.ts", [ts](const test::Request &request) {
            test::Response response = test::fileResponse(ts, request);
            response.cutAfterBytes = QFileInfo(ts).size() / 3;
            return response;
        });
        m_dir = std::make_unique<test::Scratch>();
        // The store lives in the scratch directory, so that must be created first. It is opened
        // once and shared by all tests.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");

        // A film with an Arabic subtitle, to see right-to-left text drawn by the view.
        QFile srt(m_streams.file("ar.srt"));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        // The cue runs from 0 to 9 seconds, so the later seek to 1000 ms lands inside it. Its text
        // must stay equal to the expected value in the arabic row of
        // subtitlesDrawnByTheView_data().
        srt.write("1\n00:00:00,000 --> 00:00:09,000\n\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "
                  "\xd8\xa8\xd9\x83\xd9\x85 2026\n\n");
        // Closing flushes the text to disk before ffmpeg reads the file.
        srt.close();
        QProcess ffmpeg;
        // Picture and sound are copied from the film and the subtitle comes from the second input;
        // the later -c:s overrides the general copy for subtitles. The result is written beside
        // the other streams, so the server offers it as /arabic.mkv. If ffmpeg cannot be started,
        // the wait below returns false.
        ffmpeg.start("ffmpeg",
                     {"-hide_banner", "-loglevel", "error", "-y", "-i", m_streams.file("movie.mp4"),
                      "-i", srt.fileName(), "-map", "0:v", "-map", "0:a", "-map", "1:s", "-c",
                      "copy", "-c:s", "srt", m_streams.file("arabic.mkv")});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);

        m_source = std::make_shared<test::ScriptedSource>();
        test::StreamServer *server = m_server.get();
        // Id "1" gets the transport stream and any other id the HLS playlist, so switching channel
        // also switches the kind of stream.
        m_source->channelUrls = [server](const ContentItem &item) {
            return QStringList{server
                                   ->url(item.text(key::stream_id) == QLatin1String("1")
                                             ? QStringLiteral("/stream.ts")
                                             : QStringLiteral("/hls/stream.m3u8"))
                                   .toString()};
        };
    }

    void init() {
        // An earlier row may have left Arabic set, and several tests compare English titles and
        // headings.
        test::awaitOr(setLang(QStringLiteral("en")), 60s, "the language change");
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->loadData(test::kNavigatorHost);
        // QML that fails to load leaves this list empty, and constFirst() below needs at least one
        // entry.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        setWindow(m_window);
        QVERIFY(m_window);
        m_nav = m_window->property("navigator").value<Navigator *>();
        QVERIFY(m_nav);
        // Pages are opened, and keys sent, only after the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Also runs after a failed test, when leaveByKeys() may not have been reached. The page must
    // be destroyed while its engine still lives; resetting the engine then destroys the window, so
    // the plain pointer is cleared.
    void cleanup() {
        if (m_screen)
            m_nav->close(m_screen);
        QTRY_VERIFY(!m_screen);
        m_engine.reset();
        m_window = nullptr;
    }

    void channelsByKeyboardAlone_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("arabic") << "ar";
    }
    void channelsByKeyboardAlone() {
        QFETCH(QString, lang);
        // Set before the page is opened, so the page is built in the language and direction under
        // test.
        test::awaitOr(setLang(lang), 60s, "the language change");
        PlayerScreen *screen = open(channels(0));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);
        QVERIFY(shown("overlay"));
        QVERIFY(!shown("timeLine"));
        QVERIFY(shown("channelsEntry"));
        shot(lang + "-1-playing");

        // Enter: the controls take the keys, starting at play/pause.
        key(Qt::Key_Return);
        // The mode is expected to change within the key press itself and is checked at once, while
        // focus may follow later and is polled.
        QVERIFY(screen->controlsMode());
        QTRY_COMPARE(focused(), QString("playPauseControl"));
        // The arrows follow the screen as drawn; right to left the list entry lies the
        // other way.
        key(Qt::Key_Down);
        const Qt::Key along = lang == "ar" ? Qt::Key_Right : Qt::Key_Left;
        // Stops at the entry or after six presses, so a broken focus path ends in the comparison
        // below, which names the item that was reached, instead of looping forever.
        for (int i = 0; i < 6 && focused() != "channelsEntry"; ++i)
            key(along);
        QTRY_COMPARE(focused(), QString("channelsEntry"));
        shot(lang + "-2-controls");
        key(Qt::Key_Return);
        QVERIFY(screen->panelOpen());
        QTRY_COMPARE(focused(), QString("panelList"));
        QTRY_VERIFY(shown("sidePanel"));
        // The panel's close button lies above its list.
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QString("panelClose"));
        key(Qt::Key_Down);
        QTRY_COMPARE(focused(), QString("panelList"));
        // The page opened on index 0, so one step down marks index 1, and Return should both
        // choose it and close the panel.
        key(Qt::Key_Down);
        shot(lang + "-3-panel");
        key(Qt::Key_Return);
        QVERIFY(!screen->panelOpen());
        QCOMPARE(screen->chIndex(), 1);
        QCOMPARE(screen->title(), QString("Loopback HLS"));
        QTRY_COMPARE(focused(), QString("playPauseControl"));
        // The engine is asked first, because pictureShows() goes by a frame count and pixels and
        // could accept what the first channel drew.
        QTRY_VERIFY_WITH_TIMEOUT(screen->core().width() > 0 && screen->playing(), kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);

        // A menu from the keyboard: the sheet takes the keys, Escape gives them back.
        key(Qt::Key_Up);
        // Climbs to the top row first, then moves sideways in the direction opposite to the one
        // that led to the channel list.
        for (int i = 0; i < 6 && focused() != "infoControl"; ++i)
            key(Qt::Key_Up);
        for (int i = 0; i < 6 && focused() != "infoControl"; ++i)
            key(lang == "ar" ? Qt::Key_Left : Qt::Key_Right);
        QTRY_COMPARE(focused(), QString("infoControl"));
        key(Qt::Key_Return);
        QTRY_COMPARE(focused(), QString("sheetRows"));
        shot(lang + "-4-info");
        key(Qt::Key_Escape);
        // Escape must close the sheet alone: focus returns to the button that opened it and
        // controls mode stays on, leaving two more levels to go back through.
        QTRY_COMPARE(focused(), QString("infoControl"));
        QVERIFY(screen->controlsMode());

        // Back: out of controls mode, then out of the page.
        key(Qt::Key_Escape);
        QVERIFY(!screen->controlsMode());
        QVERIFY(!screen->isClosed());
        leaveByKeys();
    }

    void subtitlesDrawnByTheView_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("english") << "/movie.mp4" << test::TestStreams::kSubtitleText;
        QTest::newRow("arabic") << "/arabic.mkv"
                                << QString::fromUtf8("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 "
                                                     "\xd8\xa8\xd9\x83\xd9\x85 2026");
    }
    void subtitlesDrawnByTheView() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        PlayerScreen *screen = open(movie(path));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);
        QVERIFY(shown("timeLine"));
        // Takes the part before the dot and turns the slash into a dash: "/movie.mp4" gives
        // "movie-overlay-movie".
        shot(QStringLiteral("movie-overlay") + path.section('.', 0, 0).replace('/', '-'));
        auto *player = qobject_cast<EnginePlayer *>(screen->playerObject());
        // The picture can show before the tracks are listed, and the menu opened next needs one to
        // choose.
        QTRY_VERIFY_WITH_TIMEOUT(!player->subtitleTracks().isEmpty(), kPlayLimitMs);
        // libmpv draws none: the subtitles are the view's, once one is chosen from the menu.
        screen->subtitleMenu();
        QTRY_COMPARE(focused(), QString("sheetRows"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        // A busy machine may have played past the subtitle by now: back to where it shows.
        QVERIFY(test::awaitOr(player->pause(), 60s, "the pause"));
        QVERIFY(test::awaitOr(player->seek(1000), 60s, "the seek"));
        QTRY_COMPARE_WITH_TIMEOUT(item("subtitleText")->property("text").toString(), expected,
                                  kPlayLimitMs);
        QVERIFY(shown("subtitleBand"));
        // A tap toggles the overlay. It is showing here, so this hides it and the shot holds the
        // subtitles over the bare picture.
        screen->tapPicture();
        QTRY_VERIFY(!shown("overlay"));
        shot(QStringLiteral("subtitles") + path.section('.', 0, 0).replace('/', '-'));
        leaveByKeys();
    }

    void movieControlsByKeyboard() {
        PlayerScreen *screen = open(movie("/movie.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);
        auto *player = qobject_cast<EnginePlayer *>(screen->playerObject());
        // With playback paused, the position no longer advances by itself, so the changes checked
        // below come from the arrow keys.
        QVERIFY(test::awaitOr(player->pause(), 60s, "the pause"));
        QVERIFY(test::awaitOr(player->seek(3000), 60s, "the seek"));
        // Integer division accepts any position from 3000 to 3999 ms, as a seek need not land on
        // the exact millisecond.
        QTRY_COMPARE_WITH_TIMEOUT(player->position() / 1000, 3, kPlayLimitMs);
        key(Qt::Key_Return);
        QTRY_COMPARE(focused(), QString("playPauseControl"));
        for (int i = 0; i < 4 && focused() != "timeSlider"; ++i)
            key(Qt::Key_Down);
        QTRY_COMPARE(focused(), QString("timeSlider"));
        // The timeline steps from the engine's position: right goes forward, left back.
        key(Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 3500, kPlayLimitMs);
        const qint64 ahead = player->position();
        key(Qt::Key_Left);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < ahead, kPlayLimitMs);
        // Moving sideways along the bottom row never reaches Close.
        key(Qt::Key_Down);
        QVERIFY(focused() != "timeSlider");
        // Checked after every press, since focus could pass through Close and move on before a
        // single check at the end.
        for (int i = 0; i < 10; ++i) {
            key(Qt::Key_Right);
            QVERIFY2(focused() != "closeControl", "moving right reached Close");
        }
        leaveByKeys();
    }

    void menusOpenFromAClick_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QSize>("window");
        const QSize large(1280, 720);
        QTest::newRow("audio") << "audioEntry"
                               << "Audio" << false << large;
        QTest::newRow("audio, live") << "audioEntry"
                                     << "Audio" << true << large;
        // The bottom row is wider than the window and scrolls sideways.
        QTest::newRow("audio, small window") << "audioEntry"
                                             << "Audio" << true << QSize(420, 400);
        QTest::newRow("subtitles") << "subtitlesEntry"
                                   << "Subtitles" << false << large;
        QTest::newRow("speed") << "speedEntry"
                               << "Speed" << false << large;
    }
    void menusOpenFromAClick() {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(bool, live);
        QFETCH(QSize, window);
        m_window->resize(window);
        // Restores the size even when a failed check returns early.
        const auto size = qScopeGuard([this] { m_window->resize(1280, 720); });
        PlayerScreen *screen = open(live ? channels(0) : movie("/movie.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);
        waitSettled();
        // The overlay may have hidden itself while the picture was awaited. The test is needed
        // because a tap on a visible overlay would hide it.
        if (!screen->overlayShown())
            screen->tapPicture();
        QTRY_VERIFY(shown(qPrintable(entry)));
        QQuickItem *button = item(entry);
        // mouseClick() wants window coordinates, so the button's centre is mapped from its own: a
        // 100 by 40 button is clicked at its local point (50, 20). That point has to lie inside
        // the window, which matters for the 420 pixel wide row.
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        QTRY_VERIFY2(shown("sheetTitle"), qPrintable(entry + " opened no sheet"));
        QCOMPARE(item("sheetTitle")->property("text").toString(), title);
        key(Qt::Key_Escape);
        // Waits for the sheet's title item to be gone altogether, not merely hidden, before Escape
        // is used to leave the page.
        QTRY_VERIFY(!item("sheetTitle"));
        leaveByKeys();
    }

    void pictureSizes_data() {
        QTest::addColumn<QString>("aspect");
        QTest::addColumn<bool>("barsAboveAndBelow");
        QTest::addColumn<bool>("barsBeside");
        QTest::newRow("fit") << "fit" << true << false;
        QTest::newRow("cover") << "cover" << false << false;
        QTest::newRow("fill") << "fill" << false << false;
    }
    // A wide picture in a squarer window: whole with bars, cropped, or stretched.
    void pictureSizes() {
        QFETCH(QString, aspect);
        QFETCH(bool, barsAboveAndBelow);
        QFETCH(bool, barsBeside);
        // Saved before the page opens, because the page is expected to have this value straight
        // away. The store is shared, so the last row's value carries over into later tests.
        test::awaitOr(Store::setAspect(aspect), 60s, "the picture size saved");
        m_window->resize(720, 600);
        PlayerScreen *screen = open(movie("/movie.mp4"));
        QCOMPARE(screen->aspect(), aspect);
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);
        screen->tapPicture();
        QTRY_VERIFY(!shown("overlay"));
        // Adds the three colour channels and allows for near black: (9, 10, 10) sums to 29 and is
        // dark, (10, 10, 10) sums to 30 and is not.
        const auto dark = [](const QImage &frame, int x, int y) {
            const QColor c = frame.pixelColor(x, y);
            return c.red() + c.green() + c.blue() < 30;
        };
        // Kept outside the polled expression, so the side check below uses the very frame that
        // passed. In the 720 by 600 window the samples lie 8 pixels from the top and bottom and at
        // the centre. A 16:9 picture, for instance, would be 405 pixels high when fitted, leaving
        // bars of about 97 pixels that cover both edge samples.
        QImage frame;
        // The picture moves, so the edges are judged on a fresh frame each try.
        QTRY_VERIFY_WITH_TIMEOUT(
            (frame = m_window->grabWindow(), dark(frame, 360, 8) == barsAboveAndBelow &&
                                                 dark(frame, 360, 592) == barsAboveAndBelow &&
                                                 !dark(frame, 360, 300)),
            kPlayLimitMs);
        QCOMPARE(dark(frame, 4, 300), barsBeside);
        shot(QStringLiteral("aspect-") + aspect);
        leaveByKeys();
        m_window->resize(1280, 720);
    }

    void badStreamsShowTheErrorAndBackLeaves_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << "/missing.ts";
        QTest::newRow("not video") << "/page.ts";
    }
    void badStreamsShowTheErrorAndBackLeaves() {
        QFETCH(QString, path);
        PlayerScreenInputs in = channels(0);
        // Starts from a live channel, then removes the list, index and alternatives, so the page
        // has the bad address and nothing else to play.
        in.channels.reset();
        in.channelIndex = -1;
        in.url = m_server->url(path).toString();
        in.alts.clear();
        PlayerScreen *screen = open(in);
        QTRY_VERIFY_WITH_TIMEOUT(shown("errorView"), kErrorLimitMs);
        QVERIFY(!shown("spinner"));
        QCOMPARE(item("errorHeadline")->property("text").toString(),
                 QString("This stream cannot be played"));
        // The engine's own words show under the heading, not behind a further press.
        QVERIFY(shown("errorText"));
        QCOMPARE(item("errorText")->property("text").toString(), screen->errorText());
        QVERIFY(!screen->errorText().isEmpty());
        shot(QStringLiteral("error") + path.section('.', 0, 0).replace('/', '-'));
        // The keyboard reaches TRY AGAIN, which starts over; a hidden overlay is shown first.
        if (!screen->overlayShown())
            key(Qt::Key_Return);
        // With an error showing, entering controls mode must put focus on the retry button instead
        // of play/pause.
        key(Qt::Key_Return);
        QVERIFY(screen->controlsMode());
        QTRY_COMPARE(focused(), QString("retryButton"));
        key(Qt::Key_Return);
        // Retrying clears the error at once. The address is still bad, so the error has to come
        // back, which shows that the stream was tried again.
        QVERIFY(!screen->hasError());
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), kErrorLimitMs);
        leaveByKeys();
    }

    void aStreamThatHangsStillLeaves() {
        PlayerScreen *screen = open(movie("/hang.ts"));
        QTRY_VERIFY(shown("spinner"));
        QVERIFY(screen->buffering());
        // The polls in here use Qt Test's default limit of five seconds, far below the ten minute
        // delay, so leaving cannot succeed merely because the server answered.
        leaveByKeys();
    }

    void aStreamCutShortKeepsTheScreenResponsive() {
        PlayerScreen *screen = open(movie("/cut.ts"));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShows(), kPlayLimitMs);
        // Either outcome is accepted: the engine may treat the cut as the end of the stream or
        // report it as an error.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->playing() || screen->hasError(), kPlayLimitMs);
        // The overlay may have hidden itself while the stream still played: the first Enter
        // then shows it, the next one takes the focus onto its buttons.
        QVERIFY(pressUntil(
            Qt::Key_Return, [screen] { return screen->controlsMode(); }, 2));
        // The small layout, for a person to look at.
        m_window->resize(700, 400);
        shot(QStringLiteral("small-window"));
        m_window->resize(1280, 720);
        leaveByKeys();
    }
};

// Supplies main(), which creates the application object and runs the private slots. As the class
// with Q_OBJECT is declared in a .cpp file, its moc output has to be included below it.
QTEST_MAIN(PlayerViewTest)
#include "player_view_test.moc"
