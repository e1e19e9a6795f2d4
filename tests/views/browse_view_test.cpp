#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/home_screen.h"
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

// The dashboard and the section browser in a real window, driven by the keyboard alone.
class BrowseViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeXtreamPanel> m_panel;
    std::unique_ptr<test::FakeVendorService> m_vendor;
    std::unique_ptr<QQuickView> m_view;

    void startApp(QSize size) {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        test::awaitOr(Store::addProfile(Profile{"1", "Panel", "xtream", m_panel->address(),
                                                m_panel->user, m_panel->pass, "", false}),
                      60s, "the profile saved");
        m_view = std::make_unique<QQuickView>();
        m_view->resize(size);
        m_view->setColor(QColor("#0B1220"));
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        setWindow(m_view.get());
    }

    // The live channels beside their guide count as the grid of the wide live section.
    bool inGrid() { return focusInside("tileGrid") || focusInside("splitChannels"); }
    bool moveIntoGrid(Qt::Key k, int limit) {
        for (int i = 0; i < limit && !inGrid(); ++i)
            key(k);
        return inGrid();
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle("Basic"); }

    void init() {
        m_panel = std::make_unique<test::FakeXtreamPanel>();
        m_panel->liveCount = 40;
        m_panel->vodCount = 60;
        m_vendor = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
    }

    void cleanup() {
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    void keyboardWalk_data() {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void keyboardWalk() {
        QFETCH(QString, lang);
        const bool rtl = lang == "ar";
        const Qt::Key forward = rtl ? Qt::Key_Left : Qt::Key_Right;
        const Qt::Key backward = rtl ? Qt::Key_Right : Qt::Key_Left;
        startApp({1280, 720});
        test::awaitOr(setLang(lang), 60s, "the language change");
        QTRY_COMPARE_WITH_TIMEOUT(focused(), QString("card_LIVE TV"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("countLabel") && find("countLabel")->property("text") == "40",
                                 15000);
        shot("dashboard-" + lang);

        // The page opens on the first card; its refresh button lies inside it, under the title,
        // and sideways goes on to the next card.
        key(Qt::Key_Down);
        QCOMPARE(focused(), QString("cardRefresh"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QString("card_LIVE TV"));
        key(forward);
        QCOMPARE(focused(), QString("card_MOVIES"));
        key(backward);
        QCOMPARE(focused(), QString("card_LIVE TV"));
        key(Qt::Key_Return);

        // On a wide window the live channels stand beside the selected one's guide.
        QTRY_VERIFY(find("splitChannels"));
        waitSettled();
        QTRY_COMPARE(focused(), QString("homeBack"));
        QTRY_COMPARE(find("splitChannels")->property("count").toInt(), 40);
        shot("live-" + lang);

        // Into the search field, type, and the list follows.
        QVERIFY(moveTo(forward, "tvTextFieldInput", 6));
        for (char c : QByteArray("channel 1"))
            QTest::keyClick(m_view.get(), c);
        QTRY_COMPARE(find("splitChannels")->property("count").toInt(), 11);
        shot("search-" + lang);
        QCOMPARE(find("searchField")->property("text").toString(), QString("channel 1"));

        // Down into the channels (the search field hands Down to the next control first), a
        // first Enter selects, a second at once plays, Back returns with the list focused.
        QVERIFY(moveIntoGrid(Qt::Key_Down, 3));
        key(Qt::Key_Down);
        QCOMPARE(find("splitChannels")->property("currentIndex").toInt(), 1);
        key(Qt::Key_Return, 2);
        QTRY_VERIFY(find("titleLabel"));
        QTRY_VERIFY(find("titleLabel")->property("text").toString().contains("Channel 1"));
        waitSettled();
        shot("player-" + lang);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find("titleLabel"));
        waitSettled();
        QTRY_VERIFY(inGrid());

        // The menu key, as a long press, keeps the channel as a favourite.
        key(Qt::Key_Menu);
        QTRY_VERIFY(Store::isFavorite("1", "live:1010"));
        QTRY_VERIFY(inGrid());

        // Left of the channels is the category column.
        for (int i = 0; i < 4 && !focusInside("categoryList"); ++i)
            key(backward);
        QVERIFY(focusInside("categoryList"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_COMPARE(find("splitChannels")->property("count").toInt(), 2);
        shot("category-" + lang);

        // Another section starts with an empty search, and the field says so.
        for (int i = 0; i < 16 && !focused().startsWith("tab") && focused() != "homeBack"; ++i)
            key(Qt::Key_Up);
        QVERIFY(moveTo(forward, "tabMovies", 6));
        key(Qt::Key_Return);
        QTRY_COMPARE(find("searchField")->property("text").toString(), QString());
        QTRY_COMPARE(find("tileGrid")->property("count").toInt(), 60);

        key(Qt::Key_Escape);
        QTRY_VERIFY(!find("splitChannels"));
        QTRY_VERIFY(find("refreshAll"));

        // Movies keep the tile grid: the menu key opens a tile's menu.
        QVERIFY(moveTo(forward, "card_MOVIES"));
        key(Qt::Key_Return);
        QTRY_VERIFY(find("tileGrid") && find("tileGrid")->property("count").toInt() == 60);
        waitSettled();
        for (int i = 0; i < 4 && !inGrid() && !focusInside("categoryList"); ++i)
            key(Qt::Key_Down);
        QVERIFY(moveIntoGrid(forward, 3));
        // The grid entered from the category column shows its first tile focused.
        QCOMPARE(find("tileGrid")->property("currentIndex").toInt(), 0);
        key(Qt::Key_Menu);
        QTRY_COMPARE(focused(), QString("menuRow_favorite"));
        shot("menu-" + lang);
        key(Qt::Key_Return);
        QTRY_VERIFY(inGrid());
        key(Qt::Key_Escape);
        QTRY_VERIFY(find("refreshAll"));
    }

    void narrowWindowsUseTheSheetAndTheCompactHeader() {
        startApp({560, 760});
        QTRY_VERIFY_WITH_TIMEOUT(find("countLabel") && find("countLabel")->property("text") == "40",
                                 15000);
        shot("dashboard-narrow");
        QQuickItem *movies = find("card_MOVIES");
        QVERIFY(movies);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                          movies->mapToScene({movies->width() / 2, 20}).toPoint());
        QTRY_VERIFY(find("categoriesButtonNarrow"));
        QTRY_VERIFY(find("tileGrid"));
        waitSettled();
        QVERIFY(!find("categoryList"));
        shot("movies-narrow");
        QQuickItem *button = find("categoriesButtonNarrow");
        QTest::mouseClick(
            m_view.get(), Qt::LeftButton, {},
            button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        QTRY_VERIFY(find("categoryList"));
        QTRY_VERIFY(focusInside("categoryList"));
        shot("categories-sheet");
        key(Qt::Key_Down, 2);
        key(Qt::Key_Return);
        QTRY_VERIFY(!find("categoryList"));
        QTRY_COMPARE(find("tileGrid")->property("count").toInt(), 12);
    }
};

QTEST_MAIN(BrowseViewTest)
#include "browse_view_test.moc"
