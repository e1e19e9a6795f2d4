/*
 * Opens the app's PIN, confirmation, locked-category, update and guide dialogs in a real window
 * and answers them with key events. A test first calls startApp, which opens a store in a scratch
 * directory, runs appMain on a new view and fetches the navigator the dialogs are shown on. The
 * dialog's coroutine is then started without being awaited, so that the test body stays free to
 * press keys while the dialog waits for its answer. The QTRY checks run the event loop until the
 * focus, the text or the coroutine's result is as expected. After each test, cleanup puts the
 * language back to English and destroys the view.
 */
#include "core/app_state.h"
#include "core/i18n.h"
#include "main.h"
#include "screens/confirm_dialog.h"
#include "screens/epg_dialog.h"
#include "screens/gate.h"
#include "screens/parental_control.h"
#include "screens/update_dialog.h"
#include "services/language.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/await_or.h"
#include "support/fake_xtream_panel.h"
#include "support/scratch.h"
#include "support/scripted_source.h"
#include "support/view_driver.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using namespace zelto;

namespace {

// Takes the place of the platform's link opener: it keeps each address in order and reports
// success, so a test can compare what would have been opened without a browser starting.
class RecordingLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The slot is shared between the test and the coroutine that fills it, so copies of this struct
// see the same answer and the slot lives as long as either side needs it. It stays empty until the
// task has finished.
template <typename T> struct Running {
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    // True for a "no" as well as a "yes": it tells that an answer came, not which one. The value
    // may be read only after this holds.
    bool done() const { return result->has_value(); }
};

// Runs the task without blocking the caller. The task and the slot are passed as parameters rather
// than captured, because a coroutine keeps its parameters in its own frame, while captures would
// die with the temporary lambda at the end of the statement. T cannot be void, since an optional
// has to hold it.
template <typename T> Running<T> start(QCoro::Task<T> task) {
    Running<T> running;
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await task;
    }(std::move(task), running.result);
    return running;
}

} // namespace

// The parental control dialogs and pages in the real window, used by keyboard alone.
class DialogsViewTest : public QObject, private test::ViewDriver {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // Declared after m_dir, so it is destroyed before the scratch directory its application works
    // in.
    std::unique_ptr<QQuickView> m_view;
    // Read anew from the root object by each startApp; a test must not use it before that call.
    Navigator *m_nav = nullptr;
    // One object serves every test, and the application gets a pointer to it, so it is a member
    // that outlives each view.
    RecordingLauncher m_launcher;

    // The order matters: the store is opened on a fresh directory and set to English, then appMain
    // builds the page, and only then is the window shown and handed to the driver. No profile is
    // added, so the application comes up on the welcome page.
    void startApp(QSize size = QSize(800, 400)) {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 60s, "the store to open");
        test::awaitOr(Store::setLang("en"), 60s, "the language change");
        m_view = std::make_unique<QQuickView>();
        m_view->resize(size);
        Platform services;
        services.dataDir = m_dir->path();
        services.urls = &m_launcher;
        // Addresses from an earlier test would still be listed here. updateDialogByKeyboard leaves
        // one behind, and updateNoticeOpensTheDownload later expects an empty list.
        m_launcher.opened.clear();
        QVERIFY(test::awaitOr(appMain(*m_view, services, {}), 60s, "the application to start"));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // child(), key() and the other driver helpers take no window argument, so the window must
        // be set before the first of them is used.
        setWindow(m_view.get());
        // The conversion gives null when the property is missing or holds another type, which the
        // next check turns into a failure here instead of a crash in a dialog.
        m_nav = m_view->rootObject()->property("navigator").value<Navigator *>();
        QVERIFY(m_nav);
        QTRY_VERIFY(shown(child("welcomeView")));
    }

    // A missing field and an empty one both read as an empty string, so a test that needs the
    // dialog to be open must check for the field itself.
    QString pinFieldText() {
        QQuickItem *field = child("pinField");
        return field ? field->property("text").toString() : QString();
    }

private Q_SLOTS:
    // Runs once, before any test. The style has to be chosen before the first QML that uses Qt
    // Quick Controls is loaded; a later call would have no effect.
    void initTestCase() {
        QQuickStyle::setStyle("Basic");
        Gate::setSyncOperation({});
    }

    // Runs after every test, failed ones too, so a test in Arabic or French does not leave its
    // language to the next. The scratch directory stays until the next startApp replaces it.
    void cleanup() {
        test::awaitOr(setLang("en"), 60s, "the language change");
        m_view.reset();
    }

    // A wrong PIN must leave the prompt open with its task unfinished, and the corrected PIN must
    // finish it with true. The first try is sent with Return and the second with the keypad's
    // Enter, so both keys are covered.
    void pinPromptByKeyboard() {
        startApp();
        test::awaitOr(Store::setPin("2468"), 60s, "the PIN saved");
        auto asked = start(ParentalControl::askPin(m_nav, "Enter PIN"));
        QTRY_VERIFY(shown(child("pinField")));
        QQuickItem *input = child("pinField")->findChild<QQuickItem *>("tvTextFieldInput");
        // Keys go to whichever item has the focus, so typing before the field has it would lose
        // digits.
        QTRY_VERIFY(input->hasActiveFocus());
        // Letters are not taken; Backspace takes the last digit back.
        type("2a46");
        // "2a46" leaves 246, Backspace makes it 24, and "69" gives 2469, one digit off the saved
        // 2468.
        key(Qt::Key_Backspace);
        type("69");
        QCOMPARE(pinFieldText(), QString("2469"));
        key(Qt::Key_Return);
        QQuickItem *error = child("pinField")->findChild<QQuickItem *>("tvTextFieldError");
        QTRY_VERIFY(shown(error));
        QCOMPARE(error->property("text").toString(), QString("Wrong PIN"));
        // The wrong PIN stays in the field, so one mistyped digit is mended by itself.
        QCOMPARE(pinFieldText(), QString("2469"));
        QCOMPARE(child("pinField")->property("maximumLength").toInt(), 6);
        shot("pin-wrong");
        QVERIFY(!asked.done());
        // Backspace cuts 2469 to 246 and the 8 completes 2468, with no need to clear the field
        // first.
        key(Qt::Key_Backspace);
        type("8");
        key(Qt::Key_Enter);
        QTRY_VERIFY(asked.done());
        QVERIFY(asked.result->value());
        // The answer can arrive before the dialog's items are gone, so their removal is waited for
        // separately.
        QTRY_VERIFY(!child("pinField"));
    }

    // Covers cancelling a prompt, then changing an existing PIN. The change shows two dialogs in
    // turn: one asks for the current PIN and takes Return in the field, the other takes the new
    // PIN and is confirmed by its button.
    void escapeCancelsAndOkButtonConfirms() {
        startApp();
        test::awaitOr(Store::setPin("2468"), 60s, "the PIN saved");
        auto cancelled = start(ParentalControl::askPin(m_nav));
        QTRY_VERIFY(shown(child("pinField")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(cancelled.done());
        QVERIFY(!cancelled.result->value());

        auto set = start(ParentalControl::_setPin(m_nav));
        QTRY_VERIFY(shown(child("pinField")));
        type("2468");
        key(Qt::Key_Return);
        // The new PIN's dialog: Enter in the field does nothing; Down leads to SAVE.
        QTRY_COMPARE(child("dialogTitle")->property("text").toString(),
                     QString("New PIN (4 digits)"));
        // Both dialogs call their field pinField, so only the title checked above tells the second
        // from the first. Without that wait the new digits could be typed into the dialog that is
        // closing.
        QTRY_VERIFY(
            child("pinField")->findChild<QQuickItem *>("tvTextFieldInput")->hasActiveFocus());
        type("1357");
        key(Qt::Key_Return);
        QVERIFY(!set.done());
        QCOMPARE(pinFieldText(), QString("1357"));
        key(Qt::Key_Down);
        QQuickItem *save = child("pinConfirm");
        QTRY_VERIFY(save->hasActiveFocus());
        shot("pin-new");
        key(Qt::Key_Select);
        QTRY_VERIFY(set.done());
        QVERIFY(set.result->value());
        // The store is asked directly, which shows that 1357 has replaced 2468 and that the true
        // result stands for a saved PIN.
        QVERIFY(Store::checkPin("1357"));
    }

    // The buttons of a dialog share one case whatever case each translation writes.
    void dialogButtonsShareOneCase_data() {
        QTest::addColumn<QString>("language");
        for (const char *language : {"en", "es", "fr"})
            QTest::newRow(language) << QString(language);
    }

    // The upper case is a property of the label's font and affects only how the text is drawn; the
    // text itself keeps the translation's own letters. The check therefore reads the font, not the
    // string.
    void dialogButtonsShareOneCase() {
        QFETCH(QString, language);
        startApp();
        test::awaitOr(setLang(language), 60s, "the language change");
        test::awaitOr(Store::setPin("2468"), 60s, "the PIN saved");
        auto asked = start(ParentalControl::askPin(m_nav));
        QTRY_VERIFY(shown(child("pinConfirm")));
        for (const char *name : {"pinCancel", "pinConfirm"}) {
            // A Controls button draws its label in contentItem; the button's own font would not
            // prove what the label uses.
            QQuickItem *label = child(name)->property("contentItem").value<QQuickItem *>();
            QVERIFY(label);
            const QFont font = label->property("font").value<QFont>();
            QCOMPARE(font.capitalization(), QFont::AllUppercase);
        }
        // Ends the prompt so that its coroutine finishes before cleanup destroys the view under
        // it.
        key(Qt::Key_Escape);
        QTRY_VERIFY(asked.done());
    }

    // The prompt's title and its error read the same in every language.
    void promptTextsStayAsWritten_data() {
        QTest::addColumn<QString>("language");
        for (const char *language : {"ar", "fr", "es"})
            QTest::newRow(language) << QString(language);
    }

    // The title is the string the caller passes in, and the error comes from the dialog; both are
    // compared with English literals while another language is active. Escape after a failed try
    // still answers false.
    void promptTextsStayAsWritten() {
        QFETCH(QString, language);
        startApp();
        test::awaitOr(setLang(language), 60s, "the language change");
        test::awaitOr(Store::setPin("2468"), 60s, "the PIN saved");
        auto asked = start(ParentalControl::askPin(m_nav, "Current PIN"));
        QTRY_VERIFY(shown(child("pinField")));
        QCOMPARE(child("dialogTitle")->property("text").toString(), QString("Current PIN"));
        type("1111");
        key(Qt::Key_Return);
        QQuickItem *error = child("pinField")->findChild<QQuickItem *>("tvTextFieldError");
        QTRY_VERIFY(shown(error));
        QCOMPARE(error->property("text").toString(), QString("Wrong PIN"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(asked.done());
        QVERIFY(!asked.result->value());
    }

    // Asks the same question three times: Enter on the button that has the focus and Escape both
    // answer false, and only moving to the other button and pressing it answers true.
    void confirmationByKeyboard() {
        startApp();
        ConfirmDialog::Texts texts;
        texts.title = "Delete \"Mine\"?";
        // The title contains a name, "Mine", so it must be shown exactly as given and not looked
        // up as a translation.
        texts.translateTitle = false;
        texts.text = "Its favorites and continue-watching list are deleted too.";
        texts.cancelKey = "CANCEL";
        texts.confirmKey = "DELETE";
        texts.danger = true;
        // The harmless answer has the focus; Enter gives it.
        auto first = start(ConfirmDialog::ask(m_nav, texts));
        QTRY_VERIFY(shown(child("confirmCancel")));
        QCOMPARE(child("dialogTitle")->property("text").toString(), QString("Delete \"Mine\"?"));
        QTRY_VERIFY(child("confirmCancel")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(first.done());
        // The first star goes through the shared pointer to the optional, the second to the bool
        // inside. One star less would reach the optional, which also counts as set when the answer
        // is false.
        QCOMPARE(**first.result, false);

        auto escaped = start(ConfirmDialog::ask(m_nav, texts));
        QTRY_VERIFY(shown(child("confirmCancel")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(escaped.done());
        QCOMPARE(**escaped.result, false);

        auto confirmed = start(ConfirmDialog::ask(m_nav, texts));
        // child() can give null while the new dialog is being built, so the null test comes first
        // each time the condition is tried.
        QTRY_VERIFY(child("confirmCancel") && child("confirmCancel")->hasActiveFocus());
        key(Qt::Key_Right);
        QTRY_VERIFY(child("confirmAccept")->hasActiveFocus());
        shot("confirm");
        key(Qt::Key_Enter);
        QTRY_VERIFY(confirmed.done());
        QCOMPARE(**confirmed.result, true);
    }

    // No PIN is saved here, so the flow starts at the new PIN's dialog without asking for a
    // current one. In Arabic the two buttons swap sides, while Down must still lead from the field
    // to SAVE.
    void pinDialogMirrorsInArabic() {
        startApp(QSize(1280, 720));
        test::awaitOr(setLang("ar"), 60s, "the language change");
        auto set = start(ParentalControl::_setPin(m_nav));
        QTRY_VERIFY(shown(child("pinField")));
        QQuickItem *cancel = child("pinCancel");
        QQuickItem *save = child("pinConfirm");
        // The centres are compared in scene coordinates, because an item's own x is relative to
        // its parent and says nothing about a button in another parent.
        const auto centreX = [](QQuickItem *item) {
            return item->mapToScene({item->width() / 2, 0}).x();
        };
        QTRY_VERIFY(centreX(save) < centreX(cancel));
        QCOMPARE(child("dialogTitle")->property("text").toString(),
                 zelto::tr("New PIN (4 digits)"));
        type("1234");
        key(Qt::Key_Down);
        QTRY_VERIFY(save->hasActiveFocus());
        shot("pin-new-ar");
        key(Qt::Key_Return);
        QTRY_VERIFY(set.done());
        QVERIFY(Store::checkPin("1234"));
    }

    // Setting locks is itself behind the PIN prompt. Once the list is open, each toggle must reach
    // the store under profile "p1" while the page is still showing, as section and category id,
    // such as "live:1".
    void lockedCategoriesByKeyboard() {
        test::FakeXtreamPanel panel;
        auto source = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        startApp(QSize(800, 400));
        test::awaitOr(Store::setPin("2468"), 60s, "the PIN saved");
        QObject caller;
        auto flow = start(ParentalControl::_lockCategories(m_nav, &caller, "p1", source));
        QTRY_VERIFY(shown(child("pinField")));
        type("2468");
        key(Qt::Key_Return);
        QQuickItem *list = nullptr;
        // The assignment is part of the condition, so it is repeated on each try and leaves the
        // item that was finally shown in list.
        QTRY_VERIFY(shown(list = child("lockedList")));
        QTRY_VERIFY(list->hasActiveFocus());
        // The list opens on row 1, which the next key press proves to be category live:1, and not
        // on row 0.
        QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
        key(Qt::Key_Return);
        QTRY_COMPARE(Store::locked("p1"), QSet<QString>{"live:1"});
        // Down from the last live category passes over the movie heading.
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Down);
        // Four presses move five rows, from 1 to 6, because the heading between the two sections
        // is not a stop.
        QCOMPARE(list->property("currentIndex").toInt(), 6);
        // Space toggles a row just as Return did, and the earlier lock stays in the set.
        key(Qt::Key_Space);
        QTRY_COMPARE(Store::locked("p1"), (QSet<QString>{"live:1", "movies:1"}));
        shot("locked-categories");
        key(Qt::Key_Escape);
        QTRY_VERIFY(flow.done());
        QTRY_VERIFY(!child("lockedList"));
    }

    void updateDialogByKeyboard() {
        startApp();
        bool closed = false;
        // showUpdateDialog gives no value, so start() cannot hold its result and a flag marks its
        // end instead. The info object lives in this coroutine's frame and stays valid while the
        // dialog is open.
        [](Navigator *nav, bool *closed) -> QCoro::Task<> {
            const UpdateInfo info{"2.1.0", "https://dl.example.net/setup.exe",
                                  "<b>Faster</b> start-up"};
            co_await showUpdateDialog(nav, info);
            *closed = true;
        }(m_nav, &closed);
        QQuickItem *notes = nullptr;
        QTRY_VERIFY(shown(notes = child("updateNotes")));
        // U+2066 and U+2069 isolate the version as left-to-right text, so its digits and dots keep
        // their order inside a right-to-left sentence.
        QCOMPARE(child("dialogTitle")->property("text").toString(),
                 QStringLiteral("Version \u20662.1.0\u2069"));
        // Markup in the feed's notes shows as it is written.
        QCOMPARE(notes->property("text").toString(), QString("<b>Faster</b> start-up"));
        // The text property returns the same string under any format. Only this check shows that
        // the tags are drawn as characters and do not turn the word bold.
        QCOMPARE(notes->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_VERIFY(child("updateDownload")->hasActiveFocus());
        shot("update-dialog");
        key(Qt::Key_Enter);
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl("https://dl.example.net/setup.exe")});
        // Download hands the address to the launcher but leaves the dialog open; it is the Later
        // button that ends it.
        QVERIFY(!closed);
        key(Qt::Key_Left);
        QTRY_VERIFY(child("updateLater")->hasActiveFocus());
        key(Qt::Key_Return);
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!child("updateNotes"));
    }

    // The notice is created on its own and placed over the running page, so that its address and
    // version can be changed while it has the focus.
    void updateNoticeOpensTheDownload() {
        startApp();
        QQmlComponent component(m_view->engine(), QUrl("qrc:/Zelto/qml/UpdateNotice.qml"));
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"navigator", QVariant::fromValue(m_nav)},
                                                   {"version", "2.1.0"},
                                                   {"url", "javascript:alert(1)"}}));
        auto *notice = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(notice, qPrintable(component.errorString()));
        // This makes the notice a visual child only. The unique_ptr still owns it and deletes it
        // at the end of the test, before cleanup destroys the view.
        notice->setParentItem(m_view->rootObject());
        notice->setWidth(m_view->width());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->findChild<QQuickItem *>("updateNoticeText")->property("text").toString(),
                 QString("Version 2.1.0 is available. Click to download."));
        // The sentence stays English in every language.
        test::awaitOr(setLang("ar"), 60s, "the language change");
        QCOMPARE(notice->findChild<QQuickItem *>("updateNoticeText")->property("text").toString(),
                 QString("Version 2.1.0 is available. Click to download."));
        test::awaitOr(setLang("en"), 60s, "the language change");
        // The page has settled its own focus before the notice takes it.
        QTRY_VERIFY(m_view->activeFocusItem() &&
                    m_view->activeFocusItem()->objectName() == "xtreamButton");
        notice->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(notice->hasActiveFocus());
        key(Qt::Key_Select);
        // The javascript: address is not passed on. The same key on the https address below does
        // open it, so the scheme makes the difference and not the key.
        QVERIFY(m_launcher.opened.isEmpty());
        notice->setProperty("url", "https://dl.example.net/setup.exe");
        QVERIFY(notice->hasActiveFocus());
        key(Qt::Key_Select);
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl("https://dl.example.net/setup.exe")});
        // An empty version means there is nothing to announce, and the notice hides itself.
        notice->setProperty("version", "");
        QVERIFY(!notice->isVisible());
    }

    // The programme list opens at its first row, as the source ordered it, even when the
    // programme on now lies far below; its title and footer read the same in every language.
    void guideDialogOpensAtTheTop_data() {
        QTest::addColumn<QString>("language");
        for (const char *language : {"en", "fr", "ar"})
            QTest::newRow(language) << QString(language);
    }

    void guideDialogOpensAtTheTop() {
        QFETCH(QString, language);
        startApp();
        test::awaitOr(setLang(language), 60s, "the language change");
        auto playlist = std::make_shared<test::ScriptedSource>();
        // Read once, so that the 40 programmes lie exactly half an hour apart.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QList<GuideEntry> guide;
        for (int i = 0; i < 40; ++i) {
            // Programme 0 begins 30 half hours, or 15 hours, ago, programme 30 begins now and
            // programme 39 in four and a half hours. A list that jumped to the present would thus
            // open far from its top.
            const qint64 begin = now + (i - 30) * 1800;
            guide.append(GuideEntry(*ContentItem::fromJson(
                QStringLiteral(R"({"title":"P%1","start":"2024-05-01 20:00:00",)"
                               R"("start_timestamp":%2,"stop_timestamp":%3,"has_archive":"0"})")
                    .arg(i)
                    .arg(begin)
                    .arg(begin + 1800)
                    .toUtf8())));
        }
        // The key must equal the stream_id of the channel given to showEpg below, or the dialog
        // would find no guide.
        playlist->guides.insert("7", guide);
        auto closed = std::make_shared<bool>(false);
        [](QCoro::Task<> dialog, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await std::move(dialog);
            *done = true;
        }(showEpg(m_nav, playlist, *ContentItem::fromJson(R"({"name":"Local","stream_id":"7"})"),
                                                             {}, [] {}),
                                                             closed);
        QTRY_COMPARE(focused(), QString("epgWatch"));
        QQuickItem *list = child("epgList");
        QVERIFY(list);
        QCOMPARE(list->property("count").toInt(), 40);
        // A list view's content need not begin at 0, so the top is where contentY equals originY.
        QCOMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        // U+2068 and U+2069 isolate the channel's name, so its writing direction cannot disturb
        // the rest of the title.
        QVERIFY(child("epgTitle")
                    ->property("text")
                    .toString()
                    .endsWith(QString::fromUtf16(u"\u2068Local\u2069 - TV guide")));
        QCOMPARE(child("epgFooter")->property("text").toString(),
                 QString("Tap a past program with the replay icon to watch it (catch-up)."));
        key(Qt::Key_Escape);
        QTRY_VERIFY(*closed);
    }

    // A guide that is there at once (a local guide, a channel without one) is ready before the
    // dialog's view exists; the live button still takes the focus, and Down reaches the list.
    void guideDialogFocusWhenTheGuideIsThereAtOnce() {
        // Runs the dialog for a channel without a stream id and for one whose id has no guide in
        // the source. In both, Return on the focused button must close the dialog and call the
        // watch callback.
        startApp();
        auto playlist = std::make_shared<test::ScriptedSource>();
        for (const QByteArray &json : {QByteArray(R"({"name":"No id"})"),
                                       QByteArray(R"({"name":"Local","stream_id":"7"})")}) {
            // The callback captures this by reference, which holds because each round waits for
            // its dialog to close before the variable goes away.
            bool watched = false;
            auto closed = std::make_shared<bool>(false);
            [](QCoro::Task<> dialog, std::shared_ptr<bool> done) -> QCoro::Task<> {
                co_await std::move(dialog);
                *done = true;
            }(showEpg(m_nav, playlist, *ContentItem::fromJson(json), {}, [&] { watched = true; }),
                                                                 closed);
            QTRY_VERIFY(shown(child("epgWatch")));
            QTRY_COMPARE(focused(), QString("epgWatch"));
            key(Qt::Key_Return);
            QTRY_VERIFY(*closed);
            QVERIFY(watched);
        }
    }
};

// One test object runs all the slots, so its members carry over from test to test unless startApp
// or cleanup resets them.
QTEST_MAIN(DialogsViewTest)
#include "dialogs_view_test.moc"
