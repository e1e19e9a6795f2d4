/*
 * Feeds the dashboard view with cards, option tiles and playlist rows, worked out from the
 * library, the source and a few flags per section whenever the view reads them. start() launches
 * the loads, live first and then movies and series together, along with the update check; changes
 * are announced through rebuild(). The loads are coroutines that can outlive the screen, so they
 * hold a QPointer to it and test it after a wait before touching members. Sections, guide and
 * settings open on the navigator, and without one those calls do nothing.
 */
#include "screens/dashboard_screen.h"

#include "core/app_state.h"
#include "core/i18n.h"
#include "screens/guide_grid_screen.h"
#include "screens/home_screen.h"
#include "screens/multi_screen.h"
#include "screens/navigator.h"
#include "screens/settings_screen.h"
#include "services/library.h"
#include "services/source.h"
#include "services/store.h"

#include <QCoroSignal>
#include <QLocale>
#include <QVariantMap>

namespace zelto {

namespace {

// A tile is known by its position: kOptions, the enabled flags in options() and the cases in
// activateOption() must keep the same order.
struct OptionSpec {
    // Source text, only marked for translation here; options() hands it on untranslated.
    const char *label;
    const char *icon;
};

// The tiles in their order.
constexpr OptionSpec kOptions[] = {
    {QT_TRANSLATE_NOOP("zelto", "LIVE WITH EPG"), "epg"},
    {QT_TRANSLATE_NOOP("zelto", "TV GUIDE"), "guide"},
    {QT_TRANSLATE_NOOP("zelto", "CATCH UP"), "catchup"},
    {QT_TRANSLATE_NOOP("zelto", "MULTISCREEN"), "multi"},
    {QT_TRANSLATE_NOOP("zelto", "FAVORITES"), "favorite"},
    {QT_TRANSLATE_NOOP("zelto", "CONTINUE WATCHING"), "continue"},
    {QT_TRANSLATE_NOOP("zelto", "SEARCH"), "search"},
};

} // namespace

DashboardScreen::DashboardScreen(Profile profile, std::shared_ptr<Source> source,
                                 std::shared_ptr<Library> library, QObject *parent)
    : QObject(parent), m_profile(std::move(profile)), m_source(std::move(source)),
      m_library(std::move(library)) {
    // Texts such as the status line are built in the current language, so a switch has to make the
    // view read them again.
    connect(AppState::instance(), &AppState::langChanged, this, &DashboardScreen::rebuild);
    if (m_library) {
        // The library is shared with other screens, so its lists can change without this one
        // having asked.
        connect(m_library.get(), &Library::revisionChanged, this, &DashboardScreen::rebuild);
        // A refresh the library started by itself may fail while the dashboard shows.
        connect(m_library.get(), &Library::failuresChanged, this, &DashboardScreen::rebuild);
    }
}

DashboardScreen::~DashboardScreen() {
    // The connections last until QObject's own destructor, so the flag makes a rebuild() arriving
    // during teardown return at once.
    m_closed = true;
}

void DashboardScreen::setNavigator(Navigator *navigator) {
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    Q_EMIT navigatorChanged();
}

void DashboardScreen::rebuild() {
    if (m_closed)
        return;
    // Cards, options and the update notice share this signal. It is sent without comparing old and
    // new values.
    Q_EMIT changed();
    // The playlists menu rebuilds its rows on this signal, so it fires only when they differ:
    // a load finishing must not shift rows under the pointer of an open menu.
    QVariantList rows = profiles();
    // m_profileRows starts empty, so the first rebuild() announces the rows as soon as there is
    // one playlist.
    if (rows != m_profileRows) {
        m_profileRows = std::move(rows);
        Q_EMIT profilesListChanged();
    }
}

QVariantList DashboardScreen::profiles() const {
    QVariantList out;
    for (const Profile &p : Store::profiles()) {
        out.append(QVariantMap{{QStringLiteral("id"), p.id},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("type"), p.type},
                               {QStringLiteral("active"), p.id == m_profile.id}});
    }
    return out;
}

QString DashboardScreen::countText(int count) {
    // 999 gives "999", 1000 gives "1.0k" and 12345 gives "12.3k". The decimal is rounded, so 1999
    // gives "2.0k".
    if (count < 1000)
        return QString::number(count);
    return QString::number(count / 1000.0, 'f', 1) + QLatin1Char('k');
}

bool DashboardScreen::keptLists(Section section) const {
    // Both are needed: items says that there are lists, updated says from when, which statusLine()
    // prints.
    return m_library && m_library->updated.contains(section) && m_library->items.contains(section);
}

QString DashboardScreen::_count(Section section) const {
    // A failed refresh keeps the lists it would have replaced, so their count still holds.
    if (m_failed.value(section) && !keptLists(section))
        return QStringLiteral("!");
    return countText(m_library ? m_library->count(section) : 0);
}

// The first state that fits wins: a failed refresh over kept lists, a failed load, loading or
// waiting, and last the age of the lists.
QString DashboardScreen::statusLine(Section section) const {
    // A refresh the library ran by itself in the background may have failed too.
    const bool refreshFailed = m_library && m_library->failures.contains(section);
    if ((m_failed.value(section) || refreshFailed) && keptLists(section) &&
        !m_loading.value(section)) {
        const QDateTime from = m_library->updated.value(section);
        const QLocale locale(AppState::instance()->lang());
        // Lists from today show just the time, "14:05"; older ones get the day as well, "3 Mar
        // 14:05", so they cannot pass for today's.
        const QString when = from.date() == QDate::currentDate()
                                 ? locale.toString(from.time(), QStringLiteral("HH:mm"))
                                 : locale.toString(from, QStringLiteral("d MMM HH:mm"));
        QString reason = m_library->failures.value(section);
        // The sentence below puts its own full stop after the reason, so "Timed out." goes in as
        // "Timed out".
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        // arg() with two values fills both places in one pass; chained calls would also replace a
        // "%2" that happens to be in the reason.
        return zelto::tr("Refresh failed: %1. Lists from %2").arg(reason, when);
    }
    // The card's own states read the same in every language.
    if (m_failed.value(section))
        return QStringLiteral("Could not load - tap refresh");
    if (m_loading.value(section) || m_waiting.contains(section))
        return QStringLiteral("Loading...");
    return QStringLiteral("Last updated: ") +
           (m_library ? m_library->updatedText(section) : QString());
}

QVariantList DashboardScreen::cards() const {
    struct CardSpec {
        Section section;
        const char *title;
        const char *icon;
        const char *accent;
    };
    static constexpr CardSpec specs[] = {
        {Section::live, QT_TRANSLATE_NOOP("zelto", "LIVE TV"), "live", "#FF4D4D"},
        {Section::movies, QT_TRANSLATE_NOOP("zelto", "MOVIES"), "movie", "#1ED98B"},
        {Section::series, QT_TRANSLATE_NOOP("zelto", "SERIES"), "series", "#FFA928"}};
    QVariantList out;
    for (const CardSpec &spec : specs) {
        // The section goes out as the number that refresh() and open() take. A failed refresh sets
        // "failed" even while "count" still shows the kept lists.
        out.append(QVariantMap{{QStringLiteral("section"), int(spec.section)},
                               {QStringLiteral("title"), QString::fromLatin1(spec.title)},
                               {QStringLiteral("icon"), QString::fromLatin1(spec.icon)},
                               {QStringLiteral("accent"), QString::fromLatin1(spec.accent)},
                               {QStringLiteral("count"), _count(spec.section)},
                               {QStringLiteral("loading"),
                                m_loading.value(spec.section) || m_waiting.contains(spec.section)},
                               {QStringLiteral("failed"),
                                m_failed.value(spec.section) ||
                                    (m_library && m_library->failures.contains(spec.section))},
                               {QStringLiteral("status"), statusLine(spec.section)}});
    }
    return out;
}

QVariantList DashboardScreen::options() const {
    const bool guide = m_source && m_source->hasEpg();
    // In the order of kOptions: the first three tiles need a source with a guide, the others are
    // on regardless.
    const bool enabled[] = {guide, guide, guide, true, true, true, true};
    QVariantList out;
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        out.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(kOptions[i].label)},
                               {QStringLiteral("icon"), QString::fromLatin1(kOptions[i].icon)},
                               {QStringLiteral("enabled"), enabled[i]}});
    }
    return out;
}

void DashboardScreen::activateOption(int index) {
    // The flags are worked out again here, so a disabled tile is refused whatever the view last
    // drew.
    const QVariantList all = options();
    if (index < 0 || index >= all.size() || !all[index].toMap().value("enabled").toBool())
        return;
    // Tiles 0, 2 and 6 all open the live section and differ in the flags: 0 asks for guide mode, 2
    // for archive and guide mode, 6 for neither.
    switch (index) {
    case 0:
        _open(Section::live, false, true);
        break;
    case 1:
        _openGuide();
        break;
    case 2:
        _open(Section::live, true, true);
        break;
    case 3:
        MultiScreen::openPage(m_navigator, m_library, m_source, m_profile.id);
        break;
    case 4:
        _open(Section::favorites);
        break;
    case 5:
        _open(Section::recent);
        break;
    case 6:
        _open(Section::live);
        break;
    default:
        break;
    }
}

void DashboardScreen::start() {
    // A repeated call does nothing, so one screen starts its loads and update check once.
    if (m_started)
        return;
    m_started = true;
    // The pointer is a parameter, not a capture: parameters are kept in the coroutine's frame,
    // while captures would be gone with the temporary lambda after this statement.
    [](QPointer<DashboardScreen> self) -> QCoro::Task<> {
        co_await self->_loadAll();
        if (!self)
            co_return;
        // Set before the signal, so that started(), woken by it, finds its loop condition false.
        self->m_startDone = true;
        Q_EMIT self->startFinished();
    }(this);
    checkForUpdate();
}

QCoro::Task<> DashboardScreen::started() {
    QPointer<DashboardScreen> self(this);
    // A caller arriving after the loads returns at once. Nothing here calls start(), so an earlier
    // caller waits until someone has.
    while (self && !m_startDone)
        co_await qCoro(this, &DashboardScreen::startFinished);
}

QCoro::Task<> DashboardScreen::checkForUpdate() {
    QPointer<DashboardScreen> self(this);
    std::optional<UpdateInfo> info = co_await Updater::best();
    if (!self || m_closed || !info)
        co_return;
    m_update = std::move(info);
    rebuild();
}

QCoro::Task<> DashboardScreen::_loadAll() {
    QPointer<DashboardScreen> self(this);
    // Until their turn comes, the later sections say they are coming rather than showing 0.
    for (Section section : {Section::movies, Section::series}) {
        // Sections that already have lists are not marked, as their count can be shown straight
        // away.
        if (m_library && !m_library->items.contains(section))
            m_waiting.insert(section);
    }
    // Live loads alone. If it fails the others still follow, because _refresh() catches the
    // exception and records it.
    co_await _refresh(Section::live);
    if (!self)
        co_return;
    // QCoro tasks begin running when called, so both loads are under way before the first is
    // awaited.
    auto movies = _refresh(Section::movies);
    auto series = _refresh(Section::series);
    co_await std::move(movies);
    co_await std::move(series);
}

QCoro::Task<> DashboardScreen::_refresh(Section section, bool force) {
    if (!m_library)
        co_return;
    // remove() must stay first in the condition: it takes the waiting mark off even when the other
    // tests fail and the load goes ahead.
    if (m_waiting.remove(section) && m_library->items.contains(section) && !force) {
        // Loaded meanwhile by the section browser: the card shows it at once.
        rebuild();
        co_return;
    }
    // No mark was removed in this case, so the card is unchanged and needs no rebuild().
    if (!force && m_library->items.contains(section))
        co_return;
    QPointer<DashboardScreen> self(this);
    // The copy keeps the library alive during the load even if the screen is deleted meanwhile.
    const std::shared_ptr<Library> library = m_library;
    m_loading[section] = true;
    rebuild();
    bool ok = true;
    bool cancelled = false;
    try {
        co_await library->load(section, force);
    } catch (const LoadCancelled &) {
        cancelled = true;
    } catch (const std::exception &) {
        ok = false;
    }
    if (!self || m_closed)
        co_return;
    // A cancelled load tells nothing about the section, so the earlier verdict stands.
    if (!cancelled)
        m_failed[section] = !ok;
    // The card has room for little of the reason; the message says all of it once.
    if (!ok && m_navigator && m_library && m_library->failures.contains(section)) {
        // tr() receives the title at run time, so the texts are marked here for the translation
        // tools. Whatever is neither live nor movies takes the series title.
        const char *title = section == Section::live     ? QT_TRANSLATE_NOOP("zelto", "LIVE TV")
                            : section == Section::movies ? QT_TRANSLATE_NOOP("zelto", "MOVIES")
                                                         : QT_TRANSLATE_NOOP("zelto", "SERIES");
        m_navigator->showMessage(
            zelto::tr("%1 could not be refreshed: %2")
                .arg(zelto::tr(QString::fromLatin1(title)), m_library->failures.value(section)));
    }
    // Reached after success, failure and cancelling alike; left set, the card would go on saying
    // that it loads.
    m_loading[section] = false;
    rebuild();
}

QCoro::Task<> DashboardScreen::_refreshAll() {
    QPointer<DashboardScreen> self(this);
    // One section after another, unlike _loadAll(). A failed one does not stop the next.
    for (Section section : {Section::live, Section::movies, Section::series}) {
        co_await _refresh(section, true);
        if (!self)
            co_return;
    }
}

QCoro::Task<> DashboardScreen::_open(Section section, bool archiveOnly, bool guideMode) {
    if (!m_navigator)
        co_return;
    QPointer<DashboardScreen> self(this);
    auto *home = new HomeScreen(m_profile, m_source, m_library, section, archiveOnly, guideMode,
                                m_navigator);
    co_await m_navigator->push(home, HomeScreen::view());
    if (!self || m_closed)
        co_return;
    // The opened page works on the same library, so counts and ages may have moved.
    rebuild();
}

QCoro::Task<> DashboardScreen::_openGuide() {
    if (!m_navigator)
        co_return;
    auto *grid = new GuideGridScreen(m_source, m_library, m_profile.id, m_navigator);
    // No member is touched after the wait, so no QPointer is needed.
    co_await m_navigator->push(grid, GuideGridScreen::view());
}

QCoro::Task<> DashboardScreen::_settings() {
    if (!m_navigator)
        co_return;
    QPointer<DashboardScreen> self(this);
    // The callbacks may run when this screen is gone, hence the QPointer instead of this. They
    // just pass the wish on as a signal.
    auto *settings = new SettingsScreen(
        m_profile, m_source, m_navigator,
        [self] {
            if (self)
                Q_EMIT self->addPlaylist();
        },
        [self](const Profile &profile) {
            if (self)
                Q_EMIT self->switchProfile(profile);
        },
        [self] {
            if (self)
                Q_EMIT self->profilesChanged();
        });
    co_await m_navigator->push(settings, SettingsScreen::viewUrl());
    // The playlists may have been renamed or removed meanwhile.
    if (self && !m_closed)
        Q_EMIT profilesListChanged();
}

void DashboardScreen::selectProfile(const QString &id) {
    // An unknown id, or that of the active profile, emits nothing. The signal carries the profile
    // as the store has it now, not the row the view drew.
    for (const Profile &p : Store::profiles()) {
        if (p.id == id && id != m_profile.id) {
            Q_EMIT switchProfile(p);
            // Leaving at once means no member is read after the signal, whose receiver may replace
            // this screen.
            return;
        }
    }
}

void DashboardScreen::requestAddPlaylist() {
    Q_EMIT addPlaylist();
}

} // namespace zelto
