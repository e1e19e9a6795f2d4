// The product walked by keyboard alone: the application with the desktop's own platform services
// (secure store, libmpv), against the devpanel running in a process of its own, in English and
// in Arabic. `--shots DIR` (or ZELTO_WALK_SHOTS) keeps a picture of every page it passes.

#include "core/app_state.h"
#include "core/i18n.h"
#include "desktop_services.h"
#include "main.h"
#include "screens/dashboard_screen.h"
#include "screens/detail_screen.h"
#include "screens/epg_dialog.h"
#include "screens/gate.h"
#include "screens/guide_grid_screen.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/multi_screen.h"
#include "screens/navigator.h"
#include "screens/parental_control.h"
#include "screens/player_screen.h"
#include "screens/report_dialog.h"
#include "screens/settings_screen.h"
#include "services/guide_queue.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/view_driver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/prctl.h>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Folder for the walk's pictures, made absolute in main. An empty string turns pictures off, and
// shot() then returns before it counts or saves anything.
QString g_shots;

// A ceiling, not a delay: the QTRY macros poll the condition and go on as soon as it holds, so a
// generous value costs time only in a walk that is failing.
constexpr int kUiMs = 10000;
// Loads over loopback and the first frames of a stream on a loaded machine.
constexpr int kLoadMs = 30000;

// Every text shown inside the item.
QStringList shownTexts(QQuickItem *item) {
    QStringList out;
    // An item that is hidden ends the descent for its whole subtree, so texts belonging to a page
    // or state that is loaded but not on show are left out.
    if (!item || !item->isVisible())
        return out;
    // Items without a "text" property give an invalid QVariant, which turns into an empty string
    // and is skipped, so the same code serves plain containers and labels.
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        out.append(text);
    // Goes down the visual tree (childItems) rather than the QObject tree, since a button's label
    // may be nested several items deep inside it.
    for (QQuickItem *child : item->childItems())
        out += shownTexts(child);
    return out;
}

// The number on a dashboard card as text, read from the screen's data rather than from the drawn
// card. An empty string stands both for "no such card" and for "still loading", so a caller can
// wait with isEmpty(), while toInt() turns that state into 0. The title is the same English key in
// both languages.
QString cardCount(const DashboardScreen *dashboard, const QString &title) {
    for (const QVariant &card : dashboard->cards()) {
        const QVariantMap map = card.toMap();
        if (map.value("title").toString() == title && !map.value("loading").toBool())
            return map.value("count").toString();
    }
    return QString();
}

} // namespace

// Waits for a condition and, when it never holds, names the step, what was awaited, the top
// screen and the focused control.
#define WALK_WAIT(cond, what, ms) QTRY_VERIFY2_WITH_TIMEOUT((cond), qPrintable(failure(what)), ms)
// Tests once, without waiting, so it belongs after a WALK_WAIT has brought the page to rest. Both
// macros return from the function they stand in and nothing more; a caller of a helper that uses
// them has to ask QTest::currentTestFailed() to know whether to go on.
#define WALK_CHECK(cond, what) QVERIFY2((cond), qPrintable(failure(what)))

// Drives one long walk per language through a real window, finding controls by object name and
// reading screens through the navigator. The helpers are chained by where they leave the
// application: most of them expect the dashboard on top at their start and return to it, and later
// steps use what earlier ones stored, such as the PIN. The devpanel process and its log are shared
// by both passes, while the view and the data folders are new for each. Members are destroyed in
// reverse order, so the view goes before the platform services and the devpanel before its folder.
class ProductWalkTest : public QObject, private test::ViewDriver {
    Q_OBJECT
    QTemporaryDir m_home;
    // One process serves both passes. Its standard output goes to a log inside m_home, which
    // mostGuidesInFlight() reads back while the process is still writing.
    QProcess m_panel;
    QString m_site;
    // Declared before m_view so that it outlives the application running in that view, which is
    // handed the services made here.
    host::DesktopPlatform m_desktop;
    std::unique_ptr<QQuickView> m_view;
    // "en" or "ar" for the current pass. It decides the arrow directions, the data folder and the
    // picture folder, and it stays put while the settings step switches the application to the
    // other language for a moment.
    QString m_lang;
    QString m_step;
    // Counts the pictures of the current pass; walk() sets it back to 0 so that each language
    // starts at 01.
    int m_shotIndex = 0;
    QElapsedTimer m_clock;

    // --- what the window shows -------------------------------------------------------------

    QString text(const QString &name) const {
        // A control that is not there gives an empty string, so a wait on its text simply keeps
        // polling until the control has been created.
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // The label of the control holding the focus, for places where entries are told apart by their
    // translated text, such as the sort menu.
    QString focusedText() const {
        QQuickItem *item = m_view ? m_view->activeFocusItem() : nullptr;
        return item ? item->property("text").toString() : QString();
    }
    // Null until the root object exists and its "navigator" property holds a Navigator, so polling
    // may begin before the page stack is ready.
    Navigator *navigator() const {
        QObject *root = m_view ? m_view->rootObject() : nullptr;
        return root ? root->property("navigator").value<Navigator *>() : nullptr;
    }
    Gate *gate() const {
        return m_view && m_view->rootObject() ? m_view->rootObject()->findChild<Gate *>() : nullptr;
    }
    // The navigator's top screen, or the gate's page under every other.
    QObject *top() const {
        // Looked up afresh on each call because pages come and go between polls. The navigator's
        // page wins; with nothing pushed there, the gate's own screen is the top one.
        Navigator *nav = navigator();
        if (nav && nav->top())
            return nav->top();
        return gate() ? gate()->screen() : nullptr;
    }
    // Null when a page of another type is on top. This lets a wait such as topAs<HomeScreen>() &&
    // settled() test for the page's arrival and its state in one condition, without touching a
    // wrong type.
    template <typename T> T *topAs() const { return qobject_cast<T *>(top()); }
    HomeScreen *home() const { return topAs<HomeScreen>(); }
    // The arguments go in through one multi-argument arg() call, which replaces all the markers at
    // once; chained calls would misread a "%1" that happened to occur in a step name or in a
    // channel's name.
    QString failure(const QString &what) const {
        QObject *screen = top();
        return QStringLiteral("[%1] step \"%2\": %3 (top screen: %4, focus: %5)")
            .arg(m_lang, m_step, what,
                 screen ? QString::fromLatin1(screen->metaObject()->className())
                        : QStringLiteral("none"),
                 focusPath());
    }

    // --- keys ------------------------------------------------------------------------------

    Qt::Key forward() const { return m_lang == "ar" ? Qt::Key_Left : Qt::Key_Right; }
    // Forward and backward follow the reading direction. In Arabic the rows are mirrored, so the
    // way back to the start of a row is Right, where in English it is Left. Steps that use these
    // two need no separate path for each language.
    Qt::Key backward() const { return m_lang == "ar" ? Qt::Key_Right : Qt::Key_Left; }

    // --- pictures --------------------------------------------------------------------------

    void beginStep(const QString &step) {
        m_step = step;
        // The time runs from the start of the pass, application start included: 12340 ms is
        // printed as 12.3 s.
        qInfo("%s %5.1f s  %s", qPrintable(m_lang), m_clock.elapsed() / 1000.0, qPrintable(step));
    }
    // Numbered in walk order, in a folder per language.
    void shot(const QString &name) {
        // Left before the counter moves and before any folder is named, so a run without pictures
        // does no work here.
        if (g_shots.isEmpty())
            return;
        // Set again for each picture because the language, and with it the folder, changes between
        // passes.
        setShotFolder(QDir(g_shots).filePath(m_lang));
        // The number is padded to two digits so that the files sort in walk order: the first
        // picture of a pass is named "01-setup", the tenth begins with "10-".
        ViewDriver::shot(QStringLiteral("%1-%2").arg(++m_shotIndex, 2, 10, QChar('0')).arg(name));
    }

    // --- the walk's pieces -----------------------------------------------------------------

    void startApp() {
        // The view of the former pass has to go first, before the data folders and the store are
        // changed beneath the application running in it.
        m_view.reset();
        // A fresh data folder for each pass; the platform's own default location is used.
        const QString base = m_home.filePath(m_lang);
        // These must be set before Store::defaultDataDir() is asked below, since the default
        // location is derived from the environment. The Arabic pass, for instance, gets "ar/data"
        // inside m_home and so knows nothing of the playlist and PIN made in the English one.
        qputenv("XDG_DATA_HOME", QDir(base).filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(base).filePath("config").toUtf8());
        qputenv("XDG_CACHE_HOME", QDir(base).filePath("cache").toUtf8());
        // The same set of services goes to the store and to the application, so both use one
        // secure store.
        const Platform services = m_desktop.services(QStringLiteral(ZELTO_VERSION));
        // The language a user picked on an earlier run.
        test::awaitOr(Store::init(Store::defaultDataDir(), services.secrets), 60s,
                      "the store to open");
        // Done before appMain(), so that the first page is already built in the walk's language
        // and the text and direction do not change under the first steps.
        test::awaitOr(setLang(m_lang), 60s, "the language change");

        m_view = std::make_unique<QQuickView>();
        m_view->setTitle(QStringLiteral("zeltoplayer"));
        m_view->setColor(QColor(0x0B, 0x12, 0x20));
        // The size matters to later checks: the live section has to be wide enough to show the
        // guide beside the channels, and the programme dialog is expected to measure 620 by 560 in
        // this window.
        m_view->resize(1280, 720);
        // The window is shown only after the application has started. A failure here leaves
        // startApp() alone, so walk() tests for it before the first step.
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        // An unexposed window neither draws nor reliably takes the focus, and the steps depend on
        // both.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        setWindow(m_view.get());
    }

    // From the dashboard's header down to the cards and onto "LIVE TV".
    void openLiveCard() {
        // Expects the dashboard on top, and waits for it to settle because keys pressed during a
        // page change could reach the page being left.
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "the dashboard", kUiMs);
        // Where Down lands depends on which header button had the focus, so either a card or an
        // option tile will do here; the next line sorts it out.
        WALK_CHECK(
            pressUntil(
                Qt::Key_Down,
                [&] { return focused().startsWith("card_") || focused().startsWith("option_"); },
                4),
            "Down reaches the cards and options");
        // LIVE TV is the first card, so going backward ends on it from another card as well as
        // from an option tile.
        WALK_CHECK(moveTo(backward(), "card_LIVE TV"), "the LIVE TV card takes the focus");
        key(Qt::Key_Return);
        WALK_WAIT(topAs<HomeScreen>() && settled(), "the live section to open", kUiMs);
        // The page opens at once but its channels come from the server, hence the longer limit.
        // home() is tested again because each poll evaluates the whole condition anew.
        WALK_WAIT(home() && home()->body() == "grid", "the channel grid", kLoadMs);
    }

    // The live channels show beside the guide on wide windows, else as a grid of tiles.
    QString channelView() const {
        // Callers use whichever name comes back in the same way, since both lists offer "count"
        // and "currentIndex". The answer depends on the page now on show and should be asked for
        // after the section has opened.
        return find("splitChannels") ? QStringLiteral("splitChannels") : QStringLiteral("tileGrid");
    }

    // The names in the order the section lists them, after search, category and sort have been
    // applied. It is read from the data, so entries scrolled out of sight are included.
    QStringList names() const {
        QStringList out;
        if (!home())
            return out;
        for (const ContentItem &item : home()->visible())
            out.append(item.text(key::name));
        return out;
    }
    bool allInCategory(const QString &id) const {
        const QList<ContentItem> items = home() ? home()->visible() : QList<ContentItem>();
        // The test for an empty list is needed because std::all_of is true for an empty range;
        // without it a category that lost all its channels would pass.
        return !items.isEmpty() && std::all_of(items.begin(), items.end(), [&](const auto &item) {
            return item.text(key::category_id) == id;
        });
    }
    // Looks through the section's category data rather than the drawn rows, so a category counts
    // as listed even when its row is scrolled away.
    bool listed(const QString &categoryId) const {
        if (!home())
            return false;
        for (const QVariant &entry : home()->categories()) {
            if (entry.toMap().value("id").toString() == categoryId)
                return true;
        }
        return false;
    }
    // Types the PIN into the open PIN dialog.
    void enterPin(const QByteArray &pin) {
        // The dialog and the focus in its field are both awaited, since characters typed before
        // that would go to the page below.
        WALK_WAIT(topAs<PinDialog>() && focused() == "pinField", "the PIN dialog with its field",
                  kUiMs);
        type(pin);
        // Reads the text back so that a lost key press fails here and not later as a PIN that was
        // refused. The dialog is left open: confirming is up to the caller, because new and
        // existing PINs are confirmed in different ways.
        WALK_WAIT(topAs<PinDialog>()->text() == QString::fromLatin1(pin), "the typed PIN", kUiMs);
    }

    // --- programme guides ------------------------------------------------------------------

    // The most guide requests the devpanel has answered at once so far, from its log.
    int mostGuidesInFlight(int *requests) const {
        QFile log(m_home.filePath("devpanel.log"));
        int most = 0;
        *requests = 0;
        // A log that cannot be opened gives -1 with no requests, which the caller's lower bounds
        // reject. An unreadable log therefore can't pass as a quiet one.
        if (!log.open(QIODevice::ReadOnly))
            return -1;
        // Picks the last number from lines such as "guide request 12: channel 7, 3 in flight",
        // here 3. Other output of the devpanel doesn't match and is passed over.
        static const QRegularExpression line(
            QStringLiteral("^guide request \\d+: .*, (\\d+) in flight$"));
        for (const QByteArray &text : log.readAll().split('\n')) {
            const auto match = line.match(QString::fromUtf8(text));
            if (match.hasMatch()) {
                ++*requests;
                // The maximum covers the whole log since the devpanel started, so in the second
                // pass it includes the requests of the first.
                most = std::max(most, match.captured(1).toInt());
            }
        }
        return most;
    }

    // The live section beside the selected channel's guide, on this wide window.
    void splitSteps(int row) {
        // Starts in the live section with the focus in the channel list on `row`, and ends on the
        // dashboard.
        beginStep("live beside the guide");
        LiveSplit *split = home() ? home()->split() : nullptr;
        WALK_CHECK(split && find("liveSplit") && split->active(),
                   "the split view on a wide window");
        WALK_CHECK(focusInside("splitChannels"), "the channel column has the focus");
        key(Qt::Key_Down);
        // Selection follows the focus here without Return: with row 4 current, one Down must
        // select row 5 and bring up its guide.
        WALK_WAIT(split->selected() == row + 1, "the next channel selected where the focus rests",
                  kUiMs);
        // Taken from the section's own list, so the preview is compared with the channel that
        // really stands in that row under the present filter and order.
        const QString name = home()->visible().value(row + 1).text(key::name);
        WALK_WAIT(text("splitName") == name, "the preview of " + name, kUiMs);
        // The guide is fetched from the devpanel, which delays its answers, so this wait has the
        // longer limit. The prefix is translated, then followed by a colon in either language.
        WALK_WAIT(!split->guideLoading() && split->statusLine().startsWith(zelto::tr("Now") + ": "),
                  "the programme on now in the preview", kLoadMs);
        WALK_WAIT(!split->nowTitleAt(row + 1).isEmpty(), "its title under the channel's name",
                  kUiMs);
        WALK_CHECK(!split->programmeList().isEmpty(), "today's programmes listed");
        shot("live-split");
        WALK_CHECK(pressUntil(
                       forward(), [&] { return focusInside("splitPreview"); }, 3),
                   "the arrow across to the preview");
        WALK_CHECK(pressUntil(
                       Qt::Key_Down, [&] { return focusInside("splitProgrammes"); }, 6),
                   "Down to the programmes");
        shot("live-split-programmes");
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "back on the dashboard", kUiMs);
    }

    // From the dashboard: an option tile by its label.
    void openOption(const QString &label) {
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "the dashboard", kUiMs);
        // The option tiles stand in a column past the cards, so forward reaches them from
        // whichever card has the focus.
        WALK_CHECK(pressUntil(
                       forward(), [&] { return focused().startsWith("option_"); }, 6),
                   "the option tiles");
        // Climbs to the top of the column first. From there a search going Down can find each
        // tile, wherever in the column the focus came in.
        WALK_CHECK(pressUntil(
                       Qt::Key_Up, [&] { return focused() == "option_LIVE WITH EPG"; }, 8),
                   "the first option tile");
        // Object names carry the English label in both languages, so the same `label` works in the
        // Arabic pass.
        WALK_CHECK(moveTo(Qt::Key_Down, "option_" + label, 8), "the tile " + label);
        key(Qt::Key_Return);
    }

    // Whether the focused box of the grid replays from the archive.
    static bool focusedCatchup(GuideGridScreen *grid) {
        // Asks the guide of the focused row's channel. A negative focusEntry() means the channel's
        // name has the focus and not a programme.
        const QString id = grid->channels()->channel(grid->focusRow()).text(key::stream_id);
        const QList<GuideEntry> entries = grid->guides()->entries(id);
        // Both bounds are tested before the entry is read, since the guide may still be empty or
        // the focus may rest on the name column.
        return grid->focusEntry() >= 0 && grid->focusEntry() < entries.size() &&
               GuideTimes::of(entries[grid->focusEntry()]).catchup(grid->now());
    }

    void gridSteps() {
        beginStep("guide grid");
        openOption("TV GUIDE");
        WALK_WAIT(topAs<GuideGridScreen>() && settled(), "the guide grid", kUiMs);
        // The pointer is kept through the whole step, which holds because the grid stays open
        // beneath the player; the later comparison top() == grid relies on that.
        auto *grid = topAs<GuideGridScreen>();
        WALK_WAIT(!grid->loading() && grid->channels()->count() == 300, "its 300 channels",
                  kLoadMs);
        WALK_WAIT(grid->guides()->isDone(grid->channels()->channel(0).text(key::stream_id)),
                  "the first row's guide", kLoadMs);
        // Rows list only the boxes near the part in sight, so look for the first one reaching it;
        // the row's first programme may lie hours before the left edge, depending on the hour.
        const auto firstInSight = [&] {
            // A box reaches the part in sight when its right edge lies past the scroll offset.
            // With an offset of 260, a box at 0 that is 200 wide ends at 200 and is skipped, while
            // one at 240 that is 60 wide ends at 300 and is taken. With no such box the result is
            // -1.
            for (const GuideBox &box : grid->boxesOf(0))
                if (box.left + box.width > grid->offset())
                    return box.entry;
            return -1;
        };
        // The data may be ready before the boxes are drawn, so the drawn item is looked up too.
        // Its name is made of the row and the entry's index in the guide.
        WALK_WAIT(firstInSight() >= 0 && find("guideBox_0_" + QString::number(firstInSight())),
                  "the first row's programmes drawn", kUiMs);
        WALK_CHECK(grid->offset() == 260, "the current hour at the left edge");
        shot("guide-grid");

        beginStep("guide grid by keyboard");
        WALK_CHECK(pressUntil(
                       Qt::Key_Down, [&] { return focusInside("guideList"); }, 4),
                   "Down into the channels");
        // A focus entry below zero is the name column, which is where moving down from the header
        // should arrive.
        WALK_CHECK(grid->focusRow() == 0 && grid->focusEntry() < 0, "the first channel's name");
        // Down the channels to one whose archive holds a programme on the axis.
        int row = 0;
        // Goes down one row at a time, and only while nothing suitable was found, so on leaving
        // the loop the focus is on `row`. If no row qualifies the loop ends with row at 40, which
        // the check after it reports.
        for (; row < 40; ++row) {
            WALK_CHECK(grid->focusRow() == row, "the focus on row " + QString::number(row));
            const QString id = grid->channels()->channel(row).text(key::stream_id);
            // The row's guide has to be complete before its boxes are examined; otherwise a row
            // still loading would be passed over as one without an archive.
            WALK_WAIT(grid->guides()->isDone(id), "the guide of row " + QString::number(row),
                      kLoadMs);
            bool found = false;
            for (const GuideBox &box : grid->boxesOf(row))
                found = found || box.times.catchup(grid->now());
            if (found)
                break;
            key(Qt::Key_Down);
        }
        WALK_CHECK(row < 40, "a channel with a past programme to replay");
        // Leaves the name column for the programmes. A programme that can be replayed lies in the
        // past, so the walk then goes backward along the row until the focused entry qualifies.
        key(forward());
        WALK_CHECK(grid->focusEntry() >= 0, "the arrow into the programmes");
        WALK_CHECK(pressUntil(
                       backward(), [&] { return focusedCatchup(grid); }, 8),
                   "back through time to a programme kept in the archive");
        // The channel and the programme's title are taken before Return, while the focus still
        // points at them; the player's title is put together from these two.
        const ContentItem channel = grid->channels()->channel(row);
        const QString id = channel.text(key::stream_id);
        const QString programme =
            grid->guides()->entries(id).value(grid->focusEntry()).text(key::title);
        // Waits until the focused box is drawn before the offset is noted, so the value compared
        // on return is the position after the grid has followed the focus.
        WALK_WAIT(find(QStringLiteral("guideBox_%1_%2").arg(row).arg(grid->focusEntry())),
                  "the focused box in sight", kUiMs);
        const double offset = grid->offset();
        shot("guide-grid-catchup");

        beginStep("catch-up");
        key(Qt::Key_Return);
        const QString title = channel.text(key::name) + " - " + programme;
        WALK_WAIT(topAs<PlayerScreen>() && find("video"), "the player", kUiMs);
        auto *player = topAs<PlayerScreen>();
        WALK_CHECK(player->title() == title, "the player named " + title);
        // The address shows that the archive is being played and not the channel's live stream,
        // which would draw frames just as well.
        WALK_CHECK(!player->live() && player->inputs().url.contains("/timeshift/"),
                   "the programme played from the archive");
        // The playing state alone does not show that a picture arrived, so the video item must
        // also have drawn more than one frame.
        WALK_WAIT(player->playing() && find("video")->property("framesRendered").toInt() > 1,
                  "libmpv playing the archived programme", kLoadMs);
        WALK_CHECK(!player->hasError(), "no playback error");
        shot("catchup-player");
        key(Qt::Key_Escape);
        // Compares the pointer and not just the type: Back must lead to the same grid, with its
        // offset and focused row kept, rather than to a newly built one.
        WALK_WAIT(top() == grid && settled(), "the grid again", kUiMs);
        WALK_CHECK(grid->offset() == offset && grid->focusRow() == row, "the grid as it was left");
        int requests = 0;
        const int most = mostGuidesInFlight(&requests);
        // At least one request must have been logged, or the upper bound would hold without having
        // tested anything. The limit comes from the queue's own constant, so the check follows it
        // when it changes.
        WALK_CHECK(requests > 0 && most >= 1 && most <= GuideQueue::kMaxInFlight,
                   QStringLiteral("at most four guide requests at once (%1 of %2)")
                       .arg(most)
                       .arg(requests));
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "back on the dashboard", kUiMs);
    }

    // From the dashboard's MULTISCREEN tile: a channel chosen for the first tile by keyboard
    // plays there, and Back returns to the dashboard with the tile's player gone.
    void multiScreenStep() {
        beginStep("multi-screen");
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "the dashboard", kUiMs);
        WALK_CHECK(
            pressUntil(
                Qt::Key_Down,
                [&] { return focused().startsWith("card_") || focused().startsWith("option_"); },
                4),
            "Down reaches the cards and options");
        WALK_CHECK(pressUntil(
                       forward(), [&] { return focused().startsWith("option_"); }, 6),
                   "the option tiles");
        const QString tile = QStringLiteral("option_MULTISCREEN");
        // The search runs Down and then, if that fails, Up, because the focus may have entered the
        // column of tiles above or below this one.
        WALK_CHECK(moveTo(Qt::Key_Down, tile, 8) || moveTo(Qt::Key_Up, tile, 8),
                   "the MULTISCREEN tile");
        key(Qt::Key_Return);
        // The page's loading state is part of the wait, as its channel list has to be there before
        // the picker can offer anything.
        WALK_WAIT(topAs<MultiScreen>() && !topAs<MultiScreen>()->loading() && settled(),
                  "the multi-screen page", kLoadMs);
        WALK_WAIT(focused() == "tile0", "the first tile to take the focus", kUiMs);
        shot("multiscreen-empty");

        key(Qt::Key_Return);
        WALK_WAIT(topAs<ChannelPicker>() && focused() == "pickerSearch",
                  "the channel picker with its search field", kUiMs);
        type("metro");
        // An empty result doesn't count as found, since std::all_of would accept it. The wait
        // therefore ends only when rows are shown and each begins with the name searched for, not
        // while the unfiltered list still stands.
        const auto found = [&] {
            const QStringList rows = topAs<ChannelPicker>()->rows();
            return !rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const QString &r) {
                return r.startsWith("Metro News");
            });
        };
        WALK_WAIT(found(), "only Metro News channels found", kUiMs);
        // Noted before Return, because the picker and its rows are gone by the time the tile is
        // checked against this name.
        const QString chosen = topAs<ChannelPicker>()->rows().constFirst();
        shot("multiscreen-picker");
        // The first Return moves from the search field into the list and the second picks the
        // channel, so the focus is awaited in between.
        key(Qt::Key_Return);
        WALK_WAIT(focused() == "pickerList", "Enter leads to the found channel", kUiMs);
        key(Qt::Key_Return);
        WALK_WAIT(topAs<MultiScreen>() && focused() == "tile0", "the tile to have the focus back",
                  kUiMs);
        auto *multi = topAs<MultiScreen>();
        WALK_CHECK(multi->slot(0).name == chosen, chosen + " in the first tile");
        // The player exists before it plays and plays before its picture size is known, so all
        // three are tested, in that order. A width above 0 means the video stream was opened and
        // not just the sound.
        WALK_WAIT(multi->slot(0).player && multi->slot(0).player->isPlaying() &&
                      multi->slot(0).player->width() > 0,
                  "libmpv playing " + chosen + " in the tile", kLoadMs);
        // The lookup is limited to the first tile, so a video item in another tile could not
        // satisfy it.
        WALK_WAIT(findIn(find("tile0"), "tileVideo") &&
                      findIn(find("tile0"), "tileVideo")->property("framesRendered").toInt() > 1,
                  "frames drawn in the tile", kLoadMs);
        shot("multiscreen-playing");

        // A weak pointer that turns null when the player is destroyed. Holding an owning pointer
        // here would keep the player alive and defeat the wait below. `multi` itself must not be
        // used after Escape, since its page is closed.
        const QPointer<QObject> player = multi->slot(0).player.get();
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "back on the dashboard", kUiMs);
        WALK_WAIT(!player, "the tile's player let go", kUiMs);
        shot("multiscreen-back");
    }

    // Up or down through a page until the named control has the focus.
    bool reach(const QString &name) {
        // Tries Down first and then Up with twice the limit: up to 30 presses may be needed just
        // to get back to the starting point, which leaves 30 for the part of the page above it.
        return pressUntil(
                   Qt::Key_Down, [&] { return focused() == name; }, 30) ||
               pressUntil(
                   Qt::Key_Up, [&] { return focused() == name; }, 60);
    }
    // Sideways in either direction, as the current language lays the row out.
    bool sideTo(const QString &name) {
        // Uses the plain arrow keys because the settings step changes the layout's direction while
        // m_lang stays the same, so forward() and backward() would point the wrong way. Left gets
        // 8 presses: 4 to undo the ones to the Right and 4 more beyond the start.
        return moveTo(Qt::Key_Right, name, 4) || moveTo(Qt::Key_Left, name, 8);
    }
    SettingsScreen *settings() const { return topAs<SettingsScreen>(); }

    // From the dashboard into the settings: the language switched there and back, the PIN
    // removed and set again, and a problem report sent, all by keyboard.
    void walkSettings() {
        beginStep("settings");
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "the dashboard", kUiMs);
        // Up may arrive at one of three header buttons, depending on where the focus was. The
        // settings button is the last of them in reading order, so forward then finds it from
        // each.
        WALK_CHECK(pressUntil(
                       Qt::Key_Up,
                       [&] {
                           return focused() == "refreshAll" || focused() == "playlistsButton" ||
                                  focused() == "settingsButton";
                       },
                       6),
                   "Up to the header");
        WALK_CHECK(moveTo(forward(), "settingsButton", 4), "the settings button");
        key(Qt::Key_Return);
        WALK_WAIT(settings() && settled(), "the settings page", kUiMs);
        WALK_WAIT(focused() == "profile_0", "the first playlist to take the focus", kUiMs);
        // The subscription is asked of the server, so the line built from it can't be compared
        // before the answer is in.
        WALK_WAIT(settings()->planKnown(), "the subscription state", kLoadMs);
        WALK_CHECK(settings()->subscriptionLine() ==
                       zelto::tr("Playlist subscription") + ": " +
                           zelto::tr("%n days remaining", settings()->plan().days.value_or(-1)),
                   "the devpanel account's days remaining: " + settings()->subscriptionLine());
        // A loose bound, because the remaining days depend on when the account was set up and on
        // the hour. A count of 364 passes; an answer without a count becomes 0 and fails.
        WALK_CHECK(settings()->plan().days.value_or(0) > 300, "about a year left");
        shot("settings");

        beginStep("switch the language");
        const QString other = m_lang == "ar" ? "en" : "ar";
        WALK_CHECK(pressUntil(
                       Qt::Key_Down, [&] { return focused().startsWith("lang_"); }, 30),
                   "down to the languages");
        WALK_CHECK(sideTo("lang_" + other), "the other language");
        key(Qt::Key_Return);
        // Checks the running language and the stored one, as the choice must also hold at the next
        // start.
        WALK_WAIT(appLang() == other && Store::lang() == other, "the language switched", kUiMs);
        // The expected text is translated again at each poll, so it is in the new language too.
        // The wait ends only once the visible title has followed.
        WALK_WAIT(text("settingsTitle") == zelto::tr("Settings"), "the title in the new language",
                  kUiMs);
        WALK_CHECK(AppState::instance()->rightToLeft() == (other == "ar"), "the text direction");
        // The page is re-laid in the other direction, and the focus must survive that for a
        // keyboard user to be able to switch back.
        WALK_CHECK(focused() == "lang_" + other, "the focus stays on the language");
        shot("settings-" + other);
        WALK_CHECK(sideTo("lang_" + m_lang), "back to the walk's language");
        key(Qt::Key_Return);
        WALK_WAIT(appLang() == m_lang, "the language switched back", kUiMs);
        WALK_WAIT(text("settingsTitle") == zelto::tr("Settings"), "the title switched back", kUiMs);

        beginStep("remove and set the PIN");
        // Depends on the step in walk() that locked a category, where the PIN 1234 was set.
        // walkSettings() can't run on its own.
        WALK_CHECK(Store::hasPin(), "the PIN set earlier");
        WALK_CHECK(reach("removePinRow"), "the Remove PIN entry");
        key(Qt::Key_Return);
        // An existing PIN is confirmed with Return straight from the field, whereas a new one
        // below is saved through the dialog's button.
        enterPin("1234");
        if (QTest::currentTestFailed())
            return;
        key(Qt::Key_Return);
        WALK_WAIT(!Store::hasPin() && settings() && !find("removePinRow"), "the PIN removed",
                  kUiMs);
        WALK_CHECK(findIn(find("setPinRow"), "rowTitle")->property("text") == "Set PIN",
                   "the entry reads Set PIN");
        WALK_CHECK(reach("setPinRow"), "the Set PIN entry");
        key(Qt::Key_Return);
        // Differs from the first PIN, so checkPin("2468") proves that the new one was stored and
        // not that the old one was still there.
        enterPin("2468");
        if (QTest::currentTestFailed())
            return;
        // Down leaves the field for one of the dialog's buttons. Which one is left open, and the
        // sideways move then finds the button that saves.
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return focused().startsWith("pin") && focused() != "pinField"; }, 2),
                   "Down to the dialog's buttons");
        WALK_CHECK(moveTo(forward(), "pinConfirm", 2), "the SAVE button");
        key(Qt::Key_Return);
        WALK_WAIT(Store::hasPin() && Store::checkPin("2468") && settings(), "the new PIN", kUiMs);
        WALK_WAIT(find("removePinRow"), "Remove PIN back in the list", kUiMs);
        shot("settings-pin");

        beginStep("report a problem");
        WALK_CHECK(reach("reportRow"), "the Report a problem entry");
        key(Qt::Key_Return);
        WALK_WAIT(topAs<ReportDialog>() && focused() == "category_playback",
                  "the report dialog with its first category focused", kUiMs);
        WALK_CHECK(pressUntil(
                       Qt::Key_Down, [&] { return focused() == "reportText"; }, 3),
                   "down to the description");
        type("No picture on channel 5");
        WALK_WAIT(topAs<ReportDialog>()->text() == "No picture on channel 5", "the typed text",
                  kUiMs);
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return focused() == "reportSend" || focused() == "reportClose"; }, 3),
                   "down to the buttons");
        WALK_CHECK(moveTo(forward(), "reportSend", 2), "the SEND button");
        shot("report");
        key(Qt::Key_Return);
        // Awaits both the return to the settings page and the message on it. The text is compared
        // in English in both passes, and the longer limit covers the request to the server.
        WALK_WAIT(settings() && text("toastText") == "Thank you, your report was sent.",
                  "the service's thanks on the settings page", kLoadMs);
        shot("report-sent");

        beginStep("leave the settings");
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "back on the dashboard", kUiMs);
    }

    void dialogSteps() {
        beginStep("programme dialog");
        openOption("LIVE WITH EPG");
        WALK_WAIT(home() && home()->guideMode() && settled(), "the live section with guides",
                  kUiMs);
        // In guide mode the channels show as tiles even on this wide window, so the tile grid is
        // asked for by name instead of through channelView().
        WALK_WAIT(home()->body() == "grid" && find("tileGrid"), "the channel tiles", kLoadMs);
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return focusInside("tileGrid") || focusInside("categoryList"); }, 3),
                   "Down below the header");
        WALK_CHECK(pressUntil(
                       forward(), [&] { return focusInside("tileGrid"); }, 3),
                   "the tiles");
        // The grid may hold the focus with no tile current, an index of -1. One arrow press makes
        // a tile current, which the next lines need to know the channel's name.
        if (find("tileGrid")->property("currentIndex").toInt() < 0)
            key(forward());
        const int tile = find("tileGrid")->property("currentIndex").toInt();
        const QString name = home()->visible().value(tile).text(key::name);
        key(Qt::Key_Return);
        WALK_WAIT(topAs<EpgDialog>() && !topAs<EpgDialog>()->loading(), "the programme dialog",
                  kLoadMs);
        auto *dialog = topAs<EpgDialog>();
        // The line starts in the interface's direction; the name keeps its own inside it.
        const QString mark = m_lang == "ar" ? QStringLiteral("\u200F") : QStringLiteral("\u200E");
        // The title is a direction mark, then the name between U+2068 and U+2069, which isolate it
        // from the text around it, then " - TV guide". An Arabic name in an English title, or the
        // reverse, thus can't reorder the rest. The ending is the same in both passes.
        WALK_CHECK(dialog->title() == mark + "\u2068" + name + "\u2069 - TV guide",
                   "the dialog of " + name);
        WALK_CHECK(!dialog->rowList().isEmpty(), "its programmes");
        WALK_CHECK(find("epgPanel") && find("epgPanel")->width() == 620 &&
                       find("epgPanel")->height() == 560,
                   "the dialog 620 by 560 on this window");
        WALK_WAIT(focused() == "epgWatch", "the live button to take the focus", kUiMs);
        shot("programme-dialog");
        key(Qt::Key_Down);
        WALK_WAIT(focusInside("epgList"), "Down to the programmes", kUiMs);
        shot("programme-dialog-list");
        key(Qt::Key_Escape);
        // The first Escape closes just the dialog and uncovers the section; the second one leaves
        // the section.
        WALK_WAIT(topAs<HomeScreen>() && !find("epgPanel"), "the dialog closed", kUiMs);
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "back on the dashboard", kUiMs);
    }

    // The order is fixed by where each part begins: the split view continues from the live section
    // that walk() left open and needs its row, while the other two start from the dashboard the
    // part before them returned to. The last needs no check here, as the caller makes it.
    void guideWalk(int row) {
        splitSteps(row);
        if (QTest::currentTestFailed())
            return;
        gridSteps();
        if (QTest::currentTestFailed())
            return;
        dialogSteps();
    }

    // From the dashboard's cards onto the one titled `card`, into its section and its grid.
    void openSection(const QString &card) {
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "the dashboard", kUiMs);
        // The cards lie below the header and before the column of option tiles, where the focus
        // is left by a walk through the options.
        const auto onCard = [&] { return focused().startsWith("card_"); };
        // From the option column the cards lie backward, from the header they lie below. A fixed
        // direction would fail for one of the two.
        WALK_CHECK(focused().startsWith("option_") ? pressUntil(backward(), onCard, 4)
                                                   : pressUntil(Qt::Key_Down, onCard, 4),
                   "the arrows reach the cards");
        // Goes to the first card and then forward to the wanted one, so the result doesn't depend
        // on which card the focus entered.
        WALK_CHECK(moveTo(backward(), "card_LIVE TV", 4) && moveTo(forward(), "card_" + card, 4),
                   "the " + card + " card takes the focus");
        key(Qt::Key_Return);
        WALK_WAIT(topAs<HomeScreen>() && settled(), "the section to open", kUiMs);
        WALK_WAIT(home() && home()->body() == "grid", "the grid", kLoadMs);
    }

    // Down below the header, then beside the category column into the grid.
    void intoGrid() {
        // Down can arrive in the category column or in the grid, depending on which header control
        // was above; forward then crosses from the column into the grid.
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return focusInside("tileGrid") || focusInside("categoryList"); }, 4),
                   "Down below the header");
        WALK_CHECK(pressUntil(
                       forward(), [&] { return focusInside("tileGrid"); }, 4),
                   "into the grid");
    }

    // Plays from the details page until frames show, then goes back to it.
    void playsAndReturns(DetailScreen *detail, const QString &title) {
        // Waiting for a page other than the details page comes first, since the title and playing
        // state are read from whatever is on top.
        WALK_WAIT(top() != detail && find("video"), "the player page", kUiMs);
        WALK_WAIT(top()->property("title") == title, "the player to name " + title, kUiMs);
        WALK_WAIT(top()->property("playing").toBool() &&
                      find("video")->property("framesRendered").toInt() > 1,
                  "libmpv drawing frames of " + title, kLoadMs);
        shot("details-playing");
        key(Qt::Key_Escape);
        // Back must uncover the very same details page, so the caller's `detail` pointer stays
        // valid for what follows.
        WALK_WAIT(top() == detail && settled(), "the details page again", kUiMs);
    }

    // A movie's details: the metadata with its pictures and cast, and "Watch Now" plays it.
    void walkMovieDetails() {
        beginStep("movie details");
        key(Qt::Key_Escape);
        openSection("MOVIES");
        if (QTest::currentTestFailed())
            return;
        intoGrid();
        // Index 0 is made current directly, so the tile that Return opens is the movie noted here,
        // whichever tile the focus came in on.
        const ContentItem movie = home()->visible().value(0);
        find("tileGrid")->setProperty("currentIndex", 0);
        key(Qt::Key_Return);
        WALK_WAIT(topAs<DetailScreen>() && settled(), "the details page", kUiMs);
        auto *detail = topAs<DetailScreen>();
        WALK_WAIT(!detail->metadataLoading() && detail->metadata(), "the metadata", kLoadMs);
        WALK_WAIT(focused() == "watchNow", "Watch Now to take the focus", kUiMs);
        // The list's name carries the year and the metadata keeps it apart: the title "Harbour"
        // with the year 2019 must equal the list entry "Harbour (2019)".
        WALK_CHECK(detail->title() + " (" + detail->metadata()->value("year").toString() + ")" ==
                       movie.text(key::name),
                   "the metadata's title");
        WALK_CHECK(!detail->castRows().isEmpty() && find("castStrip"), "the cast");
        // Status 1 is Image.Ready in Qt Quick, so the picture was fetched and decoded, not merely
        // given an address.
        WALK_WAIT(find("detailPoster")->childItems().value(0)->property("status").toInt() == 1,
                  "the poster from the devpanel", kLoadMs);
        shot("movie-details");
        key(Qt::Key_Return);
        playsAndReturns(detail, movie.text(key::name));
        if (QTest::currentTestFailed())
            return;
        WALK_WAIT(focused() == "watchNow", "Watch Now to have the focus back", kUiMs);
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<HomeScreen>() && settled(), "the movies again", kUiMs);
    }

    // A series of ten seasons and specials: the seasons in order, an episode of the second
    // season plays.
    void walkSeriesDetails() {
        beginStep("series details");
        // Leaves the movies section, which walkMovieDetails() left open, for the dashboard that
        // openSection() expects.
        key(Qt::Key_Escape);
        openSection("SERIES");
        if (QTest::currentTestFailed())
            return;
        WALK_CHECK(moveTo(forward(), "searchField", 8), "the search field");
        type("voyage");
        // The one result and the end of the computation are both awaited; the tile opened next
        // must come from the filtered list.
        WALK_WAIT(home() && home()->count() == 1 && !home()->computing(), "the one voyage", kUiMs);
        intoGrid();
        const ContentItem show = home()->visible().value(0);
        key(Qt::Key_Return);
        WALK_WAIT(topAs<DetailScreen>() && settled(), "the details page", kUiMs);
        auto *detail = topAs<DetailScreen>();
        WALK_WAIT(!detail->episodesLoading() && !detail->metadataLoading(),
                  "the seasons and the metadata", kLoadMs);
        QStringList keys;
        for (const Season &season : detail->seasons())
            keys.append(season.key);
        // Keys are strings, and plain text order would put "10" before "2". The check asks for
        // number order, with the specials, season "0", moved behind season 10 instead of standing
        // first.
        WALK_CHECK(keys == (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "0"}),
                   "the seasons in order, specials last: " + keys.join(','));
        WALK_WAIT(focused() == "watchNow", "Watch Now to take the focus", kUiMs);
        shot("series-details");
        WALK_CHECK(moveTo(Qt::Key_Down, "season_1", 4), "Down to the first season");
        WALK_CHECK(moveTo(forward(), "season_2", 2), "the second season");
        // Moving the focus onto a season doesn't choose it; Return does, and the episode rows
        // below belong to the chosen season.
        key(Qt::Key_Return);
        WALK_WAIT(detail->selectedSeason() == "2", "the second season chosen", kUiMs);
        WALK_CHECK(moveTo(Qt::Key_Down, "episode_0", 4), "Down to the first episode");
        key(Qt::Key_Down);
        WALK_CHECK(focused() == "episode_1", "the second episode");
        shot("series-season");
        // Index 1 matches the focused "episode_1", as both count from 0. It is read before
        // playback so the player's title can be compared with "series - episode".
        const ContentItem episode = detail->selectedEpisodes().value(1);
        key(Qt::Key_Return);
        playsAndReturns(detail, show.text(key::name) + " - " + episode.text(key::title));
        if (QTest::currentTestFailed())
            return;
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<HomeScreen>() && settled(), "the series again", kUiMs);
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "the dashboard again", kUiMs);
    }

public:
    ProductWalkTest() : test::ViewDriver(FocusName::Control) {}

private Q_SLOTS:
    void initTestCase() {
        // Runs once before both passes. A failure here makes Qt Test skip the walk, so the steps
        // can count on a running devpanel.
        QVERIFY(m_home.isValid());
        // The devpanel's streams are made once with ffmpeg and kept in the build tree.
        const QString portFile = m_home.filePath("devpanel.port");
        m_panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_panel.setStandardOutputFile(m_home.filePath("devpanel.log"));
        // The devpanel ends with this process, even when the walk crashes.
        m_panel.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Guides answer slowly, as a busy panel's do, and each request is logged with the number
        // in flight, which the guide steps check.
        m_panel.start(ZELTO_DEVPANEL_PATH,
                      {"--port", "0", "--port-file", portFile, "--cache", ZELTO_DEVPANEL_MEDIA,
                       "--guide-delay", "100", "--log-guides"});
        QVERIFY2(m_panel.waitForStarted(), "the devpanel starts");
        // Port 0 lets the system pick a free port, and the file tells which one it was. The wait
        // also ends when the process stops, so a devpanel that fails at once doesn't hold the test
        // for the full two minutes; the next check tells the two cases apart.
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(portFile) || m_panel.state() != QProcess::Running,
                                  "the devpanel's port file (its streams are made on first run)",
                                  120000);
        QVERIFY2(m_panel.state() == QProcess::Running, "the devpanel keeps running");
        QFile file(portFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Text that isn't a number gives 0, which the check below refuses.
        const int port = file.readAll().trimmed().toInt();
        QVERIFY2(port > 0, "the devpanel reports its port");
        m_site = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // Set before either pass starts the application, and inherited by nothing else, since the
        // devpanel is already running.
        qputenv("ZELTO_VENDOR_SITE", m_site.toUtf8());
    }

    void cleanupTestCase() {
        // Asks the devpanel to end and gives it ten seconds before killing it. The last wait
        // collects the process, so the QProcess isn't destroyed while it still runs.
        m_panel.terminate();
        if (!m_panel.waitForFinished(10000))
            m_panel.kill();
        m_panel.waitForFinished(10000);
    }

    // Qt Test calls this after each language, whether it passed or failed. It has to act while the
    // store of that pass is still open, because the next startApp() opens another one in which
    // these profiles are not listed.
    void cleanup() {
        // The passwords go to the real secure store; leave nothing behind there.
        for (const Profile &profile : Store::profiles())
            test::awaitOr(Store::removeProfile(profile.id), 60s, "the profile removed");
        // Puts the language back to English, so an Arabic pass, or one that failed in the middle
        // of the switch, leaves no trace in what follows.
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    // The row names allow one language to be run alone, by giving "walk:ar" on the command line.
    void walk_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void walk() {
        QFETCH(QString, lang);
        m_lang = lang;
        m_shotIndex = 0;
        // Started before the application, so the times logged by the steps include its start.
        m_clock.start();
        startApp();
        if (QTest::currentTestFailed())
            return;

        beginStep("setup page");
        // With an empty data folder there is no playlist, so the application must open on the
        // setup page.
        WALK_WAIT(topAs<LoginScreen>() && find("welcomeView"), "the playlist setup page", kLoadMs);
        WALK_WAIT(focused() == "xtreamButton", "the first button to take the focus", kUiMs);
        // The label sits inside the button rather than on it, so the texts are gathered from the
        // whole item.
        WALK_CHECK(shownTexts(find("demoButton")).contains(zelto::tr("Continue demo")),
                   "the demo button's text");
        WALK_CHECK(!topAs<LoginScreen>()->showBack(), "no way back without a playlist");
        shot("setup");

        beginStep("continue demo");
        WALK_CHECK(moveTo(forward(), "demoButton"), "the arrows reach Continue demo");
        key(Qt::Key_Return);
        WALK_WAIT(topAs<DashboardScreen>(), "the dashboard of the demo playlist", kLoadMs);
        WALK_WAIT(topAs<DashboardScreen>()->profile().type == "m3u", "the demo is an M3U list",
                  kUiMs);
        // A count above 0 for LIVE TV and one that is merely present for MOVIES show that loading
        // is over. That the demo has movies is checked apart, so an empty list is reported as such
        // and not as a timeout.
        WALK_WAIT(cardCount(topAs<DashboardScreen>(), "LIVE TV").toInt() > 0 &&
                      !cardCount(topAs<DashboardScreen>(), "MOVIES").isEmpty(),
                  "the cards to show their counts", kLoadMs);
        // The counts were read from the screen's data so far; this compares them with the label
        // actually drawn on the card.
        WALK_WAIT(find("card_LIVE TV") &&
                      findIn(find("card_LIVE TV"), "countLabel")->property("text") ==
                          cardCount(topAs<DashboardScreen>(), "LIVE TV"),
                  "the LIVE TV card to show the count", kUiMs);
        WALK_CHECK(cardCount(topAs<DashboardScreen>(), "MOVIES").toInt() > 0,
                   "the demo has movies");
        shot("dashboard-demo");

        beginStep("add a playlist");
        WALK_WAIT(focused() == "card_LIVE TV", "the first card to take the focus", kUiMs);
        WALK_CHECK(pressUntil(
                       Qt::Key_Up,
                       [&] {
                           return focused() == "refreshAll" || focused() == "playlistsButton" ||
                                  focused() == "settingsButton";
                       },
                       4),
                   "Up to the header");
        // The header reads refresh, playlists, settings in the language's direction.
        WALK_CHECK(
            moveTo(focused() == "settingsButton" ? backward() : forward(), "playlistsButton", 2),
            "the playlists button");
        key(Qt::Key_Return);
        WALK_CHECK(moveTo(Qt::Key_Down, "addPlaylistItem", 4), "Add playlist in the menu");
        shot("playlists-menu");
        key(Qt::Key_Return);
        WALK_WAIT(topAs<LoginScreen>() && find("welcomeView"), "the setup page", kUiMs);
        WALK_CHECK(topAs<LoginScreen>()->showBack(), "a way back to the dashboard");
        WALK_WAIT(focused() == "xtreamButton", "the first button to take the focus", kUiMs);
        shot("add-playlist");

        beginStep("xtream sign-in");
        // The Xtream button has the focus from the step before, so Return alone opens the form.
        key(Qt::Key_Return);
        WALK_WAIT(topAs<LoginScreen>()->formShown() && topAs<LoginScreen>()->xtreamMode(),
                  "the Xtream form", kUiMs);
        WALK_WAIT(focused() == "fName", "the name field to take the focus", kUiMs);
        type("Devpanel");
        WALK_CHECK(moveTo(Qt::Key_Down, "fServer", 2), "the server field");
        type(m_site.toLatin1());
        WALK_CHECK(moveTo(Qt::Key_Down, "fUser", 2), "the user field");
        type("demo");
        WALK_CHECK(moveTo(Qt::Key_Down, "fPass", 2), "the password field");
        type("demo");
        auto *login = topAs<LoginScreen>();
        // Makes sure that each text landed in its own field before saving; otherwise a focus that
        // skipped a field would only show as a failed sign-in.
        WALK_CHECK(login->property("server").toString() == m_site &&
                       login->property("username") == "demo" &&
                       login->property("password") == "demo",
                   "the typed server, user and password");
        WALK_CHECK(moveTo(Qt::Key_Down, "saveButton", 2), "the save button");
        shot("xtream-form");
        key(Qt::Key_Return);
        // The dashboard of the demo playlist is a DashboardScreen too, so the profile's type is
        // what shows that the new account is the one on display.
        WALK_WAIT(topAs<DashboardScreen>() && topAs<DashboardScreen>()->profile().isXtream(),
                  "the dashboard of the Xtream account", kLoadMs);
        WALK_WAIT(cardCount(topAs<DashboardScreen>(), "LIVE TV") == "300" &&
                      cardCount(topAs<DashboardScreen>(), "MOVIES").toInt() > 0 &&
                      cardCount(topAs<DashboardScreen>(), "SERIES").toInt() > 0,
                  "the devpanel's 300 channels, its movies and series on the cards", kLoadMs);
        WALK_WAIT(findIn(find("card_LIVE TV"), "countLabel")->property("text") == "300",
                  "the LIVE TV card to show 300", kUiMs);
        WALK_WAIT(focused() == "card_LIVE TV", "the first card to take the focus", kUiMs);
        // The property is true when a Text had to cut its content. It is worth testing in each
        // language, as the translated titles differ in length.
        for (const QString title : {"LIVE TV", "MOVIES", "SERIES"})
            WALK_CHECK(find("cardTitle_" + title) &&
                           !find("cardTitle_" + title)->property("truncated").toBool(),
                       "the card title " + zelto::tr(title) + " shown whole");
        shot("dashboard-xtream");

        beginStep("live section");
        openLiveCard();
        if (QTest::currentTestFailed())
            return;
        WALK_WAIT(home() && home()->count() == 300, "all 300 channels listed", kUiMs);
        WALK_WAIT(find(channelView()) && find(channelView())->property("count") == 300,
                  "300 channels in the list", kUiMs);
        WALK_WAIT(text("countText").endsWith("(300)"), "the count beside the sort control", kUiMs);
        WALK_WAIT(focused() == "homeBack", "the back button to take the focus", kUiMs);
        shot("live");

        beginStep("search");
        WALK_CHECK(moveTo(forward(), "searchField", 8), "the search field");
        type("news");
        // Waits until the typed text has reached the section and the filtering is over, so the
        // count below isn't taken from the old list.
        WALK_WAIT(home() && home()->searchText() == "news" && !home()->computing(),
                  "the search to be applied", kUiMs);
        WALK_WAIT(home() && home()->count() == 10, "10 channels named with news", kUiMs);
        for (const QString &name : names())
            WALK_CHECK(name.contains("news", Qt::CaseInsensitive), "a found channel: " + name);
        WALK_WAIT(text("countText").endsWith("(10)"), "the count to drop to 10", kUiMs);
        shot("search");

        beginStep("sort");
        // The found channels in their order before sorting, kept to show that the sort really
        // moves something.
        const QStringList byNumber = names();
        // The control has a full and a compact form, depending on the room in the header, and
        // either will do.
        WALK_CHECK(pressUntil(
                       forward(),
                       [&] { return focused() == "sortFull" || focused() == "sortCompact"; }, 12),
                   "the sort control");
        key(Qt::Key_Return);
        const QString azLabel = zelto::tr("Name A-Z");
        WALK_CHECK(pressUntil(
                       Qt::Key_Down, [&] { return focusedText() == azLabel; }, 6),
                   "\"" + azLabel + "\" in the sort menu");
        shot("sort-menu");
        key(Qt::Key_Return);
        WALK_WAIT(home() && home()->sortModeKey() == "az" && !home()->computing(),
                  "the list sorted by name", kUiMs);
        {
            const QStringList sorted = names();
            WALK_CHECK(sorted.size() == 10 && sorted != byNumber, "the order changed");
            // Compares neighbours without regard to case. A result of 0 is accepted, so two
            // channels of the same name don't count as out of order.
            for (int i = 1; i < sorted.size(); ++i)
                WALK_CHECK(sorted[i - 1].compare(sorted[i], Qt::CaseInsensitive) <= 0,
                           "names in order: " + sorted[i - 1] + " before " + sorted[i]);
            WALK_CHECK(sorted.first() == "Metro News", "Metro News first, not " + sorted.first());
        }
        // The compact control has no label to compare, so its presence is enough; the full one
        // must name the chosen order.
        WALK_WAIT(text("sortFull").startsWith(azLabel) || find("sortCompact"),
                  "the sort control to name the order", kUiMs);
        shot("sorted");

        beginStep("category");
        WALK_CHECK(moveTo(backward(), "searchField", 8), "back to the search field");
        // End puts the cursor behind the text, and four Backspaces remove the four letters of
        // "news". From the start of the field they would delete nothing.
        key(Qt::Key_End);
        key(Qt::Key_Backspace, 4);
        WALK_WAIT(home() && home()->searchText().isEmpty() && home()->count() == 300,
                  "the search cleared", kUiMs);
        WALK_CHECK(pressUntil(
                       Qt::Key_Down, [&] { return focusInside(channelView()); }, 3),
                   "Down into the channels");
        WALK_CHECK(pressUntil(
                       backward(), [&] { return focusInside("categoryList"); }, 12),
                   "the category column");
        auto *categories = find("categoryList");
        // Puts the column on its first row by hand, so that one Down leads to row 1 whatever row
        // the focus came in on. Row 0 stands before the first category.
        categories->setProperty("currentIndex", 0);
        key(Qt::Key_Down);
        WALK_CHECK(categories->property("currentIndex") == 1, "the first category is current");
        key(Qt::Key_Return);
        WALK_WAIT(home() && home()->selectedCategoryText() == "1" && !home()->computing(),
                  "the News category picked", kUiMs);
        WALK_WAIT(home() && home()->count() == 30, "30 channels in News", kUiMs);
        WALK_CHECK(allInCategory("1"), "every listed channel belongs to News");
        shot("category");

        beginStep("lock a category");
        // The settings page that holds these entries does not exist yet; the walk opens the
        // same PIN dialogs and locked-categories page it will, from the dashboard.
        key(Qt::Key_Escape);
        WALK_WAIT(topAs<DashboardScreen>() && settled(), "back on the dashboard", kUiMs);
        auto *dashboard = topAs<DashboardScreen>();
        const QString profileId = dashboard->profile().id;
        // Empty until the dialog has closed, then holds its answer, so "still open" and "refused"
        // can be told apart. It is shared because the coroutine may still write to it after walk()
        // has returned on a failure.
        auto setPin = std::make_shared<std::optional<bool>>();
        // The lambda takes what it needs as parameters and captures nothing. Parameters are copied
        // into the coroutine and live as long as it does, whereas captures would belong to the
        // lambda object, which is gone at the end of this statement while the dialog is still
        // open.
        [](Navigator *nav, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await ParentalControl::_setPin(nav);
        }(navigator(), setPin);
        enterPin("1234");
        if (QTest::currentTestFailed())
            return;
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return focused().startsWith("pin") && focused() != "pinField"; }, 2),
                   "Down to the dialog's buttons");
        WALK_CHECK(moveTo(forward(), "pinConfirm", 2), "the SAVE button");
        shot("new-pin");
        key(Qt::Key_Return);
        WALK_WAIT(setPin->has_value(), "the new PIN dialog to close", kUiMs);
        // The first star reaches the optional and the second its value. It may be read only
        // because the wait above saw that a value is there.
        WALK_CHECK(**setPin && Store::hasPin(), "the PIN stored");

        // The same pattern as for the new PIN: the coroutine ends, and fills this in, only when
        // the locked-categories page has been left again.
        auto locking = std::make_shared<std::optional<bool>>();
        [](Navigator *nav, QPointer<QObject> caller, QString id, std::shared_ptr<Source> source,
           std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await ParentalControl::_lockCategories(nav, caller, id, source);
        }(navigator(), dashboard, profileId, dashboard->source(), locking);
        enterPin("1234");
        if (QTest::currentTestFailed())
            return;
        shot("pin-prompt");
        key(Qt::Key_Return);
        WALK_WAIT(topAs<LockedCategories>() && !topAs<LockedCategories>()->loading() && settled(),
                  "the locked categories page", kLoadMs);
        WALK_WAIT(focusInside("lockedList"), "the list to take the focus", kUiMs);
        key(Qt::Key_Return);
        // Compares the whole set, so locking an additional category by mistake would fail as well.
        // The entry joins the section and the category's id, here live and 1.
        WALK_WAIT(Store::locked(profileId) == QSet<QString>{"live:1"}, "News locked", kUiMs);
        shot("locked-categories");
        key(Qt::Key_Escape);
        WALK_WAIT(locking->has_value() && topAs<DashboardScreen>(), "back on the dashboard", kUiMs);

        beginStep("locked category hidden");
        openLiveCard();
        if (QTest::currentTestFailed())
            return;
        // 300 channels less the 30 of News leaves 270. The locked channels must vanish from the
        // full list too, not just from their own category.
        WALK_WAIT(home() && home()->count() == 270, "the 30 News channels gone", kUiMs);
        WALK_CHECK(!listed("1"), "News is not in the category list");
        WALK_CHECK(home() && home()->lockRow() == "show", "the row that shows locked ones");
        shot("hidden");

        beginStep("show locked categories");
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return focusInside(channelView()) || focusInside("categoryList"); },
                       3),
                   "Down below the header");
        WALK_CHECK(pressUntil(
                       backward(), [&] { return focusInside("categoryList"); }, 12),
                   "the category column");
        categories = find("categoryList");
        // The row that shows or hides locked categories is the last of the column. With 12 rows it
        // has index 11, and last + 1 allows 12 presses, enough from each position above it.
        const int last = categories->property("count").toInt() - 1;
        WALK_CHECK(pressUntil(
                       Qt::Key_Down,
                       [&] { return categories->property("currentIndex").toInt() == last; },
                       last + 1),
                   "the last row of the category list");
        key(Qt::Key_Return);
        enterPin("1234");
        if (QTest::currentTestFailed())
            return;
        shot("show-pin");
        key(Qt::Key_Return);
        // The stored state and the return to the section are both awaited, as the list is read
        // only after the PIN dialog has gone.
        WALK_WAIT(Store::showLocked() && topAs<HomeScreen>(), "the PIN accepted", kUiMs);
        WALK_WAIT(home() && home()->count() == 300 && listed("1"), "News back in the list", kUiMs);
        WALK_WAIT(focusInside("categoryList"), "the category list to keep the focus", kUiMs);
        WALK_CHECK(home() && home()->lockRow() == "hide", "the row that hides them again");
        shot("shown");

        beginStep("play a channel");
        WALK_CHECK(pressUntil(
                       forward(), [&] { return focusInside(channelView()); }, 3),
                   "the channels");
        // Kept to recognise the same page after the player has closed, which also shows that its
        // state wasn't rebuilt.
        auto *section = topAs<HomeScreen>();
        const QString list = channelView();
        const int row = find(list)->property("currentIndex").toInt();
        WALK_CHECK(row >= 0, "a current channel");
        // Read while the section is on top and used for the player's title afterwards. It comes
        // from the visible list, whose order the earlier steps have changed.
        const QString channel = section->visible().value(row).text(key::name);
        // Beside the guide, a first press selects the channel and a second at once plays it.
        key(Qt::Key_Return, list == "splitChannels" ? 2 : 1);
        WALK_WAIT(top() != section && find("video"), "the player page", kUiMs);
        WALK_WAIT(top()->property("title") == channel, "the player to name " + channel, kUiMs);
        QObject *player = top();
        // The playing state may come before the picture's size is known, so the badge made from
        // that size is awaited with it.
        WALK_WAIT(player->property("playing").toBool() &&
                      !player->property("resolutionBadge").toString().isEmpty(),
                  "libmpv playing the stream with a picture size", kLoadMs);
        WALK_WAIT(find("video")->property("framesRendered").toInt() > 1,
                  "frames drawn in the window", kLoadMs);
        WALK_CHECK(!player->property("hasError").toBool(), "no playback error");
        shot("player");

        beginStep("back to the section");
        key(Qt::Key_Escape);
        WALK_WAIT(top() == section && settled(), "the live section again", kUiMs);
        WALK_WAIT(focusInside(list), "the channels to have the focus back", kUiMs);
        // The channel that was played must be current again, both for the user and for
        // guideWalk(), which goes on from this row.
        WALK_CHECK(find(list)->property("currentIndex") == row, "the played channel current");
        shot("back");

        guideWalk(row);
        if (QTest::currentTestFailed())
            return;
        walkMovieDetails();
        if (QTest::currentTestFailed())
            return;
        walkSeriesDetails();
        if (QTest::currentTestFailed())
            return;
        multiScreenStep();
        if (QTest::currentTestFailed())
            return;
        // Comes last because it replaces the PIN that the earlier steps set and relies on one
        // being there when it starts.
        walkSettings();
        if (QTest::currentTestFailed())
            return;
        qInfo("%s walk took %.1f s", qPrintable(m_lang), m_clock.elapsed() / 1000.0);
    }
};

// The order matters: the environment is set before the application object and the stores read it,
// and the scratch folder is declared first so that it's removed last, after the walk and the
// application are gone.
int main(int argc, char *argv[]) {
    // Everything the player keeps goes to a scratch home, never to the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", home.path().toUtf8());
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QDir(home.path()).filePath(QString::fromLatin1(variable)).toUtf8());

    QStringList arguments;
    g_shots = qEnvironmentVariable("ZELTO_WALK_SHOTS");
    // Takes out --shots with its value, as Qt Test would refuse an option it doesn't know, and
    // leaves the rest to it. The option overrides the environment variable. Starting at 0 keeps
    // the program's name in front, where qExec() expects it. A --shots without a value is passed
    // on like other arguments.
    for (int i = 0; i < argc; ++i) {
        if (qstrcmp(argv[i], "--shots") == 0 && i + 1 < argc)
            g_shots = QString::fromLocal8Bit(argv[++i]);
        else
            arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // A relative folder is resolved now, against the directory the test was started from, so a
    // later change of directory can't move the pictures.
    if (!g_shots.isEmpty())
        g_shots = QDir(g_shots).absolutePath();

    QGuiApplication::setApplicationName(QStringLiteral("zeltoplayer"));
    // The graphics interface can be chosen only before the first Qt Quick window is made, and
    // startApp() makes that one later.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    // Has to be set before the first QML that uses Qt Quick Controls is loaded. A fixed style also
    // keeps the controls alike from one desktop to another.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Created after the application object and destroyed before it, since the view and the
    // processes it holds need a living QGuiApplication.
    ProductWalkTest walk;
    return QTest::qExec(&walk, arguments);
}

#include "product_walk_test.moc"
