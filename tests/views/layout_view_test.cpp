// The main screens at the smallest, the usual and a large window, in a left-to-right and a
// right-to-left language: every control the keyboard can reach lies inside the window, and
// every text stays inside its box. A picture of each screen is kept for a person to look at.

#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/dashboard_screen.h"
#include "screens/detail_screen.h"
#include "screens/gate.h"
#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/navigator.h"
#include "screens/player_screen.h"
#include "screens/settings_screen.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/scratch.h"
#include "support/view_driver.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Milliseconds for each wait on the interface. The QTRY macros return as soon as their condition
// holds, so the full time is spent just when a wait fails.
constexpr int kUiMs = 15000;
// Half a pixel either way is rounding of the scene graph, not a fault.
constexpr qreal kSlack = 0.5;

// Maps the item's own rectangle, which starts at 0,0, through the transforms of its ancestors, so
// that items at different depths can be compared with each other and with the window.
QRectF sceneRect(const QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the item is drawn at all: shown, not faded out and of some size.
bool drawn(const QQuickItem *item) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    // isVisible() already takes hidden ancestors into account, but opacity() gives the item's own
    // value alone, so a faded-out ancestor has to be looked for up the whole chain.
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (p->opacity() <= 0.0)
            return false;
    }
    return true;
}

// The part of the item that can show: a clipping parent, or a scrolling view, cuts it.
QRectF showingPart(const QQuickItem *item) {
    // Without any overlap the intersection is an empty rectangle, which faults() takes as not
    // showing. A row at y 500 in a list that covers y 100 to 450 comes out empty, so being
    // scrolled away is not reported. Flickables cut their content here even when their clip is
    // off.
    QRectF rect = sceneRect(item);
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip() || p->inherits("QQuickFlickable"))
            rect = rect.intersected(sceneRect(p));
    }
    return rect;
}

bool inside(const QRectF &outer, const QRectF &inner) {
    return inner.left() >= outer.left() - kSlack && inner.top() >= outer.top() - kSlack &&
           inner.right() <= outer.right() + kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

QString describe(const QQuickItem *item) {
    QStringList path;
    // Ancestors without an object name are passed over and do not count towards the four.
    // Prepending puts the outermost name first. The position is given in the scene, the size in
    // the item's own units.
    for (const QQuickItem *p = item; p && path.size() < 4; p = p->parentItem()) {
        if (!p->objectName().isEmpty())
            path.prepend(p->objectName());
    }
    const QString text = item->property("text").toString();
    return QStringLiteral("%1 \"%2\" (%3) at %4,%5 %6x%7")
        .arg(path.join(QLatin1Char('/')), text.left(40),
             QString::fromLatin1(item->metaObject()->className()))
        .arg(sceneRect(item).x())
        .arg(sceneRect(item).y())
        .arg(item->width())
        .arg(item->height());
}

// The nearest control around a text, whose box the text must keep to.
const QQuickItem *controlAround(const QQuickItem *item) {
    // Popups and pages are controls by inheritance too, but they hold whole screens of content, so
    // the search goes on past them. With no control around the text the result is null and the
    // caller leaves that check out.
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickControl") && !p->inherits("QQuickPopupItem") &&
            !p->inherits("QQuickPage"))
            return p;
    }
    return nullptr;
}

// Texts whose whole wording the user needs once the window leaves them room.
bool readWhole(const QQuickItem *item) {
    // faults() asks this when the window is roomy. The names are the object names set in the QML,
    // so renaming an item there silently takes it out of this check.
    const QString name = item->objectName();
    return name == QLatin1String("statusLine") || name.startsWith(QLatin1String("cardTitle_")) ||
           name == QLatin1String("optionLabel") || name == QLatin1String("rowTitle");
}

} // namespace

// Each data row starts the whole application against fake services, walks from screen to screen
// through the C++ screen objects and calls check() on each. check() gathers what faults() finds
// instead of failing, and the verdict falls at the end of the row.
class LayoutViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeXtreamPanel> m_panel;
    std::unique_ptr<test::FakeVendorService> m_vendor;
    // Members are destroyed in reverse order, so the view goes before the fake services and the
    // directory that its application uses.
    std::unique_ptr<QQuickView> m_view;
    // Name of the running data row, such as "640x400-en"; it begins the name of each picture.
    QString m_case;
    QStringList m_faults;

    void startApp(QSize size) {
        // The store is opened and the profile saved before appMain() runs, because the test
        // expects the dashboard to come up by itself. The panel must exist already, since the
        // profile takes its address and login.
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        test::awaitOr(
            Store::addProfile(Profile{"1", "A playlist with a rather long name", "xtream",
                                      m_panel->address(), m_panel->user, m_panel->pass, "", false}),
            60s, "the profile saved");
        m_view = std::make_unique<QQuickView>();
        // Sized before the application starts, so that the first layout is already made for the
        // size under test.
        m_view->resize(size);
        m_view->setColor(QColor("#0B1220"));
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        setWindow(m_view.get());
    }

    Navigator *navigator() const {
        return qobject_cast<Navigator *>(
            m_view->rootObject()->property("navigator").value<QObject *>());
    }
    // The page on top of the navigator or, when none is pushed, the screen the gate holds. Null
    // when there is neither.
    QObject *top() const {
        if (QObject *page = navigator()->top())
            return page;
        Gate *gate = m_view->rootObject()->findChild<Gate *>();
        return gate ? gate->screen() : nullptr;
    }
    // Null while another kind of screen is on top, which lets a QTRY macro wait for a screen to
    // arrive by its type.
    template <typename T> T *topAs() const { return qobject_cast<T *>(top()); }

    // What lies outside the window or outside its box on the screen shown now.
    QStringList faults(QQuickItem *item, bool roomy) const {
        QStringList out;
        // Leaving here also leaves out everything below the item, since the recursion at the end
        // is not reached.
        if (!drawn(item))
            return out;
        const QRectF window(0, 0, m_view->width(), m_view->height());
        const QRectF part = showingPart(item);
        // What is cut down to half a pixel or less in either direction counts as not showing, so
        // controls and texts scrolled out of a list are no faults.
        const bool showing = part.width() > kSlack && part.height() > kSlack;
        if (showing && item->activeFocusOnTab() && item->isEnabled() && !inside(window, part))
            out.append(QStringLiteral("control outside the window: ") + describe(item));
        if (showing && item->inherits("QQuickText") &&
            !item->property("text").toString().trimmed().isEmpty()) {
            const qreal contentWidth = item->property("contentWidth").toReal();
            const qreal contentHeight = item->property("contentHeight").toReal();
            const bool elides = item->property("elide").toInt() != 0;
            if (!elides && contentWidth > item->width() + 1)
                out.append(QStringLiteral("text wider than its box: ") + describe(item));
            // A line may stand a little over a tight box; a whole line more is a spill.
            const qreal line = contentHeight / std::max(1, item->property("lineCount").toInt());
            if (contentHeight > item->height() + line / 2)
                out.append(QStringLiteral("text taller than its box: ") + describe(item));
            if (!inside(window, part))
                out.append(QStringLiteral("text outside the window: ") + describe(item));
            // Both sides are cut by their clipping parents first, so a control scrolled halfway
            // out is compared with what still shows of its text.
            if (const QQuickItem *control = controlAround(item);
                control && !inside(showingPart(control), part))
                out.append(QStringLiteral("text outside its control: ") + describe(item));
            if (roomy && readWhole(item) && item->property("truncated").toBool())
                out.append(QStringLiteral("text cut although the window has room: ") +
                           describe(item));
        }
        for (QQuickItem *child : item->childItems())
            out += faults(child, roomy);
        return out;
    }

    void check(const QString &screen) {
        waitSettled();
        // Layouts and lazily made delegates finish on the next turns of the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->contentItem()->childItems().size() > 0, kUiMs);
        QCoreApplication::processEvents();
        // The picture is taken before the measuring, after the same wait, so it shows the layout
        // that the faults are about.
        shot(m_case + QLatin1Char('-') + screen);
        // True for 1280x720 and 1920x1080, false for 640x400, where shortened titles are accepted.
        const bool roomy = m_view->width() >= 1280 && m_view->height() >= 720;
        for (const QString &fault : faults(m_view->contentItem(), roomy))
            m_faults.append(screen + QStringLiteral(": ") + fault);
    }

private Q_SLOTS:
    void initTestCase() {
        // The style has to be chosen before any QML that uses Qt Quick Controls is loaded.
        QQuickStyle::setStyle("Basic");
        if (shotFolder().isEmpty())
            setShotFolder(QStringLiteral(ZELTO_SHOT_DIR));
    }

    void init() {
        // Runs before each data row, so no row sees requests or state left in the fakes by
        // another. The test later waits for exactly these counts of channels and films.
        m_panel = std::make_unique<test::FakeXtreamPanel>();
        m_panel->liveCount = 300;
        m_panel->vodCount = 30;
        m_panel->seriesCount = 6;
        m_vendor = std::make_unique<test::FakeVendorService>();
        // Set before startApp(), so the application finds the fake site in its environment from
        // the start.
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
    }

    void cleanup() {
        // The language outlives the view, so it is put back here for the next row to start from
        // English.
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    void everyScreenFits_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("lang");
        // Three sizes by two languages make six rows, and Arabic stands for the right-to-left
        // side.
        for (const QSize size : {QSize(640, 400), QSize(1280, 720), QSize(1920, 1080)}) {
            for (const char *lang : {"en", "ar"}) {
                const QString name =
                    QStringLiteral("%1x%2-%3").arg(size.width()).arg(size.height()).arg(lang);
                QTest::newRow(qPrintable(name)) << size << QString::fromLatin1(lang);
            }
        }
    }

    void everyScreenFits() {
        QFETCH(QSize, size);
        QFETCH(QString, lang);
        m_case = QString::fromLatin1(QTest::currentDataTag());
        // One test object serves all rows, so faults of the row before would otherwise count
        // again.
        m_faults.clear();
        startApp(size);
        test::awaitOr(setLang(lang), 60s, "the language change");

        QTRY_VERIFY_WITH_TIMEOUT(topAs<DashboardScreen>(), kUiMs);
        DashboardScreen *dashboard = topAs<DashboardScreen>();
        // Reads the cards afresh at each try of the wait below. One card still loading is enough
        // to go on waiting, because its final text could be longer than what shows now.
        const auto loaded = [dashboard] {
            for (const QVariant &card : dashboard->cards()) {
                if (card.toMap().value("loading").toBool())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kUiMs);
        check("dashboard");

        dashboard->open(int(Section::live));
        QTRY_VERIFY_WITH_TIMEOUT(topAs<HomeScreen>() && topAs<HomeScreen>()->count() == 300, kUiMs);
        HomeScreen *home = topAs<HomeScreen>();
        check("live");

        // The same HomeScreen object changes section, so both the body and the count are awaited:
        // the count alone could not tell that the grid has replaced the list.
        home->setSection(int(Section::movies));
        QTRY_VERIFY_WITH_TIMEOUT(home->body() == "grid" && home->count() == 30, kUiMs);
        check("movies");

        home->openEntry(0);
        QTRY_VERIFY_WITH_TIMEOUT(topAs<DetailScreen>(), kUiMs);
        // The metadata changes the texts on the page, so measuring waits until its spinner is
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT(!find("metadataSpinner"), kUiMs);
        check("details");
        QVERIFY(navigator()->closeTop());
        // Comparing the pointers shows that the very same page has come back, which matters
        // because home is used again below. The cast gives both sides one type, as the macro
        // requires.
        QTRY_COMPARE_WITH_TIMEOUT(top(), static_cast<QObject *>(home), kUiMs);

        home->setSection(int(Section::live));
        QTRY_VERIFY_WITH_TIMEOUT(home->count() == 300, kUiMs);
        home->openEntry(0);
        QTRY_VERIFY_WITH_TIMEOUT(topAs<PlayerScreen>(), kUiMs);
        QTRY_VERIFY_WITH_TIMEOUT(find("titleLabel"), kUiMs);
        check("player");
        QVERIFY(navigator()->closeTop());
        QTRY_COMPARE_WITH_TIMEOUT(top(), static_cast<QObject *>(home), kUiMs);
        home->close();
        QTRY_COMPARE_WITH_TIMEOUT(top(), static_cast<QObject *>(dashboard), kUiMs);

        dashboard->openSettings();
        QTRY_VERIFY_WITH_TIMEOUT(topAs<SettingsScreen>(), kUiMs);
        check("settings");
        QVERIFY(navigator()->closeTop());
        QTRY_COMPARE_WITH_TIMEOUT(top(), static_cast<QObject *>(dashboard), kUiMs);

        // Comes last, because the row ends on this screen and nothing has to be closed again.
        dashboard->requestAddPlaylist();
        QTRY_VERIFY_WITH_TIMEOUT(topAs<LoginScreen>(), kUiMs);
        check("setup");
        // Every screen is looked at before the verdict, so one run names every fault.
        QVERIFY2(m_faults.isEmpty(), qPrintable(m_faults.join(QStringLiteral("\n  "))));
    }
};

QTEST_MAIN(LayoutViewTest)
#include "layout_view_test.moc"
