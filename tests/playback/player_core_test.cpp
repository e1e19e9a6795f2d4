/*
 * Drives PlayerCore, the playback logic behind a player screen, against a fake engine and a
 * hand-turned clock, and checks the exact engine calls and the state that result. A test fills
 * PlayerInputs, saves any settings it needs to the Store, builds and starts a core, then emits
 * engine events and advances the clock. The fake records what it is told as text lines in `calls`,
 * so most expectations are ordered string lists. Settings have to be saved before the core starts,
 * and settle() has to run between an event or a clock step and the check of any queued work it
 * causes.
 */
#include "core/i18n.h"
#include "playback/player_core.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_engine.h"
#include "support/scratch.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zelto;
using namespace std::chrono_literals;
using test::FakeEngine;
using test::ManualClock;

namespace {

// Lets queued coroutine resumptions run; nothing here waits on real time.
void settle() {
    // One resumed coroutine may queue the next, so a single pass could stop halfway through a
    // chain. The fixed count also guarantees an end; a step that completes on another thread is
    // not covered by it, which is why such checks use QTRY_ macros or awaitOr.
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

// Compared as part of the whole error text, so it has to match the core's wording to the letter.
const QString kUnsupported =
    QStringLiteral("This video format is not supported by this device's decoder.");

} // namespace

// Qt Test runs init() before and cleanup() after each data row, so rows share no core, engine,
// clock or scratch folder. The members are declared in the order they depend on each other:
// destruction runs backwards, so the core goes before the clock it points to.
class PlayerCoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    // Shared with the core through the factory in make(). The test keeps its own reference so it
    // can still read `calls` and `released` once the core has let go or been destroyed.
    std::shared_ptr<FakeEngine> m_engine;
    // Handed to the core as a raw pointer, so it has to outlive m_core; cleanup() resets them in
    // that order.
    std::unique_ptr<ManualClock> m_clock;
    // Null until a test calls make() or started(); init() leaves it empty because many tests have
    // to prepare the store or the engine first.
    std::unique_ptr<PlayerCore> m_core;

    // Builds a core without starting it, for tests that call a method directly or need control
    // over _start(). The returned reference ends with m_core, so it must not be used after
    // m_core.reset().
    PlayerCore &make(PlayerInputs inputs) {
        // The same profile that recents() reads and that the tests save progress under; with
        // another one the entries would not be found.
        if (inputs.profileId.isEmpty())
            inputs.profileId = QStringLiteral("p1");
        // The lambda copies the shared pointer and not `this`, so the factory hands out the very
        // engine the test holds and keeps it alive by itself.
        m_core = std::make_unique<PlayerCore>(
            inputs, [engine = m_engine] { return engine; }, m_clock.get());
        return *m_core;
    }
    // Runs the start as far as it gets without time passing: up to a held open if holdOpens is
    // set, or to a wait on the clock, which moves only when a test advances it.
    PlayerCore &started(PlayerInputs inputs) {
        PlayerCore &core = make(std::move(inputs));
        core._start();
        settle();
        return core;
    }
    // The default key is the one the progress tests store their old entries under, so a save by
    // this item replaces or removes those. With the default start of 0 there is nothing to resume.
    static PlayerInputs vod(qint64 startMs = 0, QString key = QStringLiteral("movies:7")) {
        PlayerInputs in;
        in.url = QStringLiteral("http://a/movie.mp4");
        in.key = key;
        in.title = QStringLiteral("A Movie");
        in.image = QStringLiteral("http://a/poster.jpg");
        in.startMs = startMs;
        return in;
    }
    // The start time lies well past the resume limit on purpose: a live stream has to ignore it,
    // so its position stays at 0 and no seek is sent.
    static PlayerInputs channel(QStringList alts = {}) {
        PlayerInputs in;
        in.url = QStringLiteral("http://a/live/1.ts");
        in.alts = alts;
        in.live = true;
        in.key = QStringLiteral("live:1");
        in.title = QStringLiteral("Channel One");
        in.startMs = 60000;
        return in;
    }
    // Waits until the setting is stored, so that a core started on the next line already sees it.
    void setHwAccel(bool on) {
        test::awaitOr(Store::setHwAccel(on), 60s, "the hardware decoding setting saved");
    }
    QJsonArray recents() { return Store::recents(QStringLiteral("p1")); }

private Q_SLOTS:
    // The store is shared by the whole process, so it is opened again on a new folder for each
    // row; otherwise a speed or progress entry saved by one row would change the next.
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        m_engine = std::make_shared<FakeEngine>();
        m_clock = std::make_unique<ManualClock>();
    }
    // The core goes first, while its engine and clock still exist, and settle() then lets the work
    // queued by its teardown run. Only after that is the flush worth waiting for, since that work
    // may itself save progress.
    void cleanup() {
        m_core.reset();
        settle();
        // Writes still in flight must land before the scratch folder goes.
        test::awaitOr(Store::prefs().flushed(), 60s, "the preferences written to disk");
        m_engine.reset();
        m_clock.reset();
    }

    // The mixed upper and lower case shows that matching ignores case. For "format" and
    // "unsupported" the distance counts too: 8 characters between them (" xyz is ") still match,
    // while the 29 in the "too far apart" row do not.
    void decoderPattern_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decoder");
        QTest::newRow("decoding") << "vd: Error while decoding frame!" << true;
        QTest::newRow("capability") << "ffmpeg: Exceeds the capabilities of hw" << true;
        QTest::newRow("capability short") << "exceeds capability level" << true;
        QTest::newRow("format unsupported") << "Pixel FORMAT xyz is unsupported" << true;
        QTest::newRow("unsupported format") << "unsupported pixel format" << true;
        QTest::newRow("codec open") << "Could not open codec." << true;
        QTest::newRow("codec not") << "codec hevc not found" << true;
        QTest::newRow("codec unsupported") << "Codec is unsupported here" << true;
        QTest::newRow("too far apart") << "format with a very long gap before unsupported" << false;
        QTest::newRow("network") << "tcp: Connection refused" << false;
        QTest::newRow("http") << "HTTP error 404 Not Found" << false;
    }
    // The check is a static function, so neither a core nor an engine event is needed.
    void decoderPattern() {
        QFETCH(QString, text);
        QFETCH(bool, decoder);
        QCOMPARE(PlayerCore::_isDecoderError(text), decoder);
    }

    // The lists are compared in order, so an option added, dropped or moved in the core has to be
    // changed here as well. Live differs by a single entry, loop-file, which sits between the
    // shared head and tail.
    void startSetsOptionsInOrderThenOpens_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QStringList>("expected");
        const QStringList head{"set tls-verify=yes",         "set network-timeout=15",
                               "set cache-pause-initial=no", "set cache-pause-wait=3",
                               "set cache-secs=50",          "set demuxer-readahead-secs=15"};
        const QStringList tail{"set demuxer-lavf-probesize=500000",
                               "set demuxer-lavf-analyzeduration=1", "set hls-bitrate=max"};
        QTest::newRow("vod") << false << head + tail;
        QTest::newRow("live loops") << true << head + QStringList{"set loop-file=inf"} + tail;
    }
    // The fake records an option even when it refuses it, so "set cache-secs=50" stays in the
    // expected list.
    void startSetsOptionsInOrderThenOpens() {
        QFETCH(bool, live);
        QFETCH(QStringList, expected);
        // A refused option is skipped and the rest still follow.
        m_engine->refused = {QStringLiteral("cache-secs")};
        PlayerInputs in = live ? channel() : vod();
        started(in);
        QCOMPARE(m_engine->calls.mid(0, expected.size()), expected);
        // The open has to follow the last option directly: index 9 for a film (6 + 3 options), 10
        // for live. value() yields an empty string if the list is too short, so the check fails
        // instead of asserting.
        QCOMPARE(m_engine->calls.value(expected.size()), "open " + in.url);
        QCOMPARE(m_engine->openHeaders.value(0),
                 (HttpHeaders{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}}));
    }

    // 1.0 is taken as the engine's own rate, so no call is expected for it; only a differing speed
    // is sent.
    void savedSpeedApplied_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QStringList>("rateCalls");
        QTest::newRow("normal speed sets nothing") << 1.0 << QStringList{};
        QTest::newRow("faster") << 1.5 << QStringList{"rate 1.5"};
        QTest::newRow("slower") << 0.75 << QStringList{"rate 0.75"};
    }
    void savedSpeedApplied() {
        QFETCH(double, speed);
        QFETCH(QStringList, rateCalls);
        test::awaitOr(Store::setSpeed(speed), 60s, "the speed saved");
        started(vod());
        QCOMPARE(m_engine->callsStartingWith("rate"), rateCalls);
    }

    // The limit is strict: a start of 5000 ms plays from the beginning, 5001 ms is sought. The
    // seek needs a known duration, for which the core waits 15 s, so 14999 ms is the last moment
    // that still counts.
    void resumeOnStart_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<qint64>("startMs");
        QTest::addColumn<qint64>("durationAfterMs"); // negative: no duration ever
        QTest::addColumn<QStringList>("seeks");
        QTest::newRow("5000 does not seek")
            << false << qint64(5000) << qint64(100) << QStringList{};
        QTest::newRow("5001 seeks")
            << false << qint64(5001) << qint64(100) << QStringList{"seek 5001"};
        QTest::newRow("duration just in time")
            << false << qint64(90000) << qint64(14999) << QStringList{"seek 90000"};
        QTest::newRow("no duration in 15 s")
            << false << qint64(90000) << qint64(-1) << QStringList{};
        QTest::newRow("live ignores start")
            << true << qint64(90000) << qint64(100) << QStringList{};
    }
    // Checks both that the seek is held back until a duration arrives and that at most one is
    // sent.
    void resumeOnStart() {
        QFETCH(bool, live);
        QFETCH(qint64, startMs);
        QFETCH(qint64, durationAfterMs);
        QFETCH(QStringList, seeks);
        PlayerInputs in = live ? channel() : vod(startMs);
        // Set again because channel() brings a start time of its own; for the film rows it changes
        // nothing.
        in.startMs = startMs;
        started(in);
        // The file is open by now but its length is unknown, so even a valid resume may not have
        // been sent yet.
        QVERIFY(m_engine->callsStartingWith("seek").isEmpty());
        if (durationAfterMs >= 0) {
            m_clock->advance(std::chrono::milliseconds(durationAfterMs));
            m_engine->emitDuration(0); // a zero duration does not count
            m_engine->emitDuration(600000);
        }
        // Goes past the whole 15 s wait, so the row without a duration has given up and a late or
        // repeated seek in the others would show.
        m_clock->advance(20s);
        settle();
        QCOMPARE(m_engine->callsStartingWith("seek"), seeks);
    }

    // With the length known beforehand no duration event will come, so the core has to ask the
    // engine and not just wait for one. The clock is never advanced here.
    void resumeWhenDurationAlreadyKnown() {
        m_engine->dur = 600000;
        started(vod(42000));
        QCOMPARE(m_engine->callsStartingWith("seek"), QStringList{"seek 42000"});
    }

    // A decoder switch reopens the file and normally returns to the engine's current position.
    // While a resume is pending that position is still near 0, so the core has to go back to the
    // resume target or the viewer would start over.
    void decoderSwitchBeforeTheResumeLandsGoesBackToIt_data() {
        QTest::addColumn<bool>("durationFirst"); // the resume seek was sent before the error
        QTest::newRow("error before the duration") << false;
        QTest::newRow("error after the resume seek") << true;
    }
    void decoderSwitchBeforeTheResumeLandsGoesBackToIt() {
        QFETCH(bool, durationFirst);
        started(vod(60000));
        if (durationFirst) {
            m_engine->emitDuration(600000);
            settle();
        }
        // Set only after started(), so the first open has finished and just the reopen for the
        // decoder switch is held.
        m_engine->holdOpens = true;
        // Opening the file probes the hardware decoders; the failed probe reads as a decoder
        // error while the engine is still at the start.
        m_engine->emitLog(QStringLiteral("vd"), QStringLiteral("error"),
                          QStringLiteral("Could not open codec."));
        settle();
        // In this row the duration arrives while the reopen is still held, so the resume and the
        // switch overlap.
        if (!durationFirst) {
            m_engine->emitDuration(600000);
            settle();
        }
        QCOMPARE(m_engine->heldOpens(), 1);
        // Whatever was sought before is lost with the file being replaced.
        m_engine->calls.clear();
        // Exactly one seek may follow the reopen, whether or not one was sent to the replaced
        // file.
        m_engine->finishOpens();
        settle();
        QCOMPARE(m_engine->callsStartingWith("seek"), QStringList{"seek 60000"});
    }

    // Until the engine gets near the target, the target itself is shown and saved. A report of
    // 59200 is 800 ms short of 60000 and already counts as landed. 5500 is above the 5 s floor for
    // saving, so a core that saved the raw position would overwrite 60000 and fail the first row.
    void positionWhileResuming_data() {
        QTest::addColumn<qint64>("enginePos"); // what the engine reports after the open
        QTest::addColumn<qint64>("shown");
        QTest::addColumn<qint64>("savedPos"); // the entry after a progress save
        QTest::newRow("still at the start") << qint64(5500) << qint64(60000) << qint64(60000);
        QTest::newRow("landed a little short") << qint64(59200) << qint64(59200) << qint64(59200);
        QTest::newRow("landed") << qint64(60040) << qint64(60040) << qint64(60040);
    }
    // The entry saved beforehand stands for the earlier viewing that the resume comes from; it
    // must not be set back by a save made before the seek has landed.
    void positionWhileResuming() {
        QFETCH(qint64, enginePos);
        QFETCH(qint64, shown);
        QFETCH(qint64, savedPos);
        test::awaitOr(Store::saveProgress(QStringLiteral("p1"),
                                          QJsonObject{{"key", "movies:7"}, {"pos", 60000}}),
                      60s, "the progress saved");
        m_engine->dur = 600000;
        PlayerCore &core = started(vod(60000));
        QCOMPARE(core.position(), qint64(60000));
        m_engine->emitPosition(enginePos);
        QCOMPARE(core.position(), shown);
        // One full period of the progress timer, so a save is due at this point.
        m_clock->advance(10s);
        settle();
        QCOMPARE(core._savedPos(QStringLiteral("movies:7")), savedPos);
    }

    // The target must not hide the real position forever. Up to kDurationWait a report of 1000
    // still shows as 60000; afterwards 1040 is shown as it is. The teardown then checks that the
    // wait leaves no timer on the clock.
    void resumeThatNeverLandsIsGivenUp() {
        m_engine->dur = 600000;
        PlayerCore &core = started(vod(60000));
        m_engine->emitPosition(1000);
        QCOMPARE(core.position(), qint64(60000));
        m_clock->advance(PlayerCore::kDurationWait);
        m_engine->emitPosition(1040);
        QCOMPARE(core.position(), qint64(1040));
        core.teardown();
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    // With a length of 600000 the 95 % mark is 570000: exactly there the entry is still saved, 1
    // ms later it is removed as watched to the end. Below 5000 ms, or without a duration, the old
    // entry stays as it was.
    void progressEveryTenSeconds_data() {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("dur");
        QTest::addColumn<QString>("outcome"); // "saved", "removed" or "untouched"
        QTest::newRow("middle") << qint64(60000) << qint64(600000) << "saved";
        QTest::newRow("exactly 95 %") << qint64(570000) << qint64(600000) << "saved";
        QTest::newRow("above 95 %") << qint64(570001) << qint64(600000) << "removed";
        QTest::newRow("under 5 s") << qint64(4999) << qint64(600000) << "untouched";
        QTest::newRow("exactly 5 s") << qint64(5000) << qint64(600000) << "saved";
        QTest::newRow("no duration") << qint64(60000) << qint64(0) << "untouched";
    }
    void progressEveryTenSeconds() {
        QFETCH(qint64, pos);
        QFETCH(qint64, dur);
        QFETCH(QString, outcome);
        // Has the same key as the item being played but another name, so the name tells whether
        // the entry was rewritten.
        const QJsonObject old{{"key", "movies:7"}, {"name", "Old"}, {"pos", 1}, {"dur", 2}};
        test::awaitOr(Store::saveProgress(QStringLiteral("p1"), old), 60s, "the progress saved");
        started(vod());
        // Only the fields are set and no event is emitted, so the save has to read position and
        // duration from the engine when the timer fires.
        m_engine->pos = pos;
        m_engine->dur = dur;
        // One millisecond before the period ends nothing may have been written; the last
        // millisecond below triggers the save.
        m_clock->advance(9999ms);
        settle();
        QCOMPARE(recents().at(0).toObject().value("name").toString(), "Old");
        m_clock->advance(1ms);
        if (outcome == "saved") {
            QTRY_COMPARE(recents().at(0).toObject().value("name").toString(), "A Movie");
            const QJsonObject entry = recents().at(0).toObject();
            QCOMPARE(entry.value("key").toString(), "movies:7");
            QCOMPARE(entry.value("stream_icon").toString(), "http://a/poster.jpg");
            QCOMPARE(entry.value("url").toString(), "http://a/movie.mp4");
            QCOMPARE(entry.value("pos").toInteger(), pos);
            QCOMPARE(entry.value("dur").toInteger(), dur);
        } else if (outcome == "removed") {
            // The removal goes through the store and may finish later, so it is polled for.
            QTRY_VERIFY(recents().isEmpty());
        } else {
            settle();
            QCOMPARE(recents().size(), 1);
            QCOMPARE(recents().at(0).toObject().value("name").toString(), "Old");
        }
    }

    // Two separate reasons for not saving: a film without a key has no entry to save under, and a
    // live channel is skipped although it has one.
    void noProgressWithoutKeyOrForLive_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty key") << false << "";
        QTest::newRow("live") << true << "live:1";
    }
    // Position and length would qualify for a save, and both occasions are tried: 30 s of timer
    // periods and the save made at teardown.
    void noProgressWithoutKeyOrForLive() {
        QFETCH(bool, live);
        QFETCH(QString, key);
        PlayerInputs in = live ? channel() : vod(0, key);
        in.key = key;
        PlayerCore &core = started(in);
        QVERIFY(!core.progressTimerRunning());
        m_engine->pos = 60000;
        m_engine->dur = 600000;
        m_engine->emitPosition(60000);
        m_clock->advance(30s);
        core.teardown();
        settle();
        QVERIFY(recents().isEmpty());
        // A live stream's position is not tracked.
        QCOMPARE(core.position(), live ? 0 : 60000);
    }

    // The first entry with a key wins, and the key has to match as a whole, so "ep:90" is not
    // found for "ep:9". Values are rounded and kept in range: 1500.6 becomes 1501, -40 becomes 0
    // and 1e300 is cut to 1e15, which fits a qint64.
    void savedPosition_data() {
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("found") << QJsonArray{QJsonObject{{"key", "ep:9"}, {"pos", 123456}}}
                               << qint64(123456);
        QTest::newRow("first of two") << QJsonArray{QJsonObject{{"key", "ep:9"}, {"pos", 1}},
                                                    QJsonObject{{"key", "ep:9"}, {"pos", 2}}}
                                      << qint64(1);
        QTest::newRow("missing pos") << QJsonArray{QJsonObject{{"key", "ep:9"}}} << qint64(0);
        QTest::newRow("other key")
            << QJsonArray{QJsonObject{{"key", "ep:90"}, {"pos", 5}}} << qint64(0);
        // Files edited by hand or by a faulty version: never an overflowing cast.
        QTest::newRow("fraction") << QJsonArray{QJsonObject{{"key", "ep:9"}, {"pos", 1500.6}}}
                                  << qint64(1501);
        QTest::newRow("negative") << QJsonArray{QJsonObject{{"key", "ep:9"}, {"pos", -40}}}
                                  << qint64(0);
        QTest::newRow("beyond any clock")
            << QJsonArray{QJsonObject{{"key", "ep:9"}, {"pos", 1e300}}} << qint64(1e15);
    }
    // Writes the stored text directly instead of calling saveProgress, so odd and duplicate
    // entries reach the reader as they are.
    void savedPosition() {
        QFETCH(QJsonArray, list);
        QFETCH(qint64, expected);
        // Written as an older version may have left it, duplicates included.
        test::awaitOr(Store::prefs().setString(QStringLiteral("rec_p1"),
                                               QString::fromUtf8(QJsonDocument(list).toJson())),
                      60s, "the preference written");
        // The store hands the list back unchanged, which places the rounding and the limits in
        // _savedPos() and not in the store.
        QCOMPARE(recents(), list);
        PlayerCore &core = make(vod());
        QCOMPARE(core._savedPos(QStringLiteral("ep:9")), expected);
    }

    // `other` is the decoder mode the switch has to try, the opposite of the saved setting, and
    // `setting` is what a reset has to return to.
    void decoderSwitchAndReset_data() {
        QTest::addColumn<bool>("hwAccel");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("setting");
        QTest::newRow("software setting") << false << "auto-safe"
                                          << "no";
        QTest::newRow("hardware setting") << true << "no"
                                          << "auto-safe";
    }
    // Follows the one switch an item gets: the first decoder error tries the other mode, the
    // second shows the error view, and a reset restores the saved mode.
    void decoderSwitchAndReset() {
        QFETCH(bool, hwAccel);
        QFETCH(QString, other);
        QFETCH(QString, setting);
        setHwAccel(hwAccel);
        PlayerCore &core = started(vod());
        m_engine->calls.clear();
        // Past the resume limit, so the reopened film has to be sought back to where it was.
        m_engine->pos = 65000;
        m_engine->dur = 600000;

        // Decoder errors are acted on at once; the clock stands still throughout this test.
        m_engine->emitError(QStringLiteral("Could not open codec."));
        settle();
        QCOMPARE(m_engine->calls,
                 (QStringList{"set hwdec=" + other, "open http://a/movie.mp4", "seek 65000"}));
        QVERIFY(core.decoderSwitched() && core.decoderChanged() && !core.switching());
        QVERIFY(!core.hasError());

        // The same log line does two jobs: it is the second decoder error, and as the most recent
        // line it is appended to the message.
        m_engine->emitLog(QStringLiteral("vd"), QStringLiteral("error"),
                          QStringLiteral("Error while decoding frame!"));
        settle();
        QCOMPARE(core.errorText(), kUnsupported + "\nvd: Error while decoding frame!");

        m_engine->calls.clear();
        test::awaitOr(core._resetDecoder(), 60s, "the decoder reset");
        QCOMPARE(m_engine->calls, QStringList{"set hwdec=" + setting});
        QVERIFY(!core.decoderSwitched() && !core.decoderChanged());
        // Without a change since the reset, "hwdec" is left alone.
        test::awaitOr(core._resetDecoder(), 60s, "the decoder reset");
        QCOMPARE(m_engine->calls.size(), 1);
    }

    // No setting is saved here, and the expected switch to auto-safe follows from the default
    // being software decoding. Even if the engine refuses the option the stream is reopened, since
    // opening again may be enough.
    void refusedDecoderStillReopens() {
        m_engine->refused = {QStringLiteral("hwdec")};
        PlayerCore &core = started(channel());
        m_engine->calls.clear();
        m_engine->pos = 65000; // live: no seek back
        m_engine->emitError(QStringLiteral("Could not open codec."));
        settle();
        QCOMPARE(m_engine->calls, (QStringList{"set hwdec=auto-safe", "open http://a/live/1.ts"}));
        // The switch counts as used up, so another decoder error would not try again, but the mode
        // was never altered. That is why the reset below has nothing to undo and sends no call.
        QVERIFY(core.decoderSwitched() && !core.decoderChanged());
        m_engine->calls.clear();
        test::awaitOr(core._resetDecoder(), 60s, "the decoder reset");
        QVERIFY(m_engine->calls.isEmpty());
    }

    // The old file may still report errors while its replacement opens. Holding the open keeps the
    // core in that state; the second error must lead neither to the error view nor to another
    // change of hwdec.
    void decoderErrorDuringSwitchIgnored() {
        PlayerCore &core = started(vod());
        m_engine->holdOpens = true;
        m_engine->emitError(QStringLiteral("Could not open codec."));
        settle();
        QVERIFY(core.switching());
        m_engine->emitError(QStringLiteral("vd: decoding failed"));
        settle();
        QVERIFY(!core.hasError());
        QCOMPARE(m_engine->callsStartingWith("set hwdec").size(), 1);
        m_engine->finishOpens();
        settle();
        QVERIFY(!core.switching());
    }

    // An ordinary error starts the 7 s timer towards the next address. A decoder error is answered
    // by reopening the same address, so a timer left running would move away from a stream that
    // may just have recovered.
    void decoderErrorCancelsErrorTimer() {
        PlayerCore &core = started(channel({QStringLiteral("http://b/1.ts")}));
        m_engine->emitError(QStringLiteral("stream ended"));
        QVERIFY(core.errorTimerRunning());
        m_engine->emitError(QStringLiteral("decoder init failed"));
        // Checked without settle(): the timer has to stop within the event itself, not in a queued
        // step.
        QVERIFY(!core.errorTimerRunning());
        m_clock->advance(8s);
        settle();
        QCOMPARE(core.urlIndex(), 0);
    }

    // Whether the open is refused or the stream breaks later, the path is the same: 7 s after the
    // last error the next address is opened, and after the last address the error view appears.
    void urlFallbackAfterQuietSeconds_data() {
        QTest::addColumn<bool>("opensFail");
        QTest::newRow("opened, then failing") << false;
        QTest::newRow("refused at open") << true;
    }
    void urlFallbackAfterQuietSeconds() {
        QFETCH(bool, opensFail);
        m_engine->openResult = !opensFail;
        PlayerCore &core = started(channel({QStringLiteral("http://b/1.ts")}));
        // A failed open is no verdict of its own: only the error timer moves on.
        QCOMPARE(core.urlIndex(), 0);
        QVERIFY(!core.hasError());
        m_engine->calls.clear();
        // Repeated lines are each shown, as the engine said them.
        for (int i = 1; i <= 8; ++i)
            m_engine->emitLog(QStringLiteral("ffmpeg"), QStringLiteral("error"),
                              QStringLiteral("line %1").arg(i / 2));
        // Lower levels never reach the recent lines.
        m_engine->emitLog(QStringLiteral("cplayer"), QStringLiteral("warn"), QStringLiteral("w"));
        m_engine->emitLog(QStringLiteral("x"), QStringLiteral("fatal"), QStringLiteral("end"));
        QCOMPARE(core.recentLogLines().size(), 6);
        QCOMPARE(core.recentLogLines().last(), "x: end");

        // This message only starts the timer; the address stays in use until the full 7000 ms are
        // over.
        m_engine->emitError(QStringLiteral("Failed to open http://a/live/1.ts."));
        m_clock->advance(6999ms);
        settle();
        QVERIFY(m_engine->calls.isEmpty());
        m_clock->advance(1ms);
        settle();
        QCOMPARE(m_engine->calls, QStringList{"open http://b/1.ts"});
        QCOMPARE(core.urlIndex(), 1);
        QVERIFY(!core.hasError());

        // No address is left, so this time the quiet period ends in the error view.
        m_engine->emitError(QStringLiteral("second failed"));
        m_clock->advance(7s);
        settle();
        QStringList lines{"second failed"};
        lines << core.recentLogLines();
        QCOMPARE(core.errorText(), lines.join('\n'));
        // One message plus the six kept log lines, which shows that moving to the second address
        // did not clear them.
        QCOMPARE(core.errorText()->split('\n').size(), 7);
        QCOMPARE(core.urlIndex(), 1);
        // Nothing more is fetched behind the error view.
        QCOMPARE(m_engine->calls.last(), QString("stop"));
    }

    // What counts is the state when the timer runs out: a stream that shows a picture by then
    // stays on its address, although errors came before.
    void burstIsJudgedAfterTheLastMessage_data() {
        QTest::addColumn<bool>("playingByThen");
        QTest::newRow("still failing") << false;
        QTest::newRow("plays again") << true;
    }
    // The errors fall at 0, 3 and 9 s, and each one restarts the 7 s, so the verdict is due at 16
    // s. A timer that ran from the first error would have fired at 7 s and opened the second
    // address too early.
    void burstIsJudgedAfterTheLastMessage() {
        QFETCH(bool, playingByThen);
        PlayerCore &core = started(channel({QStringLiteral("http://b/1.ts")}));
        m_engine->calls.clear();
        m_engine->emitError(QStringLiteral("one"));
        m_clock->advance(3s);
        m_engine->emitError(QStringLiteral("two"));
        m_clock->advance(6s);
        m_engine->emitError(QStringLiteral("three"));
        m_clock->advance(6999ms);
        settle();
        QVERIFY(m_engine->calls.isEmpty());
        // Arrives 1 ms before the verdict, the last moment at which a picture can still prevent
        // the change.
        if (playingByThen)
            m_engine->emitPicture(640, 360, true);
        m_clock->advance(1ms);
        settle();
        QCOMPARE(m_engine->calls,
                 playingByThen ? QStringList{} : QStringList{"open http://b/1.ts"});
        QCOMPARE(core.urlIndex(), playingByThen ? 0 : 1);
    }

    // These messages say nothing about whether the stream plays, so treating them as errors would
    // end a working stream after 7 s.
    void ignoredMessages_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "";
        QTest::newRow("force-seekable") << "Cannot seek; use --force-seekable=yes";
    }
    void ignoredMessages() {
        QFETCH(QString, message);
        PlayerCore &core = started(channel());
        m_engine->emitError(message);
        QVERIFY(!core.errorTimerRunning());
        m_clock->advance(10s);
        settle();
        QVERIFY(!core.hasError());
    }

    // The engine could open each of these as a local file, a command or a generated source, so an
    // address from a playlist must not reach it. The last one has no scheme at all and has to be
    // turned away as well.
    void localAddressesAreNeverOpened_data() {
        QTest::addColumn<QString>("url");
        for (const char *url : {"file:///etc/passwd", "pipe://cat", "lavfi://sine", "av://lavfi:x",
                                "edl://a.mkv", "memory://x", "/home/u/a.ts"})
            QTest::newRow(url) << QString::fromLatin1(url);
    }

    void localAddressesAreNeverOpened() {
        QFETCH(QString, url);
        PlayerInputs in = vod();
        in.url = url;
        PlayerCore &core = started(in);
        QVERIFY(m_engine->callsStartingWith(QStringLiteral("open")).isEmpty());
        QCOMPARE(core.errorText(), QString("This stream's address is not supported: it does not "
                                           "use a network protocol"));
        // Nothing is being loaded, so the screen must not go on waiting behind the error.
        QVERIFY(!core.buffering());
        // Trying again cannot get around it either.
        core.retry();
        settle();
        QVERIFY(m_engine->callsStartingWith(QStringLiteral("open")).isEmpty());
        QVERIFY(core.hasError());
    }

    // The log line holds the item's own address, so it stays readable with its account parts and
    // token masked. The error message carries the account in another form that matches no known
    // address, so it is cut from the address onwards.
    void accountsNeverReachTheErrorView() {
        PlayerInputs in = channel();
        in.url = QStringLiteral("http://a/live/alice/s3cret/1.ts?token=t0k");
        PlayerCore &core = started(in);
        m_engine->emitLog(QStringLiteral("ffmpeg"), QStringLiteral("error"),
                          QStringLiteral("http: HTTP error 401 for "
                                         "http://a/live/alice/s3cret/1.ts?token=t0k"));
        m_engine->emitError(QStringLiteral("Failed to open http://alice:s3cret@a/live/1.ts."));
        // The channel has no further address, so the quiet period leads straight to the error
        // view.
        m_clock->advance(7s);
        settle();
        const QString text = core.errorTextOrEmpty();
        // The item's own address shows masked; one it was never given is cut off.
        QCOMPARE(text, QString("Failed to open \u2026\n"
                               "ffmpeg: http: HTTP error 401 for "
                               "http://a/live/***/***/1.ts?token=***"));
    }

    // An address is kept only if it is one of the known ones; sharing the beginning is not enough,
    // as the second row shows. From a foreign address on, the rest of the line is dropped too,
    // because the text after it may come from the same source.
    void addressesFromAnAnswerNeverShow_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own address") << "stream: Failed to open http://a/live/1.ts."
                                     << "stream: Failed to open http://a/live/1.ts.";
        QTest::newRow("address from a body")
            << "stream: Failed to open http://a/live/hello this is a secret body line."
            << "stream: Failed to open \u2026";
        QTest::newRow("own address then a foreign one")
            << "x: http://a/live/1.ts redirected to https://b/evil text"
            << "x: http://a/live/1.ts redirected to \u2026";
        QTest::newRow("no address") << "cplayer: Failed to recognize file format."
                                    << "cplayer: Failed to recognize file format.";
    }
    void addressesFromAnAnswerNeverShow() {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(PlayerCore::shownLines({line}, {QStringLiteral("http://a/live/1.ts")}),
                 QStringList{shown});
    }

    // Two decoder errors lead to the error view even though a second address exists. A retry has
    // to undo all of it: the saved decoder mode is set before the open, the list starts again at
    // the first address, and the one decoder switch is available again.
    void retryStartsOver() {
        setHwAccel(false);
        PlayerCore &core = started(channel({QStringLiteral("http://b/1.ts")}));
        m_engine->emitError(QStringLiteral("codec not found"));
        settle();
        m_engine->emitError(QStringLiteral("decode error"));
        settle();
        QVERIFY(core.hasError());
        m_engine->calls.clear();
        core.retry();
        settle();
        QCOMPARE(m_engine->calls, (QStringList{"set hwdec=no", "open http://a/live/1.ts"}));
        QVERIFY(!core.hasError());
        QVERIFY(core.buffering());
        QCOMPARE(core.urlIndex(), 0);
        QVERIFY(!core.decoderSwitched());
    }

    // The order matters here: the old item's progress is written under its own key, the decoder is
    // reset, the episode opens, and only then is its saved position sought and tracking resumed.
    void episodeChange() {
        test::awaitOr(Store::saveProgress(QStringLiteral("p1"),
                                          QJsonObject{{"key", "ep:22"}, {"pos", 125000}}),
                      60s, "the progress saved");
        PlayerCore &core = started(vod());
        m_engine->pos = 60000;
        m_engine->dur = 600000;
        // Uses up the switch on the old item and leaves hwdec at auto-safe, so the change of
        // episode has something to reset.
        m_engine->emitError(QStringLiteral("decode error")); // the decoder was switched
        settle();
        m_engine->calls.clear();
        m_engine->holdOpens = true;

        core._playEp(QStringLiteral("22"), QStringLiteral("http://a/series/22.mkv"),
                     QStringLiteral("Show"), QStringLiteral("Pilot"));
        // The open comes only after the progress has been stored, so it is polled for instead of
        // expected after one settle().
        QTRY_COMPARE(m_engine->heldOpens(), 1);
        // The current item's progress was written first.
        QCOMPARE(recents().at(0).toObject().value("key").toString(), "movies:7");
        QVERIFY(!core.tracking());
        QCOMPARE(core.key2(), "ep:22");
        QCOMPARE(core.curUrl(), "http://a/series/22.mkv");
        QCOMPARE(core.title(), "Show - Pilot");
        QCOMPARE(core.urls(), QStringList{"http://a/series/22.mkv"});
        QVERIFY(!core.decoderSwitched());
        QCOMPARE(m_engine->calls, (QStringList{"set hwdec=no", "open http://a/series/22.mkv"}));

        // Tracking stays off while the episode is opening.
        m_engine->pos = 70000;
        m_engine->dur = 600000;
        // The key already names the episode while its file is not open yet. A save at this tick
        // would replace the stored 125000 with 70000 and spoil the seek checked below.
        m_clock->advance(10s);
        settle();
        QCOMPARE(recents().at(0).toObject().value("key").toString(), "movies:7");

        m_engine->finishOpens();
        settle();
        // The engine already knows a duration, so the resume follows the open without any clock
        // step.
        QCOMPARE(m_engine->callsStartingWith("seek"), QStringList{"seek 125000"});
        QVERIFY(core.tracking());
    }

    // Timers stop at once, while stop and release may come from queued work, always in that order.
    // Progress is saved on leaving, without waiting for the next 10 s tick.
    void teardownOrder() {
        PlayerCore &core = started(vod());
        m_engine->pos = 60000;
        m_engine->dur = 600000;
        // Not a decoder error, so it leaves the error timer running next to the progress timer,
        // and the teardown has both to stop.
        m_engine->emitError(QStringLiteral("network went away"));
        QVERIFY(core.errorTimerRunning() && core.progressTimerRunning());
        m_engine->calls.clear();
        core.teardown();
        QVERIFY(!core.errorTimerRunning() && !core.progressTimerRunning());
        QCOMPARE(m_clock->pendingTimers(), 0);
        settle();
        QCOMPARE(m_engine->calls, (QStringList{"stop", "release"}));
        QTRY_COMPARE(recents().at(0).toObject().value("pos").toInteger(), 60000);
        // The core has given up its engine; the test can still emit events only through its own
        // reference.
        QVERIFY(core.player() == nullptr);

        // Nothing that arrives afterwards changes the closed screen.
        QSignalSpy redraws(&core, &PlayerCore::changed);
        m_engine->emitError(QStringLiteral("late"));
        m_engine->emitPicture(640, 360, true);
        m_engine->emitLog(QStringLiteral("vd"), QStringLiteral("error"), QStringLiteral("decode"));
        m_clock->advance(20s);
        settle();
        QCOMPARE(redraws.count(), 0);
        QVERIFY(!core.hasError());
        QCOMPARE(m_engine->calls, (QStringList{"stop", "release"}));
    }

    // Destroys the core while its start is suspended in the open. The destructor has to do the
    // whole teardown, and whatever resumes later must not seek or touch the core that is gone.
    void teardownWhileOpening() {
        m_engine->holdOpens = true;
        PlayerCore &core = make(vod(90000));
        core._start();
        // From the reset below on, `core` refers to a destroyed object, so all later checks go
        // through the engine and the clock.
        QTRY_COMPARE(m_engine->heldOpens(), 1);
        m_core.reset(); // the screen closes and its core goes away mid-open
        settle();
        QCOMPARE(m_engine->calls.mid(m_engine->calls.size() - 2), (QStringList{"stop", "release"}));
        QVERIFY(m_engine->callsStartingWith("seek").isEmpty());
        QVERIFY(m_engine->callsStartingWith("rate").isEmpty());
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    // The same for the reopen of a decoder switch: at 65000 ms a seek back would normally follow,
    // and it must not be sent to an engine that is being released.
    void teardownDuringDecoderSwitch() {
        PlayerCore &core = started(vod());
        m_engine->holdOpens = true;
        m_engine->pos = 65000;
        m_engine->emitError(QStringLiteral("decode error"));
        settle();
        QVERIFY(core.switching());
        m_core.reset();
        settle();
        QVERIFY(m_engine->released);
        QVERIFY(m_engine->callsStartingWith("seek").isEmpty());
    }
};

// Runs with a QCoreApplication only, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PlayerCoreTest)
#include "player_core_test.moc"
