/*
 * Runs the settings screen against a real store, scratch folders and loopback servers, with Qt
 * Test calling init and cleanup around each test row. A test builds a screen through make or open,
 * calls the methods its page would call, and then waits, since much of the work finishes later on
 * the event loop. Results are read from three places: the navigator's messages and page stack, the
 * callback log in m_calls, and the store or disk. The store, language, time limits and image cache
 * belong to the whole process, so tests that alter them put them back or start by resetting them.
 */
#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "platform/keychain_secret_store.h"
#include "screens/confirm_dialog.h"
#include "screens/parental_control.h"
#include "screens/privacy_ui.h"
#include "screens/report_dialog.h"
#include "screens/settings_screen.h"
#include "screens/update_dialog.h"
#include "services/image_cache.h"
#include "services/language.h"
#include "services/library.h"
#include "services/m3u_auto.h"
#include "services/service_api.h"
#include "services/source.h"
#include "services/store.h"
#include "services/updater.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_m3u_server.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/faulty_secret_store.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Missing parent folders are made first, so a path such as deep/b.bin works in an empty scratch
// folder. The byte count must be exact because the cache test adds the sizes up. A failed QVERIFY
// returns from this helper only: the test is marked failed, but its remaining lines still run.
void writeFile(const QString &path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

// The id doubles as the password inside the link, so a test knows what to look for: profile 2 has
// password=2 in its address.
Profile local(const QString &id, const QString &name) {
    return Profile{id,   name, "m3u", "", "", "", "http://lists.example/get.php?u=a&password=" + id,
                   false};
}

} // namespace

// Data table columns hold their values by meta type, so both of these types are declared, at
// global scope as the macro requires.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(zelto::test::FakeVendorService::Fault)

// The settings screen driven as a user would, through the recording navigator: real files, the
// vendor service and an Xtream panel on loopback.
class SettingsScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // Handed to the platform as its temporary folder, which makes it the folder that the cache
    // size and cache clearing tests fill.
    std::unique_ptr<test::Scratch> m_temp;
    // Must be running before its address can be put in the environment, which init does for each
    // test.
    std::unique_ptr<test::FakeVendorService> m_vendor;
    // Screens and dialogs get this as a bare pointer, so it has to outlive a screen held by a
    // test. Such screens are locals and are gone before cleanup resets it.
    std::unique_ptr<test::RecordingNavigator> m_nav;
    // The screen's three callbacks, in the order they came: "add", "switch:" with the profile id,
    // and "changed". Comparing the whole list also shows that nothing else was called.
    QList<QString> m_calls;

    // The caller owns the screen and it is not on the navigator, so the first dialog it opens
    // becomes the only page there. Tests that check whether the screen itself closes use open
    // instead.
    std::unique_ptr<SettingsScreen> make(const Profile &profile,
                                         std::shared_ptr<Source> source = nullptr) {
        return std::make_unique<SettingsScreen>(
            profile, std::move(source), m_nav.get(), [this] { m_calls.append("add"); },
            [this](const Profile &p) { m_calls.append("switch:" + p.id); },
            [this] { m_calls.append("changed"); });
    }

    // Opens the settings on the navigator as the dashboard does, so that closing is seen.
    SettingsScreen *open(const Profile &profile, std::shared_ptr<Source> source = nullptr) {
        // release() gives up ownership and no test deletes the screen, so from here on the page is
        // left to the navigator.
        SettingsScreen *screen = make(profile, std::move(source)).release();
        m_nav->push(screen, SettingsScreen::viewUrl());
        return screen;
    }

    // Dialogs may appear only after some turns of the event loop, so this polls for up to five
    // seconds while events are handled. The result of the wait is dropped because the cast after
    // it says the same: null if no page of type T came up.
    template <typename T> T *topAs() {
        [[maybe_unused]] const bool shown =
            QTest::qWaitFor([this] { return qobject_cast<T *>(m_nav->top()) != nullptr; }, 5000);
        return qobject_cast<T *>(m_nav->top());
    }

    // Looks through the whole list, so a message from an earlier step also counts. A test that
    // expects the same text twice has to clear the list in between.
    bool waitForMessage(const QString &text) {
        return QTest::qWaitFor([&] { return m_nav->messages.contains(text); }, 20000);
    }

private Q_SLOTS:
    void initTestCase() {
        // The version that the update feeds are measured against: 0.9.0 is older, 9.0.0 is newer.
        ServiceApi::setAppVersion(QStringLiteral("1.0.0"));
        // Kept well below the 20 seconds of waitForMessage, so a check that times out can still
        // report before the test gives up.
        Updater::setTimeLimit(3s);
    }

    // Both folders are new for each data row, so no profile, preference or cached file carries
    // over from the row before.
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        m_temp = std::make_unique<test::Scratch>();
        // No secret store is passed, so most tests run without a keychain. The data deletion test
        // opens the store again with one.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        AppState::instance()->setLang("en");
        Platform services;
        services.tempDir = m_temp->path();
        setPlatform(services);
        m_vendor = std::make_unique<test::FakeVendorService>();
        // Set before any screen exists, so that links and requests made by the test lead to the
        // fake service.
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
        m_nav = std::make_unique<test::RecordingNavigator>();
        m_calls.clear();
    }

    // Runs after failed tests too. The navigator goes first, while the store and the vendor
    // service that its pages may use are still there.
    void cleanup() {
        m_nav.reset();
        AppState::instance()->setLang("en");
        qunsetenv("ZELTO_VENDOR_SITE");
    }

    // The current time is in milliseconds while the account's end is in seconds. In the days
    // column -1 means that no count is given and the text alone speaks.
    void planFromTheAccountEnd_data() {
        QTest::addColumn<std::optional<qint64>>("expiry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("days");
        const qint64 now = 1'700'000'000'000;
        const qint64 nowSec = now / 1000;
        QTest::newRow("no account details") << std::optional<qint64>() << "Unknown" << -1;
        // Zero is a real answer meaning no end date, not a moment in 1970, and differs from having
        // no answer at all.
        QTest::newRow("no end") << std::optional<qint64>(0) << "Unlimited" << -1;
        QTest::newRow("ended yesterday") << std::optional(nowSec - 86400) << "Ended" << -1;
        // The boundary belongs to the past: with zero seconds left the plan has ended, with one
        // second left it expires today.
        QTest::newRow("ends right now") << std::optional(nowSec) << "Ended" << -1;
        QTest::newRow("a second left") << std::optional(nowSec + 1) << "Expires today" << -1;
        QTest::newRow("a second short of a day")
            << std::optional(nowSec + 86399) << "Expires today" << -1;
        // From here the text is empty and whole days are counted, rounded down. 92880 seconds
        // divided by 86400 is 1.075, so 1 day; 36 hours is 1.5 days and still 1, where rounding to
        // nearest would give 2.
        QTest::newRow("exactly a day") << std::optional(nowSec + 86400) << "" << 1;
        QTest::newRow("25.8 hours") << std::optional(nowSec + 92880) << "" << 1;
        QTest::newRow("36 hours") << std::optional(nowSec + 36 * 3600) << "" << 1;
        QTest::newRow("a second short of two days") << std::optional(nowSec + 172799) << "" << 1;
        QTest::newRow("exactly 30 days") << std::optional(nowSec + 30 * 86400) << "" << 30;
        // Turning this many seconds into milliseconds would overflow 64 bits, and the day count
        // would not fit an int. The expected result is a ceiling of 999999 days.
        QTest::newRow("end of time")
            << std::optional(std::numeric_limits<qint64>::max()) << "" << 999999;
    }

    void planFromTheAccountEnd() {
        QFETCH(std::optional<qint64>, expiry);
        QFETCH(QString, text);
        QFETCH(int, days);
        // The time is passed in and equals the one in the data table, so the boundary rows do not
        // depend on the clock.
        const PlanState plan = SettingsScreen::planFor(expiry, 1'700'000'000'000);
        QCOMPARE(plan.text, text);
        QCOMPARE(plan.days.value_or(-1), days);
    }

    // Counted in each language's own plural forms; Arabic has six.
    void remainingDaysInEachLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("en 1") << "en" << 1 << "1 day remaining";
        QTest::newRow("en 2") << "en" << 2 << "2 days remaining";
        QTest::newRow("en today") << "en" << -1 << "Expires today";
        QTest::newRow("fr 1") << "fr" << 1 << "1 jour restant";
        QTest::newRow("fr 5") << "fr" << 5 << "5 jours restants";
        QTest::newRow("fr today") << "fr" << -1 << "Expire aujourd'hui";
        QTest::newRow("es 1") << "es" << 1 << "1 día restante";
        QTest::newRow("es 30") << "es" << 30 << "30 días restantes";
        QTest::newRow("es today") << "es" << -1 << "Vence hoy";
        // One number for each Arabic form in reach: one, two, few (3), many (11) and other (100).
        // One and two are written as words without a digit. The form for zero is not used, as less
        // than a day reads as expiring today.
        QTest::newRow("ar 1") << "ar" << 1 << "يتبقى يوم واحد";
        QTest::newRow("ar 2") << "ar" << 2 << "يتبقى يومان";
        QTest::newRow("ar 3") << "ar" << 3 << "يتبقى 3 أيام";
        QTest::newRow("ar 11") << "ar" << 11 << "يتبقى 11 يومًا";
        QTest::newRow("ar 100") << "ar" << 100 << "يتبقى 100 يوم";
        QTest::newRow("ar today") << "ar" << -1 << "ينتهي اليوم";
    }

    void remainingDaysInEachLanguage() {
        QFETCH(QString, lang);
        QFETCH(int, days);
        QFETCH(QString, text);
        AppState::instance()->setLang(lang);
        // A negative count asks for the "today" text, reached through planFor with 1700003600 -
        // 1700000000 = 3600 seconds left. Other rows build the state by hand, so only the wording
        // is tested.
        const PlanState plan = days < 0 ? SettingsScreen::planFor(1'700'003'600, 1'700'000'000'000)
                                        : PlanState{QString(), days};
        QCOMPARE(SettingsScreen::planText(plan), text);
    }

    void subscriptionLineFromTheProvider_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonValue>("expDate");
        QTest::addColumn<QString>("line");
        // The screen compares with the real clock here, so the ends lie half a day away from a
        // change of result and a slow run does not matter. Less one day leaves 12 hours, less
        // three days is 36 hours ago, and one day more is 60 hours, which counts as 2 days.
        const qint64 in36h = QDateTime::currentSecsSinceEpoch() + 36 * 3600;
        QTest::newRow("xtream, 36 hours") << "xtream" << QJsonValue(QString::number(in36h))
                                          << "Playlist subscription: 1 day remaining";
        QTest::newRow("xtream, 12 hours") << "xtream" << QJsonValue(QString::number(in36h - 86400))
                                          << "Playlist subscription: Expires today";
        // A default QJsonValue is a JSON null. The next two rows give the same meaning as the text
        // "null" and as "0", and all three must read as unlimited.
        QTest::newRow("xtream, null")
            << "xtream" << QJsonValue() << "Playlist subscription: Unlimited";
        QTest::newRow("xtream, text null")
            << "xtream" << QJsonValue("null") << "Playlist subscription: Unlimited";
        QTest::newRow("xtream, 0")
            << "xtream" << QJsonValue("0") << "Playlist subscription: Unlimited";
        QTest::newRow("xtream, ended") << "xtream" << QJsonValue(QString::number(in36h - 3 * 86400))
                                       << "Playlist subscription: Ended";
        QTest::newRow("xtream, panel down")
            << "down" << QJsonValue() << "Playlist subscription: Unknown";
        QTest::newRow("link to a panel") << "link" << QJsonValue(QString::number(in36h + 86400))
                                         << "Playlist subscription: 2 days remaining";
        QTest::newRow("plain playlist")
            << "m3u" << QJsonValue() << "Playlist subscription: Not shown by this playlist";
    }

    void subscriptionLineFromTheProvider() {
        QFETCH(QString, kind);
        QFETCH(QJsonValue, expDate);
        QFETCH(QString, line);
        // The servers are declared before the source and the screen, so they are destroyed after
        // them and stay up for as long as a request may run.
        test::FakeXtreamPanel panel;
        panel.expDate = expDate;
        test::FakeM3UServer lists;
        lists.serve(test::FakeM3UServer::generate(10));
        std::shared_ptr<Source> source;
        // "down" points to a loopback port where no panel is expected to answer. "link" is a
        // playlist address carrying a panel's login, whose end date must be found all the same;
        // the password is percent-encoded so that a reserved character cannot cut it short.
        if (kind == "xtream")
            source = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        else if (kind == "down")
            source = std::make_shared<XtreamAccount>("http://127.0.0.1:9", "u", "p");
        else if (kind == "link")
            source = std::make_shared<M3UAuto>(panel.address() + "/get.php?username=" + panel.user +
                                               "&password=" + QUrl::toPercentEncoding(panel.pass) +
                                               "&type=m3u");
        else
            source = std::make_shared<M3UAuto>(lists.link());
        auto screen = make(local("1", "Mine"), source);
        // Until start() has brought an answer, the line holds three dots in place of the plan.
        QVERIFY(screen->subscriptionLine().endsWith(": ..."));
        screen->start();
        // Becomes true when the question is settled, not only when it succeeds: the row with the
        // panel down gets here too and reads "Unknown".
        QVERIFY(QTest::qWaitFor([&] { return screen->planKnown(); }, 20000));
        QCOMPARE(screen->subscriptionLine(), line);
    }

    void deletingPlaylists() {
        test::awaitOr(Store::addProfile(local("1", "Kept")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(local("2", "Gone")), 30s, "the profile saved");
        Profile remote = local("r7", "From the web");
        remote.remote = true;
        test::awaitOr(Store::addProfile(remote), 30s, "the profile saved");
        test::awaitOr(Store::setActive("1"), 30s, "the active profile saved");
        // Profile 2 gets a favourite, a locked category and a library file, so there is something
        // of each kind to disappear with it.
        const QJsonObject favourite{{"key", "live:1"}, {"section", "live"}, {"name", "One"}};
        test::awaitOr(Store::toggleFavorite("2", favourite), 30s, "the favourite toggled");
        test::awaitOr(Store::setLocked("2", {"live:3"}), 30s, "the locked categories saved");
        // The profile id is part of the file name, which ties the file to profile 2. It can be
        // empty because only its existence is checked.
        QFile cache(m_dir->file("lib_2_live.txt"));
        QVERIFY(cache.open(QIODevice::WriteOnly));
        cache.close();
        SettingsScreen *screen = open(local("1", "Kept"));

        // One attached on the playlist page says where it can be removed, in English in every
        // language, as the question's title is.
        AppState::instance()->setLang("ar");
        screen->deletePlaylist("r7");
        // The two invisible marks isolate the address as left-to-right text, so its parts keep
        // their order on an Arabic page. authority() leaves out the scheme but keeps the port.
        // value(0) gives an empty string if no message came, which fails the comparison instead of
        // crashing.
        QCOMPARE(m_nav->messages.value(0), "Added from the website. Remove it at \u2066" +
                                               QUrl(m_vendor->site()).authority() +
                                               "/playlist\u2069");
        QCOMPARE(Store::profiles().size(), 3);

        // Cancelling keeps everything.
        screen->deletePlaylist("2");
        auto *question = topAs<ConfirmDialog>();
        QVERIFY(question);
        // The mark before the name lets it take its direction from its own first strong letter, so
        // an Arabic or a Latin name both sit properly inside the quotes.
        QCOMPARE(question->title(), QString("Delete \"\u2068Gone\u2069\"?"));
        QVERIFY(!question->translateTitle());
        AppState::instance()->setLang("en");
        QCOMPARE(question->text(),
                 QString("Its favorites and continue-watching list are deleted too."));
        QCOMPARE(question->confirmKey(), QString("DELETE"));
        question->answer(false);
        // The dialog may close on a later turn of the event loop, so the test waits until the
        // settings are on top again.
        QVERIFY(QTest::qWaitFor([&] { return m_nav->top() == screen; }, 5000));
        QCOMPARE(Store::profiles().size(), 3);
        QVERIFY(m_calls.isEmpty());

        // Deleting takes its lists and locks, then the gate is told and the page closes.
        QPointer<SettingsScreen> watched(screen);
        screen->deletePlaylist("2");
        topAs<ConfirmDialog>()->answer(true);
        // The whole list is compared, so a second "changed" arriving before this check would fail
        // it as well.
        QVERIFY(QTest::qWaitFor([&] { return m_calls == QList<QString>{"changed"}; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return m_nav->depth() == 0; }, 5000));
        QStringList ids;
        for (const Profile &p : Store::profiles())
            ids.append(p.id);
        QCOMPARE(ids, QStringList({"1", "r7"}));
        // The deleted playlist was not the active one, so the choice of active playlist must be
        // left as it was.
        QCOMPARE(Store::activeId(), std::optional<QString>("1"));
        QVERIFY(Store::favorites("2").isEmpty());
        QVERIFY(Store::locked("2").isEmpty());
        QVERIFY(!QFile::exists(m_dir->file("lib_2_live.txt")));
    }

    void switchingAndAdding() {
        test::awaitOr(Store::addProfile(local("1", "One")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(local("2", "Two")), 30s, "the profile saved");
        SettingsScreen *screen = open(local("1", "One"));
        const QVariantList rows = screen->profiles();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].toMap()["active"].toBool());
        // The link's password never shows.
        QVERIFY(!rows[1].toMap()["line"].toString().contains("password=2"));
        // The address up to the script's name stays readable, so hiding the password does not hide
        // which playlist the row stands for.
        QVERIFY(rows[1].toMap()["line"].toString().startsWith("http://lists.example/get.php"));

        screen->switchTo("2");
        // There is no wait: the callback and the closing of the page are both expected before
        // switchTo returns.
        QCOMPARE(m_calls, QList<QString>{"switch:2"});
        QCOMPARE(m_nav->depth(), 0);

        m_calls.clear();
        screen = open(local("1", "One"));
        // Choosing the playlist already in use just closes the page. Telling the owner to switch
        // would make it act on a change that is none.
        screen->switchTo("1");
        QVERIFY(m_calls.isEmpty());
        QCOMPARE(m_nav->depth(), 0);

        screen = open(local("1", "One"));
        screen->addPlaylist();
        QCOMPARE(m_calls, QList<QString>{"add"});
        QCOMPARE(m_nav->depth(), 0);
    }

    void playerOptionsAndLanguage() {
        auto screen = make(local("1", "One"));
        QSignalSpy changed(screen.get(), &SettingsScreen::changed);
        // The values of a new store, before anything has been chosen.
        QCOMPARE(screen->aspect(), QString("fit"));
        QCOMPARE(screen->liveFormat(), QString("m3u8"));
        QVERIFY(!screen->hwAccel());
        screen->chooseAspect("cover");
        // A name outside the known choices is ignored. It comes after a valid one, so the check
        // further down shows that "cover" was neither replaced nor reset to "fit". The stream
        // format is tested in the same way.
        screen->chooseAspect("sideways");
        screen->chooseLiveFormat("ts");
        screen->chooseLiveFormat("rtmp");
        screen->setHardwareDecoding(true);
        QVERIFY(QTest::qWaitFor([&] { return Store::hwAccel(); }, 5000));
        // Waits for pending writes, so that a wrongly accepted value would have landed before the
        // comparison.
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        QCOMPARE(Store::aspect(), QString("cover"));
        QCOMPARE(Store::liveFormat(), QString("ts"));

        const QString before = screen->subscriptionLine();
        screen->chooseLanguage("ar");
        QVERIFY(QTest::qWaitFor([] { return appLang() == "ar"; }, 5000));
        QCOMPARE(Store::lang(), QString("ar"));
        // The language also turns the whole layout round, not just the texts.
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QVERIFY(screen->subscriptionLine() != before);
        // Not a language the screen accepts, so Arabic stays. The flush before the check gives a
        // wrong write time to show.
        screen->chooseLanguage("de");
        test::awaitOr(Store::prefs().flushed(), 30s, "the preferences written to disk");
        QCOMPARE(Store::lang(), QString("ar"));
        screen->chooseLanguage("en");
        QVERIFY(QTest::qWaitFor([] { return appLang() == "en"; }, 5000));
        QCOMPARE(screen->subscriptionLine(), before);
        // Five choices were accepted: cover, ts, hardware decoding, ar and en. More signals are
        // allowed, since one choice may announce itself more than once.
        QVERIFY(changed.count() >= 5);
    }

    void pinEntriesFollowThePin() {
        auto screen = make(local("1", "One"));
        QVERIFY(!screen->hasPin());
        // Without a PIN there is nothing to guard a lock with, so only a message appears and no
        // page opens.
        screen->lockCategories();
        QCOMPARE(m_nav->messages, QStringList{"Set a PIN first"});
        QSignalSpy changed(screen.get(), &SettingsScreen::changed);
        screen->setPin();
        auto *entry = topAs<PinDialog>();
        QVERIFY(entry && !entry->checking());
        entry->setText("4321");
        entry->confirm();
        // Both are needed: the PIN must be stored, and the page must be told so that it can redraw
        // its entries.
        QVERIFY(QTest::qWaitFor([&] { return screen->hasPin() && !changed.isEmpty(); }, 5000));

        screen->removePin();
        auto *prompt = topAs<PinDialog>();
        // The same dialog class serves for choosing a PIN and for asking for it. checking() shows
        // that this is the prompt and not the entry dialog from before.
        QVERIFY(prompt && prompt->checking());
        prompt->setText("4321");
        prompt->confirm();
        QVERIFY(QTest::qWaitFor([&] { return !screen->hasPin(); }, 5000));
    }

    void macIsCopied() {
        auto screen = make(local("1", "One"));
        screen->start();
        // The address is fetched after start() and is empty until then.
        QVERIFY(QTest::qWaitFor([&] { return !screen->mac().isEmpty(); }, 5000));
        for (const QString lang : {"en", "ar"}) {
            AppState::instance()->setLang(lang);
            // The line is the same in both languages, and the isolating marks keep the address
            // from being reordered on an Arabic page.
            QCOMPARE(screen->macLine(), "MAC: \u2066" + screen->mac() + "\u2069 (tap to copy)");
        }
        AppState::instance()->setLang("en");
        screen->copyMac();
        QCOMPARE(m_nav->messages.last(), QString("MAC address copied"));
    }

    void clearingTheCache() {
        // These three files make 5500 bytes. The 100 bytes behind the link are not part of the
        // sum, as the link must not be followed when measuring.
        writeFile(m_temp->file("a.bin"), 3000);
        writeFile(m_temp->file("deep/b.bin"), 2000);
        writeFile(m_temp->file("locked/c.bin"), 500);
        // Outside the folder, reached only through a link inside it.
        test::Scratch outside;
        writeFile(outside.file("keep.bin"), 100);
        QVERIFY(QFile::link(outside.file("keep.bin"), m_temp->file("link.bin")));
        // On Unix, deleting a file needs write permission on its folder, not on the file. Taking
        // it from the folder is what makes c.bin impossible to remove.
        QVERIFY(QFile::setPermissions(m_temp->file("locked"),
                                      QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // This cache is shared by the whole process, so it is emptied first to leave just the one
        // picture made here.
        ImageCache::instance().clear();
        QImage picture(10, 10, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        ImageCache::instance().insert("poster", picture);
        // Read back instead of worked out, so the test does not depend on how the cache counts a
        // picture.
        const qint64 images = ImageCache::instance().bytes();
        QVERIFY(images > 0);

        auto screen = make(local("1", "One"));
        screen->start();
        QVERIFY(QTest::qWaitFor([&] { return !screen->cacheSize().isEmpty(); }, 5000));
        const QLocale english("en");
        // Pictures in memory and files on disk are shown as one sum, in units of 1024 with one
        // decimal. If the picture counted as 400 bytes, 5900 / 1024 = 5.76 would be shown as 5.8
        // kB.
        QCOMPARE(screen->cacheSize(),
                 english.formattedDataSize(images + 5500, 1, QLocale::DataSizeTraditionalFormat));
        screen->clearCache();
        // A folder closed to writing keeps its file, except from the all-powerful user.
        const bool root = ::geteuid() == 0;
        // Only what was really removed is reported: 3000 + 2000 bytes normally, and the locked 500
        // as well when running as root, whom the folder's permissions do not stop.
        const QString freed = english.formattedDataSize(images + (root ? 5500 : 5000), 1,
                                                        QLocale::DataSizeTraditionalFormat);
        QVERIFY2(waitForMessage("Cache cleared\n" + freed + " freed"),
                 qPrintable(m_nav->messages.join('|')));
        QVERIFY(!QFile::exists(m_temp->file("a.bin")));
        QVERIFY(!QFile::exists(m_temp->file("deep/b.bin")));
        // exists() follows links, so this proves the link is gone only because its target is still
        // there, which the next check confirms.
        QVERIFY(!QFileInfo::exists(m_temp->file("link.bin")));
        QVERIFY(QFile::exists(outside.file("keep.bin")));
        // A file that cannot be deleted is passed over.
        QCOMPARE(QFile::exists(m_temp->file("locked/c.bin")), !root);
        QCOMPARE(ImageCache::instance().bytes(), 0);
        // Write permission is given back so that the scratch folder can be emptied when it is
        // removed.
        QFile::setPermissions(m_temp->file("locked"), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
    }

    void reportDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<test::FakeVendorService::Fault>("fault");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("closes");
        QTest::newRow("accepted") << "No sound on channel 4" << test::FakeVendorService::Fault::None
                                  << "Thank you, your report was sent." << true;
        // Sent as typed; the service's refusal is shown as it came.
        QTest::newRow("empty, refused")
            << "" << test::FakeVendorService::Fault::None << "Please describe the problem" << false;
        QTest::newRow("refused without a word")
            << "text" << test::FakeVendorService::Fault::RefusedWithoutMessage
            << "The report was not sent. Try again." << false;
        QTest::newRow("no answer in time")
            << "text" << test::FakeVendorService::Fault::Slow
            << "Could not reach the server. Check your internet and try again." << false;
    }

    void reportDialog() {
        QFETCH(QString, typed);
        QFETCH(test::FakeVendorService::Fault, fault);
        QFETCH(QString, shown);
        QFETCH(bool, closes);
        m_vendor->setFault(fault);
        // Three seconds against the one second limit set next: the slow row runs into the limit,
        // while the other rows are answered at once.
        m_vendor->setSlowDelayMs(3000);
        ServiceApi::setTimeLimit(1s);
        auto screen = make(local("1", "One"));
        screen->reportProblem();
        auto *dialog = topAs<ReportDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->category(), QString("playback"));
        dialog->setCategory("app");
        // An unknown category is ignored, and the request examined below must still carry "app".
        dialog->setCategory("made-up");
        dialog->setText(typed);
        dialog->send();
        QVERIFY(dialog->sending());
        // Neither a second SEND nor Close does anything while the report is on its way.
        dialog->send();
        dialog->close();
        QCOMPARE(m_nav->top(), dialog);
        QVERIFY2(waitForMessage(shown), qPrintable(m_nav->messages.join('|')));
        // The limit is static and would hold for later tests too, so it is raised again once the
        // answer is in.
        ServiceApi::setTimeLimit(15s);
        const auto sent = m_vendor->calls("submit_report");
        // One request, although send() was called twice.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].object["category"].toString(), QString("app"));
        QCOMPARE(sent[0].object["message"].toString(), typed);
        // The settings screen was not pushed, so the dialog was the only page and an empty
        // navigator means that it closed.
        QCOMPARE(m_nav->top() == nullptr, closes);
        // After a failure the text is still there and sending is over, so the user can try again
        // or close.
        if (!closes) {
            QCOMPARE(dialog->text(), typed);
            QVERIFY(!dialog->sending());
            dialog->close();
            QCOMPARE(m_nav->depth(), 0);
        }
    }

    void reportTextIsBounded() {
        ReportDialog dialog(m_nav.get());
        dialog.setText(QString(600, 'a'));
        // Text past 500 characters is cut off rather than refused.
        QCOMPARE(dialog.text().size(), 500);
        dialog.setText("1\n2\n3\n4\n5\n6");
        // Lines after the fourth are dropped along with the break before them, so no empty fifth
        // line remains.
        QCOMPARE(dialog.text(), QString("1\n2\n3\n4"));
    }

    void updateCheck() {
        auto screen = make(local("1", "One"));
        // The updater is asked for the name of the member it reads, so the feed fits whatever
        // platform the test runs on.
        const QString member = Updater::downloadMember();
        m_vendor->setFeed(QJsonObject{{"version", "0.9.0"}, {member, "https://x/setup.exe"}});
        screen->checkForUpdates();
        QVERIFY(waitForMessage("You have the latest version"));
        // A feed that is not there counts as no update and gives the same message as an older
        // version, not an error.
        m_vendor->setFeedFault(test::FakeVendorService::Fault::NotFound);
        // The same text is expected again, and without this the wait would be satisfied by the
        // first message.
        m_nav->messages.clear();
        screen->checkForUpdates();
        QVERIFY(waitForMessage("You have the latest version"));
        m_vendor->setFeedFault(test::FakeVendorService::Fault::None);
        m_vendor->setFeed(QJsonObject{{"version", "9.0.0"}, {member, "https://x/setup.exe"}});
        screen->checkForUpdates();
        auto *dialog = topAs<UpdateDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->version(), QString("9.0.0"));
    }

    void deletingTheUsersData_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<test::FakeVendorService::Fault>("fault");
        QTest::addColumn<bool>("secureStoreFails");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("deleted");
        using Fault = test::FakeVendorService::Fault;
        // An empty "shown" means that no message is waited for.
        QTest::newRow("cancelled") << "cancel" << Fault::None << false << "" << false;
        QTest::newRow("refused") << "delete" << Fault::Refused << false
                                 << test::FakeVendorService::kRefusal << false;
        // The test runs in French, so the expected texts are looked up by their English wording.
        // The service's own refusal, in the row above, is expected exactly as it was sent.
        QTest::newRow("unreachable")
            << "delete" << Fault::NotFound << false
            << Translations::lookup("fr", ServiceApi::kUnreachable) << false;
        QTest::newRow("device cannot let go")
            << "delete" << Fault::None << true
            << Translations::lookup("fr", "Your data was deleted on our server, but this device "
                                          "could not remove it. Try again.")
            << false;
        QTest::newRow("deleted") << "delete" << Fault::None << false << "" << true;
    }

    void deletingTheUsersData() {
        QFETCH(QString, answer);
        QFETCH(test::FakeVendorService::Fault, fault);
        QFETCH(bool, secureStoreFails);
        QFETCH(QString, shown);
        QFETCH(bool, deleted);
        KeychainSecretStore keychain(QStringLiteral("zeltoplayer-tests-settings"));
        // Cleared first, so that entries left by an interrupted run cannot affect the result.
        QVERIFY2(test::awaitOr(keychain.removeAll(), 30s, "the keychain cleared"),
                 "needs a running Secret Service");
        test::FaultySecretStore secrets(keychain);
        // Opens the store again on the same folder, now with secrets going through a wrapper whose
        // writes can be made to fail.
        test::awaitOr(Store::init(m_dir->path(), &secrets), 30s, "the store to open");
        Profile xtream{"1", "Panel", "xtream", "http://panel", "me", "pw-1", "", false};
        test::awaitOr(Store::addProfile(xtream), 30s, "the profile saved");
        test::awaitOr(setLang("fr"), 30s, "the language change");
        writeFile(m_temp->file("watched.bin"), 10);
        m_vendor->setFault(fault);
        QSignalSpy restarted(AppState::instance(), &AppState::restartChanged);

        SettingsScreen *screen = open(xtream);
        // The third tile, counted from zero; privacyEntries checks the order that this number
        // relies on.
        const int deleteTile = 2;
        screen->activatePrivacy(deleteTile);
        auto *question = topAs<ConfirmDialog>();
        QVERIFY(question && question->danger());
        QCOMPARE(question->title(), QString("Delete my data"));
        QCOMPARE(question->confirmKey(), QString("Delete"));
        // Switched on only now, after the profile was saved, so that the failure hits the deletion
        // and not the setup.
        secrets.failWrites = secureStoreFails;
        question->answer(answer == "delete");
        if (!shown.isEmpty())
            QVERIFY2(waitForMessage(shown), qPrintable(m_nav->messages.join('|')));
        if (deleted) {
            // The app is asked to start over exactly once, and by then no page may be left open on
            // data that is gone.
            QVERIFY(QTest::qWaitFor([&] { return restarted.count() == 1; }, 10000));
            QCOMPARE(m_nav->depth(), 0);
            QVERIFY(Store::profiles().isEmpty());
            QCOMPARE(Store::lang(), QString("en"));
            // An optional holding an empty table: the keychain was read and contains nothing. An
            // empty optional would not pass.
            QCOMPARE(test::awaitOr(keychain.readAll(), 30s, "the keychain read"),
                     std::optional(QHash<QString, QString>()));
            QVERIFY(!QFile::exists(m_temp->file("watched.bin")));
        } else {
            // Lets events already queued run, so that the work after a cancel or a failure can
            // finish before the page is examined.
            QTest::qWait(0);
            QVERIFY(screen->busy().isEmpty());
            QCOMPARE(restarted.count(), 0);
            QCOMPARE(m_nav->top(), screen);
            // The password must still be readable: a deletion that failed or was cancelled leaves
            // the account usable on this device.
            QCOMPARE(Store::profiles().value(0).pass, QString("pw-1"));
            QCOMPARE(Store::lang(), QString("fr"));
        }
        // The server was asked in all rows but the cancelled one, so the question must come before
        // any request goes out.
        QCOMPARE(m_vendor->calls("delete_data").isEmpty(), answer == "cancel");
        secrets.failWrites = false;
        test::awaitOr(keychain.removeAll(), 30s, "the keychain cleared");
        // The store was given a pointer to the local secret store, which ends with this function.
        // Opening it again without one takes that pointer out of use.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
    }

    void privacyEntries() {
        auto screen = make(local("1", "One"));
        QStringList shown;
        for (const QVariant &tile : screen->privacyTiles()) {
            const QVariantMap map = tile.toMap();
            shown.append(map["title"].toString() + " | " + map["subtitle"].toString());
        }
        // The order matters as much as the texts, because activatePrivacy picks an entry by its
        // position: 1 opens the terms, 2 deletes the data.
        QCOMPARE(shown,
                 QStringList({"Privacy Policy | " + m_vendor->site() + "/player/privacy-policy",
                              "Terms & Conditions | " + m_vendor->site() + "/player/terms",
                              "Delete my data | Removes your playlists from this device and your "
                              "personal data from our server."}));
        screen->activatePrivacy(1);
        auto *page = topAs<LegalScreen>();
        QVERIFY(page);
        QCOMPARE(page->page(), QString("terms"));
    }
};

int main(int argc, char *argv[]) {
    // The player's own caches of this run live in a scratch folder, never in the user's.
    QTemporaryDir home;
    // Has to be set before the application object and anything that looks up the cache folder. The
    // temporary folder is declared first, so it is removed after the application has gone.
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    SettingsScreenTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "settings_screen_test.moc"
