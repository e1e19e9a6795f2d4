#include "playback/mpv_engine.h"
#include "playback/screen_awake.h"
#include "playback/video_output.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/scratch.h"
#include "support/test_streams.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

constexpr int kPlayLimitMs = 20000;

// Stands in for the desktop's screensaver service and records what it was asked.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QList<uint> held;
    uint next = 40;

public Q_SLOTS:
    uint Inhibit(const QString &, const QString &) {
        held.append(++next);
        return next;
    }
    void UnInhibit(uint cookie) { held.removeAll(cookie); }
};

} // namespace

// The video item in a real window: both render paths draw the picture of a stream served
// over loopback, and a playing picture holds the screen awake.
class VideoOutputTest : public QObject {
    Q_OBJECT

    test::TestStreams m_streams;
    std::unique_ptr<test::StreamServer> m_server;
    std::unique_ptr<test::Scratch> m_dir;
    FakeScreenSaver m_saver;
    bool m_busReady = false;

    std::unique_ptr<QQuickView> showPage(const std::shared_ptr<MpvEngine> &engine) {
        auto view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(640, 360);
        view->setSource(QUrl(QStringLiteral("qrc:/Zelto/playback/qml/VideoTestPage.qml")));
        if (view->status() != QQuickView::Ready)
            return nullptr;
        view->rootObject()->setProperty("player", QVariant::fromValue<QObject *>(engine.get()));
        view->show();
        return view;
    }

private Q_SLOTS:
    void initTestCase() {
        // libmpv's OpenGL path needs the scene graph on OpenGL, as the host program sets it.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QString error;
        QVERIFY2(m_streams.generate(&error), qPrintable(error));
        m_server = std::make_unique<test::StreamServer>(m_streams.dir());
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        // A bus connection of its own, so the calls travel over the bus like a real desktop's.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("fake-screensaver"));
        if (bus.isConnected()) {
            const QString name = QStringLiteral("org.zelto.TestScreenSaver");
            m_busReady = bus.registerService(name) &&
                         bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                            &m_saver, QDBusConnection::ExportAllSlots);
            ScreenAwake::setServiceName(name);
        }
        // scripts/test runs every test inside a session bus, so the check is never skipped there.
        if (QDBusConnection::sessionBus().isConnected())
            QVERIFY(m_busReady);
    }

    void bothPathsDrawThePicture_data() {
        QTest::addColumn<bool>("hardware");
        QTest::newRow("software") << false;
        QTest::newRow("opengl") << true;
    }
    void bothPathsDrawThePicture() {
        QFETCH(bool, hardware);
        auto engine = std::make_shared<MpvEngine>(MpvEngineConfig::player(hardware));
        auto view = showPage(engine);
        QVERIFY(view);
        auto *video = view->rootObject()->findChild<VideoOutput *>("video");
        QVERIFY(video);
        QCOMPARE(video->hardwareRendering(), hardware);
        QString target = m_server->url("/stream.ts").toString();
        HttpHeaders headers{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}};
        QVERIFY(test::awaitOr(engine->setPropertyText("loop-file", "inf"), 60s,
                              "the engine property set"));
        QVERIFY(test::awaitOr(engine->open(target, headers), 60s, "the engine to open the stream"));
        QTRY_VERIFY_WITH_TIMEOUT(video->framesRendered() > 3, kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(test::hasPicture(view->grabWindow()), kPlayLimitMs);

        if (m_busReady) {
            QTRY_VERIFY(video->keepingScreenAwake());
            QTRY_COMPARE(m_saver.held.size(), 1);
            QVERIFY(test::awaitOr(engine->pause(), 60s, "the pause"));
            QTRY_VERIFY(!video->keepingScreenAwake());
            QTRY_COMPARE(m_saver.held.size(), 0);
        }

        // Release while the window still shows the item: the render thread lets go of its
        // context and the handle goes with it.
        std::weak_ptr<mpv_handle> handle = engine->handle();
        QVERIFY(test::awaitOr(engine->stop(), 60s, "the engine to stop"));
        engine->release();
        QTRY_VERIFY(handle.expired());
        view.reset();
    }

    // The scene redraws the window for many reasons; the framebuffer keeps the last picture,
    // so only a new frame from libmpv is drawn into it, and a new framebuffer (the window was
    // resized) gets the picture again.
    void stillPictureIsNotDrawnAgain() {
        auto engine = std::make_shared<MpvEngine>(MpvEngineConfig::tile());
        auto view = showPage(engine);
        QVERIFY(view);
        auto *video = view->rootObject()->findChild<VideoOutput *>("video");
        QVERIFY(video);
        // Drawn as a tile of the multi-screen view is.
        video->setSharesWindow(true);
        QString target = m_server->url("/stream.ts").toString();
        HttpHeaders headers;
        QVERIFY(test::awaitOr(engine->open(target, headers), 60s, "the engine to open the stream"));
        QTRY_VERIFY_WITH_TIMEOUT(video->framesRendered() > 3, kPlayLimitMs);
        QVERIFY(test::awaitOr(engine->pause(), 60s, "the pause"));
        QTRY_VERIFY(!engine->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(test::hasPicture(view->grabWindow()), kPlayLimitMs);

        const int drawn = video->framesRendered();
        QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
        constexpr int kRedraws = 8;
        for (int i = 0; i < kRedraws; ++i) {
            for (QQuickItem *child : video->childItems())
                child->update();
            QVERIFY(swapped.wait(10000));
        }
        // Frames decoded before the pause took hold may still come; a redraw of the still
        // picture would add one frame per forced redraw.
        QVERIFY2(video->framesRendered() - drawn < kRedraws / 2,
                 qPrintable(QStringLiteral("%1 frames drawn while paused")
                                .arg(video->framesRendered() - drawn)));

        view->resize(480, 270);
        QTRY_COMPARE(video->width(), 480.0);
        QTRY_VERIFY_WITH_TIMEOUT(test::hasPicture(view->grabWindow()), kPlayLimitMs);

        std::weak_ptr<mpv_handle> handle = engine->handle();
        QVERIFY(test::awaitOr(engine->stop(), 60s, "the engine to stop"));
        engine->release();
        QTRY_VERIFY(handle.expired());
        view.reset();
    }

    void suspendPauses() {
        auto engine = std::make_shared<MpvEngine>(MpvEngineConfig::player(false));
        auto view = showPage(engine);
        QVERIFY(view);
        QString target = m_server->url("/stream.ts").toString();
        HttpHeaders headers;
        QVERIFY(test::awaitOr(engine->open(target, headers), 60s, "the engine to open the stream"));
        QTRY_VERIFY_WITH_TIMEOUT(engine->isPlaying(), kPlayLimitMs);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
        QTRY_VERIFY(!engine->isPlaying());
        view.reset();
        engine->release();
    }
};

QTEST_MAIN(VideoOutputTest)
#include "video_output_test.moc"
