#include "app_state.h"
#include "screens/dashboard_screen.h"
#include "screens/gate.h"
#include "screens/login_screen.h"
#include "services/store.h"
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
    std::unique_ptr<test::RecordingNavigator> m_nav;

    std::unique_ptr<Gate> startGate() {
        auto gate = std::make_unique<Gate>();
        gate->setNavigator(m_nav.get());
        gate->start();
        QCoro::waitFor(gate->finished());
        return gate;
    }

    static DashboardScreen *dashboard(Gate &gate) {
        return qobject_cast<DashboardScreen *>(gate.screen());
    }
    static LoginScreen *login(Gate &gate) { return qobject_cast<LoginScreen *>(gate.screen()); }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<test::Scratch>();
        m_nav = std::make_unique<test::RecordingNavigator>();
        QCoro::waitFor(Store::init(m_dir->path(), nullptr));
        Gate::setSyncOperation({});
        Gate::setSyncLimit(6s);
    }

    void firstStartShowsSetupWithoutWayBack() {
        Gate gate;
        QVERIFY(gate.loading());
        QCOMPARE(gate.page(), QString("loading"));
        gate.start();
        QCoro::waitFor(gate.finished());
        QCOMPARE(gate.page(), QString("login"));
        QVERIFY(login(gate));
        QVERIFY(!login(gate)->canCancel());
        QVERIFY(!gate.activeProfile());
    }

    void slowSyncIsCutOffAtTheLimit() {
        QCoro::waitFor(Store::addProfile(profile("1")));
        Gate::setSyncLimit(50ms);
        Gate::setSyncOperation([] { return neverAnswers(); });
        auto gate = startGate();
        QCOMPARE(gate->page(), QString("dashboard"));
        QCOMPARE(dashboard(*gate)->profile().id, QString("1"));
    }

    void profilesAddedBySyncAreShown() {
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
        QCoro::waitFor(Store::addProfile(profile("1")));
        QCoro::waitFor(Store::addProfile(profile("2")));
        QCoro::waitFor(Store::setActive("gone"));
        auto gate = startGate();
        QCOMPARE(gate->activeProfile()->id, QString("1"));
        QCOMPARE(Store::activeId(), std::optional<QString>("1"));
    }

    void addingAndCancellingBuildsTheDashboardAnew() {
        QCoro::waitFor(Store::addProfile(profile("1")));
        auto gate = startGate();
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
        QCoro::waitFor(Store::addProfile(profile("1")));
        auto gate = startGate();
        dashboard(*gate)->requestAddPlaylist();
        QCoro::waitFor(Store::addProfile(profile("2")));
        Q_EMIT login(*gate)->done(profile("2"));
        QCOMPARE(dashboard(*gate)->profile().id, QString("2"));
        QTRY_COMPARE(Store::activeId(), std::optional<QString>("2"));
    }

    void switchingProfilesClosesPagesAndStartsFresh() {
        QCoro::waitFor(Store::addProfile(profile("1")));
        QCoro::waitFor(Store::addProfile(profile("2")));
        QCoro::waitFor(Store::setActive("1"));
        auto gate = startGate();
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
        QCoro::waitFor(Store::addProfile(profile("1")));
        auto gate = startGate();
        QCoro::waitFor(Store::removeProfile("1"));
        Q_EMIT dashboard(*gate)->profilesChanged();
        QVERIFY(login(*gate));
        QVERIFY(!login(*gate)->canCancel());
        login(*gate)->cancel(); // no way back: ignored
        QVERIFY(login(*gate));
    }

    void removingAnotherProfileRebuildsTheDashboard() {
        QCoro::waitFor(Store::addProfile(profile("1")));
        QCoro::waitFor(Store::addProfile(profile("2")));
        QCoro::waitFor(Store::setActive("1"));
        auto gate = startGate();
        QPointer<DashboardScreen> first = dashboard(*gate);
        QCoro::waitFor(Store::removeProfile("2"));
        Q_EMIT first->profilesChanged();
        // The same profile, on a dashboard of its own with the gate's fresh source and lists.
        QCOMPARE(dashboard(*gate)->profile().id, QString("1"));
        QVERIFY(dashboard(*gate) != first);
        QTRY_VERIFY(!first);
    }

    void gateReplacedDuringSyncDoesNothingMore() {
        Gate::setSyncLimit(100ms);
        Gate::setSyncOperation([] { return neverAnswers(); });
        auto gate = std::make_unique<Gate>();
        gate->start();
        gate.reset();
        QTest::qWait(200);
        auto next = startGate();
        QCOMPARE(next->page(), QString("login"));
    }

    void restartCounterOnlyGoesUp() {
        QSignalSpy raised(AppState::instance(), &AppState::restartChanged);
        const int before = AppState::instance()->restart();
        AppState::instance()->raiseRestart();
        QCOMPARE(AppState::instance()->restart(), before + 1);
        QCOMPARE(raised.count(), 1);
    }
};

QTEST_GUILESS_MAIN(GateTest)
#include "gate_test.moc"
