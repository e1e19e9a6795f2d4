/*
 * Adds a playlist profile in one of three ways: a submitted form, the demo, or a playlist attached
 * remotely. The form and the demo each build a Profile in their own coroutine, and settle() runs
 * that coroutine, stores the profile and emits done(), or keeps the failure text for the view. The
 * remote way is a timer that calls poll(), which holds off while the form is open or a sign-in is
 * busy. A counter, m_attempts, tells a running sign-in whether the user has left it, so its late
 * result is dropped. Coroutines here hold a QPointer to the screen and test it after a wait before
 * touching members.
 */
#include "screens/login_screen.h"

#include "core/i18n.h"
#include "platform/platform.h"
#include "playback/core_clock.h"
#include "screens/navigator.h"
#include "services/clean_link.h"
#include "services/device_id.h"
#include "services/load_error.h"
#include "services/m3u.h"
#include "services/remote_playlists.h"
#include "services/store.h"
#include "services/vendor_site.h"
#include "services/xtream.h"

#include <QDateTime>
#include <QUrlQuery>

namespace zelto {

namespace {

// Shared by all screens and handed to the clock in the constructor, so setPollInterval() has to
// run before a screen is built to count for it.
std::chrono::milliseconds g_pollInterval{8000};
LoginScreen::SyncOperation g_syncOperation;

QString newId() {
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

// The origin of a link that carries Xtream credentials, and those credentials.
struct Credentials {
    QString origin, user, pass;
};

// Gives nothing unless the link has a host and both query values are non-empty. FullyDecoded turns
// percent escapes back into characters, so a password written as a%40b comes out as a@b.
std::optional<Credentials> credentialsIn(const QString &link) {
    const QUrl url(link);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QUrlQuery query(url);
    const QString user = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    const QString pass = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    if (user.isEmpty() || pass.isEmpty())
        return std::nullopt;
    // A fresh URL takes over scheme, host and port only, which leaves out the path and the query
    // with the credentials. QUrl::port() is -1 when the link names no port, and setPort(-1) then
    // keeps it out of the text.
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    return Credentials{origin.toString(), user, pass};
}

// Server, user and password come from the account that logged in, not from the typed fields. The
// playlist link stays empty for this type.
Profile xtreamProfile(const QString &id, const QString &name, const XtreamAccount &account) {
    return Profile{
        id,        name, QStringLiteral("xtream"), account.server(), account.user(), account.pass(),
        QString(), false};
}

} // namespace

LoginScreen::LoginScreen(bool canCancel, Navigator *navigator, QObject *parent, CoreClock *clock)
    : QObject(parent), m_canCancel(canCancel), m_navigator(navigator) {
    // Not awaited: the ID and key arrive later and are announced through changed().
    readDevice();
    CoreClock &ticks = clock ? *clock : CoreClock::system();
    m_poll = ticks.every(g_pollInterval, [this] { poll(); });
}

// Defined here because the header only forward-declares CoreTimer, and the unique_ptr needs the
// complete type to delete it.
LoginScreen::~LoginScreen() = default;

std::chrono::milliseconds LoginScreen::pollInterval() {
    return g_pollInterval;
}

void LoginScreen::setPollInterval(std::chrono::milliseconds interval) {
    g_pollInterval = interval;
}

// An empty function brings back RemotePlaylists::sync(), since poll() tests for one before each
// run.
void LoginScreen::setSyncOperation(SyncOperation operation) {
    g_syncOperation = std::move(operation);
}

void LoginScreen::setCanCancel(bool canCancel) {
    if (m_canCancel == canCancel)
        return;
    m_canCancel = canCancel;
    Q_EMIT changed();
}

void LoginScreen::setXtreamMode(bool xtream) {
    if (m_xtreamMode == xtream)
        return;
    m_xtreamMode = xtream;
    Q_EMIT changed();
}

// Read from the store at each call and not cached, so a view sees a new value only after something
// emits changed(); poll() does so at its end.
bool LoginScreen::hasProfiles() const {
    return !Store::profiles().isEmpty();
}

bool LoginScreen::keyMismatch() const {
    return RemotePlaylists::keyMismatch();
}

// The ID is percent-encoded, so a colon becomes %3A. The key goes into the fragment after the #, a
// part that browsers do not send to the server.
QString LoginScreen::qrText() const {
    if (m_deviceId.isEmpty())
        return QString();
    return vendorUrl(QStringLiteral("/playlist")).toString() + QStringLiteral("?mac=") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_deviceId)) + QStringLiteral("#key=") +
           m_deviceKey;
}

QString LoginScreen::goToLine() const {
    return zelto::tr(QStringLiteral("Go to %1 and enter")).arg(bidi::ltr(playlistPage()));
}

QString LoginScreen::playlistPage() const {
    QString page = vendorUrl(QStringLiteral("/playlist")).toString();
    // One scheme at most is removed, because the loop stops at the first prefix that fits.
    for (const QLatin1String prefix : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (page.startsWith(prefix)) {
            page = page.mid(prefix.size());
            break;
        }
    }
    return page;
}

// All five fields are set before the single signal, so a listener does not see a half-filled form.
// The mode and the visibility of the form are left as they are.
void LoginScreen::setFields(const QString &name, const QString &server, const QString &username,
                            const QString &password, const QString &link) {
    m_name = name;
    m_server = server;
    m_username = username;
    m_password = password;
    m_link = link;
    Q_EMIT fieldsChanged();
}

void LoginScreen::openForm(bool xtream) {
    m_xtreamMode = xtream;
    m_formShown = true;
    Q_EMIT changed();
}

void LoginScreen::back() {
    if (m_formShown) {
        // Must come before changed() below: dropAttempt() emits nothing itself, and this one
        // signal announces both the dropped sign-in and the hidden form.
        dropAttempt();
        m_formShown = false;
        Q_EMIT changed();
    } else {
        cancel();
    }
}

void LoginScreen::cancel() {
    if (!m_canCancel)
        return;
    dropAttempt();
    Q_EMIT cancelled();
}

// The token stops the loading, and the raised counter makes settle() give up if it still resumes.
// For example, a sign-in begun at 0 finds 1 after this and returns, while the next one starts from
// 1. Since settle() then touches no state, m_busy and m_error have to be reset here.
void LoginScreen::dropAttempt() {
    if (!m_busy)
        return;
    m_attempt.cancel();
    ++m_attempts;
    m_busy = false;
    m_error.clear();
}

void LoginScreen::copy(const QString &value) {
    if (value.isEmpty())
        return;
    if (Clipboard *clipboard = platform().clipboard)
        clipboard->setText(value);
    if (m_navigator)
        m_navigator->showMessage(zelto::tr(QStringLiteral("Copied")), 1000);
}

QCoro::Task<> LoginScreen::readDevice() {
    // The screen may be destroyed during either wait. Both values are gathered in locals and
    // stored together, so no signal goes out with an ID whose key has yet to come.
    QPointer<LoginScreen> self(this);
    const QString mac = co_await DeviceId::getDeviceMac();
    const QString key = co_await RemotePlaylists::deviceKey();
    if (!self)
        co_return;
    m_deviceId = mac;
    m_deviceKey = key;
    Q_EMIT changed();
}

// A QCoro task starts running when it is created, so `making` may already have failed by now. Its
// exception is kept in the task and thrown at the co_await below, which is why errors raised
// before the first wait are handled here too.
QCoro::Task<> LoginScreen::settle(QCoro::Task<Profile> making) {
    QPointer<LoginScreen> self(this);
    const quint64 attempt = m_attempts;
    // An attempt the user left behind changes nothing, and its profile is not added.
    auto left = [&] { return !self || m_attempts != attempt; };
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    QString failure;
    try {
        const Profile profile = co_await std::move(making);
        if (left())
            co_return;
        // m_busy stays set on success, which keeps poll() and a second save out while done() is
        // handled.
        co_await Store::addProfile(profile);
        if (self)
            Q_EMIT done(profile);
    } catch (const LoadCancelled &) {
        // dropAttempt() has already reset m_busy and m_error when it cancels the tokens, so
        // nothing is left to show.
        co_return;
    } catch (const LoadError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (left())
        co_return;
    // Failures raised as exceptions by other layers may carry the word; users never see it.
    const QLatin1String word("Exception: ");
    // Cuts out the first occurrence and keeps the rest: "Exception: timeout" becomes "timeout".
    if (const qsizetype at = failure.indexOf(word); at >= 0)
        failure.remove(at, word.size());
    m_error = failure;
    m_busy = false;
    Q_EMIT changed();
}

// Turns the fields into a profile without storing it. Bad input is reported by throwing LoadError,
// whose message settle() shows.
QCoro::Task<Profile> LoginScreen::profileFromForm() {
    const CancelFlag cancel = m_attempt.token();
    QString name = m_name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("My playlist");
    const QString id = newId();

    if (m_xtreamMode) {
        if (m_server.trimmed().isEmpty() || m_username.trimmed().isEmpty())
            throw LoadError(zelto::tr(QStringLiteral("Fill in server, username and password")));
        // Copies, because the fields are writable from QML and may change while the login waits.
        const QString server = m_server;
        const QString user = m_username;
        const QString pass = m_password;
        const std::shared_ptr<XtreamAccount> account =
            co_await XtreamAccount::login(server, user, pass, cancel);
        co_return xtreamProfile(id, name, *account);
    }

    // The prefix test runs on the cleaned link and also lets https through.
    const QString link = cleanLink(m_link);
    if (!link.startsWith(QLatin1String("http")))
        throw LoadError(zelto::tr(QStringLiteral("Enter the full M3U link (http://...)")));
    if (const std::optional<Credentials> credentials = credentialsIn(link)) {
        // A link of a panel is tried as an account first; any failure leaves it a playlist.
        std::shared_ptr<XtreamAccount> account;
        try {
            const QString origin = credentials->origin;
            const QString user = credentials->user;
            const QString pass = credentials->pass;
            account = co_await XtreamAccount::login(origin, user, pass, cancel);
        } catch (const LoadCancelled &) {
            // Passed on, because a cancelled sign-in must not go on to test the link as a
            // playlist.
            throw;
        } catch (const std::exception &) {
            account.reset();
        }
        if (account)
            co_return xtreamProfile(id, name, *account);
    }
    // Reached for a link without credentials and for one whose account login failed. A list with
    // no entries is refused here, so it is not saved.
    const int entries = co_await M3USource::test(link, cancel);
    if (entries == 0)
        throw LoadError(zelto::tr(QStringLiteral("No channels found in this link")));
    co_return Profile{id,   name, QStringLiteral("m3u"), QString(), QString(), QString(),
                      link, false};
}

QCoro::Task<Profile> LoginScreen::demoProfile() {
    const QString link = vendorUrl(QStringLiteral("/demo/demo.m3u")).toString();
    const int entries = co_await M3USource::test(link, m_attempt.token());
    if (entries == 0)
        throw LoadError(zelto::tr(QStringLiteral(
            "The demo is not available right now. Check your internet and try again.")));
    const QString demoId = QStringLiteral("demo");
    // The fixed ID makes a repeated demo replace the earlier one. The old entry goes only after
    // the link has passed its test, so a failed download leaves it in place; settle() adds the new
    // one.
    co_await Store::removeProfile(demoId);
    co_return Profile{demoId,
                      QStringLiteral("Demo"),
                      QStringLiteral("m3u"),
                      QString(),
                      QString(),
                      QString(),
                      link,
                      false};
}

QCoro::Task<> LoginScreen::_save() {
    // Tested before the task is made, since making it already starts the work. settle() then sets
    // m_busy before control returns to the event loop, so a second press finds it set.
    if (m_busy)
        co_return;
    QCoro::Task<Profile> making = profileFromForm();
    co_await settle(std::move(making));
}

QCoro::Task<> LoginScreen::_demo() {
    if (m_busy)
        co_return;
    QCoro::Task<Profile> making = demoProfile();
    co_await settle(std::move(making));
}

// m_polling keeps syncs from overlapping: at the default 8000 ms, a sync that takes 20 seconds
// makes the ticks at 8 and 16 seconds return at once.
QCoro::Task<> LoginScreen::poll() {
    if (m_formShown || m_busy || m_polling)
        co_return;
    QPointer<LoginScreen> self(this);
    m_polling = true;
    QCoro::Task<int> syncing = g_syncOperation ? g_syncOperation() : RemotePlaylists::sync();
    const int changes = co_await std::move(syncing);
    if (!self)
        co_return;
    m_polling = false;
    if (changes > 0) {
        if (const std::optional<Profile> active = Store::activeProfile()) {
            // A receiver of done() may delete the screen, so self is tested again before the last
            // signal.
            Q_EMIT done(*active);
            if (!self)
                co_return;
        }
    }
    // Sent even when nothing changed in number, so that the view reads hasProfiles() and
    // keyMismatch() again.
    Q_EMIT changed();
}

} // namespace zelto
