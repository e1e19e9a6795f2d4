/*
 * Checks how the dashboard loads, refreshes and reports its live, movie and series lists, and
 * which screens and signals its tiles, playlist switcher and settings lead to. Before each test
 * init() builds fresh fakes, a store and a library, and make() ties a dashboard to them. The
 * panel's answers read the failure switches as a request arrives, so a test can break the provider
 * and mend it while a dashboard is alive. They also log their action in m_order, which shows the
 * order of loading. Screens that open are read back from the recording navigator.
 */
#include "core/app_state.h"
#include "screens/dashboard_screen.h"
#include "screens/guide_grid_screen.h"
#include "screens/home_screen.h"
#include "screens/multi_screen.h"
#include "screens/settings_screen.h"
#include "services/library.h"
#include "services/m3u_auto.h"
#include "services/service_api.h"
#include "services/store.h"
#include "services/updater.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

// Dashboards are locals of the test functions, so they are gone before cleanup() resets the
// navigator they hold by plain pointer.
class DashboardScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeXtreamPanel> m_panel;
    std::unique_ptr<test::FakeVendorService> m_vendor;
    std::unique_ptr<test::RecordingNavigator> m_nav;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    // The id "p1" also names the library built in init(), and playlistSwitcher() relies on it
    // being the profile that is already open.
    Profile m_profile{"p1", "Panel", "xtream", "", "", "", "", false};
    // While set, the movie list is answered with JSON that cannot be parsed; the live and series
    // lists still arrive.
    bool m_moviesBroken = false;
    // An HTTP status above 0 makes each of the three list requests fail with it; 0 lets them
    // answer normally.
    int m_failStatus = 0;
    // Actions in the order the panel received them, failed requests included.
    QStringList m_order;

    // Leaves the dashboard unstarted, so a test can look at the cards before start() or drive
    // _loadAll() by itself. The source and library are shared with the fixture, which lets a test
    // compare a card with the library behind it.
    std::unique_ptr<DashboardScreen> make() {
        auto dashboard = std::make_unique<DashboardScreen>(m_profile, m_source, m_library);
        dashboard->setNavigator(m_nav.get());
        return dashboard;
    }

    // Uses the section's enum value as the index, so the cards have to stay in the order of
    // Section.
    static QVariantMap card(const DashboardScreen &dashboard, Section section) {
        return dashboard.cards().at(int(section)).toMap();
    }

private Q_SLOTS:
    void initTestCase() {
        // A static limit that holds for the whole run; it keeps an update check from waiting on a
        // silent service for long.
        Updater::setTimeLimit(std::chrono::milliseconds(3000));
        // The running version that the feed's version is compared with in
        // updateNoticeOnlyForANewerVersion().
        ServiceApi::setAppVersion(QStringLiteral("1.0.0"));
    }

    void init() {
        m_dir = std::make_unique<test::Scratch>();
        // The store has to be open before a test saves profiles, and it lives in the scratch
        // folder so that nothing carries over from the test before.
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_vendor = std::make_unique<test::FakeVendorService>();
        // Set again for each test because the fake service is new each time and may listen at
        // another address.
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
        m_panel = std::make_unique<test::FakeXtreamPanel>();
        m_moviesBroken = false;
        m_failStatus = 0;
        m_order.clear();
        for (const char *action : {"get_live_streams", "get_vod_streams", "get_series"}) {
            // The action is captured by value: it is a pointer to a string literal, which outlives
            // the loop. The counts are read from the panel when a request comes in, not when the
            // answer is registered.
            m_panel->answer(action, [this, action](const test::Request &) {
                // Logged before the failure checks, so a request that is about to be refused still
                // counts in the order.
                m_order.append(QString::fromLatin1(action));
                const QByteArray body = QByteArrayView(action) == "get_live_streams"
                                            ? test::FakeXtreamPanel::liveStreams(m_panel->liveCount)
                                        : QByteArrayView(action) == "get_vod_streams"
                                            ? test::FakeXtreamPanel::vodStreams(m_panel->vodCount)
                                            : test::FakeXtreamPanel::series(m_panel->seriesCount);
                // The status is checked before the broken movie list, so with both switches on the
                // movies get the error page as well.
                if (m_failStatus > 0)
                    return test::Response::text("<html>busy</html>", m_failStatus);
                // The lone byte E9 is an accented letter in Latin-1 but not valid UTF-8, so the
                // status is a success and the body still fails to parse.
                if (m_moviesBroken && QByteArrayView(action) == "get_vod_streams")
                    return test::Response::json(QByteArray("[{\"name\":\"caf\xe9\"}]"));
                return test::Response::json(body);
            });
        }
        m_nav = std::make_unique<test::RecordingNavigator>();
        m_source =
            std::make_shared<XtreamAccount>(m_panel->address(), m_panel->user, m_panel->pass);
        // Built on the same source the dashboard gets, and kept in the scratch folder.
        m_library = std::make_shared<Library>(m_source, m_profile.id, m_dir->path());
    }

    // The library's pending save is awaited while its scratch folder still exists; the next init()
    // replaces that folder.
    void cleanup() {
        m_nav.reset();
        test::awaitOr(m_library->saved(), 30s, "the library saved");
        m_library.reset();
    }

    void counts_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("999") << 999 << "999";
        // The first count to be shortened: 1000 / 1000 with one decimal gives 1.0k, while 999
        // stays whole.
        QTest::newRow("1000") << 1000 << "1.0k";
        // 1234 / 1000 is 1.234, which one decimal shows as 1.2k.
        QTest::newRow("1234") << 1234 << "1.2k";
        QTest::newRow("25000") << 25000 << "25.0k";
        QTest::newRow("300000") << 300000 << "300.0k";
    }

    void counts() {
        QFETCH(int, count);
        QFETCH(QString, text);
        // A failed QCOMPARE returns from the function at once, so the guard is what puts English
        // back for the tests that follow.
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        for (const QString lang : {"en", "ar", "fr"}) {
            AppState::instance()->setLang(lang);
            QCOMPARE(DashboardScreen::countText(count), text);
        }
    }

    void startLoadsLiveFirstAndMarksFailures() {
        // Set before start(), so the very first movie load fails and there is no older list to
        // fall back on.
        m_moviesBroken = true;
        // The status lines read the same in every language.
        AppState::instance()->setLang("ar");
        const auto english = qScopeGuard([] { AppState::instance()->setLang("en"); });
        auto dashboard = make();
        // Nothing has been loaded yet, so the status has its label but no time after it.
        QCOMPARE(card(*dashboard, Section::live).value("status").toString(),
                 QString("Last updated: "));
        dashboard->start();
        // Checked without returning to the event loop: start() itself has to raise the live flag
        // before any answer can arrive.
        QVERIFY(dashboard->loadingFlag(Section::live));
        QCOMPARE(card(*dashboard, Section::live).value("status").toString(), QString("Loading..."));
        // The sections whose turn comes after live say they are loading rather than show 0.
        for (const Section later : {Section::movies, Section::series}) {
            // The flag tells which section is being fetched now, while the card's "loading" value
            // also covers a section that is waiting for its turn.
            QVERIFY(!dashboard->loadingFlag(later));
            QVERIFY(card(*dashboard, later).value("loading").toBool());
            QCOMPARE(card(*dashboard, later).value("status").toString(), QString("Loading..."));
        }
        test::awaitOr(dashboard->started(), 30s, "the dashboard's start");
        // value(0) gives an empty string on an empty log, so a missing request fails the
        // comparison instead of stopping the program.
        QCOMPARE(m_order.value(0), QString("get_live_streams"));
        QCOMPARE(card(*dashboard, Section::live).value("count").toString(),
                 QString::number(m_panel->liveCount));
        QCOMPARE(card(*dashboard, Section::live).value("status").toString(),
                 QString("Last updated: just now"));
        // With no list from earlier the card shows "!" instead of a count, and the series after it
        // still load.
        QCOMPARE(card(*dashboard, Section::movies).value("count").toString(), QString("!"));
        QCOMPARE(card(*dashboard, Section::movies).value("status").toString(),
                 QString("Could not load - tap refresh"));
        QCOMPARE(card(*dashboard, Section::series).value("count").toString(),
                 QString::number(m_panel->seriesCount));

        // The retry keeps saying it failed until it succeeds.
        m_moviesBroken = false;
        dashboard->refresh(int(Section::movies));
        // Loading and failed show together here: the card is busy, yet its text stays on the
        // failure until a list arrives.
        QVERIFY(card(*dashboard, Section::movies).value("loading").toBool());
        QCOMPARE(card(*dashboard, Section::movies).value("status").toString(),
                 QString("Could not load - tap refresh"));
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->loadingFlag(Section::movies), 15000);
        QCOMPARE(card(*dashboard, Section::movies).value("count").toString(),
                 QString::number(m_panel->vodCount));
        QCOMPARE(card(*dashboard, Section::movies).value("status").toString(),
                 QString("Last updated: just now"));
    }

    // A provider's error page during a refresh leaves every card its count, and each says the
    // refresh failed, why, and since when its lists are; the message gives the whole reason.
    void failedRefreshKeepsTheListsAndSaysSince() {
        auto dashboard = make();
        // A good load comes first, so that there are lists and update times for the failed refresh
        // to keep.
        test::awaitOr(dashboard->_loadAll(), 30s, "the dashboard's lists");
        m_failStatus = 503;
        test::awaitOr(dashboard->_refreshAll(), 30s, "the dashboard's refresh");
        const QString reason = "The provider did not answer (503): it has a fault, try again later";
        const QList<std::pair<Section, int>> sections{{Section::live, m_panel->liveCount},
                                                      {Section::movies, m_panel->vodCount},
                                                      {Section::series, m_panel->seriesCount}};
        for (const auto &[section, count] : sections) {
            const QVariantMap info = card(*dashboard, section);
            QCOMPARE(info.value("count").toString(), QString::number(count));
            QVERIFY(info.value("failed").toBool());
            // The library's own update time, to the minute, is what the card has to quote as the
            // age of its lists.
            const QString since = m_library->updated.value(section).toString("HH:mm");
            QCOMPARE(info.value("status").toString(),
                     QString("Refresh failed: %1. Lists from %2").arg(reason, since));
            // The library must still hold the old list too, not just the card its old number.
            QCOMPARE(m_library->count(section), count);
        }
        // One message for each section, in loading order, with the same reason as the card but
        // without the age of the lists.
        QCOMPARE(m_nav->messages, (QStringList{"LIVE TV could not be refreshed: " + reason,
                                               "MOVIES could not be refreshed: " + reason,
                                               "SERIES could not be refreshed: " + reason}));

        // Once the provider is back, a refresh clears the failure.
        m_failStatus = 0;
        dashboard->refresh(int(Section::live));
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->loadingFlag(Section::live), 15000);
        QCOMPARE(card(*dashboard, Section::live).value("status").toString(),
                 QString("Last updated: just now"));
        QVERIFY(!card(*dashboard, Section::live).value("failed").toBool());
    }

    // The log is cleared after the first load, so it holds the refresh's requests alone. Comparing
    // the whole list also rules out a repeated request or a section asked out of turn.
    void refreshAllGoesOneSectionAtATime() {
        auto dashboard = make();
        test::awaitOr(dashboard->_loadAll(), 30s, "the dashboard's lists");
        m_order.clear();
        test::awaitOr(dashboard->_refreshAll(), 30s, "the dashboard's refresh");
        QCOMPARE(m_order, (QStringList{"get_live_streams", "get_vod_streams", "get_series"}));
    }

    void updateNoticeOnlyForANewerVersion() {
        auto dashboard = make();
        dashboard->start();
        test::awaitOr(dashboard->started(), 30s, "the dashboard's start");
        // Waiting for the feed request proves that the check was made, so the missing notice below
        // is not simply a check that never ran.
        QTRY_COMPARE(m_vendor->feedRequests(), 1);
        // Gives events that are already pending a turn before the flag is read.
        QTest::qWait(0);
        QVERIFY(!dashboard->hasUpdate());

        m_vendor->setFeed(QJsonObject{{"version", "9.1.0"},
                                      {Updater::downloadMember(), "https://dl.example/z.exe"}});
        // A second dashboard is needed because the check belongs to start(); 9.1.0 is newer than
        // the 1.0.0 set in initTestCase().
        auto second = make();
        second->start();
        QTRY_VERIFY_WITH_TIMEOUT(second->hasUpdate(), 10000);
        QCOMPARE(second->updateVersion(), QString("9.1.0"));
        QCOMPARE(second->updateUrl(), QString("https://dl.example/z.exe"));
    }

    // Tiles are addressed by their index in options(), so moving one there changes what the calls
    // below open.
    void optionsFollowTheGuideAndOpenTheBrowser() {
        auto dashboard = make();
        QStringList enabled;
        for (const QVariant &option : dashboard->options()) {
            if (option.toMap().value("enabled").toBool())
                enabled.append(option.toMap().value("label").toString());
        }
        QCOMPARE(enabled, (QStringList{"LIVE WITH EPG", "TV GUIDE", "CATCH UP", "MULTISCREEN",
                                       "FAVORITES", "CONTINUE WATCHING", "SEARCH"}));

        dashboard->activateOption(1);
        auto *grid = qobject_cast<GuideGridScreen *>(m_nav->openedLog.constLast().screen.data());
        QVERIFY(grid);
        m_nav->close(grid);
        dashboard->activateOption(2);
        auto *home = qobject_cast<HomeScreen *>(m_nav->openedLog.constLast().screen.data());
        QVERIFY(home);
        QCOMPARE(home->section(), Section::live);
        // The catch-up tile opens the live browser limited to channels with an archive and with
        // the guide on; the last tile opens the same screen with both off.
        QVERIFY(home->archiveOnly() && home->guideMode());
        // Created after the screen was opened, so the signal it catches belongs to the closing:
        // the dashboard refreshes itself when the browser goes away.
        QSignalSpy changed(dashboard.get(), &DashboardScreen::changed);
        m_nav->close(home);
        QTRY_VERIFY(!changed.isEmpty());

        dashboard->activateOption(3);
        auto *multi = qobject_cast<MultiScreen *>(m_nav->openedLog.constLast().screen.data());
        QVERIFY(multi);
        QCOMPARE(m_nav->openedLog.constLast().view, MultiScreen::view());
        m_nav->close(multi);

        dashboard->activateOption(6);
        home = qobject_cast<HomeScreen *>(m_nav->openedLog.constLast().screen.data());
        QCOMPARE(home->section(), Section::live);
        QVERIFY(!home->archiveOnly() && !home->guideMode());

        // A plain playlist has no guide: its guide tiles do nothing.
        auto playlist = std::make_shared<M3UAuto>("http://127.0.0.1:1/list.m3u");
        // Shares the profile and library with the panel's dashboard, so the kind of source is what
        // turns the guide tiles off.
        DashboardScreen m3u(m_profile, playlist, m_library);
        m3u.setNavigator(m_nav.get());
        const qsizetype before = m_nav->openedLog.size();
        m3u.activateOption(0);
        m3u.activateOption(1);
        m3u.activateOption(2);
        QCOMPARE(m_nav->openedLog.size(), before);
        for (const int tile : {0, 1, 2})
            QVERIFY(!m3u.options().at(tile).toMap().value("enabled").toBool());
    }

    void playlistSwitcher() {
        // Both profiles go into the store because the dashboard is handed just its own; "p2" can
        // reach it from there alone.
        test::awaitOr(Store::addProfile(m_profile), 30s, "the profile saved");
        const Profile other{"p2", "Other", "m3u", "", "", "", "http://x/list.m3u", false};
        test::awaitOr(Store::addProfile(other), 30s, "the profile saved");
        auto dashboard = make();
        QSignalSpy switched(dashboard.get(), &DashboardScreen::switchProfile);
        dashboard->selectProfile("p1");
        // Choosing the playlist that is already open must not start a switch.
        QCOMPARE(switched.size(), 0);
        dashboard->selectProfile("p2");
        QCOMPARE(switched.size(), 1);
        // The signal carries the whole profile, not merely its id.
        QCOMPARE(switched.at(0).at(0).value<Profile>().id, QString("p2"));
        const QVariantList profiles = dashboard->profiles();
        QCOMPARE(profiles.size(), 2);
        QVERIFY(profiles.at(0).toMap().value("active").toBool());
    }

    // The settings screen passes its choices on through the dashboard's signals, and it has to be
    // off the navigator's stack once a choice is made.
    void settingsCarryTheGatesActions() {
        test::awaitOr(Store::addProfile(m_profile), 30s, "the profile saved");
        const Profile other{"p2", "Other", "m3u", "", "", "", "http://x/list.m3u", false};
        test::awaitOr(Store::addProfile(other), 30s, "the profile saved");
        auto dashboard = make();
        QSignalSpy switched(dashboard.get(), &DashboardScreen::switchProfile);
        QSignalSpy adding(dashboard.get(), &DashboardScreen::addPlaylist);
        dashboard->openSettings();
        auto *settings = qobject_cast<SettingsScreen *>(m_nav->top());
        QVERIFY(settings);
        settings->switchTo("p2");
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.at(0).at(0).value<Profile>().id, QString("p2"));
        QCOMPARE(m_nav->depth(), 0);

        // Opened anew because the switch above closed the first settings screen.
        dashboard->openSettings();
        qobject_cast<SettingsScreen *>(m_nav->top())->addPlaylist();
        QCOMPARE(adding.size(), 1);
        QCOMPARE(m_nav->depth(), 0);
    }
};

// Runs without a GUI; the core application still supplies the event loop that the signals, timers
// and local requests need.
QTEST_GUILESS_MAIN(DashboardScreenTest)
#include "dashboard_screen_test.moc"
#include "services/m3u_auto.h"
