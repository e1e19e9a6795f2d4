#include "playback/mpv_engine.h"
#include "playback/mpv_render.h"
#include "playback/player_core.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_engine.h"
#include "support/scratch.h"
#include "support/test_streams.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <memory>

#include <mpv/client.h>

using namespace zelto;
using namespace std::chrono_literals;

namespace {
constexpr int kPlayLimitMs = 20000;
const QByteArray kUserAgent = "VLC/3.0.20 LibVLC/3.0.20";
} // namespace

// End to end against real libmpv: streams made by ffmpeg, served over loopback HTTP, decoded
// and drawn through the software render interface on this thread.
class MpvPlaybackTest : public QObject {
    Q_OBJECT

    test::TestStreams m_streams;
    std::unique_ptr<test::StreamServer> m_server;
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::ManualClock> m_clock;
    std::shared_ptr<MpvEngine> m_engine;
    std::unique_ptr<PlayerCore> m_core;
    std::shared_ptr<FrameNotifier> m_notifier = std::make_shared<FrameNotifier>();
    std::unique_ptr<MpvRenderer> m_renderer;
    QList<QImage> m_pictures;

    PlayerCore &start(PlayerInputs inputs) {
        inputs.profileId = QStringLiteral("p1");
        m_core = std::make_unique<PlayerCore>(
            inputs,
            [this] {
                m_engine = std::make_shared<MpvEngine>(MpvEngineConfig::player(false));
                return m_engine;
            },
            m_clock.get());
        m_core->_start();
        // The video output arrives once the view is shown, after the core has started.
        m_renderer = MpvRenderer::createSoftware(m_engine->handle(), m_notifier);
        m_engine->attachVideoOutput();
        return *m_core;
    }
    QString url(const QString &path) const { return m_server->url(path).toString(); }
    // libmpv's video output waits for each frame to be drawn, so frames are drawn as they come,
    // as a view would.
    void drawFrame() {
        if (!m_renderer || !m_renderer->frameWaiting())
            return;
        const QImage frame = m_renderer->renderSoftware(QSize(320, 180));
        if (test::hasPicture(frame))
            m_pictures.append(frame);
    }
    bool pictureArrived() const { return !m_pictures.isEmpty(); }

private Q_SLOTS:
    void initTestCase() {
        QString error;
        QVERIFY2(m_streams.generate(&error), qPrintable(error));
        m_server = std::make_unique<test::StreamServer>(m_streams.dir());
        QVERIFY(m_server->http().isListening());
    }

    void init() {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        m_clock = std::make_unique<test::ManualClock>();
        m_server->http().clearRequests();
        m_pictures.clear();
        m_notifier->setReceiver([this](FrameNotifier::Notice notice) {
            if (notice == FrameNotifier::Notice::NewFrame)
                QMetaObject::invokeMethod(this, &MpvPlaybackTest::drawFrame, Qt::QueuedConnection);
        });
    }

    void cleanup() {
        m_notifier->setReceiver({});
        m_renderer.reset();
        m_core.reset();
        if (m_engine)
            QTRY_VERIFY(m_engine->isReleased());
        m_engine.reset();
        test::awaitOr(Store::prefs().flushed(), 60s, "the preferences written to disk");
    }

    void streamPlaysWithItsUserAgent_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("live");
        QTest::newRow("hls") << "/hls/stream.m3u8" << true;
        QTest::newRow("ts") << "/stream.ts" << true;
        QTest::newRow("mp4") << "/movie.mp4" << false;
    }
    void streamPlaysWithItsUserAgent() {
        QFETCH(QString, path);
        QFETCH(bool, live);
        PlayerInputs in;
        in.url = url(path);
        in.live = live;
        PlayerCore &core = start(in);
        QTRY_VERIFY_WITH_TIMEOUT(core.width() > 0 && core.playing(), kPlayLimitMs);
        QCOMPARE(core.width(), 320);
        QCOMPARE(core.height(), 180);
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived(), kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!core.buffering(), kPlayLimitMs);
        QVERIFY(!core.hasError());

        const auto requests = m_server->http().requests();
        QVERIFY(!requests.isEmpty());
        for (const auto &request : requests)
            QCOMPARE(request.header("User-Agent"), kUserAgent);
        if (path.endsWith(".m3u8")) {
            // The segments were fetched with the same header as the playlist.
            bool segment = false;
            for (const auto &request : requests)
                segment = segment || request.path.endsWith(".ts");
            QVERIFY(segment);
        }
    }

    void secondUrlPlaysAfterA404() {
        PlayerInputs in;
        in.url = url("/missing.ts");
        in.alts = {url("/stream.ts")};
        in.live = true;
        PlayerCore &core = start(in);
        QTRY_VERIFY_WITH_TIMEOUT(core.errorTimerRunning(), kPlayLimitMs);
        QCOMPARE(core.urlIndex(), 0);
        m_clock->advance(7s);
        QCOMPARE(core.urlIndex(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(core.width() > 0 && core.playing(), kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived(), kPlayLimitMs);
        QVERIFY(!core.hasError());
        QCOMPARE(m_server->http().requests().first().path, "/missing.ts");
    }

    void brokenInputEndsInTheErrorView_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("404") << "/missing.ts";
        QTest::newRow("dead host") << "http://127.0.0.1:9/stream.ts";
        QTest::newRow("not a video") << "/subs.srt.bin";
    }
    void brokenInputEndsInTheErrorView() {
        QFETCH(QString, target);
        m_server->http().route("/subs.srt.bin", [](const test::Request &) {
            test::Response response = test::Response::text(QByteArray(4096, 'x'));
            response.setHeader("Content-Type", "application/octet-stream");
            return response;
        });
        PlayerInputs in;
        in.url = target.startsWith("http") ? target : url(target);
        in.live = true;
        PlayerCore &core = start(in);
        QTRY_VERIFY_WITH_TIMEOUT(core.errorTimerRunning() || core.hasError(), kPlayLimitMs);
        m_clock->advance(7s);
        QTRY_VERIFY(core.hasError());
        QVERIFY(!core.errorTextOrEmpty().isEmpty());
        QVERIFY(!core.playing() || core.width() == 0);
    }

    void diskCacheIsTheUsersOwn() {
        MpvEngine engine(MpvEngineConfig::player(false));
        const auto property = [&engine](const char *name) {
            char *value = mpv_get_property_string(engine.handle().get(), name);
            const QString text = QString::fromUtf8(value);
            mpv_free(value);
            return text;
        };
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/mpv";
        QCOMPARE(property("cache-dir"), expected);
        QCOMPARE(QFileInfo(expected).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
        QCOMPARE(property("ytdl"), QString("no"));
    }

    void localAddressesNeverReachTheEngine() {
        // A file that would play, given by its local address.
        const QString local = QUrl::fromLocalFile(m_streams.dir() + "/stream.ts").toString();
        auto engine = std::make_shared<MpvEngine>(MpvEngineConfig::player(false));
        QSignalSpy lines(engine.get(), &EnginePlayer::logLine);
        QVERIFY(!test::awaitOr(engine->open(local, {}), 60s, "the engine to open the stream"));
        QVERIFY(!test::awaitOr(engine->open(m_streams.dir() + "/stream.ts", {}), 60s,
                               "the engine to open the stream"));
        char *path = mpv_get_property_string(engine->handle().get(), "path");
        QCOMPARE(path, nullptr);
        mpv_free(path);
        QCOMPARE(lines.size(), 2);
        engine->release();

        PlayerInputs in;
        in.url = local;
        PlayerCore &core = start(in);
        QTRY_VERIFY(core.hasError());
        QVERIFY(core.errorTextOrEmpty().contains("does not use a network protocol"));
        QVERIFY(m_server->http().requests().isEmpty());
    }

    void remotePlaylistNamingALocalFileFails() {
        // Each segment would play if it were opened: only the engine's refusal stops it.
        const QByteArray local = QUrl::fromLocalFile(m_streams.dir() + "/stream.ts").toEncoded();
        m_server->http().route("/local.m3u8", [local](const test::Request &) {
            test::Response response =
                test::Response::text("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n"
                                     "#EXTINF:6.0,\n" +
                                     local + "\n#EXT-X-ENDLIST\n");
            response.setHeader("Content-Type", "application/vnd.apple.mpegurl");
            return response;
        });
        PlayerInputs in;
        in.url = url("/local.m3u8");
        in.live = true;
        PlayerCore &core = start(in);
        QTRY_VERIFY_WITH_TIMEOUT(core.errorTimerRunning() || core.hasError(), kPlayLimitMs);
        m_clock->advance(7s);
        QTRY_VERIFY(core.hasError());
        QCOMPARE(core.width(), 0);
        QVERIFY(m_pictures.isEmpty());
    }

    void engineTextsHideTheAccount() {
        // A panel address whose account the server refuses: libmpv names the address in its
        // messages.
        QUrl address = m_server->url("/live/alice/s3cret/1.ts");
        address.setUserInfo("alice:s3cret");
        PlayerInputs in;
        in.url = address.toString();
        in.live = true;
        PlayerCore &core = start(in);
        QSignalSpy lines(m_engine.get(), &EnginePlayer::logLine);
        QTRY_VERIFY_WITH_TIMEOUT(core.errorTimerRunning() || core.hasError(), kPlayLimitMs);
        m_clock->advance(7s);
        QTRY_VERIFY(core.hasError());
        QStringList seen{core.errorTextOrEmpty()};
        for (const QList<QVariant> &line : lines)
            seen.append(line.at(2).toString());
        const QString all = seen.join('\n');
        QVERIFY2(!all.contains("s3cret"), qPrintable(all));
        QVERIFY2(all.contains("***"), qPrintable(all));
    }

    void resumeSeeksIntoAVodFile() {
        PlayerInputs in;
        in.url = url("/movie.mp4");
        in.key = QStringLiteral("movies:1");
        in.startMs = 6000;
        PlayerCore &core = start(in);
        QTRY_VERIFY_WITH_TIMEOUT(core.position() >= 5900, kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived(), kPlayLimitMs);
        QVERIFY(m_engine->duration() >= 9900);
        QVERIFY(core.progressTimerRunning());
    }

    void subtitleTextArrives() {
        PlayerInputs in;
        in.url = url("/movie.mp4");
        PlayerCore &core = start(in);
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine->subtitleTracks().isEmpty(), kPlayLimitMs);
        QCOMPARE(m_engine->subtitleTracks().size(), 1);
        if (m_engine->selectedSubtitleTrack() == "no") {
            QString id = m_engine->subtitleTracks().first().id;
            QVERIFY(
                test::awaitOr(m_engine->selectSubtitleTrack(id), 60s, "the subtitle track chosen"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(core.subText(), QString(test::TestStreams::kSubtitleText),
                                  kPlayLimitMs);
        QCOMPARE(m_engine->audioTracks().size(), 1);
        QVERIFY(
            test::awaitOr(m_engine->selectSubtitleTrack("no"), 60s, "the subtitle track chosen"));
        QTRY_COMPARE(m_engine->selectedSubtitleTrack(), QString("no"));
    }

    void teardownWhileOpening() {
        m_server->http().route("/slow.ts", [](const test::Request &) {
            test::Response response = test::Response::text("", 200);
            response.firstByteDelayMs = 3000;
            return response;
        });
        PlayerInputs in;
        in.url = url("/slow.ts");
        in.live = true;
        start(in);
        QSignalSpy asked(&m_server->http(), &test::HttpServer::requestReceived);
        QVERIFY(asked.wait(kPlayLimitMs));
        std::weak_ptr<mpv_handle> handle = m_engine->handle();
        m_renderer.reset();
        m_core.reset();
        QTRY_VERIFY(m_engine->isReleased());
        QVERIFY(handle.expired());
    }

    void openAndCloseRepeatedly() {
        // Every player is stopped and released; none is left holding its handle. The leak
        // check runs this under valgrind with ZELTO_PLAYER_CYCLES=200.
        const int cycles = qEnvironmentVariableIntValue("ZELTO_PLAYER_CYCLES");
        for (int i = 0; i < (cycles > 0 ? cycles : 20); ++i) {
            PlayerInputs in;
            in.url = url("/stream.ts");
            in.live = true;
            start(in);
            std::weak_ptr<mpv_handle> handle = m_engine->handle();
            m_renderer.reset();
            m_core.reset();
            QTRY_VERIFY(m_engine->isReleased());
            QVERIFY(handle.expired());
        }
    }
};

QTEST_GUILESS_MAIN(MpvPlaybackTest)
#include "mpv_playback_test.moc"
