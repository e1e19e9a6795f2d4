/*
 * Drives the setup screen through account sign-in, playlist links, the demo, polling and the copy
 * rows, and checks which profile reaches the store. init() gives each test a new store directory,
 * vendor service and navigator. Most tests get a ready screen from screen(), open a form, fill it
 * with setFields() and call save(), which runs the event loop until the screen is idle and returns
 * the profile carried by the done signal. Poll interval, sync operation and interface language are
 * shared by the whole process, so they are put back between tests.
 */
#include "core/app_state.h"
#include "main.h"
#include "screens/login_screen.h"
#include "services/provider_limits.h"
#include "services/remote_playlists.h"
#include "services/service_api.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_m3u_server.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/manual_clock.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Keeps each copied text in order, so a test can check how often something was copied as well as
// what.
class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString &text) override { copied.append(text); }
    QStringList copied;
};

// Two entries in one group: enough to count as a playlist with channels wherever a link has to
// yield some.
const QByteArray kPlaylist = "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://s/1.ts\n"
                             "#EXTINF:-1 group-title=\"News\",Two\nhttp://s/2.ts\n";

} // namespace

// The setup screen's logic without a window, against loopback providers and vendor service.
class LoginScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeVendorService> m_vendor;
    // Screens hold a plain pointer to this, so it has to outlive them; they are locals of the
    // tests and are gone before init() replaces it.
    std::unique_ptr<test::RecordingNavigator> m_nav;
    RecordingClipboard m_clipboard;

    // Builds a screen wired to the recording navigator and hands it to the caller. The default is
    // a first start, where there is nothing to go back to. If the key has not come after five
    // seconds, the screen is returned as it is and the test's own checks decide.
    std::unique_ptr<LoginScreen> screen(bool canCancel = false) {
        auto login = std::make_unique<LoginScreen>(canCancel, m_nav.get());
        // The device ID and key are read as the screen starts.
        [[maybe_unused]] const bool read =
            QTest::qWaitFor([&login] { return !login->deviceKey().isEmpty(); }, 5000);
        return login;
    }

    // Saves and waits for the outcome: the profile handed on, or the error shown.
    static std::optional<Profile> save(LoginScreen &login) {
        // Must be listening before save() starts, or a signal sent early would be missed.
        QSignalSpy done(&login, &LoginScreen::done);
        login.save();
        // A form refused at once is already idle at the first check, so this does not wait.
        // Running out of time gives the same empty result as a failed save.
        if (!QTest::qWaitFor([&] { return !login.busy(); }, 10000))
            return std::nullopt;
        // Without a done signal there is no profile, and the caller looks at error() for the
        // reason.
        return done.isEmpty() ? std::nullopt : std::optional(done.first().first().value<Profile>());
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        // Opening the store is asynchronous, and the tests read and save profiles at once, so it
        // has to finish first.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_vendor = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
        m_nav = std::make_unique<test::RecordingNavigator>();
        m_clipboard.copied.clear();
        Platform services;
        services.clipboard = &m_clipboard;
        setPlatform(services);
        // These settings are static and outlive a test. Setting them here restores them even when
        // the polling test stops halfway at a failed check.
        LoginScreen::setPollInterval(8s);
        // Also drops a counting lambda that a failed polling test may have left behind, whose
        // counter no longer exists.
        LoginScreen::setSyncOperation({});
        ProviderLimits::setRequest(5s);
    }

    // Back first closes the form and returns to the welcome view; from there it leaves the screen
    // only when cancelling is allowed.
    void backArrowRules() {
        auto first = screen(false);
        QVERIFY(!first->showBack());
        first->openForm(false);
        QVERIFY(first->showBack());
        QVERIFY(!first->xtreamMode());
        // The arguments are name, server, user, password and link, in that order.
        first->setFields("n", "s", "u", "p", "http://l");
        first->back();
        QVERIFY(!first->formShown());
        QCOMPARE(first->property("link").toString(), QString("http://l")); // contents stay
        QSignalSpy cancelled(first.get(), &LoginScreen::cancelled);
        first->back();
        QCOMPARE(cancelled.count(), 0); // no way back on first start

        auto adding = screen(true);
        QVERIFY(adding->showBack());
        QSignalSpy left(adding.get(), &LoginScreen::cancelled);
        adding->back();
        QCOMPARE(left.count(), 1);
    }

    // PANEL and PASS are placeholders for xtreamSave() to fill in, as the panel's address is known
    // only once it runs. An empty error column means the save must succeed.
    void xtreamSave_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no server") << ""
                                   << "alice"
                                   << "x"
                                   << "Active"
                                   << "Fill in server, username and password";
        QTest::newRow("blank user") << "PANEL"
                                    << "  "
                                    << "x"
                                    << "Active"
                                    << "Fill in server, username and password";
        QTest::newRow("wrong password") << "PANEL"
                                        << "alice"
                                        << "nope"
                                        << "Active"
                                        << "Wrong username or password";
        // The credentials are right here; the account's status alone stops the save.
        QTest::newRow("expired") << "PANEL"
                                 << "alice"
                                 << "PASS"
                                 << "Expired"
                                 << "This subscription is expired";
        // Blanks around each value must be trimmed before the sign-in, or the panel would not
        // recognise the account.
        QTest::newRow("good, typed with blanks") << " PANEL "
                                                 << " alice "
                                                 << " PASS "
                                                 << "Active"
                                                 << "";
    }

    void xtreamSave() {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, status);
        QFETCH(QString, error);
        test::FakeXtreamPanel panel;
        panel.status = status;
        server.replace("PANEL", panel.address());
        pass.replace("PASS", panel.pass);
        auto login = screen();
        login->openForm(true);
        // A name of blanks only counts as no name, so a successful save falls back to "My
        // playlist".
        login->setFields("   ", server, user, pass, QString());

        const std::optional<Profile> saved = save(*login);
        QCOMPARE(login->error(), error);
        // Either an error or a profile, not both and not neither.
        QCOMPARE(saved.has_value(), error.isEmpty());
        if (saved) {
            QCOMPARE(saved->name, QString("My playlist"));
            QCOMPARE(saved->type, QString("xtream"));
            // The store holds the normalized address, so the expected value goes through the same
            // function.
            QCOMPARE(saved->server, XtreamAccount::normalize(panel.address()));
            QCOMPARE(saved->user, QString("alice"));
            QCOMPARE(saved->pass, panel.pass);
            // Saving also makes the new profile the active one.
            QCOMPARE(Store::activeProfile()->id, saved->id);
        } else {
            // A failed sign-in must leave nothing in the store.
            QVERIFY(Store::profiles().isEmpty());
            QCOMPARE(login->property("server").toString(), server); // kept for correcting
        }
    }

    // Back from the form while its sign-in has no answer yet leaves at once, closes the
    // connection, and leaves nothing of that attempt on the next form.
    void backDuringASilentSignIn_data() {
        QTest::addColumn<bool>("xtream");
        QTest::newRow("panel account") << true;
        QTest::newRow("playlist link") << false;
    }

    void backDuringASilentSignIn() {
        QFETCH(bool, xtream);
        // Shared pointers, because the route handlers and the ended callback of each response keep
        // their own copies.
        auto open = std::make_shared<int>(0);
        auto silent = std::make_shared<bool>(true);
        test::FakeXtreamPanel panel;
        test::HttpServer &server = panel.server();
        auto answer = [open, silent](test::Response response) {
            if (*silent) {
                // Two minutes is far beyond every wait in this test, so a silent request can end
                // only by its connection being closed.
                response.firstByteDelayMs = 120'000;
                // Goes up when a request arrives and down when its response ends, so it shows how
                // many sign-ins are still hanging.
                ++*open;
                response.ended = [open] { --*open; };
            }
            return response;
        };
        // The account data is valid, so the same handler lets the second attempt through once
        // silent is off.
        panel.answer("", [&panel, answer](const test::Request &) {
            return answer(test::Response::json(
                QJsonDocument(test::FakeXtreamPanel::accountAnswer(
                                  panel.user, panel.pass, true, 1, "Active", "1893456000",
                                  panel.server().port(), QDateTime::currentDateTime()))
                    .toJson()));
        });
        server.route("/list.m3u", [answer](const test::Request &) {
            return answer(test::Response::text(kPlaylist));
        });
        auto login = screen();
        login->openForm(xtream);
        // Both kinds of field are filled in; the mode given to openForm() decides which of them
        // the save uses.
        login->setFields("Mine", panel.address(), panel.user, panel.pass,
                         server.url("/list.m3u").toString());
        // Spans both attempts, so a single signal at the end shows that the abandoned one
        // delivered nothing.
        QSignalSpy done(login.get(), &LoginScreen::done);
        login->save();
        // Going back before the request is out would test nothing, as there would be no connection
        // to close.
        QVERIFY2(QTest::qWaitFor([&] { return *open == 1; }, 10000), "the sign-in to go out");
        QVERIFY(login->busy());
        login->back();
        QVERIFY(!login->formShown());
        QVERIFY(!login->busy());
        // One second against a delay of 120: the count can drop in time only if going back really
        // ended the request.
        QVERIFY2(QTest::qWaitFor([&] { return *open == 0; }, 1000),
                 "the server to see the connection closed");

        // The next attempt is answered, and nothing of the first one shows on its form.
        *silent = false;
        login->openForm(xtream);
        QVERIFY(login->error().isEmpty());
        QVERIFY(save(*login));
        QVERIFY(login->error().isEmpty());
        // One signal and one stored profile, both from the second attempt.
        QCOMPARE(done.count(), 1);
        QCOMPARE(Store::profiles().size(), 1);
        QVERIFY(m_nav->messages.isEmpty());
    }

    // The link is written as if pasted from a web page or mail, with &amp; for &, a line break and
    // a trailing blank. Cleaned up, its user name and password open the panel, so the profile is
    // saved as an account and its link field stays empty.
    void m3uLinkOfAPanelBecomesAnAccount() {
        test::FakeXtreamPanel panel;
        const QString link = panel.address() + "/get.php?username=" + panel.user +
                             "&amp;password=" + QUrl::toPercentEncoding(panel.pass) +
                             "\n&amp;type=m3u_plus ";
        auto login = screen();
        login->openForm(false);
        login->setFields("Mine", "", "", "", link);
        const auto saved = save(*login);
        QVERIFY(saved);
        QCOMPARE(saved->type, QString("xtream"));
        QCOMPARE(saved->name, QString("Mine"));
        QCOMPARE(saved->server, XtreamAccount::normalize(panel.address()));
        QCOMPARE(saved->m3u, QString());
    }

    // The link has the shape of a panel link, but the panel turns its password down. As the
    // address still serves a playlist, it is saved as a plain link and no server is recorded.
    void m3uLinkWithWrongCredentialsIsAPlaylist() {
        test::FakeXtreamPanel panel;
        panel.server().route("/get.php",
                             [](const test::Request &) { return test::Response::text(kPlaylist); });
        const QString link = panel.address() + "/get.php?username=alice&password=wrong";
        // The default name is stored as it is, whatever language the interface speaks.
        AppState::instance()->setLang("ar");
        // The language belongs to the whole process, and a failed check returns early; the guard
        // resets it either way.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        auto login = screen();
        login->openForm(false);
        login->setFields("", "", "", "", link);
        const auto saved = save(*login);
        QVERIFY(saved);
        QCOMPARE(saved->name, QString("My playlist"));
        QCOMPARE(saved->type, QString("m3u"));
        QCOMPARE(saved->m3u, link);
        QCOMPARE(saved->server, QString());
    }

    // SERVER stands for the local list server. The first row does not use it: that link is refused
    // for its missing scheme, so the good playlist in its body makes no difference.
    void m3uFailures_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a full link")
            << "www.example.com/list.m3u" << kPlaylist << "Enter the full M3U link (http://...)";
        QTest::newRow("no entries")
            << "SERVER" << QByteArray("#EXTM3U\n") << "No channels found in this link";
        // Text that is no playlist ends like an empty one: there are no channels in it.
        QTest::newRow("a web page")
            << "SERVER" << QByteArray("<html>Not found</html>") << "No channels found in this link";
    }

    void m3uFailures() {
        QFETCH(QString, link);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        test::FakeM3UServer lists;
        lists.serve(body);
        link.replace("SERVER", lists.link());
        auto login = screen();
        login->openForm(false);
        login->setFields("", "", "", "", link);
        QVERIFY(!save(*login));
        QCOMPARE(login->error(), error);
        QVERIFY(login->showError());
        login->back(); // the error stays on the welcome view while there is no profile
        QVERIFY(login->showError());
    }

    void unreachableLinkShowsItsOwnFailure() {
        auto login = screen();
        login->openForm(false);
        // Port 9 on the local machine normally has no listener, so the connection fails. The
        // wording of that error can vary, so only its traits are checked below.
        login->setFields("", "", "", "", "http://127.0.0.1:9/list.m3u");
        QVERIFY(!save(*login));
        QVERIFY(!login->error().isEmpty());
        QVERIFY(!login->error().contains("Exception"));
        QVERIFY(!login->error().contains("127.0.0.1")); // addresses may carry secrets
    }

    void demoReplacesTheOldDemo() {
        test::FakeM3UServer lists;
        lists.serve(kPlaylist);
        const QString site = QString("http://127.0.0.1:%1").arg(lists.server().port());
        // Replaces the address set by init(), because the demo list is fetched from the vendor
        // site; the next init() sets it again.
        qputenv("ZELTO_VENDOR_SITE", site.toUtf8());
        // The profile's name is stored as it is, also when the interface speaks another language.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        // The second round meets the demo saved by the first. Both use the fixed id "demo", so one
        // profile must remain, not two.
        for (const QString lang : {"en", "fr"}) {
            AppState::instance()->setLang(lang);
            auto login = screen();
            QSignalSpy done(login.get(), &LoginScreen::done);
            login->startDemo();
            QVERIFY(login->busy());
            login->startDemo(); // busy: ignored
            QTRY_VERIFY(!login->busy());
            // One signal for two calls: the second startDemo() did not queue another run.
            QCOMPARE(done.count(), 1);
            QCOMPARE(done.first().first().value<Profile>().name, QString("Demo"));
        }
        const QList<Profile> profiles = Store::profiles();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().id, QString("demo"));
        QCOMPARE(profiles.first().m3u, site + "/demo/demo.m3u");
    }

    void demoUnavailable() {
        test::FakeM3UServer lists;
        // A valid but empty list. For the demo this gives its own message, not the one about a
        // link without channels.
        lists.serve("#EXTM3U\n");
        qputenv("ZELTO_VENDOR_SITE",
                QString("http://127.0.0.1:%1").arg(lists.server().port()).toUtf8());
        auto login = screen();
        login->startDemo();
        QTRY_VERIFY(!login->busy());
        QCOMPARE(login->error(), QString("The demo is not available right now. Check your "
                                         "internet and try again."));
    }

    void pollPicksUpAttachedPlaylistsOnTheWelcomeViewOnly() {
        test::ManualClock clock;
        int syncs = 0;
        // Counts each attempt and then runs the real sync, so the test sees both how often polling
        // fires and what it brings in.
        LoginScreen::setSyncOperation([&syncs] {
            ++syncs;
            return RemotePlaylists::sync();
        });
        LoginScreen::setPollInterval(50ms);
        // Built directly, not through screen(), to pass in the manual clock; poll time then moves
        // only when the test advances it.
        auto login = std::make_unique<LoginScreen>(false, m_nav.get(), nullptr, &clock);
        login->openForm(true); // before the first tick
        // The playlist is attached while the form is up, so polling would find it if it ran.
        m_vendor->setPlaylists({QJsonObject{{"id", 7},
                                            {"name", "From the web"},
                                            {"type", "m3u"},
                                            {"m3u", "http://lists.example/get.php"}}});
        // Six intervals of 50 ms pass, and none of them may start a sync.
        clock.advance(300ms);
        QCOMPARE(syncs, 0); // the form is up: no polling
        QVERIFY(!login->hasProfiles());

        QSignalSpy done(login.get(), &LoginScreen::done);
        login->back();
        // Exactly one interval after returning to the welcome view, so exactly one sync is due.
        clock.advance(50ms);
        QCOMPARE(syncs, 1);
        QTRY_COMPARE(done.count(), 1);
        // The id is "r" followed by the number the service gave, so 7 becomes "r7".
        QCOMPARE(done.first().first().value<Profile>().id, QString("r7"));
        QVERIFY(login->hasProfiles());
        QCOMPARE(m_vendor->calls("pl_sync").size(), 1);
        // The static operation refers to the local counter. The screen goes first so that nothing
        // polls any more, then the operation is cleared before the counter disappears.
        login.reset();
        LoginScreen::setSyncOperation({});
    }

    void qrCodeAndCopyRows() {
        auto login = screen();
        const QString id = login->deviceId();
        QVERIFY(id.contains(':'));
        // Colons in the device ID are percent-encoded for the query, so AA:BB would read AA%3ABB.
        // The key comes after the #, a part that browsers do not send to the server.
        QCOMPARE(login->qrText(), m_vendor->site() +
                                      "/playlist?mac=" + QString(id).replace(":", "%3A") +
                                      "#key=" + login->deviceKey());
        // The address is isolated so it keeps its order inside a right-to-left sentence.
        QVERIFY(login->goToLine().startsWith(QString("Go to ") + QChar(0x2066) + "127.0.0.1:"));
        // U+2069 closes the isolate that U+2066 opened, so the words after the address follow the
        // sentence's own direction again.
        QVERIFY(login->goToLine().endsWith("/playlist\u2069 and enter"));

        login->copy(login->deviceKey());
        // Empty text is ignored: the checks below find one copy and one message, both from the
        // call before.
        login->copy(QString());
        QCOMPARE(m_clipboard.copied, QStringList{login->deviceKey()});
        QCOMPARE(m_nav->messages, QStringList{"Copied"});
        QCOMPARE(m_nav->durations, QList<int>{1000});
    }

    // Runs once after the last test, as the variable belongs to the process and not to a fixture.
    void cleanupTestCase() { qunsetenv("ZELTO_VENDOR_SITE"); }
};

// Only a core application is created: timers and network have their event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
