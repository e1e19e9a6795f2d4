/*
 * Checks KeyNav at two levels. The picking of a rectangle for an arrow and the arithmetic of page
 * keys run from data tables with plain numbers and no window. The other tests build a small QML
 * scene with show(), put the focus somewhere, send a move or page call and read back which item
 * holds the focus. Those scenes live in m_view, so show() has to succeed before named() or
 * focused() is used, and cleanup() drops the window after each run. The last test also lets the
 * event loop run, since menus and deferred deletion finish later.
 */
#include "qml/key_nav.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>

#include <memory>

using namespace zelto;

// Test data columns store their values by meta type, so the list of rectangles has to be known as
// one.
Q_DECLARE_METATYPE(QList<QRectF>)

// The one engine that moves the keyboard focus: which control an arrow picks, where a page key
// lands in a list, a grid or a plain column, and the focus a closing menu leaves behind.
class KeyNavTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QQuickView> m_view;

    // Shows `qml` (the body of an Item that fills a 400x300 window).
    QQuickItem *show(const QByteArray &qml) {
        // Replaces any earlier window, which ends the life of every item found in it. The result
        // is null when the QML doesn't build, when its root is no item or when the window isn't
        // exposed in time, so callers verify it first.
        m_view = std::make_unique<QQuickView>();
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(400, 300);
        QQmlComponent component(m_view->engine());
        // The body lands inside the root Item with both imports already there, so it may hold
        // child items as well as functions or properties of the root.
        component.setData("import QtQuick\nimport QtQuick.Controls\nItem {\n" + qml + "\n}",
                          QUrl("qrc:/key_nav_test.qml"));
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root)
            qWarning() << component.errors();
        // With the resize mode set above, the root is stretched to the window, so "anchors.fill:
        // parent" in a test body means 400x300. The page sizes expected below depend on that.
        m_view->setContent(QUrl(), &component, root);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            return nullptr;
        return root;
    }

    // Items made by repeaters and views hang in the visual tree only.
    static QQuickItem *named(QQuickItem *item, const QString &name) {
        // The item itself is tested before its children, depth first, so with duplicate names the
        // first one met on that walk wins.
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = named(child, name))
                return found;
        }
        return nullptr;
    }
    // A missing name aborts the whole test program, so callers use the result without a null
    // check. A row that a view hasn't created yet counts as missing too.
    QQuickItem *named(const char *name) const {
        QQuickItem *found = named(m_view->contentItem(), QString::fromLatin1(name));
        if (!found)
            qFatal("no item named %s", name);
        return found;
    }

    // Gives an empty string both when nothing has the focus and when the focused item has no name;
    // either way a comparison with a real name fails.
    QString focused() const {
        QQuickItem *item = m_view->activeFocusItem();
        return item ? item->objectName() : QString();
    }

private Q_SLOTS:
    // The style has to be chosen before the first QML that imports Controls is loaded; later calls
    // have no effect.
    void initTestCase() { QQuickStyle::setStyle("Basic"); }
    void cleanup() { m_view.reset(); }

    void nearestPicksWhatLiesThatWay_data() {
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<QList<QRectF>>("candidates");
        QTest::addColumn<int>("key");
        // An index into the candidates, or -1 when none of them lies in the arrow's direction.
        QTest::addColumn<int>("expected");
        const QRectF button(100, 100, 50, 30);
        // The button spans x 100 to 150. Candidate 0 starts only 20 to the right but sits 70 below
        // the button; candidate 1 is 90 away in the same row and wins.
        QTest::newRow("the one in line before a nearer one askew")
            << button << QList<QRectF>{{170, 200, 50, 30}, {240, 100, 50, 30}} << int(Qt::Key_Right)
            << 1;
        QTest::newRow("nothing behind the arrow")
            << button << QList<QRectF>{{20, 100, 50, 30}} << int(Qt::Key_Right) << -1;
        QTest::newRow("up, the nearest row")
            << button << QList<QRectF>{{100, 0, 50, 30}, {110, 50, 50, 30}} << int(Qt::Key_Up) << 1;
        // The card's middle is at y 150 and the inner button's at y 270, so the button counts as
        // below even though the card encloses it, and it comes before the next card at y 320.
        QTest::newRow("a button inside a card, below its middle")
            << QRectF(0, 0, 200, 300) << QList<QRectF>{{150, 250, 40, 40}, {0, 320, 200, 300}}
            << int(Qt::Key_Down) << 0;
        QTest::newRow("from that button back up to its card")
            << QRectF(150, 250, 40, 40) << QList<QRectF>{{0, 0, 200, 300}, {0, -320, 200, 300}}
            << int(Qt::Key_Up) << 0;
        // Both middles are at y 150, so the card is neither above nor below its button and Down
        // finds nothing.
        QTest::newRow("a card's middle is not beside its button")
            << QRectF(150, 130, 40, 40) << QList<QRectF>{{0, 0, 200, 300}} << int(Qt::Key_Down)
            << -1;
    }

    void nearestPicksWhatLiesThatWay() {
        QFETCH(QRectF, from);
        QFETCH(QList<QRectF>, candidates);
        QFETCH(int, key);
        QFETCH(int, expected);
        QCOMPARE(KeyNav::nearest(from, candidates, key), expected);
    }

    void pageTargets_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        // Counted in rows, not items: a page moves by perPage times columns.
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("key");
        // The index to go to, or -1 when the key leads nowhere: an empty list, a row already
        // reached, or a key that is no page key.
        QTest::addColumn<int>("expected");
        QTest::newRow("page down a list") << 3 << 100 << 10 << 1 << int(Qt::Key_PageDown) << 13;
        QTest::newRow("page down stops at the last")
            << 95 << 100 << 10 << 1 << int(Qt::Key_PageDown) << 99;
        QTest::newRow("page up stops at the first")
            << 4 << 100 << 10 << 1 << int(Qt::Key_PageUp) << 0;
        // Three rows of four columns make 12 items, so 5 becomes 17, and both are in column 1.
        QTest::newRow("a grid page keeps the column")
            << 5 << 100 << 3 << 4 << int(Qt::Key_PageDown) << 17;
        QTest::newRow("home") << 57 << 100 << 10 << 1 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 0 << 100 << 10 << 4 << int(Qt::Key_End) << 99;
        // Without a current row the page counts from row 0, giving 10 rather than 9.
        QTest::newRow("no current row yet") << -1 << 100 << 10 << 1 << int(Qt::Key_PageDown) << 10;
        QTest::newRow("already at the end") << 99 << 100 << 10 << 1 << int(Qt::Key_End) << -1;
        QTest::newRow("empty") << -1 << 0 << 10 << 1 << int(Qt::Key_Home) << -1;
        QTest::newRow("an arrow is no page key") << 3 << 100 << 10 << 1 << int(Qt::Key_Down) << -1;
    }

    void pageTargets() {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, perPage);
        QFETCH(int, columns);
        QFETCH(int, key);
        QFETCH(int, expected);
        QCOMPARE(KeyNav::pageTarget(current, count, perPage, columns, key), expected);
    }

    // A card holds its own refresh button: down reaches the button, up returns to the card
    // instead of bouncing back into the button the card's focus scope still names; sideways
    // goes on to the next card, from the card and from its button alike.
    void controlsInsideControls() {
        QVERIFY(show(R"(
            Button { objectName: "card"; x: 10; y: 10; width: 180; height: 200
                Button { objectName: "refresh"; x: 130; y: 150; width: 40; height: 40 } }
            Button { objectName: "next"; x: 210; y: 10; width: 180; height: 200 })"));
        named("card")->forceActiveFocus();
        // Each step starts where the one before left the focus, so the order matters. Right is
        // tried once from the card and once from its button.
        const QList<std::pair<Qt::Key, QString>> steps{
            {Qt::Key_Down, "refresh"}, {Qt::Key_Up, "card"},      {Qt::Key_Right, "next"},
            {Qt::Key_Left, "card"},    {Qt::Key_Down, "refresh"}, {Qt::Key_Right, "next"},
            {Qt::Key_Left, "card"}};
        for (const auto &[arrow, name] : steps) {
            QVERIFY2(KeyNav::move(m_view->activeFocusItem(), arrow), qPrintable(name));
            QCOMPARE(focused(), name);
        }
        // Nothing lies left of the card: the move reports false and the focus must stay put.
        QVERIFY(!KeyNav::move(m_view->activeFocusItem(), Qt::Key_Left));
        QCOMPARE(focused(), QString("card"));
    }

    void pageKeysInViews_data() {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QList<int>>("rows");
        // One key sequence serves all three views. With 95 rows the last index is 94, so a page up
        // from End gives 84 in the lists (94 - 10) and 82 in the grid (94 - 12).
        const QList<int> keys{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp,
                              Qt::Key_Home};
        QTest::newRow("list, ten rows to a page")
            << QByteArray(R"(ListView { objectName: "view"; anchors.fill: parent; model: 95
                   activeFocusOnTab: true; clip: true
                   delegate: Rectangle { width: 400; height: 30 } })")
            << keys << QList<int>{10, 20, 94, 84, 0};
        QTest::newRow("grid, four columns and three rows to a page")
            << QByteArray(R"(GridView { objectName: "view"; anchors.fill: parent; model: 95
                   activeFocusOnTab: true; clip: true; cellWidth: 100; cellHeight: 100
                   delegate: Rectangle { width: 90; height: 90 } })")
            << keys << QList<int>{12, 24, 94, 82, 0};
        QTest::newRow("list whose rows take the focus")
            << QByteArray(R"(ListView { objectName: "view"; anchors.fill: parent; model: 95
                   clip: true
                   delegate: Button { width: 400; height: 30; text: index
                                      objectName: "row" + index } })")
            << keys << QList<int>{10, 20, 94, 84, 0};
    }

    void pageKeysInViews() {
        QFETCH(QByteArray, view);
        QFETCH(QList<int>, keys);
        QFETCH(QList<int>, rows);
        QVERIFY(show(view));
        // May be a ListView or a GridView, so its properties are read by name instead of through a
        // class.
        QQuickItem *list = named("view");
        list->setProperty("currentIndex", 0);
        // Tells the two kinds of view apart: either the view itself holds the focus, or its
        // current row does.
        if (list->activeFocusOnTab())
            list->forceActiveFocus();
        else
            list->property("currentItem").value<QQuickItem *>()->forceActiveFocus();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // The focused item is asked for again each time, as the previous key may have moved
            // the focus to another row.
            QVERIFY(KeyNav::page(m_view->activeFocusItem(), keys[i]));
            QCOMPARE(list->property("currentIndex").toInt(), rows[i]);
            auto *current = list->property("currentItem").value<QQuickItem *>();
            QVERIFY(current);
            // The row the key led to is in sight, and holds the focus when rows take it.
            const QRectF box = current->mapRectToItem(list, current->boundingRect());
            // Half a pixel of slack on either edge allows for fractional scroll positions.
            QVERIFY2(box.top() >= -0.5 && box.bottom() <= list->height() + 0.5,
                     qPrintable(QString("row %1 out of sight").arg(rows[i])));
            if (!list->activeFocusOnTab())
                QVERIFY(current->hasActiveFocus());
        }
        // At the top already: Home has nowhere to go.
        QVERIFY(!KeyNav::page(m_view->activeFocusItem(), Qt::Key_Home));
    }

    // Outside lists a page is a screenful of controls, and Home and End the first and the last.
    void pageKeysInAColumnOfControls() {
        // Forty buttons of 40 make a column 1600 high in a 300 high window.
        QVERIFY(show(R"(
            Flickable { anchors.fill: parent; contentHeight: column.height
                Column { id: column
                    Repeater { model: 40
                        Button { objectName: "b" + index; width: 300; height: 40 } } } })"));
        named("b0")->forceActiveFocus();
        QVERIFY(KeyNav::page(m_view->activeFocusItem(), Qt::Key_PageDown));
        const int afterPage = focused().mid(1).toInt();
        // About seven and a half buttons fit in the window, so the check takes a range instead of
        // one exact landing place.
        QVERIFY2(afterPage >= 5 && afterPage <= 8, qPrintable(focused()));
        QVERIFY(KeyNav::page(m_view->activeFocusItem(), Qt::Key_End));
        QCOMPARE(focused(), QString("b39"));
        QVERIFY(KeyNav::page(m_view->activeFocusItem(), Qt::Key_Home));
        QCOMPARE(focused(), QString("b0"));
        // An arrow is no page key.
        QVERIFY(!KeyNav::page(named("b0"), Qt::Key_Down));
        QCOMPARE(focused(), QString("b0"));
    }

    // A menu closed by Escape leaves the focus on the window; it goes back to its opener.
    void closedMenuGivesTheFocusBack() {
        QQuickItem *root = show(R"(
            function topView() { return page }
            Item { id: page; anchors.fill: parent
                Button { objectName: "first"; x: 10; y: 10; width: 100; height: 40 }
                Button { objectName: "opener"; x: 150; y: 10; width: 100; height: 40
                         onClicked: menu.popup(this, 0, height) }
                Menu { id: menu; objectName: "menu"
                       MenuItem { objectName: "entry"; text: "one" } } })");
        QVERIFY(root);
        // Set up before the opener takes the focus, so that change already happens with it in
        // place.
        KeyNav::keepFocus(root);
        QQuickItem *opener = named("opener");
        opener->forceActiveFocus();
        // Emitting the signal runs onClicked without a mouse press, so no pointer event touches
        // the focus.
        QMetaObject::invokeMethod(opener, "clicked");
        QObject *menu = root->findChild<QObject *>("menu");
        QTRY_VERIFY(menu->property("opened").toBool());
        // Proves that the menu really took the focus; otherwise the check after Escape could pass
        // without the focus ever having left.
        QVERIFY(!opener->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_COMPARE(focused(), QString("opener"));
        // The focused control gone, with nothing else remembered inside the view, the focus
        // lands on the view's first control.
        opener->deleteLater();
        // The deletion is deferred until the event loop runs, which the retrying comparison sees
        // to. The opener pointer must not be used from here on.
        QTRY_COMPARE(focused(), QString("first"));
    }
};

QTEST_MAIN(KeyNavTest)
#include "key_nav_test.moc"
