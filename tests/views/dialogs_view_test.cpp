#include "app_state.h"
#include "i18n.h"
#include "main.h"
#include "screens/confirm_dialog.h"
#include "screens/gate.h"
#include "screens/parental_control.h"
#include "screens/update_dialog.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/fake_xtream_panel.h"
#include "support/scratch.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>
#include <optional>

using namespace zelto;

namespace {

QQuickItem *findItem(QQuickView &view, const char *name) {
    return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(name) : nullptr;
}

bool shown(QQuickItem *item) {
    return item && item->isVisible();
}

class RecordingLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

template <typename T> struct Running {
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
};

template <typename T> Running<T> start(QCoro::Task<T> task) {
    Running<T> running;
    [](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        *out = co_await task;
    }(std::move(task), running.result);
    return running;
}

} // namespace

// The parental control dialogs and pages in the real window, used by keyboard alone.
class DialogsViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<QQuickView> m_view;
    Navigator *m_nav = nullptr;
    RecordingLauncher m_launcher;

    void startApp(QSize size = QSize(800, 400)) {
        m_dir = std::make_unique<test::Scratch>();
        QCoro::waitFor(Store::init(m_dir->path(), nullptr));
        QCoro::waitFor(Store::setLang("en"));
        m_view = std::make_unique<QQuickView>();
        m_view->resize(size);
        Platform services;
        services.dataDir = m_dir->path();
        services.urls = &m_launcher;
        m_launcher.opened.clear();
        QVERIFY(QCoro::waitFor(appMain(*m_view, services, {})));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_nav = m_view->rootObject()->property("navigator").value<Navigator *>();
        QVERIFY(m_nav);
        QTRY_VERIFY(shown(findItem(*m_view, "welcomeView")));
    }

    void keys(const QString &typed) {
        for (const QChar c : typed)
            QTest::keyClick(m_view.get(), c.toLatin1());
    }

    void shot(const QString &name) {
        if (qEnvironmentVariableIsSet("ZELTO_VIEW_SHOTS"))
            m_view->grabWindow().save(qEnvironmentVariable("ZELTO_VIEW_SHOTS") + "/" + name +
                                      ".png");
    }

    QString pinFieldText() {
        QQuickItem *field = findItem(*m_view, "pinField");
        return field ? field->property("text").toString() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QQuickStyle::setStyle("Basic");
        Gate::setSyncOperation({});
    }

    void cleanup() {
        QCoro::waitFor(setLang("en"));
        m_view.reset();
    }

    void pinPromptByKeyboard() {
        startApp();
        QCoro::waitFor(Store::setPin("2468"));
        auto asked = start(ParentalControl::askPin(m_nav, "Enter PIN"));
        QTRY_VERIFY(shown(findItem(*m_view, "pinField")));
        QQuickItem *input =
            findItem(*m_view, "pinField")->findChild<QQuickItem *>("tvTextFieldInput");
        QTRY_VERIFY(input->hasActiveFocus());
        // Letters are not taken; Backspace takes the last digit back.
        keys("2a46");
        QTest::keyClick(m_view.get(), Qt::Key_Backspace);
        keys("69");
        QCOMPARE(pinFieldText(), QString("2469"));
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QQuickItem *error =
            findItem(*m_view, "pinField")->findChild<QQuickItem *>("tvTextFieldError");
        QTRY_VERIFY(shown(error));
        QCOMPARE(error->property("text").toString(), QString("Wrong PIN"));
        shot("pin-wrong");
        QVERIFY(!asked.done());
        QTest::keyClick(m_view.get(), Qt::Key_Backspace);
        keys("8");
        QTest::keyClick(m_view.get(), Qt::Key_Enter);
        QTRY_VERIFY(asked.done());
        QVERIFY(asked.result->value());
        QTRY_VERIFY(!findItem(*m_view, "pinField"));
    }

    void escapeCancelsAndOkButtonConfirms() {
        startApp();
        QCoro::waitFor(Store::setPin("2468"));
        auto cancelled = start(ParentalControl::askPin(m_nav));
        QTRY_VERIFY(shown(findItem(*m_view, "pinField")));
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(cancelled.done());
        QVERIFY(!cancelled.result->value());

        auto set = start(ParentalControl::_setPin(m_nav));
        QTRY_VERIFY(shown(findItem(*m_view, "pinField")));
        keys("2468");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        // The new PIN's dialog: Enter in the field does nothing; the arrows reach SAVE.
        QTRY_COMPARE(findItem(*m_view, "dialogTitle")->property("text").toString(),
                     QString("New PIN (4 digits)"));
        QTRY_VERIFY(findItem(*m_view, "pinField")
                        ->findChild<QQuickItem *>("tvTextFieldInput")
                        ->hasActiveFocus());
        keys("1357");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QVERIFY(!set.done());
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTRY_VERIFY(findItem(*m_view, "pinCancel")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QQuickItem *save = findItem(*m_view, "pinConfirm");
        QTRY_VERIFY(save->hasActiveFocus());
        shot("pin-new");
        QTest::keyClick(m_view.get(), Qt::Key_Select);
        QTRY_VERIFY(set.done());
        QVERIFY(set.result->value());
        QVERIFY(Store::checkPin("1357"));
    }

    void confirmationByKeyboard() {
        startApp();
        ConfirmDialog::Texts texts;
        texts.title = "Delete \"Mine\"?";
        texts.translateTitle = false;
        texts.text = "Its favorites and continue-watching list are deleted too.";
        texts.cancelKey = "CANCEL";
        texts.confirmKey = "DELETE";
        texts.danger = true;
        // The harmless answer has the focus; Enter gives it.
        auto first = start(ConfirmDialog::ask(m_nav, texts));
        QTRY_VERIFY(shown(findItem(*m_view, "confirmCancel")));
        QCOMPARE(findItem(*m_view, "dialogTitle")->property("text").toString(),
                 QString("Delete \"Mine\"?"));
        QTRY_VERIFY(findItem(*m_view, "confirmCancel")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(first.done());
        QCOMPARE(**first.result, false);

        auto escaped = start(ConfirmDialog::ask(m_nav, texts));
        QTRY_VERIFY(shown(findItem(*m_view, "confirmCancel")));
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(escaped.done());
        QCOMPARE(**escaped.result, false);

        auto confirmed = start(ConfirmDialog::ask(m_nav, texts));
        QTRY_VERIFY(findItem(*m_view, "confirmCancel") &&
                    findItem(*m_view, "confirmCancel")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Right);
        QTRY_VERIFY(findItem(*m_view, "confirmAccept")->hasActiveFocus());
        shot("confirm");
        QTest::keyClick(m_view.get(), Qt::Key_Enter);
        QTRY_VERIFY(confirmed.done());
        QCOMPARE(**confirmed.result, true);
    }

    void pinDialogMirrorsInArabic() {
        startApp(QSize(1280, 720));
        QCoro::waitFor(setLang("ar"));
        auto set = start(ParentalControl::_setPin(m_nav));
        QTRY_VERIFY(shown(findItem(*m_view, "pinField")));
        QQuickItem *cancel = findItem(*m_view, "pinCancel");
        QQuickItem *save = findItem(*m_view, "pinConfirm");
        const auto centreX = [](QQuickItem *item) {
            return item->mapToScene({item->width() / 2, 0}).x();
        };
        QTRY_VERIFY(centreX(save) < centreX(cancel));
        keys("1234");
        QTest::keyClick(m_view.get(), Qt::Key_Down);
        QTRY_VERIFY(cancel->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        QTRY_VERIFY(save->hasActiveFocus());
        shot("pin-new-ar");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(set.done());
        QVERIFY(Store::checkPin("1234"));
    }

    void lockedCategoriesByKeyboard() {
        test::FakeXtreamPanel panel;
        auto source = std::make_shared<XtreamAccount>(panel.address(), panel.user, panel.pass);
        startApp(QSize(800, 400));
        QCoro::waitFor(Store::setPin("2468"));
        QObject caller;
        auto flow = start(ParentalControl::_lockCategories(m_nav, &caller, "p1", source));
        QTRY_VERIFY(shown(findItem(*m_view, "pinField")));
        keys("2468");
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QQuickItem *list = nullptr;
        QTRY_VERIFY(shown(list = findItem(*m_view, "lockedList")));
        QTRY_VERIFY(list->hasActiveFocus());
        QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_COMPARE(Store::locked("p1"), QSet<QString>{"live:1"});
        // Down from the last live category passes over the movie heading.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m_view.get(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 6);
        QTest::keyClick(m_view.get(), Qt::Key_Space);
        QTRY_COMPARE(Store::locked("p1"), (QSet<QString>{"live:1", "movies:1"}));
        shot("locked-categories");
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(flow.done());
        QTRY_VERIFY(!findItem(*m_view, "lockedList"));
    }

    void updateDialogByKeyboard() {
        startApp();
        bool closed = false;
        [](Navigator *nav, bool *closed) -> QCoro::Task<> {
            const UpdateInfo info{"2.1.0", "https://dl.example.net/setup.exe",
                                  "<b>Faster</b> start-up"};
            co_await showUpdateDialog(nav, info);
            *closed = true;
        }(m_nav, &closed);
        QQuickItem *notes = nullptr;
        QTRY_VERIFY(shown(notes = findItem(*m_view, "updateNotes")));
        QCOMPARE(findItem(*m_view, "dialogTitle")->property("text").toString(),
                 QString("Version 2.1.0"));
        // Markup in the feed's notes shows as it is written.
        QCOMPARE(notes->property("text").toString(), QString("<b>Faster</b> start-up"));
        QCOMPARE(notes->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_VERIFY(findItem(*m_view, "updateDownload")->hasActiveFocus());
        shot("update-dialog");
        QTest::keyClick(m_view.get(), Qt::Key_Enter);
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl("https://dl.example.net/setup.exe")});
        QVERIFY(!closed);
        QTest::keyClick(m_view.get(), Qt::Key_Left);
        QTRY_VERIFY(findItem(*m_view, "updateLater")->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!findItem(*m_view, "updateNotes"));
    }

    void updateNoticeOpensTheDownload() {
        startApp();
        QQmlComponent component(m_view->engine(), QUrl("qrc:/Zelto/qml/UpdateNotice.qml"));
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"navigator", QVariant::fromValue(m_nav)},
                                                   {"version", "2.1.0"},
                                                   {"url", "javascript:alert(1)"}}));
        auto *notice = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(notice, qPrintable(component.errorString()));
        notice->setParentItem(m_view->rootObject());
        notice->setWidth(m_view->width());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->findChild<QQuickItem *>("updateNoticeText")->property("text").toString(),
                 QString("Version 2.1.0 is available. Click to download."));
        // The page has settled its own focus before the notice takes it.
        QTRY_VERIFY(m_view->activeFocusItem() &&
                    m_view->activeFocusItem()->objectName() == "xtreamButton");
        notice->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(notice->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Select);
        QVERIFY(m_launcher.opened.isEmpty());
        notice->setProperty("url", "https://dl.example.net/setup.exe");
        QVERIFY(notice->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Select);
        QCOMPARE(m_launcher.opened, QList<QUrl>{QUrl("https://dl.example.net/setup.exe")});
        notice->setProperty("version", "");
        QVERIFY(!notice->isVisible());
    }
};

QTEST_MAIN(DialogsViewTest)
#include "dialogs_view_test.moc"
