/*
 * Checks what Store keeps between runs: profiles, favourites, progress, locked categories, the PIN
 * and settings in prefs.json, and passwords and playlist links in the keychain. Before each case
 * init() clears the keychain and makes a new folder and a new FaultySecretStore, which wraps the
 * real keychain and can be told to fail. A case may then seed() the preferences file, and has to
 * do so before start(), which opens the store. Calling start() again on the same folder and
 * secrets plays the part of the next program run. Results are compared through Store, in the raw
 * preferences and in the keychain itself.
 */
#include "core/app_state.h"
#include "platform/keychain_secret_store.h"
#include "services/library.h"
#include "services/private_files.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/faulty_secret_store.h"
#include "support/scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// The values follow the field order of Profile, so a field inserted there shifts them here.
// Without a password the profile gets one made from its id: xtream("a") has the password "pw-a".
Profile xtream(const QString &id, const QString &pass = QString()) {
    return Profile{id,          "Xtream " + id,
                   "xtream",    "http://panel:8080",
                   "user" + id, pass.isEmpty() ? "pw-" + id : pass,
                   "",          false};
}

// The whole link counts as the secret of such a profile, since it carries the login in its query.
// The cases look for "get.php" to see whether it reached the disk.
Profile m3u(const QString &id) {
    return Profile{id, "List " + id, "m3u", "", "", "", "http://lists/get.php?u=a&p=" + id, false};
}

// Name and address are derived from the key, and there is no "ts" field, so a timestamp found
// later was added by the store.
QJsonObject entry(const QString &key) {
    return QJsonObject{{"key", key}, {"name", "Title " + key}, {"url", "http://v/" + key}};
}

// Keeps the order of the list, which the cases rely on to check that the newest entry comes first.
QStringList keysOf(const QJsonArray &list) {
    QStringList out;
    for (const auto &value : list)
        out.append(value.toObject().value("key").toString());
    return out;
}

// Reads the file itself and not the preferences held in memory. A file that cannot be opened gives
// an empty array.
QByteArray fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the process's umask for one scope, so that created files show what it would let through.
class Umask {
public:
    // umask() returns the mask it replaces, and the destructor puts that one back. The mask
    // belongs to the whole process, so other threads creating files meanwhile are affected too.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600. The result is
// -1 when stat fails, which equals none of the expected modes.
int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The permissions are set after the file exists, so they do not depend on the umask in force.
void touch(const QString &path, QFileDevice::Permissions permissions) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}\n");
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

// Runs against the Secret Service of the test session; every case starts from an empty
// keyring collection of its own service name and a fresh preferences folder.
class StoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    // Declared before m_secrets, which is built on it, so that it is destroyed after it.
    KeychainSecretStore m_keychain{QStringLiteral("zeltoplayer-tests")};
    // The store receives this as a plain pointer, and init() replaces the object for each case. A
    // case therefore has to call start() before it uses the store's secrets, and failure flags set
    // in one case do not reach the next.
    std::unique_ptr<test::FaultySecretStore> m_secrets;

    void start() {
        test::awaitOr(Store::init(m_dir->path(), m_secrets.get()), 30s, "the store to open");
    }
    QString prefsFile() const { return m_dir->file("prefs.json"); }
    // Writes the file behind the store's back. Lists such as "profiles" are strings holding JSON
    // text of their own, so callers serialise them first.
    void seed(const QJsonObject &values) {
        QFile file(prefsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }

private Q_SLOTS:
    // readAll() gives no value when reading fails, which differs from an empty map. A failure here
    // makes Qt Test skip the cases, as they cannot work without the service.
    void initTestCase() {
        const auto all = test::awaitOr(m_keychain.readAll(), 30s, "the keychain read");
        QVERIFY2(all.has_value(), "these tests need a running, unlocked Secret Service");
    }

    void init() {
        QVERIFY(test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared"));
        m_dir = std::make_unique<test::Scratch>();
        m_secrets = std::make_unique<test::FaultySecretStore>(m_keychain);
    }

    // Covers the plain sequence: writing a key again replaces its value, and removing a key that
    // does not exist still succeeds.
    void keychainKeepsItsOwnIndex() {
        QVERIFY(test::awaitOr(m_keychain.write("pass_1", "one"), 30s, "the keychain write"));
        QVERIFY(test::awaitOr(m_keychain.write("m3u_1", "http://x?u=a&p=b"), 30s,
                              "the keychain write"));
        QVERIFY(test::awaitOr(m_keychain.write("pass_1", "uno"), 30s, "the keychain write"));
        auto all = test::awaitOr(m_keychain.readAll(), 30s, "the keychain read");
        QCOMPARE(all, std::optional(QHash<QString, QString>{{"pass_1", "uno"},
                                                            {"m3u_1", "http://x?u=a&p=b"}}));
        QVERIFY(test::awaitOr(m_keychain.remove("pass_1"), 30s, "the keychain entry removed"));
        QVERIFY(test::awaitOr(m_keychain.remove("never-there"), 30s, "the keychain entry removed"));
        all = test::awaitOr(m_keychain.readAll(), 30s, "the keychain read");
        QCOMPARE(all->keys(), QStringList{"m3u_1"});
        QVERIFY(test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared"));
        // The index must read as an empty map here; a missing value would mean that the read
        // failed.
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read"),
                 std::optional(QHash<QString, QString>()));
    }

    // Two changes started together: each reads the index of entries, waits, and writes it
    // back, and neither may lose the other's key.
    void overlappingKeychainChangesKeepBothInTheIndex_data() {
        QTest::addColumn<QString>("firstKey"); // a value of "" removes the entry
        QTest::addColumn<QString>("firstValue");
        QTest::addColumn<QString>("secondKey");
        QTest::addColumn<QString>("secondValue");
        QTest::addColumn<QStringList>("expected"); // key=value, sorted
        QTest::newRow("two new entries")
            << "pass_1"
            << "one"
            << "pass_2"
            << "two" << QStringList{"kept=k", "old=o", "pass_1=one", "pass_2=two"};
        QTest::newRow("a new entry and a removal") << "pass_1"
                                                   << "one"
                                                   << "old"
                                                   << "" << QStringList{"kept=k", "pass_1=one"};
        // The same two changes in the other order, because the one that writes the index last
        // decides which key could get lost.
        QTest::newRow("a removal and a new entry") << "old"
                                                   << ""
                                                   << "pass_1"
                                                   << "one" << QStringList{"kept=k", "pass_1=one"};
    }

    // Starts from two stored entries, so that each row also shows whether an entry that neither
    // change touches survives.
    void overlappingKeychainChangesKeepBothInTheIndex() {
        QFETCH(QString, firstKey);
        QFETCH(QString, firstValue);
        QFETCH(QString, secondKey);
        QFETCH(QString, secondValue);
        QFETCH(QStringList, expected);
        QVERIFY(test::awaitOr(m_keychain.write("kept", "k"), 30s, "the keychain write"));
        QVERIFY(test::awaitOr(m_keychain.write("old", "o"), 30s, "the keychain write"));
        // An empty value selects removal, which is how the rows with "" for a value take out
        // "old".
        const auto change = [this](const QString &key, const QString &value) {
            return value.isEmpty() ? m_keychain.remove(key) : m_keychain.write(key, value);
        };
        // Both tasks are created before either is awaited. They run up to their first wait at
        // once, so the second change begins while the first is still under way.
        QCoro::Task<bool> first = change(firstKey, firstValue);
        QCoro::Task<bool> second = change(secondKey, secondValue);
        QVERIFY(test::awaitOr(std::move(first), 30s, "the first keychain change"));
        QVERIFY(test::awaitOr(std::move(second), 30s, "the second keychain change"));

        // Another store on the same service knows its entries only through the index.
        KeychainSecretStore reopened(QStringLiteral("zeltoplayer-tests"));
        const auto all = test::awaitOr(reopened.readAll(), 30s, "the keychain read");
        QVERIFY(all.has_value());
        QStringList found;
        for (auto it = all->cbegin(); it != all->cend(); ++it)
            found.append(it.key() + "=" + it.value());
        // QHash has no fixed order, so the pairs are sorted before they are compared with the
        // sorted list in the row.
        found.sort();
        QCOMPARE(found, expected);
    }

    void secretsLiveInTheSecureStoreOnly() {
        start();
        QVERIFY(Store::secureAvailable());
        test::awaitOr(Store::addProfile(xtream("1", "hunter2")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(m3u("2")), 30s, "the profile saved");

        const QByteArray onDisk = fileText(prefsFile());
        QVERIFY(!onDisk.contains("hunter2"));
        QVERIFY(!onDisk.contains("get.php"));
        const auto stored = QJsonDocument::fromJson(Store::prefs().getString("profiles").toUtf8());
        // An absent field and an empty one both compare equal to QString(), so either form passes.
        QCOMPARE(stored.array().at(0).toObject().value("pass").toString(), QString());
        // Pins the order in which the fields are written. QJsonObject sorts its keys and would put
        // "server" before "type", so the text cannot come straight from one.
        QVERIFY(Store::prefs()
                    .getString("profiles")
                    .startsWith(
                        "[{\"id\":\"1\",\"name\":\"Xtream 1\",\"type\":\"xtream\",\"server\":"));

        // A new run reads them back from the keyring.
        start();
        const QList<Profile> profiles = Store::profiles();
        QCOMPARE(profiles.size(), 2);
        QCOMPARE(profiles[0].pass, QString("hunter2"));
        QCOMPARE(profiles[1].m3u, m3u("2").m3u);
        // The profile added last has become the active one, and that choice has survived the
        // restart.
        QCOMPARE(Store::activeId(), std::optional<QString>("2"));
        QCOMPARE(Store::secretsSnapshot().value("pass_1"), QString("hunter2"));
        // A secret is kept under the kind that fits the profile: "pass_1" for the panel login, and
        // no "m3u_1", because profile 1 has no playlist link.
        QVERIFY(!Store::secretsSnapshot().contains("m3u_1"));
    }

    // The seeded profiles still carry their password and link while the keychain is empty, so
    // start() has to move both without losing them.
    void plainSecretsOfAnOlderVersionMoveAtTheNextStart() {
        const Profile old = xtream("5", "plainpw");
        seed({{"profiles", QString::fromUtf8(profilesToJson({old, m3u("6")}))}});
        start();
        QVERIFY(!Store::prefs().getString("profiles").contains("plainpw"));
        QVERIFY(!fileText(prefsFile()).contains("get.php"));
        QCOMPARE(Store::profiles().value(0).pass, QString("plainpw"));
        QCOMPARE(Store::profiles().value(1).m3u, m3u("6").m3u);
        // Read from the keychain directly, since Store would return the password just as well if
        // it were still held somewhere else.
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read")->value("pass_5"),
                 QString("plainpw"));
    }

    // The failure is switched on after start(), so the store opens normally and finds out at its
    // first write. From then on secrets go into prefs.json, so that the profiles remain usable
    // after a restart.
    void failingSecureStoreKeepsSecretsInPlainText() {
        start();
        m_secrets->failWrites = true;
        test::awaitOr(Store::addProfile(xtream("1", "pw1")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(m3u("2")), 30s, "the profile saved");
        QVERIFY(!Store::secureAvailable());
        QCOMPARE(m_secrets->writes, 1); // after the first failure nothing more is tried
        QVERIFY(fileText(prefsFile()).contains("pw1"));
        QCOMPARE(Store::profiles().value(0).pass, QString("pw1"));
        QCOMPARE(Store::profiles().value(1).m3u, m3u("2").m3u);

        // A later run with a working store moves them where they belong.
        m_secrets->failWrites = false;
        // Whether the secure store works is judged anew at each start, which is what lets the
        // plain secrets move over now.
        start();
        QVERIFY(Store::secureAvailable());
        QVERIFY(!fileText(prefsFile()).contains("pw1"));
        QCOMPARE(Store::profiles().value(0).pass, QString("pw1"));
        QCOMPARE(Store::profiles().value(1).m3u, m3u("2").m3u);
    }

    // After a failed read the store does not attempt to write either: the count of writes stays at
    // 0 and the password is still there to use.
    void unreadableSecureStoreAtStartStillWorks() {
        m_secrets->failReads = true;
        start();
        QVERIFY(!Store::secureAvailable());
        test::awaitOr(Store::addProfile(xtream("1", "pw1")), 30s, "the profile saved");
        QCOMPARE(m_secrets->writes, 0);
        QCOMPARE(Store::profiles().value(0).pass, QString("pw1"));
    }

    // The old login becomes a profile only when it is complete. In the rows with a value missing
    // no profile appears, and the values that are present have to stay where they are.
    void migratesTheOldSingleLogin_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("migrated");
        QTest::newRow("all three") << QStringList{"x_server", "x_user", "x_pass"} << true;
        QTest::newRow("no password") << QStringList{"x_server", "x_user"} << false;
        QTest::newRow("no server") << QStringList{"x_user", "x_pass"} << false;
    }

    void migratesTheOldSingleLogin() {
        QFETCH(QStringList, present);
        QFETCH(bool, migrated);
        QJsonObject values;
        // The prefix makes each value traceable to its key: "x_user" holds "v-x_user", so swapped
        // fields would show.
        for (const QString &key : present)
            values.insert(key, "v-" + key);
        seed(values);
        // The stored name stays the same whatever language the interface speaks.
        AppState::instance()->setLang("fr");
        // The application state is shared by the whole run, so the language is put back even when
        // a failed check leaves the case early.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        start();
        const QList<Profile> profiles = Store::profiles();
        QCOMPARE(profiles.size(), migrated ? 1 : 0);
        // The old keys go exactly when a profile was made from them. Removing them in the other
        // rows would lose the user's data.
        for (const QString &key : present)
            QCOMPARE(Store::prefs().contains(key), !migrated);
        if (migrated) {
            const Profile p = profiles.first();
            QCOMPARE(p.name, QString("My playlist"));
            QCOMPARE(p.type, QString("xtream"));
            QCOMPARE(p.server, QString("v-x_server"));
            QCOMPARE(p.user, QString("v-x_user"));
            QCOMPARE(p.pass, QString("v-x_pass"));
            // toLongLong() gives 0 for text that is no number, so this also requires the new id to
            // be numeric.
            QVERIFY(p.id.toLongLong() > 1600000000000);
            QCOMPARE(Store::activeId(), std::optional(p.id));
            // The password must not stay behind under its old key or in the new profile's record.
            QVERIFY(!fileText(prefsFile()).contains("v-x_pass"));
        }
    }

    // Three kinds of damage: text that is not JSON, an object where a list is expected, and a list
    // that breaks off.
    void unreadableListsReadAsEmpty() {
        seed({{"profiles", "not json"}, {"fav_1", "{\"key\":1}"}, {"rec_1", "[1,"}});
        start();
        QVERIFY(Store::profiles().isEmpty());
        QVERIFY(!Store::activeProfile());
        QVERIFY(Store::favorites("1").isEmpty());
        QVERIFY(Store::recents("1").isEmpty());
        // Reading a damaged list does not overwrite it; the text stays as it was until something
        // is saved under that key.
        QCOMPARE(Store::prefs().getString("profiles"), QString("not json"));
        // Adding to a damaged list starts a new one, so the favourite just added is its single
        // entry.
        QVERIFY(test::awaitOr(Store::toggleFavorite("1", entry("live:3")), 30s,
                              "the favourite toggled"));
        QCOMPARE(keysOf(Store::favorites("1")), QStringList{"live:3"});
    }

    // The toggle yields true when the entry was added and false when it was removed. New entries
    // go to the front, so "movies:4" comes before the earlier "live:12".
    void favouritesToggle() {
        start();
        QVERIFY(test::awaitOr(Store::toggleFavorite("p", entry("live:12")), 30s,
                              "the favourite toggled"));
        QVERIFY(test::awaitOr(Store::toggleFavorite("p", entry("movies:4")), 30s,
                              "the favourite toggled"));
        QCOMPARE(keysOf(Store::favorites("p")), QStringList({"movies:4", "live:12"}));
        QVERIFY(Store::isFavorite("p", "live:12"));
        QVERIFY(!test::awaitOr(Store::toggleFavorite("p", entry("live:12")), 30s,
                               "the favourite toggled"));
        QVERIFY(!Store::isFavorite("p", "live:12"));
        QVERIFY(Store::favorites("other").isEmpty());
        // Two toggles started back to back see each other.
        auto first = Store::toggleFavorite("p", entry("series:9"));
        // Created before the first is awaited, yet it has to work on the list as the first one
        // leaves it: the first adds the entry and yields true, the second removes it and yields
        // false.
        auto second = Store::toggleFavorite("p", entry("series:9"));
        QVERIFY(test::awaitOr(std::move(first), 30s, "the first toggle"));
        QVERIFY(!test::awaitOr(std::move(second), 30s, "the second toggle"));
    }

    void continueWatchingKeepsFortyNewestFirst() {
        start();
        // 41 saves against a limit of 40: the oldest, "movies:1", drops out, which leaves
        // "movies:41" first and "movies:2" last. The returned tasks are not awaited singly;
        // flushed() waits for what they wrote.
        for (int i = 1; i <= 41; ++i)
            Store::saveProgress("p", entry(QString("movies:%1").arg(i)));
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        QStringList keys = keysOf(Store::recents("p"));
        QCOMPARE(keys.size(), 40);
        QCOMPARE(keys.first(), QString("movies:41"));
        QCOMPARE(keys.last(), QString("movies:2"));

        // Saving a key that is already in the list moves it to the front and does not add a second
        // copy, so the size stays at 40 and nothing else drops out.
        test::awaitOr(Store::saveProgress("p", entry("movies:20")), 30s, "the progress saved");
        keys = keysOf(Store::recents("p"));
        QCOMPARE(keys.size(), 40);
        QCOMPARE(keys.first(), QString("movies:20"));
        QCOMPARE(keys.count("movies:20"), 1);
        QVERIFY(Store::recents("p").first().toObject().value("ts").toDouble() > 1.6e12);

        test::awaitOr(Store::removeProgress("p", "movies:20"), 30s, "the progress removed");
        QVERIFY(!keysOf(Store::recents("p")).contains("movies:20"));
    }

    // A category is hidden when three things hold together: a PIN is set, the category is locked,
    // and showLocked is off. The case changes them one after another.
    void pinAndHiddenCategories() {
        start();
        QVERIFY(!Store::hasPin());
        test::awaitOr(Store::setLocked("p", {"movies:7", "live:1"}), 30s,
                      "the locked categories saved");
        QCOMPARE(Store::locked("p"), QSet<QString>({"movies:7", "live:1"}));
        QVERIFY(!Store::isHidden("p", "movies:7")); // no PIN, nothing hidden

        test::awaitOr(Store::setPin("4321"), 30s, "the PIN saved");
        QVERIFY(Store::hasPin());
        QVERIFY(Store::checkPin("4321"));
        QVERIFY(!Store::checkPin("1234"));
        QVERIFY(Store::isHidden("p", "movies:7"));
        QVERIFY(!Store::isHidden("p", "movies:8"));
        // Unlocks the view without touching the PIN or the list of locked categories.
        Store::setShowLocked(true);
        QVERIFY(!Store::isHidden("p", "movies:7"));

        // An empty PIN removes it. That also turns showLocked off again, so a PIN set later starts
        // with the categories hidden.
        test::awaitOr(Store::setPin(QString()), 30s, "the PIN saved");
        QVERIFY(!Store::hasPin());
        QVERIFY(!Store::showLocked());
        QVERIFY(!Store::isHidden("p", "movies:7"));
        // Without a PIN no input matches, not even the empty string that removed it.
        QVERIFY(!Store::checkPin(""));
    }

    // Fixes the prefix and the encoding that go into the digest. If either changed, the same PIN
    // would give another digest.
    void pinHashIsTheKnownDigest() {
        // Digests worked out with sha256sum over "vidivi|" and the PIN's UTF-8 bytes.
        QCOMPARE(Store::_hash("1234"),
                 QString("128568ce998e07ea074ace2772e36bac510ebde5b5c6de64ae72a77db5a033c7"));
        // These are Arabic-Indic digits, which take two bytes each in UTF-8. They show that the
        // PIN is hashed as typed, without being turned into ASCII digits.
        QCOMPARE(Store::_hash("٤٣٢١"),
                 QString("ab51d15ec5f2c49b9b31fbd6a542b0768c3052100cdd8af1aec49f0292fbbd7f"));
    }

    // Profile "b" gets a favourite, progress and a locked category so that its removal can be
    // checked for leftovers in the preferences and in the keychain.
    void removingProfiles() {
        start();
        test::awaitOr(Store::addProfile(xtream("a")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(xtream("b")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(m3u("c")), 30s, "the profile saved");
        test::awaitOr(Store::setActive("b"), 30s, "the active profile saved");
        test::awaitOr(Store::toggleFavorite("b", entry("live:1")), 30s, "the favourite toggled");
        test::awaitOr(Store::saveProgress("b", entry("movies:1")), 30s, "the progress saved");
        test::awaitOr(Store::setLocked("b", {"live:2"}), 30s, "the locked categories saved");

        test::awaitOr(Store::removeProfile("b"), 30s, "the profile removed");
        QCOMPARE(Store::profiles().size(), 2);
        // The removed profile was the active one, so the first of those left takes its place.
        QCOMPARE(Store::activeId(), std::optional<QString>("a"));
        QVERIFY(!Store::prefs().contains("fav_b"));
        QVERIFY(!Store::prefs().contains("rec_b"));
        QVERIFY(!Store::prefs().contains("locked_b"));
        QVERIFY(!test::awaitOr(m_keychain.readAll(), 30s, "the keychain read")->contains("pass_b"));

        test::awaitOr(Store::removeProfile("c"), 30s, "the profile removed");
        QCOMPARE(Store::activeId(), std::optional<QString>("a")); // not the active one
        test::awaitOr(Store::removeProfile("a"), 30s, "the profile removed");
        QVERIFY(Store::profiles().isEmpty());
        // With no profile left to switch to, the stored id keeps its old value. Code that needs a
        // usable profile has to ask activeProfile(), which is empty here.
        QCOMPARE(Store::activeId(), std::optional<QString>("a"));
        QVERIFY(!Store::activeProfile());
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read"),
                 std::optional(QHash<QString, QString>()));
    }

    void activeProfileFallsBackToTheFirst() {
        start();
        test::awaitOr(Store::addProfile(xtream("a")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(xtream("b")), 30s, "the profile saved");
        // The id of a profile that does not exist is accepted and stored; the fallback happens
        // when the active profile is read.
        test::awaitOr(Store::setActive("gone"), 30s, "the active profile saved");
        QCOMPARE(Store::activeProfile()->id, QString("a"));
    }

    // The first half reads the defaults from an empty folder. The values set after that differ
    // from those defaults, so a setting that was not saved would show up after the restart.
    void settingsDefaultsAndValues() {
        start();
        QCOMPARE(Store::lang(), QString("en"));
        QCOMPARE(Store::hwAccel(), false);
        QCOMPARE(Store::liveFormat(), QString("m3u8"));
        QCOMPARE(Store::aspect(), QString("fit"));
        QCOMPARE(Store::speed(), 1.0);
        test::awaitOr(Store::setLang("ar"), 30s, "the language change");
        test::awaitOr(Store::setHwAccel(true), 30s, "the hardware decoding setting saved");
        test::awaitOr(Store::setLiveFormat("ts"), 30s, "the live format saved");
        test::awaitOr(Store::setAspect("cover"), 30s, "the picture size saved");
        test::awaitOr(Store::setSpeed(1.5), 30s, "the speed saved");
        start();
        QCOMPARE(Store::lang(), QString("ar"));
        QCOMPARE(Store::hwAccel(), true);
        QCOMPARE(Store::liveFormat(), QString("ts"));
        QCOMPARE(Store::aspect(), QString("cover"));
        QCOMPARE(Store::speed(), 1.5);
    }

    void clearAllForgetsEverything() {
        start();
        test::awaitOr(Store::addProfile(xtream("a")), 30s, "the profile saved");
        test::awaitOr(Store::setLang("fr"), 30s, "the language change");
        test::awaitOr(Store::setPin("1111"), 30s, "the PIN saved");
        // A key written past the Store methods. It has to go as well, so clearing cannot rest on a
        // list of known keys.
        Store::prefs().setString("mac", "00:11");
        Store::setShowLocked(true);
        QVERIFY(test::awaitOr(Store::clearAll(), 30s, "all data cleared"));
        QVERIFY(Store::prefs().keys().isEmpty());
        QVERIFY(Store::profiles().isEmpty());
        QCOMPARE(Store::lang(), QString("en"));
        QVERIFY(!Store::showLocked());
        QVERIFY(Store::secretsSnapshot().isEmpty());
        // Clearing the secrets does not count as losing the secure store; later passwords can
        // still go there.
        QVERIFY(Store::secureAvailable());
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read"),
                 std::optional(QHash<QString, QString>()));
    }

    // The secrets have to go first and the preferences only once that has worked. In the other
    // order a failure would leave passwords in the keychain with no profile leading to them.
    void clearAllKeepsEverythingWhenTheSecretsCannotGo() {
        start();
        test::awaitOr(Store::addProfile(xtream("a")), 30s, "the profile saved");
        test::awaitOr(Store::setLang("fr"), 30s, "the language change");
        m_secrets->failWrites = true;
        QVERIFY(!test::awaitOr(Store::clearAll(), 30s, "all data cleared"));
        // Nothing was half done: the profile still leads to its password in the secure store.
        QCOMPARE(Store::profiles().size(), 1);
        QCOMPARE(Store::profiles().first().pass, xtream("a").pass);
        QCOMPARE(Store::lang(), QString("fr"));
        // A failed attempt leaves the store in a state from which the same call can be made again
        // and succeed.
        m_secrets->failWrites = false;
        QVERIFY(test::awaitOr(Store::clearAll(), 30s, "all data cleared"));
        QVERIFY(Store::profiles().isEmpty());
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read"),
                 std::optional(QHash<QString, QString>()));
    }

    // Records hold stream addresses that contain the password. On saving it is swapped for a
    // placeholder and on reading it is put back, so callers get the same address they passed in.
    void streamAddressesAreStoredWithoutThePassword() {
        start();
        // A password with characters that percent-encoding changes, a short one for a second
        // profile that also names a path segment ("live"), and an M3U profile.
        const QString pass = "s3cr/t&+ pw";
        // The slash, ampersand, plus sign and space all change: the result is
        // "s3cr%2Ft%26%2B%20pw". Both spellings have to be found.
        const QString encoded = QUrl::toPercentEncoding(pass);
        test::awaitOr(Store::addProfile(xtream("x", pass)), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(xtream("y", "live")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(m3u("m")), 30s, "the profile saved");

        // The password stands in three places: as it is in the path, encoded in the query, and
        // encoded in the user part before the host.
        const QString movie = "http://panel:8080/movie/userx/" + pass + "/7.mkv";
        const QString account = "http://panel:8080/get.php?username=userx&password=" + encoded;
        const QString login = "http://userx:" + encoded + "@cdn.example/a.ts";
        QJsonObject progress = entry("movies:7");
        progress["url"] = movie;
        // The addresses sit in a nested object and in an array inside it, so the replacement has
        // to go through the whole record and not just its "url" field.
        const QJsonObject favourite{
            {"key", "live:1"},
            {"item", QJsonObject{{"direct_source", account},
                                 {"alts", QJsonArray{login, "http://panel:8080/live/1.ts"}}}}};
        test::awaitOr(Store::saveProgress("x", progress), 30s, "the progress saved");
        QVERIFY(test::awaitOr(Store::toggleFavorite("x", favourite), 30s, "the favourite toggled"));
        // Here the password is the same word as the first path segment. Both are replaced in the
        // stored text, and both come back on reading.
        const QString liveUrl = "http://panel:8080/live/usery/live/3.ts";
        QJsonObject live = entry("movies:3");
        live["url"] = liveUrl;
        live["name"] = "live/ News"; // not an address: left as it is
        test::awaitOr(Store::saveProgress("y", live), 30s, "the progress saved");
        // This profile has no password, but its address contains "live", the password of profile
        // "y". It must not be replaced, because a record is treated with its own profile's
        // password.
        QJsonObject plain = entry("movies:9");
        plain["url"] = "http://lists/live/u/live/9.ts";
        test::awaitOr(Store::saveProgress("m", plain), 30s, "the progress saved");
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");

        const QByteArray text = fileText(prefsFile());
        const QString stored =
            Store::prefs().getString("rec_x") + Store::prefs().getString("fav_x");
        QVERIFY2(!stored.contains(pass) && !stored.contains(encoded), qPrintable(stored));
        // Two placeholders are needed to remember which spelling stood there; with one, reading
        // could not tell whether to put back the plain or the encoded password.
        QVERIFY(stored.contains(Store::kPassPlaceholder));
        QVERIFY(stored.contains(Store::kEncodedPassPlaceholder));
        const QJsonObject storedLive =
            QJsonDocument::fromJson(Store::prefs().getString("rec_y").toUtf8())[0].toObject();
        QVERIFY(!storedLive["url"].toString().contains("live"));
        QCOMPARE(storedLive["name"].toString(), QString("live/ News"));
        // Looks at the file as well, since the checks before it only saw what the preferences hold
        // in memory.
        QVERIFY(!text.contains(pass.toUtf8()) && !text.contains(encoded.toUtf8()));

        QCOMPARE(Store::recents("x").first().toObject()["url"].toString(), movie);
        QCOMPARE(Store::favorites("x").first().toObject(), favourite);
        QCOMPARE(Store::recents("y").first().toObject()["url"].toString(), liveUrl);
        QCOMPARE(Store::recents("y").first().toObject()["name"].toString(), QString("live/ News"));
        // Other profiles' records stay exactly as written.
        QCOMPARE(Store::recents("m").first().toObject()["url"], plain["url"]);

        // A restart reads them back the same way, the password coming from the secure store.
        start();
        // The placeholders on disk are independent of the run that wrote them: filled with the
        // password from the keychain, they give the original addresses again.
        QCOMPARE(Store::recents("x").first().toObject()["url"].toString(), movie);
        QCOMPARE(Store::favorites("x").first().toObject(), favourite);
    }

    // The records are seeded with the password in their addresses, while the profile's own
    // password is already in the keychain. start() therefore has to read the secrets before it can
    // find and replace them in the records.
    void olderRecordsLoseTheirPasswordAtStart() {
        const QString pass = "0ld+pw";
        const QString movie = "http://panel:8080/movie/userx/" + pass + "/7.mkv";
        QVERIFY(test::awaitOr(m_keychain.write("pass_x", pass), 30s, "the keychain write"));
        Profile stored = xtream("x", pass);
        // With the field cleared in the seeded profile, the keychain is the one place the store
        // can learn the password from.
        stored.pass.clear();
        QJsonObject progress = entry("movies:7");
        progress["url"] = movie;
        seed({{"profiles", QString::fromUtf8(profilesToJson({stored}))},
              {"rec_x", QString::fromUtf8(QJsonDocument(QJsonArray{progress}).toJson())},
              {"fav_x", QString::fromUtf8(QJsonDocument(QJsonArray{progress}).toJson())}});
        start();
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        const QByteArray text = fileText(prefsFile());
        // Both spellings are looked for, "0ld+pw" and "0ld%2Bpw", so a record that was merely
        // encoded anew would not pass.
        QVERIFY2(!text.contains(pass.toUtf8()) && !text.contains(QUrl::toPercentEncoding(pass)),
                 text.constData());
        QCOMPARE(Store::recents("x").first().toObject()["url"].toString(), movie);
        QCOMPARE(Store::favorites("x").first().toObject()["url"].toString(), movie);
    }

    void dataFolderIsPrivate() {
        // With this mask a new file would usually come out as 0644 and a folder as 0755, so the
        // stricter modes checked below have to come from the code itself.
        const Umask open(022);
        // Left by an earlier version: everything readable by everyone.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7755)));
        // Qt's permission flags use one hex digit each for owner, current user, group and others,
        // so 0x6644 gives the mode 0644.
        touch(m_dir->file("prefs.json"), QFileDevice::Permissions(0x6644));
        touch(m_dir->file("lib_1_live.txt"), QFileDevice::Permissions(0x6644));
        QVERIFY(QDir(m_dir->path()).mkdir("old"));
        touch(m_dir->file("old/x"), QFileDevice::Permissions(0x6644));
        start();
        // Start tightens what is already there, down to a file inside a subfolder: folders become
        // 0700 and files 0600.
        QCOMPARE(modeOf(m_dir->path()), 0700);
        QCOMPARE(modeOf(m_dir->file("old")), 0700);
        QCOMPARE(modeOf(m_dir->file("old/x")), 0600);
        QCOMPARE(modeOf(m_dir->file("lib_1_live.txt")), 0600);

        // New files and folders are made private whatever the umask lets through.
        QVERIFY(QFile::remove(prefsFile()));
        // The preferences file was just deleted, so saving the language has to create it anew
        // instead of keeping the mode of the old one.
        test::awaitOr(Store::setLang("fr"), 30s, "the language change");
        QCOMPARE(modeOf(prefsFile()), 0600);
        const QString cache = m_dir->file("lib_2_movies.txt");
        QVERIFY(Library::writeCacheFile(cache, 1, {}, {}));
        QCOMPARE(modeOf(cache), 0600);
        // The parent "a" does not exist yet, so makePrivateDir() has to create that folder as
        // well.
        const QString nested = m_dir->file("a/b");
        QVERIFY(makePrivateDir(nested));
        QCOMPARE(modeOf(nested), 0700);
    }

    // The ids "1" and "12" are chosen because one is the beginning of the other: a match on
    // "lib_1" without the underscore after it would also take the files of profile "12".
    void removingAProfileTakesItsCacheFiles() {
        start();
        test::awaitOr(Store::addProfile(xtream("1")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(xtream("12")), 30s, "the profile saved");
        // The last name has a further suffix behind its extension. Such a file belongs to the
        // profile as well and has to go with it.
        const QStringList own{"lib_1_live.txt", "lib_1_movies.txt", "lib_1_series.json",
                              "lib_1_series.txt.Ab12Cd"};
        const QStringList others{"lib_12_live.txt", "lib_12_movies.txt.Xy34Zw", "notes.txt"};
        for (const QString &name : own + others)
            touch(m_dir->file(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        test::awaitOr(Store::removeProfile("1"), 30s, "the profile removed");
        for (const QString &name : own)
            QVERIFY2(!QFile::exists(m_dir->file(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(m_dir->file(name)), qPrintable(name));

        // Clearing takes the remaining "lib_" files of profile "12" too, but leaves other files in
        // the folder alone.
        test::awaitOr(Store::clearAll(), 30s, "all data cleared");
        QCOMPARE(QDir(m_dir->path()).entryList({"lib_*"}, QDir::Files), QStringList());
        QVERIFY(QFile::exists(m_dir->file("notes.txt")));
    }

    // init() clears the keychain before a case and not after it, so the entries of the last case
    // are removed here.
    void cleanupTestCase() { test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared"); }
};

// Runs the cases under a QCoreApplication, which provides the event loop the coroutines need
// without requiring a display.
QTEST_GUILESS_MAIN(StoreTest)
#include "store_test.moc"
