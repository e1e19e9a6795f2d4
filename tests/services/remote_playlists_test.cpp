/*
 * Runs playlist syncs against a fake vendor service and checks how the answers are merged into the
 * local profile list. Before each case, init() opens the store on a new scratch directory, starts
 * the fake and publishes its address in ZELTO_VENDOR_SITE. A case then sets the fake's playlists
 * or fault, runs sync(), and compares the returned number of changes with the profiles in Store,
 * the preferences file and, where it matters, a real secret store. Store, RemotePlaylists and the
 * environment are process-wide, so a case that opens the store on a keychain reopens it without
 * one at its end.
 */
#include "platform/keychain_secret_store.h"
#include "screens/gate.h"
#include "services/device_id.h"
#include "services/remote_playlists.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/faulty_secret_store.h"
#include "support/scratch.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;
using Fault = test::FakeVendorService::Fault;

// addColumn and QFETCH pass values through Qt's meta-type system, so the enum has to be known
// there before the data functions use it.
Q_DECLARE_METATYPE(Fault)

namespace {

// The user name follows from the id, so id 1 gives "u1". Changing only `pass` between two calls
// describes the same playlist after an edit.
QJsonObject xtreamRecord(int id, const QString &name, const QString &pass = "pw") {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"type", "xtream"},
                       {"server", "http://panel.example:8080"},
                       {"user", "u" + QString::number(id)},
                       {"pass", pass}};
}

// The link holds "&amp;" on purpose: the stored profile must have a plain "&", so id 2 ends as
// "username=a&password=2".
QJsonObject m3uRecord(int id, const QString &name) {
    return QJsonObject{
        {"id", id},
        {"name", name},
        {"type", "m3u"},
        {"m3u", "http://lists.example/get.php?username=a&amp;password=" + QString::number(id)}};
}

Profile local(const QString &id) {
    return Profile{id,   "My list " + id, "m3u", "", "", "", "http://local.example/" + id + ".m3u",
                   false};
}

// Keeps the list's order, so comparing the result checks where each profile stands as well as
// whether it is there.
QStringList idsOf(const QList<Profile> &profiles) {
    QStringList out;
    for (const Profile &p : profiles)
        out.append(p.id);
    return out;
}

// What the user does while a sync may be under way: adds a playlist, then deletes another.
QCoro::Task<> addThenRemove(Profile added, QString removed) {
    // Both arguments are taken by value, because the coroutine can be suspended long after the
    // caller's statement has ended. The removal starts only when the add has finished.
    co_await Store::addProfile(std::move(added));
    co_await Store::removeProfile(std::move(removed));
}

// The order is dropped, which suits the interleaved case, where the new profiles can arrive in
// either order.
QHash<QString, QString> passwordsOf(const QList<Profile> &profiles) {
    QHash<QString, QString> out;
    for (const Profile &p : profiles)
        out.insert(p.id, p.pass);
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class RemotePlaylistsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeVendorService> m_service;
    // The service name is used by the interleaved case alone, so its removeAll() calls stay apart
    // from the entries of droppedPlaylistLeavesNothingBehind.
    KeychainSecretStore m_keychain{QStringLiteral("zeltoplayer-tests-interleaved")};
    // Must stay below m_keychain: members are built in the order of declaration, and this one is
    // built from it.
    test::FaultySecretStore m_secrets{m_keychain};

    // The null secret store lets most cases run without a Secret Service. Called again within a
    // case, it opens the same directory once more, as a new run of the program would.
    void start() { test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open"); }
    QString prefsFile() const { return m_dir->file("prefs.json"); }
    // The result counts one for each profile added, changed or removed. It is 0 both when nothing
    // differed and when the service gave no usable answer, so cases that care check keyMismatch()
    // or the profiles too.
    int sync() { return test::awaitOr(RemotePlaylists::sync(), 30s, "the playlist sync"); }

private Q_SLOTS:
    // One second keeps the Slow row short and lies far below the 30 s that sync() waits, so the
    // request's own limit is what ends it.
    void initTestCase() { RemotePlaylists::setTimeLimit(std::chrono::milliseconds(1000)); }

    // A case that failed half way must not leave secure-store calls waiting for the next one.
    void cleanup() { m_secrets.setHolding(false); }

    void init() {
        m_dir = std::make_unique<test::Scratch>();
        start();
        m_service = std::make_unique<test::FakeVendorService>();
        // The address is known only once the fake exists, so it is published anew for each case,
        // before any request is made.
        qputenv("ZELTO_VENDOR_SITE", m_service->site().toUtf8());
    }

    void recordBecomesProfile_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QStringList>("fields"); // id, name, type, server, user, pass, m3u

        // Blanks around each text are dropped, and the numeric id 12 becomes the profile id "r12".
        QTest::newRow("xtream")
            << QJsonObject{{"id", 12},         {"name", "  Sports  "},
                           {"type", "xtream"}, {"server", " http://panel:8080 "},
                           {"user", " bob "},  {"pass", " secret "}}
            << QStringList{"r12", "Sports", "xtream", "http://panel:8080", "bob", "secret", ""};
        // An id sent as text gives the same form as a number, "7" becoming "r7". The type is
        // matched without regard to case or to what follows "xtream", and a missing name becomes
        // "Playlist".
        QTest::newRow("Xtream Codes") << QJsonObject{{"id", "7"}, {"type", "Xtream Codes"}}
                                      << QStringList{"r7", "Playlist", "xtream", "", "", "", ""};
        QTest::newRow("XTREAM-API") << QJsonObject{{"id", 8}, {"type", "XTREAM-API"}}
                                    << QStringList{"r8", "Playlist", "xtream", "", "", "", ""};
        // An empty name is treated like a missing one.
        QTest::newRow("M3U") << QJsonObject{{"id", 9}, {"type", "M3U"}, {"name", ""}}
                             << QStringList{"r9", "Playlist", "m3u", "", "", "", ""};
        QTest::newRow("m3u8, numbers as text")
            << QJsonObject{{"id", 10}, {"type", "m3u8"}, {"user", 1234}, {"pass", 5678}}
            << QStringList{"r10", "Playlist", "m3u", "", "1234", "5678", ""};
        // Without a type the record counts as an m3u playlist.
        QTest::newRow("no type") << QJsonObject{{"id", 11}, {"name", "List"}}
                                 << QStringList{"r11", "List", "m3u", "", "", "", ""};
        // Four repairs in one link: outer blanks go, line breaks inside it vanish without leaving
        // a space, "&amp;" becomes "&", and the blank left inside "m3u plus" is written as "%20".
        QTest::newRow("link with break, entity and spaces")
            << QJsonObject{{"id", 13},
                           {"m3u", "  http://lists.example/get.php?username=a\r\n&amp;password=b"
                                   "\n\n&amp;type=m3u plus \r\n"}}
            << QStringList{"r13",
                           "Playlist",
                           "m3u",
                           "",
                           "",
                           "",
                           "http://lists.example/get.php?username=a&password=b&type=m3u%20plus"};
    }

    void recordBecomesProfile() {
        QFETCH(QJsonObject, record);
        QFETCH(QStringList, fields);
        const std::optional<Profile> p = RemotePlaylists::_toProfile(record);
        QVERIFY(p.has_value());
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{p->id, p->name, p->type, p->server, p->user, p->pass, p->m3u}),
                 fields);
        // This flag, not the "r" in the id, tells a synced profile from the user's own;
        // localProfileWithARemoteIdIsLeftAlone depends on the difference.
        QVERIFY(p->remote);
    }

    // The id becomes part of preference keys and file names such as "fav_r1" and
    // "lib_r1_live.txt", so a record whose id is not plain is dropped as a whole rather than
    // adjusted.
    void recordWithoutPlainIdIsSkipped_data() {
        QTest::addColumn<QJsonValue>("id");
        // Undefined means that the record gets no "id" member at all, which the test arranges by
        // skipping the insert.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("path") << QJsonValue("../../evil");
        QTest::newRow("space") << QJsonValue("1 2");
    }

    void recordWithoutPlainIdIsSkipped() {
        QFETCH(QJsonValue, id);
        QJsonObject record{{"name", "x"}, {"type", "m3u"}};
        if (!id.isUndefined())
            record.insert("id", id);
        QVERIFY(!RemotePlaylists::_toProfile(record).has_value());
    }

    void syncRequestIdentifiesTheDevice() {
        QCOMPARE(sync(), 0);
        const auto calls = m_service->calls("pl_sync");
        QCOMPARE(calls.size(), 1);
        // Asked for after the sync, so the comparison also needs the device id and key to be the
        // same on a later call as they were in the request.
        const QString mac = test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id");
        const QString key = test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key");
        // Comparing the bytes rather than a parsed object fixes the order of the members and the
        // compact form. Here "helper_name" comes first, unlike in the requests of ServiceApi.
        QCOMPARE(calls[0].json, QByteArray("{\"helper_name\":\"pl_sync\","
                                           "\"application_id\":\"vur.aduduvudeziriviz.evurude\","
                                           "\"package\":\"vur.aduduvudeziriviz.evurude\","
                                           "\"mac\":\"" +
                                           mac.toUtf8() + "\",\"key\":\"" + key.toUtf8() + "\"}"));
        QCOMPARE(calls[0].userAgent, QByteArray("ZELTOPlayer/1.0"));
        QCOMPARE(calls[0].accept, QByteArray("application/json"));
        QCOMPARE(calls[0].formFields, QStringList{"data"});
    }

    void playlistsFollowTheWebPage() {
        test::awaitOr(Store::addProfile(local("100")), 30s, "the profile saved");
        // A copy taken before any sync; the last line of the case compares it to show that no step
        // touched the local profile.
        const Profile before = Store::profiles().first();

        // Attached on the web page: both arrive, after the local profile, which stays active.
        m_service->setPlaylists({xtreamRecord(1, "Panel"), m3uRecord(2, "Lists")});
        QCOMPARE(sync(), 2);
        QCOMPARE(idsOf(Store::profiles()), (QStringList{"100", "r1", "r2"}));
        QCOMPARE(Store::activeId(), std::optional<QString>("100"));
        QCOMPARE(Store::profiles()[2].m3u,
                 QString("http://lists.example/get.php?username=a&password=2"));

        // Edited on the web page: updated in place.
        m_service->setPlaylists({xtreamRecord(1, "Panel", "new-pw"), m3uRecord(2, "Lists")});
        // Only r1 differs, by its password, so the count is 1 and r2 adds nothing to it.
        QCOMPARE(sync(), 1);
        QCOMPARE(idsOf(Store::profiles()), (QStringList{"100", "r1", "r2"}));
        QCOMPARE(Store::profiles()[1].pass, QString("new-pw"));

        // Reordered on the web page with nothing else changed: nothing to do.
        m_service->setPlaylists({m3uRecord(2, "Lists"), xtreamRecord(1, "Panel", "new-pw")});
        QCOMPARE(sync(), 0);

        // One deleted and one attached: the new one goes to the end.
        test::awaitOr(Store::setActive("r1"), 30s, "the active profile saved");
        m_service->setPlaylists({m3uRecord(3, "More"), m3uRecord(2, "Lists")});
        // r1 is removed and r3 added, which makes two changes. The service lists 3 before 2, yet
        // r2 stays ahead of r3, because profiles already in the list keep their places.
        QCOMPARE(sync(), 2);
        QCOMPARE(idsOf(Store::profiles()), (QStringList{"100", "r2", "r3"}));
        // The deleted one was active: the first remaining profile takes over.
        QCOMPARE(Store::activeId(), std::optional<QString>("100"));
        QCOMPARE(Store::profiles().first(), before);
    }

    void sameAnswerTwiceWritesNothing() {
        m_service->setPlaylists({xtreamRecord(1, "Panel"), m3uRecord(2, "Lists")});
        QCOMPARE(sync(), 2);
        // The first sync's write has to be on disk before the bytes are read and the time is set
        // back. A later write would change the time and look like one made by the second sync.
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        const QByteArray bytes = fileBytes(prefsFile());
        // Any write replaces the file, which gives it a current time again.
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            QFile file(prefsFile());
            // ReadWrite opens the file without emptying it, as WriteOnly alone would do, and
            // setFileTime needs it open. The block closes it again before the next sync.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }

        QCOMPARE(sync(), 0);
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        // The old time shows that the file was not written again even with equal content, which
        // the comparison of bytes alone could not tell.
        QCOMPARE(QFileInfo(prefsFile()).lastModified().toUTC(), old);
        QCOMPARE(fileBytes(prefsFile()), bytes);
    }

    void removingTheLastProfileLeavesNoActive() {
        m_service->setPlaylists({m3uRecord(5, "Only")});
        QCOMPARE(sync(), 1);
        // The first profile to enter an empty list becomes the active one, also when it comes from
        // a sync.
        QCOMPARE(Store::activeId(), std::optional<QString>("r5"));
        m_service->setPlaylists({});
        // An empty list in a good answer is a real instruction to remove, unlike the failures
        // tested further down, which keep the profiles.
        QCOMPARE(sync(), 1);
        QVERIFY(Store::profiles().isEmpty());
        QCOMPARE(Store::prefs().getString("profiles"), QString("[]"));
        QVERIFY(!Store::activeProfile().has_value());
    }

    void answerWithoutPlaylistsRemovesRemoteProfiles() {
        test::awaitOr(Store::addProfile(local("100")), 30s, "the profile saved");
        m_service->setPlaylists({m3uRecord(5, "Only")});
        QCOMPARE(sync(), 1);
        // Replaces the fake's own handler, so the playlists set above no longer count. The answer
        // succeeds but has no "playlists" member, and that is read as an empty list.
        m_service->server().route("/player/api", [](const test::Request &) {
            return test::Response::json("{\"data\":[{\"success\":\"1\"}]}");
        });
        QCOMPARE(sync(), 1);
        QCOMPARE(idsOf(Store::profiles()), QStringList{"100"});
    }

    void droppedPlaylistLeavesNothingBehind() {
        // The profile's secrets go to a real Secret Service here.
        KeychainSecretStore keychain(QStringLiteral("zeltoplayer-tests-remote"));
        // Clears entries left by a run that stopped early, and stops the case here if no Secret
        // Service answers.
        QVERIFY2(test::awaitOr(keychain.removeAll(), 30s, "the keychain cleared"),
                 "needs a running Secret Service");
        // The store is given the address of a local object, so start() at the end of the case must
        // reopen it without the keychain before that object is gone.
        test::awaitOr(Store::init(m_dir->path(), &keychain), 30s, "the store to open");
        m_service->setPlaylists({xtreamRecord(1, "Panel", "drop-pw"), m3uRecord(2, "Lists")});
        QCOMPARE(sync(), 2);
        // Shows that the password did reach the keychain; without this, its absence after the
        // second sync would prove nothing.
        QCOMPARE(test::awaitOr(keychain.readAll(), 30s, "the keychain read")->value("pass_r1"),
                 QString("drop-pw"));
        // This call and the next two create one entry each under "fav_", "rec_" and "locked_", the
        // keys that must be gone after the playlist is dropped.
        test::awaitOr(Store::toggleFavorite("r1", QJsonObject{{"key", "live:1"}}), 30s,
                      "the favourite toggled");
        test::awaitOr(Store::saveProgress("r1", QJsonObject{{"key", "movies:1"}}), 30s,
                      "the progress saved");
        test::awaitOr(Store::setLocked("r1", {"live:2"}), 30s, "the locked categories saved");
        for (const char *name :
             {"lib_r1_live.txt", "lib_r1_movies.txt.Ab12Cd", "lib_r2_live.txt"}) {
            // Opening for writing is enough to create an empty file. The name with a suffix after
            // ".txt" checks that the removal covers more than exact names, and the r2 file that it
            // stops at the dropped id.
            QFile file(m_dir->file(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        m_service->setPlaylists({m3uRecord(2, "Lists")});
        QCOMPARE(sync(), 1);
        const auto secrets = test::awaitOr(keychain.readAll(), 30s, "the keychain read");
        QVERIFY(secrets.has_value());
        // The link of an m3u playlist is kept as a secret too. Only values that exist get an
        // entry, so r2 has no "pass_r2".
        QCOMPARE(secrets->keys(), QStringList{"m3u_r2"});
        QVERIFY(!Store::secretsSnapshot().contains("pass_r1"));
        for (const char *key : {"fav_r1", "rec_r1", "locked_r1"})
            QVERIFY2(!Store::prefs().contains(key), key);
        QVERIFY(!QFile::exists(m_dir->file("lib_r1_live.txt")));
        QVERIFY(!QFile::exists(m_dir->file("lib_r1_movies.txt.Ab12Cd")));
        QVERIFY(QFile::exists(m_dir->file("lib_r2_live.txt")));
        test::awaitOr(keychain.removeAll(), 30s, "the keychain cleared");
        start();
    }

    void localProfileWithARemoteIdIsLeftAlone() {
        Profile mine = local("r4");
        test::awaitOr(Store::addProfile(mine), 30s, "the profile saved");
        // Service id 4 maps to "r4", which the user's own profile already holds. That record is
        // passed over and only r6 is added, hence the count of 1.
        m_service->setPlaylists({m3uRecord(4, "Remote four"), m3uRecord(6, "Six")});
        QCOMPARE(sync(), 1);
        QCOMPARE(idsOf(Store::profiles()), (QStringList{"r4", "r6"}));
        QCOMPARE(Store::profiles().first(), mine);
    }

    // `mismatch` is the flag expected after the fault, starting from true. A readable refusal for
    // another reason clears it, while an answer that yields no record leaves it as it was.
    void failedSyncLeavesProfilesAsTheyWere_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("no brace") << Fault::NoJson << true;
        QTest::newRow("broken json") << Fault::BrokenJson << true;
        QTest::newRow("data empty") << Fault::DataEmpty << true;
        QTest::newRow("data not object") << Fault::DataNotObject << true;
        QTest::newRow("slow") << Fault::Slow << true;
        QTest::newRow("404") << Fault::NotFound << true;
        QTest::newRow("refused") << Fault::Refused << false;
        QTest::newRow("refused silently") << Fault::RefusedWithoutMessage << false;
        QTest::newRow("key mismatch") << Fault::KeyMismatch << true;
    }

    void failedSyncLeavesProfilesAsTheyWere() {
        QFETCH(Fault, fault);
        QFETCH(bool, mismatch);
        test::awaitOr(Store::addProfile(local("100")), 30s, "the profile saved");
        m_service->setPlaylists({m3uRecord(1, "One"), m3uRecord(2, "Two")});
        QCOMPARE(sync(), 2);

        // Start from a refused key, so an answer without a record shows it leaves the flag.
        m_service->setFault(Fault::KeyMismatch);
        QCOMPARE(sync(), 0);
        QVERIFY(RemotePlaylists::keyMismatch());

        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        const QByteArray bytes = fileBytes(prefsFile());
        // With the list now empty, a faulty answer applied by mistake would remove r1 and r2 and
        // be noticed below.
        m_service->setPlaylists({});
        m_service->setFault(fault);
        QCOMPARE(sync(), 0);
        QCOMPARE(RemotePlaylists::keyMismatch(), mismatch);
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        // In the two refused rows the flag changes while these bytes do not, so the flag must stay
        // out of the preferences file.
        QCOMPARE(fileBytes(prefsFile()), bytes);
        QCOMPARE(idsOf(Store::profiles()), (QStringList{"100", "r1", "r2"}));

        // The next successful answer clears the flag and is applied.
        m_service->setFault(Fault::None);
        // The two changes are the removals of r1 and r2, held back until an answer could be used.
        QCOMPARE(sync(), 2);
        QVERIFY(!RemotePlaylists::keyMismatch());
    }

    void malformedPlaylistsAreNotAnEmptyList() {
        m_service->setPlaylists({m3uRecord(1, "One")});
        QCOMPARE(sync(), 1);
        m_service->server().route("/player/api", [](const test::Request &) {
            return test::Response::json(
                "{\"data\":[{\"success\":1,\"playlists\":\"temporarily unavailable\"}]}");
        });
        // "playlists" is present but is text, so the whole answer is ignored. Reading it as an
        // empty list would delete r1 whenever the service had a bad moment.
        QCOMPARE(sync(), 0);
        QCOMPARE(idsOf(Store::profiles()), QStringList{"r1"});
    }

    void brokenRecordsAreSkipped() {
        // The two unusable entries stand between good ones, to show that skipping them does not
        // end the loop over the rest.
        m_service->setPlaylists({m3uRecord(1, "One"), "not a record",
                                 QJsonObject{{"name", "no id"}}, m3uRecord(2, "Two")});
        QCOMPARE(sync(), 2);
        QCOMPARE(idsOf(Store::profiles()), (QStringList{"r1", "r2"}));
    }

    void keyBoundToAnotherInstallation() {
        // Binds the device to a key other than its own, so the service refuses the sync. Binding
        // the real key below makes the next sync succeed, and that clears the flag.
        m_service->bindKey("ZZZZZZ");
        QCOMPARE(sync(), 0);
        QVERIFY(RemotePlaylists::keyMismatch());
        const QString key = test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key");
        m_service->bindKey(key);
        m_service->setPlaylists({m3uRecord(1, "One")});
        QCOMPARE(sync(), 1);
        QVERIFY(!RemotePlaylists::keyMismatch());
    }

    void olderAnswerArrivingLastChangesNothing() {
        m_service->setPlaylists({m3uRecord(1, "One")});
        // Fetching and applying are called separately so that both answers are in hand before
        // either is applied. What counts is the order of the fetches, so the older one must change
        // nothing although it lists a different playlist.
        const auto older = test::awaitOr(RemotePlaylists::_fetch(), 30s, "the first answer");
        m_service->setPlaylists({m3uRecord(2, "Two")});
        const auto newer = test::awaitOr(RemotePlaylists::_fetch(), 30s, "the second answer");
        QVERIFY(older && newer);
        QCOMPARE(test::awaitOr(RemotePlaylists::_apply(*newer), 30s, "the newer answer applied"),
                 1);
        QCOMPARE(test::awaitOr(RemotePlaylists::_apply(*older), 30s, "the older answer applied"),
                 0);
        QCOMPARE(idsOf(Store::profiles()), QStringList{"r2"});
    }

    // The sync's merge and the user's add and delete run while the others wait on the secure
    // store: one side starts, goes through `steps` of its secure-store calls and stops at the
    // next, then the other side starts. Whatever the order, every change lands on the list as
    // the others left it, and the secure store ends with exactly the secrets of the profiles
    // that remain.
    void syncAddAndDeleteInterleaved_data() {
        // A row with `steps` 0 stops the first side before its first secure-store call is carried
        // out. In the highest row all its calls have been let through, so it finishes before the
        // other side starts.
        QTest::addColumn<bool>("syncFirst");
        QTest::addColumn<int>("steps");
        // The sync writes two passwords and removes both secrets of one playlist; the user's
        // add writes one password and the delete removes two secrets.
        for (int steps = 0; steps <= 4; ++steps)
            QTest::addRow("user starts at the sync's call %d", steps) << true << steps;
        for (int steps = 0; steps <= 3; ++steps)
            QTest::addRow("sync starts at the user's call %d", steps) << false << steps;
    }

    void syncAddAndDeleteInterleaved() {
        QFETCH(bool, syncFirst);
        QFETCH(int, steps);
        QVERIFY2(test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared"),
                 "needs a running Secret Service");
        // Opened on the wrapper rather than on m_keychain itself, since only calls that pass
        // through the wrapper can be held.
        test::awaitOr(Store::init(m_dir->path(), &m_secrets), 30s, "the store to open");
        const Profile old{"old", "Old",    "xtream", "http://panel.example:8080",
                          "o",   "old-pw", "",       false};
        const Profile added{"new", "New",    "xtream", "http://panel.example:8080",
                            "n",   "new-pw", "",       false};
        test::awaitOr(Store::addProfile(old), 30s, "the profile saved");
        m_service->setPlaylists({xtreamRecord(1, "One", "pw1"), xtreamRecord(2, "Two", "pw2")});
        QCOMPARE(sync(), 2);

        // On the web page one playlist is deleted, one edited and one attached.
        m_service->setPlaylists(
            {xtreamRecord(2, "Two", "pw2-new"), xtreamRecord(3, "Three", "pw3")});
        // Fetched before the holding starts, so that only the merge is interleaved with the user's
        // changes. It is declared before `syncing` and so outlives that task.
        std::optional<RemotePlaylists::Answer> answer =
            test::awaitOr(RemotePlaylists::_fetch(), 30s, "the service's answer");
        QVERIFY(answer.has_value());

        // Switched on only after the setup; earlier, addProfile and sync() would have waited for a
        // release that nobody gives.
        m_secrets.setHolding(true);
        std::optional<QCoro::Task<int>> syncing;
        std::optional<QCoro::Task<>> user;
        // A QCoro task begins to run as soon as it is created, so emplace is the moment at which a
        // side starts.
        const auto startSync = [&] { syncing.emplace(RemotePlaylists::_apply(*answer)); };
        const auto startUser = [&] { user.emplace(addThenRemove(added, old.id)); };
        syncFirst ? startSync() : startUser();
        const auto firstDone = [&] { return syncFirst ? syncing->isReady() : user->isReady(); };
        // With `steps` 2, the loop waits for the first call and releases it, does the same for the
        // second, and leaves with the third still held. QTRY runs the event loop meanwhile,
        // without which neither side could move on.
        for (int step = 0;; ++step) {
            QTRY_VERIFY2_WITH_TIMEOUT(m_secrets.held() == 1 || firstDone(),
                                      "the first side to reach a secure-store call or finish",
                                      30000);
            if (step == steps || firstDone())
                break;
            m_secrets.releaseOne();
        }
        syncFirst ? startUser() : startSync();
        m_secrets.setHolding(false);
        // r1 removed, r2 changed and r3 added make three, whatever the user's side did in between.
        QCOMPARE(test::awaitOr(std::move(*syncing), 30s, "the sync applied"), 3);
        test::awaitOr(std::move(*user), 30s, "the add and the delete");

        const QHash<QString, QString> expected{{"new", "new-pw"}, {"r2", "pw2-new"}, {"r3", "pw3"}};
        QCOMPARE(passwordsOf(Store::profiles()), expected);
        // The profile the user has just added is active in every order, even though r2 was in the
        // list before it.
        QCOMPARE(Store::activeId(), std::optional<QString>("new"));
        const QHash<QString, QString> secrets{
            {"pass_new", "new-pw"}, {"pass_r2", "pw2-new"}, {"pass_r3", "pw3"}};
        QCOMPARE(Store::secretsSnapshot(), secrets);
        // A new run finds the same, with each password in the secure store.
        test::awaitOr(Store::init(m_dir->path(), &m_secrets), 30s, "the store to open");
        QCOMPARE(passwordsOf(Store::profiles()), expected);
        // Read from m_keychain directly, so the check sees what was really stored and not what the
        // wrapper or the store remembers.
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read"),
                 std::optional(secrets));
        test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared");
        start();
    }

    void attachedPlaylistIsAProfileAfterRestart() {
        // The operation is static and shared by all Gate objects, so it is taken away again at the
        // end of the case.
        Gate::setSyncOperation([] { return RemotePlaylists::sync(); });
        QCOMPARE(Store::profiles().size(), 0);
        m_service->setPlaylists({xtreamRecord(21, "Attached on the web")});

        // Reopens the store while it is still empty, so r21 can only come from the sync that the
        // gate runs.
        start();
        {
            Gate gate;
            gate.start();
            test::awaitOr(gate.finished(), 30s, "the gate's run");
            QCOMPARE(gate.page(), QString("dashboard"));
            QVERIFY(gate.activeProfile().has_value());
            QCOMPARE(gate.activeProfile()->id, QString("r21"));
            QCOMPARE(gate.activeProfile()->name, QString("Attached on the web"));
        }

        // Deleted on the web page while the program was closed: the next start shows setup.
        m_service->setPlaylists({});
        // r21 was saved by the first run and is loaded again here; the gate's sync has to remove
        // it before the page is chosen, or the dashboard would appear.
        start();
        {
            Gate gate;
            gate.start();
            test::awaitOr(gate.finished(), 30s, "the gate's run");
            QCOMPARE(gate.page(), QString("login"));
            QVERIFY(Store::profiles().isEmpty());
        }
        Gate::setSyncOperation({});
    }
};

// Provides an event loop without needing a display. The .moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RemotePlaylistsTest)
#include "remote_playlists_test.moc"
