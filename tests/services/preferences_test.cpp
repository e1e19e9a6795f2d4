/*
 * Runs the preference store against real files in a scratch folder and reads the result back,
 * either through a second Preferences on the same path or straight from the JSON. Setters return a
 * task, so a test awaits it before it looks at the disk, while getters are expected to see a
 * change at once. The harder cases start from damaged content, from a separate writer process
 * killed mid-work, or from a target that refuses writes. Retry delays run on a manual clock, but
 * the writes themselves take real time, which is why those checks poll.
 */
#include "services/preferences.h"
#include "support/await_or.h"
#include "support/full_disk.h"
#include "support/manual_clock.h"
#include "support/scratch.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsEachTypeAcrossRestarts() {
        test::Scratch dir;
        const QString path = dir.file("prefs.json");
        {
            Preferences prefs(path);
            // No file exists yet, and load() must still return true: an absent file is a fresh
            // start, unlike an unreadable one, for which it returns false.
            QVERIFY(prefs.load());
            prefs.setString("s", "ünïcode ✓");
            prefs.setBool("b", true);
            prefs.setDouble("d", 1.25);
            // Only the last of the four tasks is awaited, so the reload below also proves that the
            // three changes before it reach the disk without a wait of their own.
            test::awaitOr(prefs.setStringList("l", {"live:1", "movies:7"}), 30s,
                          "the preference written");
        }
        Preferences again(path);
        QVERIFY(again.load());
        QCOMPARE(again.getString("s"), QString("ünïcode ✓"));
        QCOMPARE(again.getBool("b"), true);
        QCOMPARE(again.getDouble("d"), 1.25);
        QCOMPARE(again.getStringList("l"), QStringList({"live:1", "movies:7"}));
        // A value of another type reads as absent rather than as garbage.
        QCOMPARE(again.getBool("s", false), false);
        // The other direction: "b" holds true, and reading it as a string gives the fallback, not
        // "true".
        QCOMPARE(again.getString("b", "fallback"), QString("fallback"));
    }

    void readsChangesAtOnceAndWritesThemLater() {
        test::Scratch dir;
        Preferences prefs(dir.file("prefs.json"));
        prefs.load();
        // The task is kept and awaited only after the getter is checked, so the getter cannot be
        // relying on a finished write.
        auto pending = prefs.setString("a", "1");
        QCOMPARE(prefs.getString("a"), QString("1"));
        test::awaitOr(std::move(pending), 30s, "the preference written");
        // Parsed with Qt's own JSON reader, not through Preferences, which pins the format on
        // disk: one object with the keys at its top level.
        QFile file(dir.file("prefs.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value("a").toString(),
                 QString("1"));
    }

    void sameValueDoesNotTouchTheFile() {
        test::Scratch dir;
        const QString path = dir.file("prefs.json");
        Preferences prefs(path);
        prefs.load();
        test::awaitOr(prefs.setString("a", "1"), 30s, "the preference written");
        // An old modification time makes a later rewrite visible without having to sleep past the
        // file system's time resolution.
        QFile stamped(path);
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        stamped.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC),
                            QFileDevice::FileModificationTime);
        stamped.close();
        // Neither call changes anything, yet both tasks must still complete, or their waiters
        // would hang.
        test::awaitOr(prefs.setString("a", "1"), 30s, "the preference written");
        test::awaitOr(prefs.remove("missing"), 30s, "the preference removed");
        // Compared in UTC because the stamp is midnight UTC; in a zone behind it the local date
        // would be 31 December 2000.
        QCOMPARE(QFileInfo(path).lastModified().toUTC().date(), QDate(2001, 1, 1));
    }

    void unreadableFileIsKeptAsideAndStartsEmpty_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"profiles\":\"[{\\\"id\\\":");
        QTest::newRow("not an object") << QByteArray("[\"a\",\"b\"]");
        // The explicit length keeps the leading NUL, where a plain C string would end at once. The
        // 12 bytes are three binary ones, a space, seven letters and the literal's closing NUL.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    }

    void unreadableFileIsKeptAsideAndStartsEmpty() {
        QFETCH(QByteArray, content);
        test::Scratch dir;
        const QString path = dir.file("prefs.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        Preferences prefs(path);
        QVERIFY(!prefs.load());
        QVERIFY(prefs.keys().isEmpty());
        // The copy's name ends in a varying part, so it is found by pattern; exactly one copy must
        // exist, holding the original bytes.
        const QStringList aside =
            QDir(dir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.file(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        // A failed load must leave the object usable: the new value goes to the original path, and
        // that file loads normally again.
        test::awaitOr(prefs.setString("lang", "fr"), 30s, "the preference written");
        Preferences again(path);
        QVERIFY(again.load());
        QCOMPARE(again.getString("lang"), QString("fr"));
    }

    void killedWriterNeverLeavesABrokenFile() {
        test::Scratch dir;
        const QString path = dir.file("prefs.json");
        // The writer program has to be built into the same folder as this test.
        const QString writer = QCoreApplication::applicationDirPath() + "/prefs_writer";
        QVERIFY(QFileInfo::exists(writer));
        // The kill times are random but replayable: the seed is printed, and taken from the
        // environment when set there.
        bool fixed = false;
        const quint32 seed = qEnvironmentVariableIsSet("ZELTO_KILL_SEED")
                                 ? quint32(qEnvironmentVariable("ZELTO_KILL_SEED").toUInt(&fixed))
                                 : QRandomGenerator::system()->generate();
        // toUInt() leaves fixed false for text such as "12x" and returns 0, so without this check
        // a mistyped seed would quietly replay seed 0.
        QVERIFY2(fixed || !qEnvironmentVariableIsSet("ZELTO_KILL_SEED"),
                 "ZELTO_KILL_SEED is not a number");
        qInfo("kill times from seed %u (ZELTO_KILL_SEED=%u replays them)", seed, seed);
        QRandomGenerator random(seed);
        // The rounds share one path, so each writer starts from whatever the killed one before it
        // left there.
        for (int round = 0; round < 300; ++round) {
            QProcess process;
            process.start(writer, {path});
            QVERIFY2(process.waitForStarted(30000), "the writer did not start");
            // Every other writer is killed only once it is writing, the rest at any moment,
            // including before their first write.
            if (round % 2 == 0) {
                // The writer prints its line after its first setString() has completed. The loop
                // is needed because waitForReadyRead() may return before a whole line is there.
                while (!process.canReadLine()) {
                    QVERIFY2(process.waitForReadyRead(30000),
                             qPrintable(QString("round %1: the writer never started writing; "
                                                "seed %2")
                                            .arg(round)
                                            .arg(seed)));
                }
            }
            // bounded(6) gives 0 to 5, so the kill lands up to about five milliseconds later, at
            // varying points of a write.
            QTest::qSleep(int(random.bounded(6)));
            process.kill();
            QVERIFY2(process.waitForFinished(30000), "the killed writer did not end");

            // A writer killed before its first write leaves no file, which is allowed; what must
            // not appear is a file that fails to parse.
            if (!QFileInfo::exists(path))
                continue;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(),
                     qPrintable(QString("round %1: %2; seed %3")
                                    .arg(round)
                                    .arg(error.errorString())
                                    .arg(seed)));
        }

        // Temporaries of the killed writes are swept at the next start; the data stays.
        Preferences prefs(path);
        QVERIFY(prefs.load());
        // The exact list also rules out a "prefs.json.unreadable-*" copy, which would mean that
        // some start had met a broken file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"prefs.json"});
    }

    // A write that fails keeps the change: the user is told once, the write is tried again
    // after a second, then after twice as long, and at the latest when the preferences close.
    void failedWriteKeepsTheChange_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<bool>("atClose");
        QTest::addColumn<QString>("message");
        const QString folder =
            "Your changes could not be saved: check that the data folder can be written";
        const QString full = "Your changes could not be saved: the disk is full";
        QTest::newRow("folder refuses, tried again") << false << false << folder;
        QTest::newRow("disk full, tried again") << true << false << full;
        QTest::newRow("folder refuses, written at close") << false << true << folder;
        QTest::newRow("disk full, written at close") << true << true << full;
    }
    void failedWriteKeepsTheChange() {
        QFETCH(bool, diskFull);
        QFETCH(bool, atClose);
        QFETCH(QString, message);
        test::Scratch dir;
        QString path = dir.file("prefs.json");
        // Declared after dir and outside the inner block, so it goes away after prefs, which may
        // still write while closing, and before the scratch folder.
        std::unique_ptr<test::FullDisk> disk;
        if (diskFull) {
            disk = std::make_unique<test::FullDisk>(dir.file("disk"));
            if (!disk->mounted())
                QSKIP(qPrintable("no small file system to fill here: " + disk->error()));
            path = dir.file("disk/prefs.json");
        }
        // A folder where the file should be cannot be replaced, even by root.
        const auto breakWrites = [&] {
            if (disk)
                disk->fill();
            else
                QDir().mkpath(path + "/in-the-way");
        };
        // Undoes breakWrites(); the whole folder has to go, as the path must be free for a file
        // again.
        const auto mendWrites = [&] {
            if (disk)
                disk->makeRoom();
            else
                QDir(path).removeRecursively();
        };
        test::ManualClock clock;
        {
            Preferences prefs(path, nullptr, &clock);
            QVERIFY(prefs.load());
            QSignalSpy told(&prefs, &Preferences::writeFailed);
            // Broken only after load(), which is meant to succeed here on an absent file.
            breakWrites();
            // The waiter is let go once the write has failed.
            test::awaitOr(prefs.setString("fav_1", "[\"live:1\"]"), 30s, "the failed write");
            QVERIFY(prefs.unsaved());
            QCOMPARE(told.size(), 1);
            QCOMPARE(told.first().first().toString(), message);
            QCOMPARE(clock.pendingTimers(), 1);
            // At 999 ms the retry is still waiting; one more millisecond makes the full second and
            // uses up the timer.
            clock.advance(999ms);
            QCOMPARE(clock.pendingTimers(), 1);
            clock.advance(1ms);
            QCOMPARE(clock.pendingTimers(), 0);
            // The retry is a real write that ends in its own time, so the test polls until its
            // failure has set the next timer.
            QTRY_VERIFY2_WITH_TIMEOUT(clock.pendingTimers() == 1, "the retry to fail again", 30000);
            // Still pending after 1999 ms, so the second delay is longer than the first, in line
            // with a doubling to 2000 ms.
            clock.advance(1999ms);
            QCOMPARE(clock.pendingTimers(), 1);
            // A second change during the wait fails as well, but the user must not be told again:
            // the signal count stays at 1.
            test::awaitOr(prefs.setString("pin_hash", "abc"), 30s, "the failed write");
            QCOMPARE(told.size(), 1);
            mendWrites();
            if (!atClose) {
                // A jump far beyond the next delay, since its exact length is not what is tested
                // from here on.
                clock.advance(std::chrono::minutes(2));
                QTRY_VERIFY2_WITH_TIMEOUT(!prefs.unsaved(), "the retried write", 30000);
                QCOMPARE(clock.pendingTimers(), 0);
            }
        }
        // In the rows written at close the clock has not moved since the mend, so only the closing
        // of prefs can have saved both values.
        Preferences again(path);
        QVERIFY(again.load());
        QCOMPARE(again.getString("fav_1"), QString("[\"live:1\"]"));
        QCOMPARE(again.getString("pin_hash"), QString("abc"));
    }
};

// Gives the tests a QCoreApplication, which the awaits, the child processes and
// applicationDirPath() need, without requiring a display.
QTEST_GUILESS_MAIN(PreferencesTest)
#include "preferences_test.moc"
