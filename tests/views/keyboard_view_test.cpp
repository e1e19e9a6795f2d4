#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/gate.h"
#include "screens/login_screen.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/fake_xtream_panel.h"
#include "support/scratch.h"
#include "support/view_driver.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

// The setup page used by keyboard and remote alone, in both directions of writing and in a
// small window.
class KeyboardViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeVendorService> m_vendor;
    std::unique_ptr<QQuickView> m_view;

    void startApp(QSize size, const QString &lang = "en", bool withProfile = false) {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        if (withProfile)
            test::awaitOr(Store::addProfile({"1", "Home", "m3u", "", "", "", "http://l/1", false}),
                          60s, "the profile saved");
        test::awaitOr(setLang(lang), 60s, "the language change");
        m_view = std::make_unique<QQuickView>();
        m_view->resize(size);
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        setWindow(m_view.get());
    }

    // The browsing pages over a panel with enough movies for a few pages of tiles.
    void startBrowsing(const QString &lang, test::FakeXtreamPanel &panel) {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        test::awaitOr(Store::addProfile(Profile{"1", "Panel", "xtream", panel.address(), panel.user,
                                                panel.pass, "", false}),
                      60s, "the profile saved");
        test::awaitOr(setLang(lang), 60s, "the language change");
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 720);
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        setWindow(m_view.get());
    }

    // Some arrow moves the focus on to another control, one the user sees in the window.
    bool arrowMovesAVisibleFocus() {
        for (Qt::Key arrow : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
            QQuickItem *before = m_view->activeFocusItem();
            const QVariant row = before ? before->property("currentIndex") : QVariant();
            key(arrow);
            QQuickItem *after = m_view->activeFocusItem();
            // In a list or grid the focus moves from row to row of the same view.
            if (after && after == before && row.isValid() && after->property("currentIndex") != row)
                after = after->property("currentItem").value<QQuickItem *>();
            else if (after == before)
                continue;
            if (after && after != m_view->contentItem() && after != m_view->rootObject()) {
                // A list or grid may still be scrolling to the row.
                if (!QTest::qWaitFor([&] { return after->isVisible() && onScreen(after); }, 2000)) {
                    qWarning() << "the focus went to a hidden control" << focusPath();
                    return false;
                }
                return true;
            }
        }
        qWarning() << "no arrow moved the focus from" << focusPath();
        return false;
    }

    // Escape closes what is open; the focus is back on `opener` and arrows still move it.
    // In a list or grid, on its row `row`.
    void escapeReturnsTo(const QString &opener, int row = -1) {
        key(Qt::Key_Escape);
        QTRY_COMPARE(focused(), opener);
        if (row >= 0)
            QCOMPARE(find(opener)->property("currentIndex").toInt(), row);
        QVERIFY(arrowMovesAVisibleFocus());
    }

    // From the header down into the tiles, past the category column beside them.
    bool intoGrid(Qt::Key forward) {
        pressUntil(Qt::Key_Down,
                   [&] { return focusInside("tileGrid") || focusInside("categoryList"); });
        return pressUntil(
            forward, [&] { return focusInside("tileGrid"); }, 3);
    }

    bool sideTo(const QString &name) {
        if (moveTo(Qt::Key_Right, name, 6) || moveTo(Qt::Key_Left, name, 10))
            return true;
        qWarning() << "not beside" << name << "but on" << focusPath();
        return false;
    }

    // The control inside a text field that takes the keys.
    QQuickItem *input(const char *field) {
        QQuickItem *item = child(field);
        return item ? item->findChild<QQuickItem *>("tvTextFieldInput") : nullptr;
    }

    // Whether the item lies wholly inside the window.
    bool onScreen(QQuickItem *item) {
        const QRectF box = item->mapRectToScene(item->boundingRect());
        return box.top() >= 0 && box.bottom() <= m_view->height() && box.left() >= 0 &&
               box.right() <= m_view->width();
    }

public:
    KeyboardViewTest() : test::ViewDriver(FocusName::Control) {}

private Q_SLOTS:
    void initTestCase() {
        QQuickStyle::setStyle("Basic");
        Gate::setSyncOperation({});
        m_vendor = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
    }

    void cleanup() {
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    void cleanupTestCase() { qunsetenv("ZELTO_VENDOR_SITE"); }

    void welcomeArrowsFollowTheScreen_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("towardsM3u");
        QTest::newRow("left to right") << "en" << int(Qt::Key_Right);
        QTest::newRow("right to left") << "ar" << int(Qt::Key_Left);
    }

    void welcomeArrowsFollowTheScreen() {
        QFETCH(QString, lang);
        QFETCH(int, towardsM3u);
        startApp(QSize(800, 400), lang);
        QTRY_VERIFY(shown(child("welcomeView")));
        // The first control has the focus at once, with its ring drawn.
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        shot("welcome-" + lang);
        key(Qt::Key(towardsM3u));
        QCOMPARE(focused(), QString("m3uButton"));
        key(Qt::Key(towardsM3u));
        QCOMPARE(focused(), QString("demoButton"));
        // Nothing further that way: the focus stays.
        key(Qt::Key(towardsM3u));
        QCOMPARE(focused(), QString("demoButton"));
        key(Qt::Key_Down);
        QVERIFY(focused() == "deviceIdRow" || focused() == "deviceKeyRow");
        key(Qt::Key_Up);
        QVERIFY(focused().endsWith("Button"));
    }

    void okOpensTheFormAndBackReturns_data() {
        QTest::addColumn<int>("ok");
        QTest::addColumn<int>("back");
        QTest::newRow("enter, escape") << int(Qt::Key_Return) << int(Qt::Key_Escape);
        QTest::newRow("keypad enter, backspace") << int(Qt::Key_Enter) << int(Qt::Key_Backspace);
        QTest::newRow("remote ok, back") << int(Qt::Key_Select) << int(Qt::Key_Back);
    }

    void okOpensTheFormAndBackReturns() {
        QFETCH(int, ok);
        QFETCH(int, back);
        startApp(QSize(800, 400));
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        key(Qt::Key_Right);
        key(Qt::Key(ok));
        auto *login =
            qobject_cast<LoginScreen *>(m_view->rootObject()->findChild<Gate *>()->screen());
        QVERIFY(login->formShown());
        QVERIFY(!login->xtreamMode());
        QTRY_VERIFY(input("fName")->hasActiveFocus());
        // Backspace edits the text it is in.
        QTest::keyClick(m_view.get(), Qt::Key_A);
        QTest::keyClick(m_view.get(), Qt::Key_B);
        key(Qt::Key_Backspace);
        QCOMPARE(login->property("name").toString(), QString("a"));
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        QVERIFY(input("fName")->hasActiveFocus());
        QVERIFY(login->formShown());
        key(Qt::Key_Up);
        key(Qt::Key(back));
        QVERIFY(!login->formShown());
        QTRY_COMPARE(focused(), QString("xtreamButton"));
    }

    // Escape or the back arrow leave the form at once while its sign-in waits for an answer,
    // and the panel sees the connection closed.
    void backLeavesTheFormWhileItSignsIn_data() {
        QTest::addColumn<bool>("arrow");
        QTest::newRow("escape") << false;
        QTest::newRow("back arrow") << true;
    }

    void backLeavesTheFormWhileItSignsIn() {
        QFETCH(bool, arrow);
        auto open = std::make_shared<int>(0);
        test::FakeXtreamPanel panel;
        panel.answer("", [open](const test::Request &) {
            test::Response response = test::Response::json("{}");
            response.firstByteDelayMs = 120'000;
            ++*open;
            response.ended = [open] { --*open; };
            return response;
        });
        startApp(QSize(1280, 720));
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        key(Qt::Key_Return);
        auto *login =
            qobject_cast<LoginScreen *>(m_view->rootObject()->findChild<Gate *>()->screen());
        QTRY_VERIFY(input("fName")->hasActiveFocus());
        login->setFields("Mine", panel.address(), panel.user, panel.pass, QString());
        QVERIFY(moveTo(Qt::Key_Down, "saveButton"));
        key(Qt::Key_Return);
        QVERIFY2(QTest::qWaitFor([&] { return *open == 1; }, 10000), "the sign-in to go out");
        QVERIFY(login->busy());
        if (arrow) {
            QQuickItem *back = child("backButton");
            QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                              back->mapToScene(back->boundingRect().center()).toPoint());
        } else {
            key(Qt::Key_Escape);
        }
        QVERIFY(!login->formShown());
        QVERIFY(!login->busy());
        QVERIFY2(QTest::qWaitFor([&] { return *open == 0; }, 1000),
                 "the panel to see the connection closed");
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY(input("fName")->hasActiveFocus());
        QVERIFY(!shown(child("formError")));
    }

    void focusedControlsScrollIntoView() {
        startApp(QSize(800, 400));
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY(input("fName")->hasActiveFocus());
        // Down through the fields to the button and the terms link under them.
        const QStringList expected{"fServer", "fUser", "fPass", "saveButton"};
        for (const QString &name : expected) {
            key(Qt::Key_Down);
            QTRY_COMPARE(focused(), name);
            QQuickItem *item = child(name);
            QTRY_VERIFY2(onScreen(item), qPrintable(name));
        }
        shot("form-bottom-800x400");
        key(Qt::Key_Down);
        QQuickItem *focusItem = m_view->activeFocusItem();
        QVERIFY(focusItem && focusItem->objectName() != "saveButton");
        QTRY_VERIFY(onScreen(focusItem));
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QString("xtreamMode"));
        QTRY_VERIFY(onScreen(m_view->activeFocusItem()));
        shot("form-top-800x400");
        // OK on the mode switch changes the mode.
        key(Qt::Key_Right);
        QCOMPARE(focused(), QString("m3uMode"));
        key(Qt::Key_Select);
        QTRY_VERIFY(shown(child("fM3u")));
    }

    void addPageBackByKeyboard() {
        startApp(QSize(1280, 720), "en", true);
        // The home page starts on its first card; up in the header the playlist menu holds
        // "Add playlist".
        QTRY_COMPARE(focused(), QString("card_LIVE TV"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QString("refreshAll"));
        key(Qt::Key_Right);
        QCOMPARE(focused(), QString("playlistsButton"));
        key(Qt::Key_Return);
        for (int i = 0; i < 4 && focused() != "addPlaylistItem"; ++i)
            key(Qt::Key_Down);
        QTRY_COMPARE(focused(), QString("addPlaylistItem"));
        key(Qt::Key_Return);
        QTRY_VERIFY(shown(child("welcomeView")));
        // The back arrow is reachable, but the first control has the focus.
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QString("backButton"));
        shot("welcome-back-1280x720");
        key(Qt::Key_Return);
        QTRY_VERIFY(shown(child("refreshAll")));
        QTRY_COMPARE(focused(), QString("card_LIVE TV"));
    }

    void termsLinkByKeyboard() {
        QString terms = "Terms & Conditions\nLast updated 1 May 2026\n";
        for (int i = 1; i <= 12; ++i)
            terms += QString("%1. SECTION %1\nA paragraph of the terms.\n").arg(i);
        m_vendor->setLegalPage("terms", "Terms", terms);
        startApp(QSize(800, 400));
        QTRY_COMPARE(focused(), QString("xtreamButton"));
        for (int i = 0; i < 4 && focused() != "agreeLine"; ++i)
            key(Qt::Key_Down);
        QCOMPARE(focused(), QString("agreeLine"));
        key(Qt::Key_Return);
        QTRY_VERIFY(shown(child("legalBack")));
        QTRY_VERIFY(!child("pageStack")->property("busy").toBool());
        // The text has the focus and scrolls with the arrows.
        QQuickItem *scroller = nullptr;
        QTRY_VERIFY(shown(scroller = child("legalScroller")));
        QTRY_VERIFY(scroller->hasActiveFocus());
        auto *flick = scroller->property("contentItem").value<QQuickItem *>();
        QTRY_VERIFY(flick->property("contentHeight").toReal() > flick->height());
        key(Qt::Key_Down);
        QVERIFY(flick->property("contentY").toReal() > 0);
        shot("terms-800x400");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!child("legalBack"));
        QTRY_COMPARE(focused(), QString("agreeLine"));
    }

    void menusGiveTheFocusBack_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    // Every menu and sheet of the browsing pages closed by Escape, the focus back on what
    // opened it; page keys in the grid; where the focus lands on each page.
    void menusGiveTheFocusBack() {
        QFETCH(QString, lang);
        test::FakeXtreamPanel panel;
        panel.vodCount = 60;
        startBrowsing(lang, panel);
        // The home page starts on its first card, not on "Refresh all".
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QString("card_LIVE TV"), 15000);

        const Qt::Key forward = lang == "ar" ? Qt::Key_Left : Qt::Key_Right;
        key(Qt::Key_Up);
        QCOMPARE(focused(), QString("refreshAll"));
        QVERIFY(moveTo(forward, "playlistsButton", 2));
        key(Qt::Key_Return);
        QTRY_VERIFY(m_view->activeFocusItem() && !focusInside("playlistsButton"));
        shot("playlists-menu-" + lang);
        escapeReturnsTo("playlistsButton");

        QVERIFY(pressUntil(Qt::Key_Down, [&] {
            return focused().startsWith("card_") || focused().startsWith("option_");
        }));
        QVERIFY(sideTo("card_MOVIES"));
        key(Qt::Key_Return);
        QQuickItem *grid = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((grid = find("tileGrid")) && grid->property("count") == 60, 15000);
        waitSettled();

        // Into the grid; the page keys walk it.
        QVERIFY(intoGrid(forward));
        const QList<std::pair<Qt::Key, int>> pages{
            {Qt::Key_End, 59}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, -1}};
        for (const auto &[pageKey, row] : pages) {
            key(pageKey);
            const int current = grid->property("currentIndex").toInt();
            QVERIFY2(row >= 0 ? current == row : current > 0, qPrintable(QString::number(current)));
            QVERIFY(focusInside("tileGrid"));
        }
        key(Qt::Key_Home);
        QCOMPARE(grid->property("currentIndex").toInt(), 0);

        // The sort menu, above the grid's last column.
        key(forward, 7);
        QVERIFY(pressUntil(
            Qt::Key_Up, [&] { return focused() == "sortFull"; }, 3));
        key(Qt::Key_Return);
        QTRY_VERIFY(focused() != "sortFull");
        escapeReturnsTo("sortFull");
        QVERIFY(intoGrid(forward));
        key(Qt::Key_Home);

        // A tile's menu.
        key(Qt::Key_Menu);
        QTRY_COMPARE(focused(), QString("menuRow_favorite"));
        escapeReturnsTo("tileGrid", 0);

        // Back from a title's details lands on the tile that was opened.
        QVERIFY(intoGrid(forward));
        key(Qt::Key_Home);
        key(forward, 2);
        QCOMPARE(grid->property("currentIndex").toInt(), 2);
        key(Qt::Key_Return);
        QTRY_VERIFY(find("detailBack"));
        waitSettled();
        escapeReturnsTo("tileGrid", 2);

        // Another category starts at its first tile.
        QVERIFY(pressUntil(lang == "ar" ? Qt::Key_Right : Qt::Key_Left,
                           [&] { return focusInside("categoryList"); }));
        QQuickItem *categories = find("categoryList");
        QVERIFY(moveTo(Qt::Key_Down, "categoryList"));
        key(Qt::Key_Down);
        QVERIFY(categories->property("currentIndex").toInt() > 0);
        key(Qt::Key_Return);
        QTRY_VERIFY(grid->property("count").toInt() < 60);
        QTRY_COMPARE(grid->property("currentIndex").toInt(), 0);

        // Back on the home page the focus is on the card that opened the section.
        key(Qt::Key_Escape);
        QTRY_COMPARE(focused(), QString("card_MOVIES"));
        QVERIFY(arrowMovesAVisibleFocus());
    }

    void windowHasAReadableMinimum() {
        startApp(QSize(300, 200));
        QCOMPARE(m_view->minimumSize(), kMinimumWindowSize);
        m_view->resize(kMinimumWindowSize);
        QQuickItem *content = nullptr;
        QTRY_VERIFY(shown(content = child("welcomeContent")));
        QTRY_VERIFY(content->scale() >= 0.7);
        shot("welcome-minimum");
    }
};

QTEST_MAIN(KeyboardViewTest)
#include "keyboard_view_test.moc"
