/*
 * Starts the whole application through appMain in a real QQuickView and checks its pages by
 * finding items by object name and reading their visibility, text and scene position. A test calls
 * startApp first, which opens a store in a fresh scratch directory, saves the given profiles and
 * then loads the view. With no profile the setup page comes up; with one, the dashboard does.
 * Pages load and move over several event loop turns, so checks that must wait sit in polling QTRY
 * macros. Between tests, cleanup returns the language to English and destroys the view.
 */
#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/gate.h"
#include "screens/login_screen.h"
#include "screens/privacy_ui.h"
#include "services/language.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/scratch.h"
#include "support/view_driver.h"

#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Gives null while the root is not loaded or no item has the name, so a polling check can call it
// again until the page is built.
QQuickItem *findItem(QQuickView &view, const char *name) {
    if (!view.rootObject())
        return nullptr;
    if (auto *item = view.rootObject()->findChild<QQuickItem *>(name))
        return item;
    // Items made by repeaters and views hang in the visual tree only, so that is searched too.
    return test::ViewDriver::itemIn(view.contentItem(), QString::fromLatin1(name));
}

// Null counts as not shown, so this serves both for an item that was never made and for one that
// is hidden. isVisible takes the item's ancestors into account, but not whether the item lies
// inside the window.
bool shown(QQuickItem *item) {
    return item && item->isVisible();
}

// An absent item reads as an empty string, so a comparison fails with both texts in the log
// instead of crashing.
QString textOf(QQuickItem *item) {
    return item ? item->property("text").toString() : QString();
}

} // namespace

// The real root view in a real window: what a user sees right after start-up.
class AppViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // Declared after m_dir and so destroyed before it: the directory outlives the application that
    // works in it.
    std::unique_ptr<QQuickView> m_view;

    void startApp(const QList<Profile> &profiles = {}) {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        for (const Profile &p : profiles)
            test::awaitOr(Store::addProfile(p), 60s, "the profile saved");
        // The tests compare literal English texts, so the language is fixed before the first page
        // is built.
        test::awaitOr(Store::setLang("en"), 60s, "the language change");
        m_view = std::make_unique<QQuickView>();
        m_view->resize(1280, 720);
        m_view->setColor(QColor("#0B1220"));
        Platform services;
        services.dataDir = m_dir->path();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        // Grabbing a frame, clicking and keyboard focus need an exposed window, so this wait comes
        // last in the start-up.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

private Q_SLOTS:
    void initTestCase() {
        // The style has to be chosen before any Qt Quick Controls are loaded, hence once for the
        // whole run and not in startApp.
        QQuickStyle::setStyle("Basic");
        Gate::setSyncOperation({});
    }

    // Runs after a failed test too, so one that stops in Arabic does not pass that language on.
    // The scratch directory stays until the next startApp replaces it, by which time the view is
    // gone.
    void cleanup() {
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    void firstStartShowsTheSetupPageOnTheDarkTheme() {
        startApp();
        QTRY_VERIFY(shown(findItem(*m_view, "welcomeView")));
        // There is no page to go back to on a first start; addPlaylistOpensSetupWithAWayBack
        // covers the opposite case.
        QVERIFY(!shown(findItem(*m_view, "backButton")));
        QVERIFY(shown(findItem(*m_view, "demoButton")));
        QCOMPARE(m_view->rootObject()->property("title").toString(), QString("ZELTO Player"));
        const QImage frame = m_view->grabWindow();
        // QColor::name() writes lower-case hex, so the "#0B1220" set in startApp is expected here
        // as "#0b1220".
        QCOMPARE(frame.pixelColor(5, 5).name(), QString("#0b1220"));
        QCOMPARE(frame.pixelColor(frame.width() - 5, frame.height() - 5).name(),
                 QString("#0b1220"));
    }

    void arabicMirrorsAndTranslatesOpenPagesAtOnce() {
        startApp({Profile{"1", "Home", "m3u", "", "", "", "http://l/1", false}});
        QQuickItem *title = nullptr;
        // The item is looked up anew at each poll and then kept. The later checks use this same
        // pointer, which shows that the open page is updated in place and not rebuilt.
        QTRY_VERIFY(shown(title = findItem(*m_view, "cardTitle_LIVE TV")));
        // Measured afresh at each call, in scene coordinates. In the 1280 wide window the card's
        // title must lie left of 640 in English and right of it in Arabic.
        const auto centreX = [&] { return title->mapToScene({title->width() / 2, 0}).x(); };
        QTRY_VERIFY(centreX() < m_view->width() / 2.0);
        QCOMPARE(textOf(title), QString("LIVE TV"));

        test::awaitOr(setLang("ar"), 60s, "the language change");
        QCOMPARE(textOf(title), zelto::tr("LIVE TV"));
        // If tr handed back its key for want of a translation, the comparison above would still
        // hold; this rules that out.
        QVERIFY(textOf(title) != QString("LIVE TV"));
        // The text is compared at once after setLang, while the position is polled because the
        // layout may settle later.
        QTRY_VERIFY(centreX() > m_view->width() / 2.0);

        test::awaitOr(setLang("fr"), 60s, "the language change");
        QCOMPARE(textOf(title), zelto::tr("LIVE TV"));
        QTRY_VERIFY(centreX() < m_view->width() / 2.0);
    }

    void restartReplacesTheGate() {
        startApp({Profile{"1", "Home", "m3u", "", "", "", "http://l/1", false}});
        QTRY_VERIFY(shown(findItem(*m_view, "refreshAll")));
        // A QPointer turns null when its object is destroyed, so the old gate can be told from its
        // successor even if both were to get the same address.
        QPointer<QObject> oldGate = m_view->rootObject()->findChild<Gate *>();
        QVERIFY(oldGate);
        AppState::instance()->raiseRestart();
        // The old gate's end is awaited first, since findChild could otherwise return the old gate
        // and the next check would prove nothing.
        QTRY_VERIFY(oldGate.isNull());
        QTRY_VERIFY(m_view->rootObject()->findChild<Gate *>());
        QTRY_VERIFY(shown(findItem(*m_view, "refreshAll")));
    }

    void addPlaylistOpensSetupWithAWayBack() {
        startApp({Profile{"1", "Home", "m3u", "", "", "", "http://l/1", false}});
        QQuickItem *button = nullptr;
        QTRY_VERIFY(shown(button = findItem(*m_view, "playlistsButton")));
        QTest::mouseClick(
            m_view.get(), Qt::LeftButton, {},
            button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        // The menu lives in the window's overlay, outside the page.
        QQuickItem *add = nullptr;
        QTRY_VERIFY(shown(add = m_view->contentItem()->findChild<QQuickItem *>("addPlaylistItem")));
        // Waits until the row has been laid out below the top edge, because the order of the rows
        // is compared by y further down.
        QTRY_VERIFY(add->mapToScene({0, 0}).y() > 0);
        // Its rows are clicked once it has opened; the button's tip must not cover them.
        QObject *menu = m_view->rootObject()->findChild<QObject *>("playlistsMenu");
        QVERIFY(menu);
        // A popup's "opened" turns true only when its enter transition has finished, which is
        // later than its becoming visible.
        QTRY_VERIFY(menu->property("opened").toBool());
        // The playlists come first, "Add playlist" under them.
        QQuickItem *playlist = m_view->contentItem()->findChild<QQuickItem *>("playlistItem");
        QVERIFY(shown(playlist));
        QVERIFY(playlist->mapToScene({0, 0}).y() < add->mapToScene({0, 0}).y());
        // The row is pressed through its own signal; the mouse is checked on the page it opens.
        QMetaObject::invokeMethod(add, "clicked");
        QQuickItem *back = nullptr;
        QTRY_VERIFY(shown(back = findItem(*m_view, "backButton")));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                          back->mapToScene({back->width() / 2, back->height() / 2}).toPoint());
        QTRY_VERIFY(shown(findItem(*m_view, "refreshAll")));
    }

    void legalPageOpensAndCloses() {
        test::FakeVendorService service;
        service.setLegalPage("terms", "Terms",
                             "Terms & Conditions\nLast updated 1 May 2026\n1. USING THE "
                             "PLAYER\nYou may use it.\n- Only lawful playlists.");
        // Set before startApp, so the address is in place from the moment the application runs.
        qputenv("ZELTO_VENDOR_SITE", service.site().toUtf8());
        startApp();
        QTRY_VERIFY(shown(findItem(*m_view, "welcomeView")));
        auto *navigator = m_view->rootObject()->property("navigator").value<Navigator *>();
        LegalPages().open(navigator, "terms");
        QTRY_VERIFY(shown(findItem(*m_view, "legalText")));
        // The heading is the first line of the body, not the shorter "Terms" that was passed as
        // the title.
        QCOMPARE(textOf(findItem(*m_view, "legalTitle")), QString("Terms & Conditions"));
        QQuickItem *back = findItem(*m_view, "legalBack");
        // Input reaches the page once it has finished sliding in.
        QTRY_VERIFY(!findItem(*m_view, "pageStack")->property("busy").toBool());
        if (qEnvironmentVariableIsSet("ZELTO_SHOTS"))
            m_view->grabWindow().save(qEnvironmentVariable("ZELTO_SHOTS") + "/legal.png");
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                          back->mapToScene({back->width() / 2, back->height() / 2}).toPoint());
        QTRY_COMPARE(navigator->depth(), 0);
        // The depth drops as soon as the page is popped, while its items may live on until the
        // slide ends, so their removal is polled separately.
        QTRY_VERIFY(!findItem(*m_view, "legalText"));
        // The service ends with this function, so later tests must not find its address in the
        // environment.
        qunsetenv("ZELTO_VENDOR_SITE");
    }

    void welcomeScalesDownNeverUp_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("scaled");
        QTest::newRow("large") << QSize(1900, 1000) << false;
        QTest::newRow("small") << QSize(640, 480) << true;
    }

    void welcomeScalesDownNeverUp() {
        QFETCH(QSize, window);
        QFETCH(bool, scaled);
        startApp();
        // Resized after the window is up, so the page has to adapt while open and not just at
        // creation.
        m_view->resize(window);
        QQuickItem *content = nullptr;
        QTRY_VERIFY(shown(content = findItem(*m_view, "welcomeContent")));
        // Polls until "is shrunk" matches the row: false for 1900 by 1000, true for 640 by 480.
        // The next line then rules out enlarging.
        QTRY_COMPARE(content->scale() < 1.0, scaled);
        QVERIFY(content->scale() <= 1.0);
        // Everything stays inside the window.
        const QRectF box = content->mapRectToScene(content->boundingRect());
        // The mapped box includes the item's scale. One pixel of slack allows for rounding, so at
        // 640 wide the right edge may reach 641.
        QVERIFY(box.left() >= -1 && box.right() <= window.width() + 1);
        QVERIFY(box.top() >= -1 && box.bottom() <= window.height() + 1);
    }

    void welcomeMirrorsInArabicWithTheQrCode() {
        startApp();
        QQuickItem *qr = nullptr;
        QTRY_VERIFY(shown(qr = findItem(*m_view, "qrBox")));
        // The smallest QR symbol has 21 modules a side, so a lower count would mean that no code
        // was made.
        QVERIFY(findItem(*m_view, "qrCode")->property("modules").toInt() >= 21);
        const auto centreX = [&] { return qr->mapToScene({qr->width() / 2, 0}).x(); };
        QTRY_VERIFY(centreX() < m_view->width() / 2.0);
        test::awaitOr(setLang("ar"), 60s, "the language change");
        QTRY_VERIFY(centreX() > m_view->width() / 2.0);
    }

    void remoteArrowsMoveBetweenFormFields() {
        startApp();
        QQuickItem *xtream = nullptr;
        QTRY_VERIFY(shown(xtream = findItem(*m_view, "xtreamButton")));
        QMetaObject::invokeMethod(xtream, "clicked");
        QQuickItem *name = nullptr;
        QTRY_VERIFY(shown(name = findItem(*m_view, "fName")));
        // Focus lands on the text input nested in a field, not on the field itself. The field must
        // already exist, as the lookup result is used without a null check.
        const auto input = [&](const char *field) {
            return findItem(*m_view, field)->findChild<QQuickItem *>("tvTextFieldInput");
        };
        input("fName")->forceActiveFocus();
        QTRY_VERIFY(input("fName")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTRY_VERIFY(input("fServer")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Up);
        QTRY_VERIFY(input("fName")->hasActiveFocus());

        auto *login =
            qobject_cast<LoginScreen *>(m_view->rootObject()->findChild<Gate *>()->screen());
        // Down from the name field has a different neighbour in each form: fServer before this
        // switch, fM3u after it.
        login->setXtreamMode(false);
        QTRY_VERIFY(shown(findItem(*m_view, "fM3u")));
        input("fName")->forceActiveFocus();
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTRY_VERIFY(input("fM3u")->hasActiveFocus());
    }

    void setupPageFollowsTheLanguage() {
        startApp();
        QQuickItem *goTo = nullptr;
        QTRY_VERIFY(shown(goTo = findItem(*m_view, "goToLine")));
        QVERIFY(textOf(goTo).startsWith("Go to "));
        // The address is kept left to right inside the sentence, whatever the language.
        QVERIFY(textOf(goTo).endsWith(QStringLiteral("/playlist\u2069 and enter")));
        QMetaObject::invokeMethod(findItem(*m_view, "xtreamButton"), "clicked");
        QQuickItem *user = nullptr;
        QTRY_VERIFY(shown(user = findItem(*m_view, "fUser")));
        QCOMPARE(user->property("label").toString(), QString("Username"));

        test::awaitOr(setLang("es"), 60s, "the language change");
        // Read through the pointer taken before the change, so the open form itself must have been
        // relabelled.
        QCOMPARE(user->property("label").toString(), QString("Usuario"));
        QCOMPARE(findItem(*m_view, "fServer")->property("label").toString(),
                 QString("URL del servidor (http://host:puerto)"));
        QCOMPARE(findItem(*m_view, "fPass")->property("label").toString(), QString("Contraseña"));
        QVERIFY(textOf(goTo).startsWith("Ve a "));
        QVERIFY(textOf(goTo).endsWith(QStringLiteral("/playlist\u2069 e introduce")));
    }

    void shortMessagesAppearAtTheBottom() {
        startApp();
        auto *navigator = m_view->rootObject()->property("navigator").value<Navigator *>();
        QVERIFY(navigator);
        navigator->showMessage("Cache cleared", 300);
        // Found without waiting, since the item exists even while hidden. The pointer is used
        // again below to see the message disappear.
        QQuickItem *toast = findItem(*m_view, "toast");
        QTRY_VERIFY(shown(toast));
        QCOMPARE(textOf(findItem(*m_view, "toastText")), QString("Cache cleared"));
        // The lower edge must lie within 60 pixels of the window's bottom, that is below y = 660
        // in a window 720 high.
        QVERIFY(toast->mapToScene({0, toast->height()}).y() > m_view->height() - 60);
        QTRY_VERIFY(!shown(toast));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc code has to be included after it.
QTEST_MAIN(AppViewTest)
#include "app_view_test.moc"
