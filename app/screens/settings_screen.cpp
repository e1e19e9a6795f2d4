/*
 * Backs the settings page: the view reads its state through properties and calls methods, and one
 * changed() signal makes it read the properties again. Stored settings are read from Store on
 * demand, while the MAC, the subscription and the cache size are held here and filled by three
 * reads that start() launches. Slow work runs as coroutines that hold a weak pointer to the page
 * and check it after a wait, since the page may be closed or destroyed meanwhile. m_closed
 * silences redraws once the page is going, and m_busy holds the ids of running jobs, which block a
 * second start of the same job.
 */
#include "screens/settings_screen.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "models/secret_mask.h"
#include "platform/platform.h"
#include "screens/confirm_dialog.h"
#include "screens/parental_control.h"
#include "screens/report_dialog.h"
#include "screens/update_dialog.h"
#include "services/device_id.h"
#include "services/image_cache.h"
#include "services/language.h"
#include "services/m3u_auto.h"
#include "services/private_files.h"
#include "services/source.h"
#include "services/store.h"
#include "services/updater.h"
#include "services/vendor_site.h"
#include "services/xtream.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QLocale>
#include <QVariantMap>
#include <QtConcurrent>

#include <cmath>

namespace zelto {

namespace {

constexpr qint64 kDayMs = 86400000;
// Beyond this a provider's date is nonsense; the count stays readable.
constexpr double kMostDays = 999999;

// Marked here for the translation tools and looked up in planText(), which passes the number of
// days for %n.
const char *const kDaysRemaining = QT_TRANSLATE_N_NOOP("zelto", "%n days remaining");

// Counts in steps of 1024 with one decimal, in the number format of the app's language: 1536 bytes
// reads "1.5 kB" in English.
QString sizeText(qint64 bytes) {
    return QLocale(appLang()).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

SettingsScreen::SettingsScreen(Profile profile, std::shared_ptr<Source> source,
                               Navigator *navigator, Action onAddPlaylist,
                               SwitchAction onSwitchProfile, Action onProfilesChanged,
                               QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_source(std::move(source)),
      m_navigator(navigator), m_onAddPlaylist(std::move(onAddPlaylist)),
      m_onSwitchProfile(std::move(onSwitchProfile)),
      m_onProfilesChanged(std::move(onProfilesChanged)) {
    // The tiles keep this callback, so it holds the page weakly instead of relying on a bare this.
    QPointer<SettingsScreen> self(this);
    m_privacy = privacySettingsTiles(navigator, this, [self] {
        // Every page above the first goes, then the whole application starts afresh.
        if (self && self->m_navigator)
            self->m_navigator->resetToFirst();
        // Stands outside the check above, so the restart is raised even when the page or its
        // navigator is gone.
        AppState::instance()->raiseRestart();
    });
    // The texts are translated when a property is read, so a new language shows once the view is
    // told to read them again.
    connect(AppState::instance(), &AppState::langChanged, this, &SettingsScreen::redraw);
}

SettingsScreen::~SettingsScreen() {
    // From here on redraw() emits nothing, so the view is not asked to read a page that is being
    // taken apart.
    m_closed = true;
}

QUrl SettingsScreen::viewUrl() {
    return QUrl(QStringLiteral("qrc:/Zelto/screens/qml/SettingsScreenView.qml"));
}

// The order of the tests matters: 0 means no end, and if it reached the subtraction it would count
// as 1970 and read "Ended".
PlanState SettingsScreen::planFor(std::optional<qint64> expiry, qint64 nowMs) {
    if (!expiry)
        return {QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Unknown")), std::nullopt};
    if (*expiry == 0)
        return {QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Unlimited")), std::nullopt};
    // In floating point: a provider's end of time must not overflow the milliseconds.
    const double left = double(*expiry) * 1000.0 - double(nowMs);
    if (left <= 0)
        return {QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Ended")), std::nullopt};
    // Whole days only: 25.8 hours left is one day, not two.
    const double days = std::floor(left / double(kDayMs));
    // With 10 hours left, 36000000 / 86400000 is about 0.42, which floors to 0 and gives "Expires
    // today". The day count returned below is therefore 1 or more.
    if (days < 1)
        return {QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Expires today")), std::nullopt};
    // The cap comes before the cast, because converting a double too large for an int is
    // undefined.
    return {QString(), int(std::min(days, kMostDays))};
}

// A plan from planFor() with a day count has an empty text, so the count is tested first;
// otherwise the text is a translation key.
QString SettingsScreen::planText(const PlanState &plan) {
    return plan.days ? zelto::tr(QString::fromLatin1(kDaysRemaining), *plan.days)
                     : zelto::tr(plan.text);
}

QString SettingsScreen::playlistPageAddress() {
    const QUrl page = vendorUrl(QStringLiteral("/playlist"));
    // Without its scheme the address still begins with two slashes, which mid(2) drops.
    return page.toString(QUrl::RemoveScheme).mid(2);
}

void SettingsScreen::redraw() {
    if (!m_closed)
        Q_EMIT changed();
}

// m_closed is set before the navigator is called, so a second call, even one made during the
// closing, returns at once. With no navigator left nothing is marked.
void SettingsScreen::closePage() {
    if (m_closed || !m_navigator)
        return;
    m_closed = true;
    m_navigator->close(this);
}

// The same ids serve two readers: the methods that refuse to start a job twice, and the view
// through the busy property. The redraw makes a change visible at once.
void SettingsScreen::setBusy(const QString &id, bool on) {
    if (on)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    redraw();
}

QVariantList SettingsScreen::profiles() const {
    QVariantList out;
    for (const Profile &p : Store::profiles()) {
        // An M3U link often carries the account; only its harmless parts are shown.
        const QString line = p.isXtream() ? maskSecrets(p.server) : maskSecrets(p.m3u);
        // "active" compares with the profile copied in when the page was made, so it does not
        // follow a switch made while the page is open.
        out.append(QVariantMap{{QStringLiteral("id"), p.id},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("xtream"), p.isXtream()},
                               {QStringLiteral("line"), line},
                               {QStringLiteral("remote"), p.remote},
                               {QStringLiteral("active"), p.id == m_profile.id}});
    }
    return out;
}

bool SettingsScreen::hasPin() const {
    return Store::hasPin();
}

QString SettingsScreen::aspect() const {
    return Store::aspect();
}

QString SettingsScreen::liveFormat() const {
    return Store::liveFormat();
}

bool SettingsScreen::hwAccel() const {
    return Store::hwAccel();
}

QVariantList SettingsScreen::languages() const {
    QVariantList out;
    for (const Language &language : Translations::languages())
        out.append(QVariantMap{{QStringLiteral("code"), language.code},
                               {QStringLiteral("name"), language.name}});
    return out;
}

QString SettingsScreen::macLine() const {
    return QStringLiteral("MAC: ") + bidi::ltr(m_mac) + QStringLiteral(" (tap to copy)");
}

// Shows "..." until _plan() has ended. Without m_planDone the starting value of m_plan would look
// like a real answer.
QString SettingsScreen::subscriptionLine() const {
    QString state;
    if (!m_planDone)
        state = QStringLiteral("...");
    else
        state = planText(m_plan);
    return zelto::tr(QStringLiteral("Playlist subscription")) + QStringLiteral(": ") + state;
}

// Empty means not measured yet, which differs from a measured size of zero.
QString SettingsScreen::cacheSize() const {
    return m_cacheBytes ? sizeText(*m_cacheBytes) : QString();
}

// Keeps the order of m_privacy, because activatePrivacy() takes an index into that list. A
// subtitle is either a translation key or finished text, and translateSubtitle tells which.
QVariantList SettingsScreen::privacyTiles() const {
    QVariantList out;
    for (const SettingsTile &tile : m_privacy) {
        out.append(QVariantMap{{QStringLiteral("id"), tile.id},
                               {QStringLiteral("title"), tile.title},
                               {QStringLiteral("subtitle"),
                                tile.translateSubtitle ? zelto::tr(tile.subtitle) : tile.subtitle},
                               {QStringLiteral("icon"), tile.icon},
                               {QStringLiteral("danger"), tile.danger}});
    }
    return out;
}

void SettingsScreen::start() {
    if (m_started)
        return;
    m_started = true;
    // Set to the full count before the first read starts. A read may end without waiting, and
    // counting up one by one could then reach zero early and emit startFinished() too soon.
    m_pendingStart = 3;
    const auto done = [](QPointer<SettingsScreen> self) {
        if (self && --self->m_pendingStart == 0)
            Q_EMIT self->startFinished();
    };
    // The lambda captures nothing and takes what it needs as parameters. Those are copied into the
    // coroutine, while captures would die with the temporary lambda at the first wait.
    [](QPointer<SettingsScreen> self, auto done) -> QCoro::Task<> {
        co_await self->readMac();
        done(self);
    }(this, done);
    [](QPointer<SettingsScreen> self, auto done) -> QCoro::Task<> {
        co_await self->_plan();
        done(self);
    }(this, done);
    [](QPointer<SettingsScreen> self, auto done) -> QCoro::Task<> {
        co_await self->measureCache();
        done(self);
    }(this, done);
}

// Tests m_started as well as the count, because the count is also 0 before start() and a caller
// that early must wait too.
QCoro::Task<> SettingsScreen::started() {
    QPointer<SettingsScreen> self(this);
    while (self && (!m_started || m_pendingStart > 0))
        co_await qCoro(this, &SettingsScreen::startFinished);
}

void SettingsScreen::goBack() {
    closePage();
}

QCoro::Task<> SettingsScreen::readMac() {
    QPointer<SettingsScreen> self(this);
    const QString mac = co_await DeviceId::getDeviceMac();
    // The pointer is tested first: m_closed is a member and may not be read once the page is
    // destroyed. The other coroutines here keep the same order.
    if (!self || m_closed)
        co_return;
    m_mac = mac;
    redraw();
}

QCoro::Task<> SettingsScreen::_plan() {
    QPointer<SettingsScreen> self(this);
    // A local share of the source keeps it alive through the waits below, even if the page goes
    // away.
    const std::shared_ptr<Source> source = m_source;
    PlanState plan{QStringLiteral(QT_TRANSLATE_NOOP("zelto", "Not shown by this playlist")),
                   std::nullopt};
    try {
        // An account comes from one of two places: the source is one itself, or it is an M3U link
        // that can supply one. With neither, the text set above stays.
        std::shared_ptr<XtreamAccount> account = std::dynamic_pointer_cast<XtreamAccount>(source);
        if (!account) {
            if (auto link = std::dynamic_pointer_cast<M3UAuto>(source))
                account = co_await link->account();
        }
        if (account) {
            const std::optional<qint64> expiry = co_await account->expiry();
            plan = planFor(expiry, QDateTime::currentMSecsSinceEpoch());
        }
    } catch (...) {
        // A failed request counts as no details given and reads "Unknown". The time is not used in
        // that case, so 0 will do.
        plan = planFor(std::nullopt, 0);
    }
    if (!self || m_closed)
        co_return;
    m_plan = plan;
    m_planDone = true;
    redraw();
}

QCoro::Task<> SettingsScreen::measureCache() {
    QPointer<SettingsScreen> self(this);
    const QStringList folders = applicationTempFolders();
    // Kept in a named local: g++ 12 mishandles temporaries that live across a suspension.
    QFuture<qint64> sizing = QtConcurrent::run([folders] {
        qint64 total = 0;
        for (const QString &folder : folders)
            total += filesSize(folder);
        return total;
    });
    const qint64 files = co_await sizing;
    if (!self || m_closed)
        co_return;
    m_cacheBytes = files + ImageCache::instance().bytes();
    redraw();
}

// Picking the playlist already in use just closes the page, and an id that is not stored does
// nothing.
void SettingsScreen::switchTo(const QString &profileId) {
    for (const Profile &p : Store::profiles()) {
        if (p.id != profileId)
            continue;
        if (p.id != m_profile.id && m_onSwitchProfile)
            m_onSwitchProfile(p);
        closePage();
        return;
    }
}

void SettingsScreen::addPlaylist() {
    // Copied first, so that no member is read after closePage(), when the page may be gone.
    const Action add = m_onAddPlaylist;
    closePage();
    if (add)
        add();
}

// Takes the id by value, because a reference could dangle once the coroutine has waited. It asks
// first, then removes, tells the owner and closes the page.
QCoro::Task<> SettingsScreen::_deletePlaylist(QString profileId) {
    QPointer<SettingsScreen> self(this);
    QPointer<Navigator> nav = m_navigator;
    std::optional<Profile> profile;
    for (const Profile &p : Store::profiles()) {
        if (p.id == profileId)
            profile = p;
    }
    if (!profile || !nav || m_busy.contains(QStringLiteral("delete:") + profileId))
        co_return;
    // A playlist added from the website is not deleted here; the user is told where to remove it.
    if (profile->remote) {
        nav->showMessage(QStringLiteral("Added from the website. Remove it at ") +
                             bidi::ltr(playlistPageAddress()),
                         Navigator::kMessageMs);
        co_return;
    }
    ConfirmDialog::Texts question;
    question.title =
        QStringLiteral("Delete \"") + bidi::isolate(profile->name) + QStringLiteral("\"?");
    // The title holds the playlist's name and is finished text, so the dialog must not look it up
    // as a key.
    question.translateTitle = false;
    question.text = QStringLiteral(
        QT_TRANSLATE_NOOP("zelto", "Its favorites and continue-watching list are deleted too."));
    question.cancelKey = QStringLiteral(QT_TRANSLATE_NOOP("zelto", "CANCEL"));
    question.confirmKey = QStringLiteral(QT_TRANSLATE_NOOP("zelto", "DELETE"));
    question.danger = true;
    const bool confirmed = co_await ConfirmDialog::ask(nav, question);
    if (!confirmed || !self || m_closed)
        co_return;
    // Copied before the removal, so the owner hears of the changed list even if the page is
    // destroyed during the wait.
    const Action changedProfiles = m_onProfilesChanged;
    setBusy(QStringLiteral("delete:") + profileId, true);
    co_await Store::removeProfile(profileId);
    if (changedProfiles)
        changedProfiles();
    if (self)
        closePage();
}

// "pin" sets a PIN and any other value removes it. The redraw follows a real change, so that
// hasPin is read again.
void SettingsScreen::runPinFlow(QString which) {
    [](QPointer<SettingsScreen> self, QPointer<Navigator> nav, QString which) -> QCoro::Task<> {
        if (!nav)
            co_return;
        bool changedPin = false;
        if (which == QLatin1String("pin"))
            changedPin = co_await ParentalControl::_setPin(nav);
        else
            changedPin = co_await ParentalControl::_removePin(nav);
        if (changedPin && self)
            self->redraw();
    }(this, m_navigator, std::move(which));
}

void SettingsScreen::lockCategories() {
    if (!m_navigator)
        return;
    ParentalControl::_lockCategories(m_navigator, this, m_profile.id, m_source);
}

// Values outside the list are dropped before they reach the store. The redraw waits for the store,
// so the view reads the new value.
void SettingsScreen::chooseAspect(const QString &value) {
    static const QStringList allowed{QStringLiteral("fit"), QStringLiteral("cover"),
                                     QStringLiteral("fill")};
    if (!allowed.contains(value))
        return;
    [](QPointer<SettingsScreen> self, QString value) -> QCoro::Task<> {
        co_await Store::setAspect(value);
        if (self)
            self->redraw();
    }(this, value);
}

void SettingsScreen::chooseLiveFormat(const QString &value) {
    if (value != QLatin1String("ts") && value != QLatin1String("m3u8"))
        return;
    [](QPointer<SettingsScreen> self, QString value) -> QCoro::Task<> {
        co_await Store::setLiveFormat(value);
        if (self)
            self->redraw();
    }(this, value);
}

void SettingsScreen::chooseLanguage(const QString &code) {
    const QList<Language> known = Translations::languages();
    // Accepts just the codes the translations offer; any other leaves the language as it is.
    if (std::none_of(known.begin(), known.end(),
                     [&code](const Language &language) { return language.code == code; }))
        return;
    [](QPointer<SettingsScreen> self, QString code) -> QCoro::Task<> {
        co_await setLang(code);
        if (self)
            self->redraw();
    }(this, code);
}

void SettingsScreen::setHardwareDecoding(bool on) {
    [](QPointer<SettingsScreen> self, bool on) -> QCoro::Task<> {
        co_await Store::setHwAccel(on);
        if (self)
            self->redraw();
    }(this, on);
}

void SettingsScreen::copyMac() {
    if (m_mac.isEmpty())
        return;
    if (Clipboard *clipboard = platform().clipboard)
        clipboard->setText(m_mac);
    if (m_navigator)
        m_navigator->showMessage(zelto::tr(QStringLiteral("MAC address copied")),
                                 Navigator::kMessageMs);
}

QCoro::Task<> SettingsScreen::_clearCache() {
    const QString id = QStringLiteral("cache");
    if (m_busy.contains(id))
        co_return;
    QPointer<SettingsScreen> self(this);
    QPointer<Navigator> nav = m_navigator;
    setBusy(id, true);
    // Read before clear(), since the message below reports these bytes together with those of the
    // removed files.
    const qint64 images = ImageCache::instance().bytes();
    ImageCache::instance().clear();
    const QStringList folders = applicationTempFolders();
    QFuture<qint64> removing = QtConcurrent::run([folders] {
        qint64 freed = 0;
        for (const QString &folder : folders)
            freed += removeFiles(folder);
        return freed;
    });
    const qint64 files = co_await removing;
    if (!self || m_closed)
        co_return;
    setBusy(id, false);
    m_cacheBytes.reset();
    // Not awaited: the new measurement runs on its own and redraws when done, so the message below
    // need not wait for it.
    measureCache();
    if (nav) {
        nav->showMessage(zelto::tr(QStringLiteral("Cache cleared")) + QLatin1Char('\n') +
                             zelto::tr(QStringLiteral("%1 freed")).arg(sizeText(images + files)),
                         Navigator::kMessageMs);
    }
}

void SettingsScreen::reportProblem() {
    if (m_navigator)
        showReportDialog(m_navigator);
}

QCoro::Task<> SettingsScreen::_checkForUpdates() {
    const QString id = QStringLiteral("update");
    if (m_busy.contains(id))
        co_return;
    QPointer<SettingsScreen> self(this);
    QPointer<Navigator> nav = m_navigator;
    setBusy(id, true);
    std::optional<UpdateInfo> info = co_await Updater::check();
    if (!self || m_closed)
        co_return;
    // The mark covers the check alone and is lifted before the message or dialog appears.
    setBusy(id, false);
    if (!nav)
        co_return;
    if (!info) {
        nav->showMessage(zelto::tr(QStringLiteral("You have the latest version")),
                         Navigator::kMessageMs);
        co_return;
    }
    UpdateInfo found = *info;
    co_await showUpdateDialog(nav, found);
}

void SettingsScreen::activatePrivacy(int index) {
    if (index < 0 || index >= m_privacy.size())
        return;
    // A copy, which is then passed by value into the coroutine below, so the running action does
    // not depend on the page's list.
    const SettingsTile tile = m_privacy[index];
    if (m_busy.contains(tile.id))
        return;
    QPointer<SettingsScreen> self(this);
    const QString id = tile.id;
    // Made in a statement of its own: a lambda turned into a std::function argument of a
    // coroutine is destroyed once too often by this compiler.
    std::function<void(bool)> busy = [self, id](bool on) {
        if (self)
            self->setBusy(id, on);
    };
    [](SettingsTile tile, std::function<void(bool)> busy) -> QCoro::Task<> {
        co_await tile.run(std::move(busy));
    }(tile, std::move(busy));
}

} // namespace zelto
