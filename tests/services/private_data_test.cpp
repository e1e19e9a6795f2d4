/*
 * Takes one account through sign-in, browsing, a favourite and a partly watched movie, then
 * searches the files written on the way for its password and checks their permissions. Each step
 * feeds the next: the profile from the login screen opens the library, whose items supply the
 * favourite and the movie address. Finally the profile is removed, and both the keychain and the
 * data folder are checked for remains. Pending writes are awaited before the files are searched,
 * since an earlier look could miss what is still to be written.
 */
#include "main.h"
#include "platform/keychain_secret_store.h"
#include "playback/mpv_engine.h"
#include "playback/player_core.h"
#include "screens/login_screen.h"
#include "services/library.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_engine.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Uses lstat(), so a symbolic link is judged itself and not its target. The mask drops the file
// type but keeps the setuid, setgid and sticky bits, and the -1 of a failed call matches no
// expected mode.
int modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

// Every file and folder below `root`, the root included.
QStringList treeOf(const QString &root) {
    // The iterator does not return the root itself, so it is put in first.
    QStringList out{root};
    // Hidden and System bring in dot files and special entries, which a plain listing would pass
    // over.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    return out;
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray contentsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A user's whole way with an account, against a real Secret Service, real files and a panel
// on loopback: nothing of the password may land in a file, everything written is private, and
// deleting the playlist leaves nothing of it behind.
class PrivateDataTest : public QObject {
    Q_OBJECT

    test::Scratch m_dir;
    // A name of the test's own, because removeAll() is called on this store before and after the
    // run.
    KeychainSecretStore m_keychain{QStringLiteral("zeltoplayer-tests-private")};

    QStringList foldersToSearch() const {
        return {m_dir.path(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
    }

private Q_SLOTS:
    // Entries left by an interrupted run would fail the check for an empty keychain at the end, so
    // they are cleared first; this also shows early whether a Secret Service answers.
    void initTestCase() {
        QVERIFY2(test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared"),
                 "needs a running Secret Service");
    }

    void accountLeavesNoPasswordAndNoTrace() {
        test::FakeVendorService vendor;
        qputenv("ZELTO_VENDOR_SITE", vendor.site().toUtf8());
        test::FakeXtreamPanel panel;
        const QString pass = panel.pass;
        const QByteArray encoded = QUrl::toPercentEncoding(pass);
        // The search below looks for both spellings, which only means something if the password
        // has characters that percent-encoding changes.
        QVERIFY(encoded != pass.toUtf8());
        setPlatform(Platform{});
        test::awaitOr(Store::init(m_dir.path(), &m_keychain), 30s, "the store to open");

        // Sign in on the setup screen.
        test::RecordingNavigator navigator;
        LoginScreen login(false, &navigator);
        login.openForm(true);
        login.setFields("Panel", panel.address(), panel.user, pass, QString());
        // Attached before save(), so the signal cannot be missed however soon it comes.
        QSignalSpy done(&login, &LoginScreen::done);
        login.save();
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty(), 15000);
        const Profile profile = done.first().first().value<Profile>();
        QCOMPARE(Store::activeProfile()->pass, pass);
        QCOMPARE(test::awaitOr(m_keychain.readAll(), 30s, "the keychain read")
                     ->value("pass_" + profile.id),
                 pass);

        // Browse: the lists reach the library cache.
        auto source = std::make_shared<XtreamAccount>(profile.server, profile.user, profile.pass);
        Library library(source, profile.id);
        test::awaitOr(library.load(Section::live), 30s, "the library loaded");
        test::awaitOr(library.load(Section::movies), 30s, "the library loaded");
        // A finished load() is not taken to mean that the cache file is written; saved() is
        // awaited before the file is looked for.
        test::awaitOr(library.saved(), 30s, "the library saved");
        QVERIFY(QFile::exists(m_dir.file("lib_" + profile.id + "_live.txt")));

        // Favourite a channel, as the section browser keeps it.
        const ContentItem channel = library.items.value(Section::live).first();
        // The same object is compared with the stored favourite further down, so the store must
        // return it unchanged.
        const QJsonObject favourite{{"key", "live:" + channel.text(key::stream_id)},
                                    {"section", "live"},
                                    {"name", channel.text(key::name)},
                                    {"stream_icon", channel.text(key::stream_icon)},
                                    {"category_id", channel.text(key::category_id)},
                                    {"item", channel.toJsonObject()}};
        QVERIFY(test::awaitOr(Store::toggleFavorite(profile.id, favourite), 30s,
                              "the favourite toggled"));

        // Watch part of a movie: the player saves where it stopped.
        const ContentItem movie = library.items.value(Section::movies).first();
        const QString movieUrl = source->vodItemUrl(movie);
        // Makes sure this is the hard case: the address to be remembered contains the password, so
        // storing it as it stands would put the password in a file.
        QVERIFY(movieUrl.contains(pass));
        auto engine = std::make_shared<test::FakeEngine>();
        test::ManualClock clock;
        PlayerInputs inputs;
        inputs.url = movieUrl;
        inputs.key = "movies:" + movie.text(key::stream_id);
        inputs.title = movie.text(key::name);
        inputs.profileId = profile.id;
        {
            // The factory hands out the engine the test also holds, so its position can be set
            // while the player runs.
            PlayerCore core(
                inputs, [engine] { return engine; }, &clock);
            core._start();
            QTRY_VERIFY(core.progressTimerRunning());
            // 42000 of 600000 is 7 percent, clearly neither the start nor the end.
            engine->dur = 600000;
            engine->pos = 42000;
            // The manual clock is never advanced here, so the recents entry awaited below has to
            // come from teardown(), not from a timer tick.
            core.teardown();
        }
        QTRY_COMPARE(Store::recents(profile.id).size(), 1);
        // In memory the address is complete, password included, though the file search below must
        // not find it.
        QCOMPARE(Store::recents(profile.id).first().toObject()["url"].toString(), movieUrl);
        QCOMPARE(Store::favorites(profile.id).first().toObject(), favourite);
        // The engine's disk cache folder exists as it would while playing.
        QVERIFY(!MpvEngine::diskCacheDir().isEmpty());
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");

        for (const QString &folder : foldersToSearch()) {
            for (const QString &path : treeOf(folder)) {
                const QFileInfo info(path);
                // Owner-only access: 0700 for folders, 0600 for files. Folders are checked too,
                // before the skip that spares them the content search.
                QCOMPARE(modeOf(path), info.isDir() ? 0700 : 0600);
                if (info.isDir())
                    continue;
                const QByteArray bytes = contentsOf(path);
                QVERIFY2(!bytes.contains(pass.toUtf8()) && !bytes.contains(encoded),
                         qPrintable(path));
            }
        }

        // Delete the playlist: nothing of it stays, in the files or in the secure store.
        test::awaitOr(Store::removeProfile(profile.id), 30s, "the profile removed");
        const auto secrets = test::awaitOr(m_keychain.readAll(), 30s, "the keychain read");
        // Checked before the value is used, so that a failed read is not mistaken for an empty
        // keychain.
        QVERIFY(secrets.has_value());
        QVERIFY2(secrets->isEmpty(), qPrintable(secrets->keys().join(' ')));
        // The library cache files must be gone as well; only the shared preferences file may stay.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"prefs.json"});
        const QByteArray prefs = contentsOf(m_dir.file("prefs.json"));
        // Beyond both spellings of the password, this looks for the user name and for the
        // favourites and recents keys that carry the profile id.
        for (const QByteArray &trace :
             {pass.toUtf8(), encoded, panel.user.toUtf8(), QByteArray("fav_" + profile.id.toUtf8()),
              QByteArray("rec_" + profile.id.toUtf8())})
            QVERIFY2(!prefs.contains(trace), prefs.constData());
        qunsetenv("ZELTO_VENDOR_SITE");
    }

    // Qt Test calls this even after a failed test, so the secrets do not stay behind in the real
    // keychain.
    void cleanupTestCase() { test::awaitOr(m_keychain.removeAll(), 30s, "the keychain cleared"); }
};

QTEST_GUILESS_MAIN(PrivateDataTest)
#include "private_data_test.moc"
