/*
 * Opens the multi-screen page in a small QML host and checks picking channels, tile order, sound,
 * picture orientation, a failing stream and the release of players. Streams, server, store and
 * source are made once, while each test row gets its own library, QML engine and window. A test
 * pushes a MultiScreen onto the navigator, fills tiles by keys or directly, and the scripted
 * source turns each channel into a loopback address. Results are read from the QML items by object
 * name, from the slots of the screen and from libmpv itself. Closing a page must let go of its
 * players before the engine is torn down.
 */
#include "core/app_state.h"
#include "core/i18n.h"
#include "playback/mpv_engine.h"
#include "playback/video_output.h"
#include "screens/multi_screen.h"
#include "screens/navigator.h"
#include "services/language.h"
#include "services/library.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/scratch.h"
#include "support/scripted_source.h"
#include "support/test_streams.h"
#include "support/view_driver.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <mpv/client.h>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Four players start at once on a machine that may be busy.
constexpr int kPlayLimitMs = 60000;

// The alias lets init() fetch the navigator as a property of the window. Mirroring is bound to the
// application state, so a language change turns the page round while it runs. The first page keeps
// the stack filled when the navigator's depth is 0.
const char *const kHost = R"(
import QtQuick
import Zelto

Window {
    width: 1280
    height: 720
    visible: true
    color: "black"
    property alias navigator: nav
    Navigator { id: nav }
    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: AppState.rightToLeft
        LayoutMirroring.childrenInherit: true
        NavigatorView {
            anchors.fill: parent
            navigator: nav
            firstPage: Component { Item { objectName: "home" } }
        }
    }
}
)";

ContentItem channel(int id, const QString &name) {
    // The id is what the source's channelUrls reads back to choose an address, so it decides which
    // stream a tile plays.
    ContentItem item;
    item.setNumber(u"stream_id", id);
    item.set(u"name", name);
    item.set(u"category_id", QStringLiteral("1"));
    return item;
}

// libmpv's own volume of the player, -1 when it cannot be read.
double volumeOf(MpvEngine *engine) {
    // As -1 equals neither 0 nor 100, a wait on the volume keeps trying until the player exists
    // and answers.
    double volume = -1;
    if (!engine || !engine->handle() ||
        mpv_get_property(engine->handle().get(), "volume", MPV_FORMAT_DOUBLE, &volume) < 0)
        return -1;
    return volume;
}

} // namespace

// The multi-screen page in a real window with four real libmpv players at once, playing
// streams made by the test and served over loopback, driven by the keyboard alone.
class MultiViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT

    test::TestStreams m_streams;
    // Serves the directory of m_streams and is declared after it, so it is destroyed first.
    std::unique_ptr<test::StreamServer> m_server;
    // Holds the store and the files of each test's library, and is shared by all tests of the run.
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the QML engine, as is the navigator below; both pointers are good from init() until
    // cleanup() resets the engine.
    QQuickWindow *m_window = nullptr;
    Navigator *m_nav = nullptr;
    std::shared_ptr<test::ScriptedSource> m_source;
    std::shared_ptr<Library> m_library;
    // Turns null by itself when the screen is deleted, which is how cleanup() sees that the page
    // is really gone. A test that does not set it has to close its pages itself.
    QPointer<MultiScreen> m_screen;

    MpvEngine *engineOf(int tile) {
        // Null without a screen, without a player in the slot or when the player is of another
        // type; volumeOf() accepts that null.
        return m_screen ? qobject_cast<MpvEngine *>(m_screen->slot(tile).player.get()) : nullptr;
    }
    VideoOutput *videoOf(int tile) {
        QQuickItem *frame = item(QStringLiteral("tile%1").arg(tile));
        return frame ? qobject_cast<VideoOutput *>(itemIn(frame, QStringLiteral("tileVideo")))
                     : nullptr;
    }
    // The part of the window a tile covers, as drawn now.
    QImage pictureOf(int tile) {
        // While pages slide, the place of the tile in the window is still changing, so a null
        // image is given instead of a wrong cut.
        if (item("pageStack")->property("busy").toBool())
            return QImage();
        QQuickItem *frame = item(QStringLiteral("tile%1").arg(tile));
        // Leaves out 4 pixels at the left, top and right and 34 at the bottom, so what is drawn
        // along the tile's edges does not pass for video. A tile of 636x356 gives a picture of
        // 628x318.
        const QRectF area = frame->mapRectToScene(frame->boundingRect()).adjusted(4, 4, -4, -34);
        return m_window->grabWindow().copy(area.toRect());
    }
    bool tileShowsFrames(int tile) {
        VideoOutput *video = videoOf(tile);
        // The frame count comes first because it is cheap: the window is not grabbed until more
        // than three frames were drawn. The picture is needed as well, since frames can be drawn
        // and still be black.
        return video && video->framesRendered() > 3 && test::hasPicture(pictureOf(tile));
    }
    // From the focused tile: its picker by Enter, a search, and the first match by Enter twice.
    void pickByKeys(const QString &search) {
        // The focused tile must be empty, because Enter on a filled one moves the sound instead of
        // opening the picker. Each wait for the focus matters: a key sent too early would go to
        // the item that had the focus before.
        key(Qt::Key_Return);
        QTRY_COMPARE(focused(), QString("pickerSearch"));
        for (const QChar c : search)
            QTest::keyClick(m_window, c.toLatin1());
        key(Qt::Key_Return);
        QTRY_COMPARE(focused(), QString("pickerList"));
        key(Qt::Key_Return);
        // The picker has to be gone before the caller sends arrow keys, which are meant for the
        // tiles.
        QTRY_VERIFY(!item("pickerPanel"));
    }

public:
    MultiViewTest() : test::ViewDriver(FocusName::Control) {}

private Q_SLOTS:
    void initTestCase() {
        // Must be chosen before the first window sets up its scene graph; after that it can no
        // longer be changed.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QQuickStyle::setStyle("Basic");
        QString error;
        QVERIFY2(m_streams.generate(&error), qPrintable(error));
        // Red above on the left, green above on the right, blue below: a picture that shows
        // which way up and which way round it is drawn.
        QProcess ffmpeg;
        // The blue ground is 320x180 and the two boxes are 160x90 each, so blue is left across the
        // whole lower half. Lime is full green at 255, whereas ffmpeg's "green" is 128 and would
        // miss the limit of 150 in picturesStandUpright().
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=blue:s=320x180:r=25,drawbox=x=0:y=0:w=160:h=90:"
                                "color=red:t=fill,drawbox=x=160:y=0:w=160:h=90:color=lime:t=fill",
                                "-t", "4", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset",
                                "ultrafast", "-f", "mpegts", m_streams.file("quarters.ts")});
        QVERIFY(ffmpeg.waitForFinished(120000));
        QCOMPARE(ffmpeg.exitCode(), 0);
        m_server = std::make_unique<test::StreamServer>(m_streams.dir());
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        m_source = std::make_shared<test::ScriptedSource>();
        // Each name begins with a word of its own, so a search for that word has a single match.
        // Odd ids up to 3 are the transport streams and even ids up to 4 the HLS ones, as
        // channelUrls deals them out.
        m_source->live = {channel(1, "Alpha TS"),   channel(2, "Bravo HLS"),
                          channel(3, "Charlie TS"), channel(4, "Delta HLS"),
                          channel(5, "Broken"),     channel(6, "Quarters")};
        // The lambda keeps a plain pointer to the server. That holds because m_source is declared
        // after m_server and so destroyed before it.
        test::StreamServer *server = m_server.get();
        m_source->channelUrls = [server](const ContentItem &item) {
            const int id = item.text(key::stream_id).toInt();
            // No step here makes a file of this name, so the player gets an address without a
            // stream.
            if (id == 5)
                return QStringList{server->url(QStringLiteral("/missing.ts")).toString()};
            if (id == 6)
                return QStringList{server->url(QStringLiteral("/quarters.ts")).toString()};
            // Every tile asks for an address of its own, served from the same files.
            const QString path = id % 2 ? QStringLiteral("/stream.ts?tile=%1")
                                        : QStringLiteral("/hls/stream.m3u8?tile=%1");
            // Id 3 gives /stream.ts?tile=3 and id 4 gives /hls/stream.m3u8?tile=4.
            return QStringList{server->url(path.arg(id)).toString()};
        };
    }

    void init() {
        m_library = std::make_shared<Library>(m_source, QStringLiteral("p1"), m_dir->path());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Lets "import Zelto" in the host find the module in the resources built into the program.
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_engine->loadData(kHost);
        // loadData() reports bad QML just by leaving no root object, so this has to be checked
        // before constFirst().
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        setWindow(m_window);
        QVERIFY(m_window);
        m_nav = m_window->property("navigator").value<Navigator *>();
        QVERIFY(m_nav);
        // Key events and grabbed pictures need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup() {
        // A test that failed halfway leaves its page open. It is closed and its deletion awaited
        // while the engine still lives, since the navigator belongs to the engine and is gone
        // after the reset.
        if (m_screen)
            m_nav->close(m_screen);
        QTRY_VERIFY(!m_screen);
        m_engine.reset();
        m_window = nullptr;
        m_library.reset();
        test::awaitOr(setLang(QStringLiteral("en")), 60s, "the language change");
    }

    void fourTilesByKeyboardAlone_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("arabic") << "ar";
    }
    void fourTilesByKeyboardAlone() {
        QFETCH(QString, lang);
        test::awaitOr(setLang(lang), 60s, "the language change");
        // In Arabic the second tile lies to the left of the first, so the key that leads forward
        // is the left arrow.
        const Qt::Key forward = lang == "ar" ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key backward = lang == "ar" ? Qt::Key_Right : Qt::Key_Left;
        auto *screen = new MultiScreen(m_library, m_source, QStringLiteral("p1"), m_nav);
        m_screen = screen;
        m_nav->push(screen, MultiScreen::view());
        QTRY_VERIFY(!screen->loading());
        QTRY_COMPARE(focused(), QString("tile0"));
        // The second tile lies beside the first, on the side the language reads towards.
        const QRectF first = item("tile0")->mapRectToScene(item("tile0")->boundingRect());
        const QRectF second = item("tile1")->mapRectToScene(item("tile1")->boundingRect());
        // In English both sides are true; in Arabic both must be false, which means the second
        // tile lies further left.
        QCOMPARE(second.center().x() > first.center().x(), lang == "en");
        QCOMPARE(second.top(), first.top());
        shot(lang + "-multi-empty");

        // The tiles are filled going round the square, 0, 1, 3, 2, so that moves along the row,
        // down and back are all tried. Each slot must then hold the channel picked in its own
        // tile, not the one picked in that turn.
        pickByKeys(QStringLiteral("alpha"));
        key(forward);
        QTRY_COMPARE(focused(), QString("tile1"));
        pickByKeys(QStringLiteral("bravo"));
        key(Qt::Key_Down);
        QTRY_COMPARE(focused(), QString("tile3"));
        pickByKeys(QStringLiteral("delta"));
        key(backward);
        QTRY_COMPARE(focused(), QString("tile2"));
        pickByKeys(QStringLiteral("charlie"));
        QCOMPARE(screen->slot(0).name, QString("Alpha TS"));
        QCOMPARE(screen->slot(1).name, QString("Bravo HLS"));
        QCOMPARE(screen->slot(2).name, QString("Charlie TS"));
        QCOMPARE(screen->slot(3).name, QString("Delta HLS"));

        for (int tile = 0; tile < 4; ++tile)
            QTRY_VERIFY2_WITH_TIMEOUT(tileShowsFrames(tile), qPrintable(QString::number(tile)),
                                      kPlayLimitMs);
        // The tile chosen last is the one heard.
        QCOMPARE(screen->audioTile(), 2);
        // The screen's own note of the audio tile is compared at once, but libmpv is asked
        // repeatedly, as the change may reach it a little later.
        QTRY_COMPARE(volumeOf(engineOf(2)), 100.0);
        for (int tile : {0, 1, 3})
            QTRY_COMPARE(volumeOf(engineOf(tile)), 0.0);
        shot(lang + "-multi-four");

        // Enter on a filled tile moves the sound there.
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QString("tile0"));
        key(Qt::Key_Return);
        QCOMPARE(screen->audioTile(), 0);
        QTRY_COMPARE(volumeOf(engineOf(0)), 100.0);
        for (int tile : {1, 2, 3})
            QTRY_COMPARE(volumeOf(engineOf(tile)), 0.0);
        shot(lang + "-multi-sound");

        // Back leaves, and every player is let go with its libmpv handle.
        QList<std::weak_ptr<mpv_handle>> handles;
        for (int tile = 0; tile < 4; ++tile)
            handles.append(engineOf(tile)->handle());
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_nav->depth(), 0);
        QTRY_VERIFY(!item("tile0"));
        for (const auto &handle : handles)
            QTRY_VERIFY(handle.expired());
    }

    void picturesStandUpright_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << "en";
        QTest::newRow("arabic") << "ar";
    }
    // Neither upside down nor mirrored, whichever way the page reads.
    void picturesStandUpright() {
        QFETCH(QString, lang);
        test::awaitOr(setLang(lang), 60s, "the language change");
        auto *screen = new MultiScreen(m_library, m_source, QStringLiteral("p1"), m_nav);
        m_screen = screen;
        m_nav->push(screen, MultiScreen::view());
        QTRY_VERIFY(!screen->loading());
        // Puts the channel into the tile without the picker, which has its own test above.
        screen->_assign(1, channel(6, "Quarters"));
        QTRY_VERIFY_WITH_TIMEOUT(tileShowsFrames(1), kPlayLimitMs);
        // Takes the place as fractions of the cut picture and grabs the window anew at each call.
        // The wide limits allow for the colour shifts of video coding; a colour that fits none
        // comes back as its hex name, so a failure prints what was really seen.
        const auto colourAt = [this](qreal x, qreal y) {
            const QImage picture = pictureOf(1);
            const QColor c =
                picture.pixelColor(int(picture.width() * x), int(picture.height() * y));
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                return QStringLiteral("red");
            if (c.green() > 150 && c.red() < 100 && c.blue() < 100)
                return QStringLiteral("green");
            if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
                return QStringLiteral("blue");
            return c.name();
        };
        QCOMPARE(colourAt(0.25, 0.25), QString("red"));
        QCOMPARE(colourAt(0.75, 0.25), QString("green"));
        // Half way across is the border of red and green, but blue spans the full width. In a tile
        // 356 high that the video fills, 0.6 of the cut 318 is row 190, or 194 from the tile's
        // top, below the middle at 178.
        QCOMPARE(colourAt(0.5, 0.6), QString("blue"));
        shot(lang + "-multi-upright");
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_nav->depth(), 0);
    }

    // A user who opens and leaves the page again and again, quicker than it slides in, leaves
    // nothing behind: each closed page lets go of its view, its four video outputs (with their
    // framebuffers and render contexts), its screen and its libmpv handles at once, not only
    // once the page stack has come to rest.
    void pagesClosedWhileSlidingInDoNotPileUp() {
        constexpr int kCycles = 20;
        QQuickItem *stack = item("pageStack");
        // Counts the children of the stack that still contain a grid of tiles, whether or not they
        // are on show.
        const auto pagesHeld = [stack] {
            int pages = 0;
            for (QQuickItem *child : stack->childItems())
                pages += itemIn(child, "multiGrid") ? 1 : 0;
            return pages;
        };
        QList<QPointer<MultiScreen>> screens;
        QList<std::weak_ptr<mpv_handle>> handles;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            auto *screen = new MultiScreen(m_library, m_source, QStringLiteral("p1"), m_nav);
            screens.append(screen);
            m_nav->push(screen, MultiScreen::view());
            for (int tile = 0; tile < 4; ++tile) {
                screen->_assign(tile, channel(tile + 1, QStringLiteral("Tile")));
                // Kept under a condition so that a slot without an engine does not crash the loop;
                // the count at the end makes sure that none was missing.
                if (auto *engine = qobject_cast<MpvEngine *>(screen->slot(tile).player.get()))
                    handles.append(engine->handle());
            }
            // The page is still sliding in when it is closed.
            QVERIFY(stack->property("busy").toBool());
            m_nav->close(screen);
            // Looks at the handles of this cycle alone: in the fourth cycle the list holds 16 and
            // the loop covers 12 to 15.
            for (qsizetype i = handles.size() - 4; i < handles.size(); ++i)
                QTRY_VERIFY(handles.at(i).expired());
            QTRY_VERIFY(!screens.constLast());
            // The page just closed may still be held while the stack finishes; a second one would
            // mean that pages pile up.
            QVERIFY2(pagesHeld() <= 1, qPrintable(QString::number(pagesHeld())));
        }
        // 80 handles in all, four for each of the 20 cycles, which proves that the checks above
        // had real players to look at.
        QCOMPARE(handles.size(), 4 * kCycles);
        QTRY_COMPARE(pagesHeld(), 0);
        QVERIFY(!itemIn(m_window->contentItem(), "tileVideo"));
    }

    void aBrokenStreamLeavesABlackTileWithItsName() {
        auto *screen = new MultiScreen(m_library, m_source, QStringLiteral("p1"), m_nav);
        m_screen = screen;
        m_nav->push(screen, MultiScreen::view());
        QTRY_VERIFY(!screen->loading());
        QTRY_COMPARE(focused(), QString("tile0"));
        pickByKeys(QStringLiteral("broken"));
        QCOMPARE(screen->slot(0).name, QString("Broken"));
        // Long enough for the engine to give up on the address.
        QTRY_VERIFY_WITH_TIMEOUT(screen->slot(0).player && !screen->slot(0).player->isBuffering(),
                                 kPlayLimitMs);
        // The tile stays filled after the failure, so the user still sees which channel did not
        // play.
        QVERIFY(screen->tiles().at(0).toMap().value("filled").toBool());
        QCOMPARE(itemIn(item("tile0"), "tileName")->property("text").toString(), QString("Broken"));
        // pictureOf() gives a null image while the stack is busy, so the wait makes sure that a
        // real grab is judged to be black.
        QTRY_VERIFY(!item("pageStack")->property("busy").toBool());
        QVERIFY(!test::hasPicture(pictureOf(0)));
        shot("multi-broken");

        // Narrow windows stack the tiles in one column.
        m_window->resize(699, 720);
        QTRY_COMPARE(item("tileGrid")->property("columns").toInt(), 1);
        m_window->resize(700, 720);
        QTRY_COMPARE(item("tileGrid")->property("columns").toInt(), 2);
        m_window->resize(1280, 720);
        key(Qt::Key_Escape);
        QTRY_COMPARE(m_nav->depth(), 0);
    }
};

// The test object is created after the application and so destroyed before it, which the windows
// and the QML engine it holds depend on. The number of failed tests becomes the exit code.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    MultiViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "multi_view_test.moc"
