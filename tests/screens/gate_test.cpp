/*
 * Drives a Gate through its start-up run and the page changes after it, on a store opened in a
 * scratch folder. Profiles, the sync operation and its limit are set before the gate starts,
 * because the run reads them; a test then waits for finished() and checks the page, the screen and
 * the store. The Store and the Gate's sync settings are static, so init() sets them again before
 * each test. Later page changes come from calls or signals on the screen in view and are checked
 * at once, while deletions and store writes get time through QTRY.
 */
#include "core/app_state.h"
#include "screens/dashboard_screen.h"
#include "screens/gate.h"
#include "screens/login_screen.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/manual_clock.h"
#include "support/recording_navigator.h"
#include "support/scratch.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

Profile profile(const QString &id) {
    return Profile{id, "P" + id, "m3u", "", "", "", "http://lists/" + id, false};
}

// Suspends on a one-hour timer, so against limits of 50 or 100 ms only the gate's limit can end
// the sync. The timer lives in the coroutine frame and lasts as long as the suspension does.
QCoro::Task<int> neverAnswers() {
    QTimer timer;
    timer.start(1h);
    co_await timer;
    co_return 0;
}

} // namespace

class GateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // Gates get this as a raw pointer. They are locals of the tests, so they are gone before the
    // next init() replaces it.
    std::unique_ptr<test::RecordingNavigator> m_nav;

    // Returns once the run has finished, so callers can read page() and screen() straight away.
    std::unique_ptr<Gate> startGate() {
        auto gate = std::make_unique<Gate>();
        gate->setNavigator(m_nav.get());
        gate->start();
        test::awaitOr(gate->finished(), 30s, "the gate's run");
        return gate;
    }

    // Null when another kind of screen is in view, so QVERIFY on the result also checks which page
    // is open.
    static DashboardScreen *dashboard(Gate &gate) {
        return qobject_cast<DashboardScreen *>(gate.screen());
    }
    static LoginScreen *login(Gate &gate) { return qobject_cast<LoginScreen *>(gate.screen()); }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        m_nav = std::make_unique<test::RecordingNavigator>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        // Both settings are static and outlive a test: without this the 50 ms limit of one test
        // would still hold in the next.
        Gate::setSyncOperation({});
        Gate::setSyncLimit(6s);
    }

    void firstStartShowsSetupWithoutWayBack() {
        // Started by hand, because startGate() returns only after the run, too late to see the
        // loading page.
        Gate gate;
        QVERIFY(gate.loading());
        QCOMPARE(gate.page(), QString("loading"));
        gate.start();
        test::awaitOr(gate.finished(), 30s, "the gate's run");
        QCOMPARE(gate.page(), QString("login"));
        QVERIFY(login(gate));
        QVERIFY(!login(gate)->canCancel());
        QVERIFY(!gate.activeProfile());
    }

    void slowSyncIsCutOffAtTheLimit() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        Gate::setSyncLimit(50ms);
        Gate::setSyncOperation([] { return neverAnswers(); });
        auto gate = startGate();
        QCOMPARE(gate->page(), QString("dashboard"));
        QCOMPARE(dashboard(*gate)->profile().id, QString("1"));
    }

    void profilesAddedBySyncAreShown() {
        // The store is empty when the run starts, so the dashboard can only appear if the gate
        // reads the profiles after the sync has added one.
        Gate::setSyncOperation([]() -> QCoro::Task<int> {
            Profile remote = profile("r7");
            remote.remote = true;
            co_await Store::addProfile(remote);
            co_return 1;
        });
        auto gate = startGate();
        QCOMPARE(gate->page(), QString("dashboard"));
        QCOMPARE(gate->activeProfile()->id, QString("r7"));
    }

    void unknownActiveIdFallsBackToFirstAndIsStored() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(profile("2")), 30s, "the profile saved");
        // "gone" matches neither stored profile, so the gate takes "1", the first one added.
        test::awaitOr(Store::setActive("gone"), 30s, "the active profile saved");
        auto gate = startGate();
        QCOMPARE(gate->activeProfile()->id, QString("1"));
        // Read without QTRY: the corrected id must already be in the store when finished()
        // completes.
        QCOMPARE(Store::activeId(), std::optional<QString>("1"));
    }

    void addingAndCancellingBuildsTheDashboardAnew() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        auto gate = startGate();
        // A QPointer turns null when its object is deleted, which shows that the old dashboard is
        // really gone and not just hidden.
        QPointer<QObject> before = gate->screen();
        dashboard(*gate)->requestAddPlaylist();
        QVERIFY(gate->adding());
        QVERIFY(login(*gate));
        QVERIFY(login(*gate)->canCancel());
        QTRY_VERIFY(before.isNull());

        login(*gate)->cancel();
        QVERIFY(!gate->adding());
        QVERIFY(dashboard(*gate));
        QCOMPARE(dashboard(*gate)->profile().id, QString("1"));
    }

    void doneWithANewProfileShowsItsDashboard() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        auto gate = startGate();
        dashboard(*gate)->requestAddPlaylist();
        // The signal below is raised by hand, so the test has to store the new profile itself.
        test::awaitOr(Store::addProfile(profile("2")), 30s, "the profile saved");
        Q_EMIT login(*gate)->done(profile("2"));
        QCOMPARE(dashboard(*gate)->profile().id, QString("2"));
        QTRY_COMPARE(Store::activeId(), std::optional<QString>("2"));
    }

    void switchingProfilesClosesPagesAndStartsFresh() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(profile("2")), 30s, "the profile saved");
        test::awaitOr(Store::setActive("1"), 30s, "the active profile saved");
        auto gate = startGate();
        // After the switch this pointer is only compared, never dereferenced, as the old dashboard
        // may be deleted.
        auto *first = dashboard(*gate);
        m_nav->push(new QObject, QUrl("qrc:/settings.qml"));
        QCOMPARE(m_nav->depth(), 1);

        first->selectProfile("2");
        QCOMPARE(dashboard(*gate)->profile().id, QString("2"));
        QVERIFY(dashboard(*gate) != first);
        QTRY_COMPARE(m_nav->depth(), 0); // after the current turn, not during it
        QTRY_COMPARE(Store::activeId(), std::optional<QString>("2"));
    }

    void removingTheLastProfileLeadsBackToSetup() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        auto gate = startGate();
        test::awaitOr(Store::removeProfile("1"), 30s, "the profile removed");
        // The gate looks at the profiles again on this signal, which the test raises after
        // changing the store directly.
        Q_EMIT dashboard(*gate)->profilesChanged();
        QVERIFY(login(*gate));
        QVERIFY(!login(*gate)->canCancel());
        login(*gate)->cancel(); // no way back: ignored
        QVERIFY(login(*gate));
    }

    void removingAnotherProfileRebuildsTheDashboard() {
        test::awaitOr(Store::addProfile(profile("1")), 30s, "the profile saved");
        test::awaitOr(Store::addProfile(profile("2")), 30s, "the profile saved");
        test::awaitOr(Store::setActive("1"), 30s, "the active profile saved");
        auto gate = startGate();
        QPointer<DashboardScreen> first = dashboard(*gate);
        test::awaitOr(Store::removeProfile("2"), 30s, "the profile removed");
        Q_EMIT first->profilesChanged();
        // The same profile, on a dashboard of its own with the gate's fresh source and lists.
        QCOMPARE(dashboard(*gate)->profile().id, QString("1"));
        QVERIFY(dashboard(*gate) != first);
        QTRY_VERIFY(!first);
    }

    void gateReplacedDuringSyncDoesNothingMore() {
        // Declared before the gate, which holds its address, so that it outlives the gate.
        test::ManualClock clock;
        Gate::setSyncLimit(100ms);
        Gate::setSyncOperation([] { return neverAnswers(); });
        auto gate = std::make_unique<Gate>(nullptr, &clock);
        gate->setNavigator(m_nav.get());
        gate->start();
        QCOMPARE(clock.pendingTimers(), 1); // the sync's limit runs on this clock
        gate.reset();
        // Exactly the limit of 100 ms, so the timer falls due when its gate no longer exists.
        clock.advance(100ms);
        QCOMPARE(clock.pendingTimers(), 0);
        // The run of the gone gate resumes here, and must end without touching anything.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_nav->depth(), 0);
        QVERIFY(!Store::activeId());
        // The endless sync and the 100 ms limit are still set, but this gate has its default
        // clock, so its run ends by itself; with no profile stored it lands on login.
        auto next = startGate();
        QCOMPARE(next->page(), QString("login"));
    }

    void restartCounterOnlyGoesUp() {
        QSignalSpy raised(AppState::instance(), &AppState::restartChanged);
        // The counter belongs to a process-wide instance, so the test compares with its value
        // beforehand and not with a fixed number.
        const int before = AppState::instance()->restart();
        AppState::instance()->raiseRestart();
        QCOMPARE(AppState::instance()->restart(), before + 1);
        QCOMPARE(raised.count(), 1);
    }
};

// Creates a QCoreApplication, so the tests need no display. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(GateTest)
#include "gate_test.moc"
