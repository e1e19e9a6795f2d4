/*
 * Exercises the stack of screens a navigator keeps: opening, closing with a value, closing from
 * the middle, resetting and short messages. openAndRecord plays the opener, a coroutine that waits
 * inside push, showDialog or showSheet and writes the answer into an optional once the screen has
 * closed. The tests look at the stack right after a call, but poll for the opener's answer, which
 * may arrive by way of the event loop.
 */
#include "support/recording_navigator.h"

#include <QSignalSpy>
#include <QTest>

using namespace zelto;

namespace {
const QUrl kView(QStringLiteral("qrc:/test/View.qml"));

// Opens a page and records what the opener got back once it was closed.
QCoro::Task<> openAndRecord(Navigator &nav, QObject *screen, Navigator::Kind kind,
                            std::optional<QVariant> &result) {
    QUrl view = kView;
    QVariant value;
    if (kind == Navigator::Kind::Page)
        value = co_await nav.push(screen, view);
    else if (kind == Navigator::Kind::Dialog)
        value = co_await nav.showDialog(screen, view);
    else
        value = co_await nav.showSheet(screen, view);
    // An empty optional means the screen is still open; one holding a null QVariant means it
    // closed without a value.
    result = value;
}
} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openerWaitsForTheResult_data() {
        QTest::addColumn<Navigator::Kind>("kind");
        QTest::newRow("page") << Navigator::Kind::Page;
        QTest::newRow("dialog") << Navigator::Kind::Dialog;
        QTest::newRow("sheet") << Navigator::Kind::Sheet;
    }

    void openerWaitsForTheResult() {
        QFETCH(Navigator::Kind, kind);
        test::RecordingNavigator nav;
        std::optional<QVariant> result;
        // QPointer turns null when the object is deleted, which lets the last check see the screen
        // being disposed of.
        QPointer<QObject> screen = new QObject;
        // The task is not awaited: the coroutine runs up to its wait inside the navigator, then
        // control returns here.
        openAndRecord(nav, screen, kind, result);
        QCOMPARE(nav.depth(), 1);
        QCOMPARE(nav.top(), screen.data());
        QCOMPARE(nav.topKind(), kind);
        QCOMPARE(nav.openedLog.size(), 1);
        QCOMPARE(nav.openedLog.first().view, kView);
        QVERIFY(!result);

        nav.close(screen, QStringLiteral("1234"));
        QTRY_COMPARE(result, std::optional<QVariant>(QStringLiteral("1234")));
        QCOMPARE(nav.depth(), 0);
        QTRY_VERIFY(screen.isNull()); // the navigator owned it
    }

    void closingAPageClosesWhatIsAboveIt() {
        test::RecordingNavigator nav;
        std::optional<QVariant> first, second, third;
        auto *a = new QObject, *b = new QObject, *c = new QObject;
        openAndRecord(nav, a, Navigator::Kind::Page, first);
        openAndRecord(nav, b, Navigator::Kind::Page, second);
        openAndRecord(nav, c, Navigator::Kind::Dialog, third);
        QSignalSpy closed(&nav, &Navigator::closed);

        // With a, b and c open, closing b takes c with it and leaves a, so the depth falls from 3
        // to 1.
        nav.close(b, 7);
        QCOMPARE(nav.depth(), 1);
        QTRY_COMPARE(second, std::optional<QVariant>(7));
        // The 7 belongs to b alone; c closes without a value.
        QTRY_COMPARE(third, std::optional<QVariant>(QVariant()));
        QVERIFY(!first);
        QCOMPARE(closed.count(), 2);
        QCOMPARE(closed.at(0).at(0).value<QObject *>(), c); // topmost first

        nav.close(b); // already closed: nothing happens
        QCOMPARE(nav.depth(), 1);
    }

    void resetClosesEverythingAboveTheFirstPage() {
        test::RecordingNavigator nav;
        std::optional<QVariant> r1, r2;
        openAndRecord(nav, new QObject, Navigator::Kind::Page, r1);
        openAndRecord(nav, new QObject, Navigator::Kind::Sheet, r2);
        nav.resetToFirst();
        QCOMPARE(nav.depth(), 0);
        QTRY_VERIFY(r1 && r2 && r1->isNull() && r2->isNull());
        QVERIFY(!nav.closeTop());
    }

    void messagesLastFourSecondsUnlessTold() {
        test::RecordingNavigator nav;
        QSignalSpy shown(&nav, &Navigator::message);
        nav.showMessage("Cache cleared");
        nav.showMessage("Copied", 1000);
        QCOMPARE(nav.messages, QStringList({"Cache cleared", "Copied"}));
        // The first call names no duration and gets 4000 ms.
        QCOMPARE(nav.durations, QList<int>({4000, 1000}));
        QCOMPARE(shown.count(), 2);
    }
};

QTEST_GUILESS_MAIN(NavigatorTest)
#include "navigator_test.moc"
