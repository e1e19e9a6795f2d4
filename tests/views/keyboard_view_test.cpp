#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/gate.h"
#include "screens/login_screen.h"
#include "services/language.h"
#include "services/store.h"
#include "support/fake_vendor_service.h"
#include "support/scratch.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

using namespace zelto;

namespace {

QQuickItem *findItem(QQuickView &view, const char *name) {
    return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(name) : nullptr;
}

bool shown(QQuickItem *item) {
    return item && item->isVisible();
}

// The control inside a text field that takes the keys.
QQuickItem *input(QQuickView &view, const char *field) {
    QQuickItem *item = findItem(view, field);
    return item ? item->findChild<QQuickItem *>("tvTextFieldInput") : nullptr;
}

QString focusName(QQuickView &view) {
    QQuickItem *item = view.activeFocusItem();
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty() && item->objectName() != "tvTextFieldInput")
            return item->objectName();
    }
    return QString();
}

} // namespace

// The setup page used by keyboard and remote alone, in both directions of writing and in a
// small window.
class KeyboardViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeVendorService> m_vendor;
    std::unique_ptr<QQuickView> m_view;

    void startApp(QSize size, const QString &lang = "en", bool withProfile = false) {
        m_dir = std::make_unique<test::Scratch>();
        QCoro::waitFor(Store::init(m_dir->path(), nullptr));
        if (withProfile)
            QCoro::waitFor(
                Store::addProfile({"1", "Home", "m3u", "", "", "", "http://l/1", false}));
        QCoro::waitFor(setLang(lang));
        m_view = std::make_unique<QQuickView>();
        m_view->resize(size);
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(QCoro::waitFor(appMain(*m_view, services, {})));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void press(Qt::Key key) { QTest::keyClick(m_view.get(), key); }

    void shot(const QString &name) {
        if (qEnvironmentVariableIsSet("ZELTO_VIEW_SHOTS"))
            m_view->grabWindow().save(qEnvironmentVariable("ZELTO_VIEW_SHOTS") + "/" + name +
                                      ".png");
    }

    // Whether the item lies wholly inside the window.
    bool onScreen(QQuickItem *item) {
        const QRectF box = item->mapRectToScene(item->boundingRect());
        return box.top() >= 0 && box.bottom() <= m_view->height() && box.left() >= 0 &&
               box.right() <= m_view->width();
    }

private Q_SLOTS:
    void initTestCase() {
        QQuickStyle::setStyle("Basic");
        Gate::setSyncOperation({});
        m_vendor = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_vendor->site().toUtf8());
    }

    void cleanup() {
        QCoro::waitFor(setLang("en"));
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
        QTRY_VERIFY(shown(findItem(*m_view, "welcomeView")));
        // The first control has the focus at once, with its ring drawn.
        QTRY_COMPARE(focusName(*m_view), QString("xtreamButton"));
        shot("welcome-" + lang);
        press(Qt::Key(towardsM3u));
        QCOMPARE(focusName(*m_view), QString("m3uButton"));
        press(Qt::Key(towardsM3u));
        QCOMPARE(focusName(*m_view), QString("demoButton"));
        // Nothing further that way: the focus stays.
        press(Qt::Key(towardsM3u));
        QCOMPARE(focusName(*m_view), QString("demoButton"));
        press(Qt::Key_Down);
        QVERIFY(focusName(*m_view) == "deviceIdRow" || focusName(*m_view) == "deviceKeyRow");
        press(Qt::Key_Up);
        QVERIFY(focusName(*m_view).endsWith("Button"));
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
        QTRY_COMPARE(focusName(*m_view), QString("xtreamButton"));
        press(Qt::Key_Right);
        press(Qt::Key(ok));
        auto *login =
            qobject_cast<LoginScreen *>(m_view->rootObject()->findChild<Gate *>()->screen());
        QVERIFY(login->formShown());
        QVERIFY(!login->xtreamMode());
        QTRY_VERIFY(input(*m_view, "fName")->hasActiveFocus());
        // Backspace edits the text it is in.
        QTest::keyClick(m_view.get(), Qt::Key_A);
        QTest::keyClick(m_view.get(), Qt::Key_B);
        press(Qt::Key_Backspace);
        QCOMPARE(login->property("name").toString(), QString("a"));
        press(Qt::Key_Left);
        press(Qt::Key_Left);
        QVERIFY(input(*m_view, "fName")->hasActiveFocus());
        QVERIFY(login->formShown());
        press(Qt::Key_Up);
        press(Qt::Key(back));
        QVERIFY(!login->formShown());
        QTRY_COMPARE(focusName(*m_view), QString("xtreamButton"));
    }

    void focusedControlsScrollIntoView() {
        startApp(QSize(800, 400));
        QTRY_COMPARE(focusName(*m_view), QString("xtreamButton"));
        press(Qt::Key_Return);
        QTRY_VERIFY(input(*m_view, "fName")->hasActiveFocus());
        // Down through the fields to the button and the terms link under them.
        const QStringList expected{"fServer", "fUser", "fPass", "saveButton"};
        for (const QString &name : expected) {
            press(Qt::Key_Down);
            QTRY_COMPARE(focusName(*m_view), name);
            QQuickItem *item = findItem(*m_view, qPrintable(name));
            QTRY_VERIFY2(onScreen(item), qPrintable(name));
        }
        shot("form-bottom-800x400");
        press(Qt::Key_Down);
        QQuickItem *focused = m_view->activeFocusItem();
        QVERIFY(focused && focused->objectName() != "saveButton");
        QTRY_VERIFY(onScreen(focused));
        for (int i = 0; i < 6; ++i)
            press(Qt::Key_Up);
        QTRY_COMPARE(focusName(*m_view), QString("xtreamMode"));
        QTRY_VERIFY(onScreen(m_view->activeFocusItem()));
        shot("form-top-800x400");
        // OK on the mode switch changes the mode.
        press(Qt::Key_Right);
        QCOMPARE(focusName(*m_view), QString("m3uMode"));
        press(Qt::Key_Select);
        QTRY_VERIFY(shown(findItem(*m_view, "fM3u")));
    }

    void addPageBackByKeyboard() {
        startApp(QSize(1280, 720), "en", true);
        // The home page's first control is "Refresh all"; beside it the playlist menu holds
        // "Add playlist".
        QTRY_COMPARE(focusName(*m_view), QString("refreshAll"));
        press(Qt::Key_Right);
        QCOMPARE(focusName(*m_view), QString("playlistsButton"));
        press(Qt::Key_Return);
        for (int i = 0; i < 4 && focusName(*m_view) != "addPlaylistItem"; ++i)
            press(Qt::Key_Down);
        QTRY_COMPARE(focusName(*m_view), QString("addPlaylistItem"));
        press(Qt::Key_Return);
        QTRY_VERIFY(shown(findItem(*m_view, "welcomeView")));
        // The back arrow is reachable, but the first control has the focus.
        QTRY_COMPARE(focusName(*m_view), QString("xtreamButton"));
        press(Qt::Key_Up);
        QCOMPARE(focusName(*m_view), QString("backButton"));
        shot("welcome-back-1280x720");
        press(Qt::Key_Return);
        QTRY_VERIFY(shown(findItem(*m_view, "refreshAll")));
        QTRY_COMPARE(focusName(*m_view), QString("refreshAll"));
    }

    void termsLinkByKeyboard() {
        QString terms = "Terms & Conditions\nLast updated 1 May 2026\n";
        for (int i = 1; i <= 12; ++i)
            terms += QString("%1. SECTION %1\nA paragraph of the terms.\n").arg(i);
        m_vendor->setLegalPage("terms", "Terms", terms);
        startApp(QSize(800, 400));
        QTRY_COMPARE(focusName(*m_view), QString("xtreamButton"));
        for (int i = 0; i < 4 && focusName(*m_view) != "agreeLine"; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focusName(*m_view), QString("agreeLine"));
        press(Qt::Key_Return);
        QTRY_VERIFY(shown(findItem(*m_view, "legalBack")));
        QTRY_VERIFY(!findItem(*m_view, "pageStack")->property("busy").toBool());
        // The text has the focus and scrolls with the arrows.
        QQuickItem *scroller = nullptr;
        QTRY_VERIFY(shown(scroller = findItem(*m_view, "legalScroller")));
        QTRY_VERIFY(scroller->hasActiveFocus());
        auto *flick = scroller->property("contentItem").value<QQuickItem *>();
        QTRY_VERIFY(flick->property("contentHeight").toReal() > flick->height());
        press(Qt::Key_Down);
        QVERIFY(flick->property("contentY").toReal() > 0);
        shot("terms-800x400");
        press(Qt::Key_Escape);
        QTRY_VERIFY(!findItem(*m_view, "legalBack"));
        QTRY_COMPARE(focusName(*m_view), QString("agreeLine"));
    }

    void windowHasAReadableMinimum() {
        startApp(QSize(300, 200));
        QCOMPARE(m_view->minimumSize(), kMinimumWindowSize);
        m_view->resize(kMinimumWindowSize);
        QQuickItem *content = nullptr;
        QTRY_VERIFY(shown(content = findItem(*m_view, "welcomeContent")));
        QTRY_VERIFY(content->scale() >= 0.7);
        shot("welcome-minimum");
    }
};

QTEST_MAIN(KeyboardViewTest)
#include "keyboard_view_test.moc"
