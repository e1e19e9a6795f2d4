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

    void failedStreamsNeverShowTheAnswer_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("refused") << "";
        QTest::newRow("error status") << "/refuse/1";
        QTest::newRow("not a stream") << "/garbage/1";
    }
    void failedStreamsNeverShowTheAnswer() {
        QFETCH(QString, path);
        m_server->http().route("/refuse/1.m3u8", [](const test::Request &) {
            return test::Response::text("secret-body-line", 403);
        });
        m_server->http().route("/refuse/1.ts", [](const test::Request &) {
            return test::Response::text("secret-body-line", 403);
        });
        // A body the engine may read as a list of further addresses to play.
        const QByteArray body = "secret-body-line\nhello from the body\n<html>oops</html>\n";
        for (const char *route : {"/garbage/1.m3u8", "/garbage/1.ts"})
            m_server->http().route(QString::fromLatin1(route), [body](const test::Request &) {
                return test::Response::text(body);
            });
        PlayerInputs in;
        const QString base =
            path.isEmpty() ? QStringLiteral("http://127.0.0.1:9/live/u/p/1") : url(path);
        in.url = base + QStringLiteral(".m3u8");
        in.alts = {base + QStringLiteral(".ts")};
        in.live = true;
        PlayerCore &core = start(in);
        const auto asked = [&](const QString &address) {
            for (const test::Request &request : m_server->http().requests()) {
                if (request.path == address)
                    return true;
            }
            return false;
        };
        // Each address is judged only once the engine has been quiet for the error interval.
        for (int i = 0; i < 3 && !core.hasError(); ++i) {
            QTRY_VERIFY2_WITH_TIMEOUT(core.errorTimerRunning() || core.hasError(),
                                      "an error from the engine", kPlayLimitMs);
            // Late errors of the first address may already run the timer; the second must
            // have been asked for before it is judged.
            if (!path.isEmpty() && core.urlIndex() == 1)
                QTRY_VERIFY2_WITH_TIMEOUT(asked(path + ".ts"), "the second address asked for",
                                          kPlayLimitMs);
            if (!core.hasError())
                m_clock->advance(7s);
        }
        QVERIFY(core.hasError());
        QCOMPARE(core.urlIndex(), 1);
        const QString text = core.errorTextOrEmpty();
        QVERIFY2(!text.contains("secret-body-line") && !text.contains("hello"), qPrintable(text));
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
        // The core shows the target at once; the engine tells when it got there.
        QCOMPARE(core.position(), qint64(6000));
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->position() >= 5900, kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived(), kPlayLimitMs);
        QVERIFY(m_engine->duration() >= 9900);
        QVERIFY(core.progressTimerRunning());
    }

    void leftTitleResumesWhereItWasLeft_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("asEpisodeChange");
        QTest::newRow("movie reopened") << "movies:1" << false;
        QTest::newRow("episode chosen in the player") << "ep:22" << true;
    }
    void leftTitleResumesWhereItWasLeft() {
        QFETCH(QString, key);
        QFETCH(bool, asEpisodeChange);
        constexpr qint64 kLeftAt = 6500;
        constexpr qint64 kTolerance = 600;
        const QString pid = QStringLiteral("p1");

        PlayerInputs first;
        first.url = url("/movie.mp4");
        first.key = key;
        PlayerCore &watched = start(first);
        // Once the picture moves on, the decoder is settled and no reopen takes the seek away.
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived() && !watched.switching() && watched.playing() &&
                                     m_engine->position() > 500,
                                 kPlayLimitMs);
        QVERIFY(test::awaitOr(m_engine->seek(kLeftAt), 60s, "the seek into the file"));
        QTRY_VERIFY_WITH_TIMEOUT(watched.position() >= kLeftAt, kPlayLimitMs);
        // Left as a closing screen leaves it: the core goes, saving on its way out.
        m_renderer.reset();
        m_core.reset();
        QTRY_VERIFY(m_engine->isReleased());
        QTRY_VERIFY(PlayerCore::savedPosition(pid, key) >= kLeftAt);
        const qint64 saved = PlayerCore::savedPosition(pid, key);
        m_pictures.clear();

        // Reopened the way the screens do: the start position read from the saved progress,
        // or an episode change that reads it itself.
        PlayerInputs again;
        again.url = url("/movie.mp4");
        again.key = asEpisodeChange ? QStringLiteral("ep:21") : key;
        again.startMs = asEpisodeChange ? 0 : PlayerCore::savedPosition(pid, key);
        PlayerCore &core = start(again);
        if (asEpisodeChange) {
            QTRY_VERIFY_WITH_TIMEOUT(pictureArrived() && core.playing(), kPlayLimitMs);
            m_pictures.clear();
            core._playEp(QStringLiteral("22"), url("/movie.mp4"), QStringLiteral("Show"),
                         QStringLiteral("Pilot"));
        }
        QList<qint64> shown;
        // Counted from when the title is the current one: before an episode change takes
        // effect, the previous episode is still on screen.
        connect(&core, &PlayerCore::changed, this, [&] {
            if (pictureArrived() && core.key2() == key)
                shown.append(core.position());
        });
        QTRY_VERIFY_WITH_TIMEOUT(pictureArrived(), kPlayLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->position() >= saved + 1000, kPlayLimitMs);
        QVERIFY(!shown.isEmpty());
        // Nothing before the saved position is ever shown once the picture is there, even when
        // the engine gives up a decoder and reopens the file on the way.
        for (qint64 position : std::as_const(shown))
            QVERIFY2(position >= saved - kTolerance, qPrintable(QString::number(position)));
        QCOMPARE(core.key2(), key);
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
