#include "screens/gate.h"

#include "core/one_shot.h"
#include "playback/core_clock.h"
#include "screens/dashboard_screen.h"
#include "screens/login_screen.h"
#include "screens/navigator.h"
#include "services/clean_link.h"
#include "services/library.h"
#include "services/m3u_auto.h"
#include "services/source.h"
#include "services/store.h"
#include "services/xtream.h"

#include <QCoroSignal>
#include <QTimer>

namespace zelto {

namespace {
Gate::SyncOperation &syncOperation() {
    static Gate::SyncOperation operation;
    return operation;
}
std::chrono::milliseconds g_syncLimit{6000};
} // namespace

void Gate::setSyncOperation(SyncOperation operation) {
    syncOperation() = std::move(operation);
}

std::chrono::milliseconds Gate::syncLimit() {
    return g_syncLimit;
}

void Gate::setSyncLimit(std::chrono::milliseconds limit) {
    g_syncLimit = limit;
}

Gate::Gate(QObject *parent, CoreClock *clock)
    : QObject(parent), m_clock(clock ? clock : &CoreClock::system()) {}

Gate::~Gate() {
    if (m_screen)
        m_screen->deleteLater();
}

void Gate::setNavigator(Navigator *navigator) {
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void Gate::start() {
    if (m_started)
        return;
    m_started = true;
    _run();
}

QCoro::Task<> Gate::finished() {
    QPointer<Gate> self(this);
    while (self && m_loading)
        co_await qCoro(this, &Gate::runFinished);
}

QCoro::Task<> Gate::_run() {
    QPointer<Gate> self(this);
    m_loading = true;
    rebuild();

    if (const SyncOperation &sync = syncOperation()) {
        // The run goes on at the sync's end or at the limit, whichever comes first; a sync cut
        // off still runs to its end.
        auto over = std::make_shared<OneShot>();
        QCoro::connect(sync(), over.get(), [over](int) { over->fire(); });
        const std::unique_ptr<CoreTimer> limit =
            m_clock->after(syncLimit(), [over] { over->fire(); });
        co_await waitFor(over);
    }

    if (!self)
        co_return;
    _select(Store::activeProfile());
    m_loading = false;
    rebuild();
    Q_EMIT runFinished();
}

std::shared_ptr<Source> Gate::_src(const Profile &profile) {
    if (profile.isXtream())
        return std::make_shared<XtreamAccount>(profile.server, profile.user, profile.pass);
    return std::make_shared<M3UAuto>(cleanLink(profile.m3u));
}

void Gate::_select(const std::optional<Profile> &profile) {
    m_profile = profile;
    // The lists of the profile being left are of no more use to anyone.
    if (m_source)
        m_source->cancelLoads();
    m_source.reset();
    m_library.reset();
    if (profile) {
        m_source = _src(*profile);
        m_library = std::make_shared<Library>(m_source, profile->id);
        Store::setActive(profile->id);
    }
}

void Gate::_resetRoutes() {
    // Waiting one turn lets the page that asked for the reset finish its own work first; a
    // gate replaced in the meantime takes its timer with it.
    QTimer::singleShot(0, this, [this] {
        if (m_navigator)
            m_navigator->resetToFirst();
    });
}

void Gate::onSwitchProfile(const Profile &profile) {
    _resetRoutes();
    _select(profile);
    rebuild();
}

void Gate::onAddPlaylist() {
    _resetRoutes();
    m_adding = true;
    rebuild();
}

void Gate::onProfilesChanged() {
    _resetRoutes();
    _select(Store::activeProfile());
    m_adding = false;
    // The dashboard holds the source and lists just replaced: it is built anew even for the
    // same profile.
    m_screenProfileId.clear();
    rebuild();
}

void Gate::onDone(const Profile &profile) {
    m_adding = false;
    _select(profile);
    rebuild();
}

void Gate::onCancel() {
    m_adding = false;
    rebuild();
}

void Gate::rebuild() {
    QString page;
    if (m_loading) {
        page = QStringLiteral("loading");
    } else {
        const bool anyProfile = !Store::profiles().isEmpty();
        if (!m_adding && m_profile && anyProfile)
            page = QStringLiteral("dashboard");
        else
            page = QStringLiteral("login");
    }

    QObject *old = m_screen;
    QObject *next = old;
    if (page == QLatin1String("loading")) {
        next = nullptr;
    } else if (page == QLatin1String("dashboard")) {
        // The dashboard belongs to one profile: another profile, or coming back from the
        // setup screen, starts it afresh.
        if (m_page != page || m_screenProfileId != m_profile->id) {
            auto *dashboard = new DashboardScreen(*m_profile, m_source, m_library, this);
            dashboard->setNavigator(m_navigator);
            connect(dashboard, &DashboardScreen::switchProfile, this, &Gate::onSwitchProfile);
            connect(dashboard, &DashboardScreen::addPlaylist, this, &Gate::onAddPlaylist);
            connect(dashboard, &DashboardScreen::profilesChanged, this, &Gate::onProfilesChanged);
            next = dashboard;
            m_screenProfileId = m_profile->id;
        }
    } else {
        const bool canCancel = !Store::profiles().isEmpty() && m_profile.has_value();
        auto *login = qobject_cast<LoginScreen *>(old);
        if (m_page != page || !login) {
            login = new LoginScreen(canCancel, m_navigator, this, m_clock);
            connect(login, &LoginScreen::done, this, &Gate::onDone);
            connect(login, &LoginScreen::cancelled, this, &Gate::onCancel);
            next = login;
        } else {
            login->setCanCancel(canCancel);
        }
        m_screenProfileId.clear();
    }

    m_page = page;
    m_screen = next;
    Q_EMIT changed();
    if (old && old != next)
        old->deleteLater();
}

} // namespace zelto
