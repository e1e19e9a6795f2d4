#include "platform/keychain_secret_store.h"
#include "services/library.h"
#include "services/private_files.h"
#include "services/store.h"
#include "support/faulty_secret_store.h"
#include "support/scratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace zelto;

namespace {

Profile xtream(const QString &id, const QString &pass = QString()) {
    return Profile{id,          "Xtream " + id,
                   "xtream",    "http://panel:8080",
                   "user" + id, pass.isEmpty() ? "pw-" + id : pass,
                   "",          false};
}

Profile m3u(const QString &id) {
    return Profile{id, "List " + id, "m3u", "", "", "", "http://lists/get.php?u=a&p=" + id, false};
}

QJsonObject entry(const QString &key) {
    return QJsonObject{{"key", key}, {"name", "Title " + key}, {"url", "http://v/" + key}};
}

QStringList keysOf(const QJsonArray &list) {
    QStringList out;
    for (const auto &value : list)
        out.append(value.toObject().value("key").toString());
    return out;
}

QByteArray fileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the process's umask for one scope, so that created files show what it would let through.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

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
    KeychainSecretStore m_keychain{QStringLiteral("zeltoplayer-tests")};
    std::unique_ptr<test::FaultySecretStore> m_secrets;

    void start() { QCoro::waitFor(Store::init(m_dir->path(), m_secrets.get())); }
    QString prefsFile() const { return m_dir->file("prefs.json"); }
    void seed(const QJsonObject &values) {
        QFile file(prefsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }

private Q_SLOTS:
    void initTestCase() {
        const auto all = QCoro::waitFor(m_keychain.readAll());
        QVERIFY2(all.has_value(), "these tests need a running, unlocked Secret Service");
    }

    void init() {
        QVERIFY(QCoro::waitFor(m_keychain.removeAll()));
        m_dir = std::make_unique<test::Scratch>();
        m_secrets = std::make_unique<test::FaultySecretStore>(m_keychain);
    }

    void keychainKeepsItsOwnIndex() {
        QVERIFY(QCoro::waitFor(m_keychain.write("pass_1", "one")));
        QVERIFY(QCoro::waitFor(m_keychain.write("m3u_1", "http://x?u=a&p=b")));
        QVERIFY(QCoro::waitFor(m_keychain.write("pass_1", "uno")));
        auto all = QCoro::waitFor(m_keychain.readAll());
        QCOMPARE(all, std::optional(QHash<QString, QString>{{"pass_1", "uno"},
                                                            {"m3u_1", "http://x?u=a&p=b"}}));
        QVERIFY(QCoro::waitFor(m_keychain.remove("pass_1")));
        QVERIFY(QCoro::waitFor(m_keychain.remove("never-there")));
        all = QCoro::waitFor(m_keychain.readAll());
        QCOMPARE(all->keys(), QStringList{"m3u_1"});
        QVERIFY(QCoro::waitFor(m_keychain.removeAll()));
        QCOMPARE(QCoro::waitFor(m_keychain.readAll()), std::optional(QHash<QString, QString>()));
    }

    void secretsLiveInTheSecureStoreOnly() {
        start();
        QVERIFY(Store::secureAvailable());
        QCoro::waitFor(Store::addProfile(xtream("1", "hunter2")));
        QCoro::waitFor(Store::addProfile(m3u("2")));

        const QByteArray onDisk = fileText(prefsFile());
        QVERIFY(!onDisk.contains("hunter2"));
        QVERIFY(!onDisk.contains("get.php"));
        const auto stored = QJsonDocument::fromJson(Store::prefs().getString("profiles").toUtf8());
        QCOMPARE(stored.array().at(0).toObject().value("pass").toString(), QString());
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
        QCOMPARE(Store::activeId(), std::optional<QString>("2"));
        QCOMPARE(Store::secretsSnapshot().value("pass_1"), QString("hunter2"));
        QVERIFY(!Store::secretsSnapshot().contains("m3u_1"));
    }

    void plainSecretsOfAnOlderVersionMoveAtTheNextStart() {
        const Profile old = xtream("5", "plainpw");
        seed({{"profiles", QString::fromUtf8(profilesToJson({old, m3u("6")}))}});
        start();
        QVERIFY(!Store::prefs().getString("profiles").contains("plainpw"));
        QVERIFY(!fileText(prefsFile()).contains("get.php"));
        QCOMPARE(Store::profiles().value(0).pass, QString("plainpw"));
        QCOMPARE(Store::profiles().value(1).m3u, m3u("6").m3u);
        QCOMPARE(QCoro::waitFor(m_keychain.readAll())->value("pass_5"), QString("plainpw"));
    }

    void failingSecureStoreKeepsSecretsInPlainText() {
        start();
        m_secrets->failWrites = true;
        QCoro::waitFor(Store::addProfile(xtream("1", "pw1")));
        QCoro::waitFor(Store::addProfile(m3u("2")));
        QVERIFY(!Store::secureAvailable());
        QCOMPARE(m_secrets->writes, 1); // after the first failure nothing more is tried
        QVERIFY(fileText(prefsFile()).contains("pw1"));
        QCOMPARE(Store::profiles().value(0).pass, QString("pw1"));
        QCOMPARE(Store::profiles().value(1).m3u, m3u("2").m3u);

        // A later run with a working store moves them where they belong.
        m_secrets->failWrites = false;
        start();
        QVERIFY(Store::secureAvailable());
        QVERIFY(!fileText(prefsFile()).contains("pw1"));
        QCOMPARE(Store::profiles().value(0).pass, QString("pw1"));
        QCOMPARE(Store::profiles().value(1).m3u, m3u("2").m3u);
    }

    void unreadableSecureStoreAtStartStillWorks() {
        m_secrets->failReads = true;
        start();
        QVERIFY(!Store::secureAvailable());
        QCoro::waitFor(Store::addProfile(xtream("1", "pw1")));
        QCOMPARE(m_secrets->writes, 0);
        QCOMPARE(Store::profiles().value(0).pass, QString("pw1"));
    }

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
        for (const QString &key : present)
            values.insert(key, "v-" + key);
        seed(values);
        start();
        const QList<Profile> profiles = Store::profiles();
        QCOMPARE(profiles.size(), migrated ? 1 : 0);
        for (const QString &key : present)
            QCOMPARE(Store::prefs().contains(key), !migrated);
        if (migrated) {
            const Profile p = profiles.first();
            QCOMPARE(p.name, QString("My playlist"));
            QCOMPARE(p.type, QString("xtream"));
            QCOMPARE(p.server, QString("v-x_server"));
            QCOMPARE(p.user, QString("v-x_user"));
            QCOMPARE(p.pass, QString("v-x_pass"));
            QVERIFY(p.id.toLongLong() > 1600000000000);
            QCOMPARE(Store::activeId(), std::optional(p.id));
            QVERIFY(!fileText(prefsFile()).contains("v-x_pass"));
        }
    }

    void unreadableListsReadAsEmpty() {
        seed({{"profiles", "not json"}, {"fav_1", "{\"key\":1}"}, {"rec_1", "[1,"}});
        start();
        QVERIFY(Store::profiles().isEmpty());
        QVERIFY(!Store::activeProfile());
        QVERIFY(Store::favorites("1").isEmpty());
        QVERIFY(Store::recents("1").isEmpty());
        QCOMPARE(Store::prefs().getString("profiles"), QString("not json"));
        QVERIFY(QCoro::waitFor(Store::toggleFavorite("1", entry("live:3"))));
        QCOMPARE(keysOf(Store::favorites("1")), QStringList{"live:3"});
    }

    void favouritesToggle() {
        start();
        QVERIFY(QCoro::waitFor(Store::toggleFavorite("p", entry("live:12"))));
        QVERIFY(QCoro::waitFor(Store::toggleFavorite("p", entry("movies:4"))));
        QCOMPARE(keysOf(Store::favorites("p")), QStringList({"movies:4", "live:12"}));
        QVERIFY(Store::isFavorite("p", "live:12"));
        QVERIFY(!QCoro::waitFor(Store::toggleFavorite("p", entry("live:12"))));
        QVERIFY(!Store::isFavorite("p", "live:12"));
        QVERIFY(Store::favorites("other").isEmpty());
        // Two toggles started back to back see each other.
        auto first = Store::toggleFavorite("p", entry("series:9"));
        auto second = Store::toggleFavorite("p", entry("series:9"));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(!QCoro::waitFor(std::move(second)));
    }

    void continueWatchingKeepsFortyNewestFirst() {
        start();
        for (int i = 1; i <= 41; ++i)
            Store::saveProgress("p", entry(QString("movies:%1").arg(i)));
        QCoro::waitFor(Store::prefs().flushed());
        QStringList keys = keysOf(Store::recents("p"));
        QCOMPARE(keys.size(), 40);
        QCOMPARE(keys.first(), QString("movies:41"));
        QCOMPARE(keys.last(), QString("movies:2"));

        QCoro::waitFor(Store::saveProgress("p", entry("movies:20")));
        keys = keysOf(Store::recents("p"));
        QCOMPARE(keys.size(), 40);
        QCOMPARE(keys.first(), QString("movies:20"));
        QCOMPARE(keys.count("movies:20"), 1);
        QVERIFY(Store::recents("p").first().toObject().value("ts").toDouble() > 1.6e12);

        QCoro::waitFor(Store::removeProgress("p", "movies:20"));
        QVERIFY(!keysOf(Store::recents("p")).contains("movies:20"));
    }

    void pinAndHiddenCategories() {
        start();
        QVERIFY(!Store::hasPin());
        QCoro::waitFor(Store::setLocked("p", {"movies:7", "live:1"}));
        QCOMPARE(Store::locked("p"), QSet<QString>({"movies:7", "live:1"}));
        QVERIFY(!Store::isHidden("p", "movies:7")); // no PIN, nothing hidden

        QCoro::waitFor(Store::setPin("4321"));
        QVERIFY(Store::hasPin());
        QVERIFY(Store::checkPin("4321"));
        QVERIFY(!Store::checkPin("1234"));
        QVERIFY(Store::isHidden("p", "movies:7"));
        QVERIFY(!Store::isHidden("p", "movies:8"));
        Store::setShowLocked(true);
        QVERIFY(!Store::isHidden("p", "movies:7"));

        QCoro::waitFor(Store::setPin(QString()));
        QVERIFY(!Store::hasPin());
        QVERIFY(!Store::showLocked());
        QVERIFY(!Store::isHidden("p", "movies:7"));
        QVERIFY(!Store::checkPin(""));
    }

    void pinHashIsTheKnownDigest() {
        // Digests worked out with sha256sum over "vidivi|" and the PIN's UTF-8 bytes.
        QCOMPARE(Store::_hash("1234"),
                 QString("128568ce998e07ea074ace2772e36bac510ebde5b5c6de64ae72a77db5a033c7"));
        QCOMPARE(Store::_hash("٤٣٢١"),
                 QString("ab51d15ec5f2c49b9b31fbd6a542b0768c3052100cdd8af1aec49f0292fbbd7f"));
    }

    void removingProfiles() {
        start();
        QCoro::waitFor(Store::addProfile(xtream("a")));
        QCoro::waitFor(Store::addProfile(xtream("b")));
        QCoro::waitFor(Store::addProfile(m3u("c")));
        QCoro::waitFor(Store::setActive("b"));
        QCoro::waitFor(Store::toggleFavorite("b", entry("live:1")));
        QCoro::waitFor(Store::saveProgress("b", entry("movies:1")));
        QCoro::waitFor(Store::setLocked("b", {"live:2"}));

        QCoro::waitFor(Store::removeProfile("b"));
        QCOMPARE(Store::profiles().size(), 2);
        QCOMPARE(Store::activeId(), std::optional<QString>("a"));
        QVERIFY(!Store::prefs().contains("fav_b"));
        QVERIFY(!Store::prefs().contains("rec_b"));
        QVERIFY(!Store::prefs().contains("locked_b"));
        QVERIFY(!QCoro::waitFor(m_keychain.readAll())->contains("pass_b"));

        QCoro::waitFor(Store::removeProfile("c"));
        QCOMPARE(Store::activeId(), std::optional<QString>("a")); // not the active one
        QCoro::waitFor(Store::removeProfile("a"));
        QVERIFY(Store::profiles().isEmpty());
        QCOMPARE(Store::activeId(), std::optional<QString>("a"));
        QVERIFY(!Store::activeProfile());
        QCOMPARE(QCoro::waitFor(m_keychain.readAll()), std::optional(QHash<QString, QString>()));
    }

    void activeProfileFallsBackToTheFirst() {
        start();
        QCoro::waitFor(Store::addProfile(xtream("a")));
        QCoro::waitFor(Store::addProfile(xtream("b")));
        QCoro::waitFor(Store::setActive("gone"));
        QCOMPARE(Store::activeProfile()->id, QString("a"));
    }

    void settingsDefaultsAndValues() {
        start();
        QCOMPARE(Store::lang(), QString("en"));
        QCOMPARE(Store::hwAccel(), false);
        QCOMPARE(Store::liveFormat(), QString("m3u8"));
        QCOMPARE(Store::aspect(), QString("fit"));
        QCOMPARE(Store::speed(), 1.0);
        QCoro::waitFor(Store::setLang("ar"));
        QCoro::waitFor(Store::setHwAccel(true));
        QCoro::waitFor(Store::setLiveFormat("ts"));
        QCoro::waitFor(Store::setAspect("cover"));
        QCoro::waitFor(Store::setSpeed(1.5));
        start();
        QCOMPARE(Store::lang(), QString("ar"));
        QCOMPARE(Store::hwAccel(), true);
        QCOMPARE(Store::liveFormat(), QString("ts"));
        QCOMPARE(Store::aspect(), QString("cover"));
        QCOMPARE(Store::speed(), 1.5);
    }

    void clearAllForgetsEverything() {
        start();
        QCoro::waitFor(Store::addProfile(xtream("a")));
        QCoro::waitFor(Store::setLang("fr"));
        QCoro::waitFor(Store::setPin("1111"));
        Store::prefs().setString("mac", "00:11");
        Store::setShowLocked(true);
        QVERIFY(QCoro::waitFor(Store::clearAll()));
        QVERIFY(Store::prefs().keys().isEmpty());
        QVERIFY(Store::profiles().isEmpty());
        QCOMPARE(Store::lang(), QString("en"));
        QVERIFY(!Store::showLocked());
        QVERIFY(Store::secretsSnapshot().isEmpty());
        QVERIFY(Store::secureAvailable());
        QCOMPARE(QCoro::waitFor(m_keychain.readAll()), std::optional(QHash<QString, QString>()));
    }

    void clearAllKeepsEverythingWhenTheSecretsCannotGo() {
        start();
        QCoro::waitFor(Store::addProfile(xtream("a")));
        QCoro::waitFor(Store::setLang("fr"));
        m_secrets->failWrites = true;
        QVERIFY(!QCoro::waitFor(Store::clearAll()));
        // Nothing was half done: the profile still leads to its password in the secure store.
        QCOMPARE(Store::profiles().size(), 1);
        QCOMPARE(Store::profiles().first().pass, xtream("a").pass);
        QCOMPARE(Store::lang(), QString("fr"));
        m_secrets->failWrites = false;
        QVERIFY(QCoro::waitFor(Store::clearAll()));
        QVERIFY(Store::profiles().isEmpty());
        QCOMPARE(QCoro::waitFor(m_keychain.readAll()), std::optional(QHash<QString, QString>()));
    }

    void streamAddressesAreStoredWithoutThePassword() {
        start();
        // A password with characters that percent-encoding changes, a short one for a second
        // profile that also names a path segment ("live"), and an M3U profile.
        const QString pass = "s3cr/t&+ pw";
        const QString encoded = QUrl::toPercentEncoding(pass);
        QCoro::waitFor(Store::addProfile(xtream("x", pass)));
        QCoro::waitFor(Store::addProfile(xtream("y", "live")));
        QCoro::waitFor(Store::addProfile(m3u("m")));

        const QString movie = "http://panel:8080/movie/userx/" + pass + "/7.mkv";
        const QString account = "http://panel:8080/get.php?username=userx&password=" + encoded;
        const QString login = "http://userx:" + encoded + "@cdn.example/a.ts";
        QJsonObject progress = entry("movies:7");
        progress["url"] = movie;
        const QJsonObject favourite{
            {"key", "live:1"},
            {"item", QJsonObject{{"direct_source", account},
                                 {"alts", QJsonArray{login, "http://panel:8080/live/1.ts"}}}}};
        QCoro::waitFor(Store::saveProgress("x", progress));
        QVERIFY(QCoro::waitFor(Store::toggleFavorite("x", favourite)));
        const QString liveUrl = "http://panel:8080/live/usery/live/3.ts";
        QJsonObject live = entry("movies:3");
        live["url"] = liveUrl;
        live["name"] = "live/ News"; // not an address: left as it is
        QCoro::waitFor(Store::saveProgress("y", live));
        QJsonObject plain = entry("movies:9");
        plain["url"] = "http://lists/live/u/live/9.ts";
        QCoro::waitFor(Store::saveProgress("m", plain));
        QCoro::waitFor(Store::prefs().flushed());

        const QByteArray text = fileText(prefsFile());
        const QString stored =
            Store::prefs().getString("rec_x") + Store::prefs().getString("fav_x");
        QVERIFY2(!stored.contains(pass) && !stored.contains(encoded), qPrintable(stored));
        QVERIFY(stored.contains(Store::kPassPlaceholder));
        QVERIFY(stored.contains(Store::kEncodedPassPlaceholder));
        const QJsonObject storedLive =
            QJsonDocument::fromJson(Store::prefs().getString("rec_y").toUtf8())[0].toObject();
        QVERIFY(!storedLive["url"].toString().contains("live"));
        QCOMPARE(storedLive["name"].toString(), QString("live/ News"));
        QVERIFY(!text.contains(pass.toUtf8()) && !text.contains(encoded.toUtf8()));

        QCOMPARE(Store::recents("x").first().toObject()["url"].toString(), movie);
        QCOMPARE(Store::favorites("x").first().toObject(), favourite);
        QCOMPARE(Store::recents("y").first().toObject()["url"].toString(), liveUrl);
        QCOMPARE(Store::recents("y").first().toObject()["name"].toString(), QString("live/ News"));
        // Other profiles' records stay exactly as written.
        QCOMPARE(Store::recents("m").first().toObject()["url"], plain["url"]);

        // A restart reads them back the same way, the password coming from the secure store.
        start();
        QCOMPARE(Store::recents("x").first().toObject()["url"].toString(), movie);
        QCOMPARE(Store::favorites("x").first().toObject(), favourite);
    }

    void olderRecordsLoseTheirPasswordAtStart() {
        const QString pass = "0ld+pw";
        const QString movie = "http://panel:8080/movie/userx/" + pass + "/7.mkv";
        QVERIFY(QCoro::waitFor(m_keychain.write("pass_x", pass)));
        Profile stored = xtream("x", pass);
        stored.pass.clear();
        QJsonObject progress = entry("movies:7");
        progress["url"] = movie;
        seed({{"profiles", QString::fromUtf8(profilesToJson({stored}))},
              {"rec_x", QString::fromUtf8(QJsonDocument(QJsonArray{progress}).toJson())},
              {"fav_x", QString::fromUtf8(QJsonDocument(QJsonArray{progress}).toJson())}});
        start();
        QCoro::waitFor(Store::prefs().flushed());
        const QByteArray text = fileText(prefsFile());
        QVERIFY2(!text.contains(pass.toUtf8()) && !text.contains(QUrl::toPercentEncoding(pass)),
                 text.constData());
        QCOMPARE(Store::recents("x").first().toObject()["url"].toString(), movie);
        QCOMPARE(Store::favorites("x").first().toObject()["url"].toString(), movie);
    }

    void dataFolderIsPrivate() {
        const Umask open(022);
        // Left by an earlier version: everything readable by everyone.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::Permissions(0x7755)));
        touch(m_dir->file("prefs.json"), QFileDevice::Permissions(0x6644));
        touch(m_dir->file("lib_1_live.txt"), QFileDevice::Permissions(0x6644));
        QVERIFY(QDir(m_dir->path()).mkdir("old"));
        touch(m_dir->file("old/x"), QFileDevice::Permissions(0x6644));
        start();
        QCOMPARE(modeOf(m_dir->path()), 0700);
        QCOMPARE(modeOf(m_dir->file("old")), 0700);
        QCOMPARE(modeOf(m_dir->file("old/x")), 0600);
        QCOMPARE(modeOf(m_dir->file("lib_1_live.txt")), 0600);

        // New files and folders are made private whatever the umask lets through.
        QVERIFY(QFile::remove(prefsFile()));
        QCoro::waitFor(Store::setLang("fr"));
        QCOMPARE(modeOf(prefsFile()), 0600);
        const QString cache = m_dir->file("lib_2_movies.txt");
        QVERIFY(Library::writeCacheFile(cache, 1, {}, {}));
        QCOMPARE(modeOf(cache), 0600);
        const QString nested = m_dir->file("a/b");
        QVERIFY(makePrivateDir(nested));
        QCOMPARE(modeOf(nested), 0700);
    }

    void removingAProfileTakesItsCacheFiles() {
        start();
        QCoro::waitFor(Store::addProfile(xtream("1")));
        QCoro::waitFor(Store::addProfile(xtream("12")));
        const QStringList own{"lib_1_live.txt", "lib_1_movies.txt", "lib_1_series.json",
                              "lib_1_series.txt.Ab12Cd"};
        const QStringList others{"lib_12_live.txt", "lib_12_movies.txt.Xy34Zw", "notes.txt"};
        for (const QString &name : own + others)
            touch(m_dir->file(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCoro::waitFor(Store::removeProfile("1"));
        for (const QString &name : own)
            QVERIFY2(!QFile::exists(m_dir->file(name)), qPrintable(name));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(m_dir->file(name)), qPrintable(name));

        QCoro::waitFor(Store::clearAll());
        QCOMPARE(QDir(m_dir->path()).entryList({"lib_*"}, QDir::Files), QStringList());
        QVERIFY(QFile::exists(m_dir->file("notes.txt")));
    }

    void cleanupTestCase() { QCoro::waitFor(m_keychain.removeAll()); }
};

QTEST_GUILESS_MAIN(StoreTest)
#include "store_test.moc"
