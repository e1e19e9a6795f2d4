// The guide grid's view against a loopback panel: only the rows in sight are made, each asks
// for its guide once, and a fling through thousands of channels asks for few.
#include "screens/guide_grid_screen.h"
#include "screens/navigator.h"
#include "services/guide_queue.h"
#include "services/library.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/fake_xtream_panel.h"
#include "support/scratch.h"
#include "support/view_driver.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTextOption>

#include <memory>

using namespace zelto;

namespace {

// This test class does not derive from ViewDriver, so it borrows the driver's static search under
// a short name.
constexpr auto findIn = &test::ViewDriver::findIn;

// Walks the tree of visual children and counts the item itself too; null counts as 0. The prefix
// should end in its underscore: "guideBox_1_" matches the boxes of row 1 but not "guideBox_10_0".
int countNamed(QQuickItem *item, const QString &prefix) {
    if (!item)
        return 0;
    int n = item->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += countNamed(child, prefix);
    return n;
}

// A past programme kept in the archive, the one on now and the next. The one on now is
// short and named by one long word.
QByteArray guideAroundNow() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray out = "{\"epg_listings\":[";
    // Four times bound three programmes, each ending where the next begins: 50 to 10 minutes ago,
    // 10 minutes ago to 20 minutes ahead, then 20 to 80 minutes ahead. The middle box is therefore
    // 30 minutes wide and the last one 60.
    const qint64 starts[] = {now - 3000, now - 600, now + 1200, now + 4800};
    const QByteArray titles[] = {"Show 0", "Centrecourtchampionships", "Show 2"};
    for (int i = 0; i < 3; ++i) {
        // Titles travel in base64, as Xtream panels send them. The start time goes out as a string
        // and the stop time as a number, so the reader has to accept both. All three claim an
        // archive, the coming one too.
        out += (i ? "," : "") + QByteArray("{\"title\":\"") + titles[i].toBase64() +
               "\",\"start\":\"2024-05-01 20:00:00\",\"start_timestamp\":\"" +
               QByteArray::number(starts[i]) +
               "\",\"stop_timestamp\":" + QByteArray::number(starts[i + 1]) + ",\"has_archive\":1}";
    }
    return out + "]}";
}

} // namespace

// Each test gets a new panel, source and library from init, with the live list already loaded. The
// tests build the grid's view in a plain window, without the rest of the application.
class GuideViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::Scratch> m_dir;
    // The answer handlers installed in init run inside this panel and write to m_asked.
    std::unique_ptr<test::FakeXtreamPanel> m_panel;
    std::shared_ptr<Source> m_source;
    std::shared_ptr<Library> m_library;
    // One entry for each guide request that reaches the panel, repeats included, so comparing its
    // size with that of a set reveals a channel asked for twice.
    QStringList m_asked;

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle("Basic"); }

    void init() {
        m_dir = std::make_unique<test::Scratch>();
        QCoro::waitFor(Store::init(m_dir->path(), nullptr));
        m_panel = std::make_unique<test::FakeXtreamPanel>();
        // The first channel comes without a stream id.
        QByteArray channels = test::FakeXtreamPanel::liveStreams(3000);
        // The ids count up from 1001, so this text occurs once and only row 0 loses its id. Row 1
        // keeps 1002 and row 2 keeps 1003.
        channels.replace("\"stream_id\":\"1001\",", "");
        m_panel->answer("get_live_streams", [channels](const test::Request &) {
            return test::Response::json(channels);
        });
        m_asked.clear();
        m_panel->answer("get_simple_data_table", [this](const test::Request &request) {
            const QString id = request.query.queryItemValue("stream_id");
            m_asked.append(id);
            // 1003 is row 2, whose guide comes back as a page that is not JSON. The request has
            // been recorded by then, so a failed answer counts as asked.
            test::Response response = id == "1003" ? test::Response::text("<html>overloaded</html>")
                                                   : test::Response::json(guideAroundNow());
            // Keeps a request open long enough for the "..." of a waiting row to be seen.
            response.firstByteDelayMs = 30;
            return response;
        });
        m_source =
            std::make_shared<XtreamAccount>(m_panel->address(), m_panel->user, m_panel->pass);
        m_library = std::make_shared<Library>(m_source, "p1", m_dir->path());
        // Waits for the list here, so a screen built on this library has its channels at once and
        // the tests need not wait for them.
        QCoro::waitFor(m_library->load(Section::live));
    }

    // Pending writes of the library must finish before it is released, since the next init
    // replaces the directory they go to.
    void cleanup() {
        QCoro::waitFor(m_library->saved());
        m_library.reset();
    }

    // Goes from the first screenful to a fast scroll through the whole list, and checks at each
    // stage how many rows exist and how many guides were requested.
    void rowsInSightOnly() {
        Navigator navigator;
        // The test owns the screen and deletes it by hand at the end, after the view that uses it.
        auto *screen = new GuideGridScreen(m_source, m_library, "p1", &navigator);
        QQuickWindow window;
        window.resize(1280, 720);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, GuideGridScreen::view());
        std::unique_ptr<QQuickItem> view(
            qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                {{"screen", QVariant::fromValue<QObject *>(screen)},
                 {"navigator", QVariant::fromValue(&navigator)}})));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setParentItem(window.contentItem());
        view->setSize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *root = window.contentItem();

        QCOMPARE(screen->channels()->count(), 3000);
        QTRY_VERIFY(findIn(root, "guideName_0"));
        // The header shows the hours; the first row waits for nothing, the others show "...".
        QTRY_COMPARE(
            findIn(root, "guideBar_1")
                ? findIn(root, "guideBar_1")->childItems().value(0)->property("text").toString()
                : QString(),
            QString("..."));
        const int rows = countNamed(root, "guideName_");
        // The bounds fit a window 720 pixels high; with 3000 channels in the model, a higher count
        // would mean that rows out of sight are being built.
        QVERIFY2(rows > 5 && rows <= 13, qPrintable(QString::number(rows)));
        QTRY_COMPARE(countNamed(root, "guideBox_1_"), 3);
        // No stream id and a broken answer show the bar without a guide; the rest fill in.
        for (const char *bar : {"guideBar_0", "guideBar_2"}) {
            QQuickItem *item = findIn(root, bar);
            QVERIFY(item);
            QTRY_COMPARE(item->childItems().value(0)->property("text").toString(),
                         QString("No guide available for this channel"));
        }
        QTRY_COMPARE(countNamed(root, "guideBox_5_"), 3);
        // The past programme carries the replay mark.
        QVERIFY(findIn(findIn(root, "guideBox_5_0"), "guideReplay"));
        // This programme claims an archive as well, but it has not been broadcast yet, so the
        // claim alone must not bring up the mark.
        QVERIFY(!findIn(findIn(root, "guideBox_5_2"), "guideReplay"));
        // A word wider than its box is cut with an ellipsis on one line, never broken in two;
        // titles whose words fit wrap between words.
        QQuickItem *narrow = findIn(findIn(root, "guideBox_5_1"), "guideBoxTitle");
        QVERIFY(narrow);
        QCOMPARE(narrow->property("wrapMode").toInt(), int(QTextOption::NoWrap));
        QCOMPARE(narrow->property("lineCount").toInt(), 1);
        QVERIFY(narrow->property("truncated").toBool());
        QQuickItem *wide = findIn(findIn(root, "guideBox_5_2"), "guideBoxTitle");
        QCOMPARE(wide->property("wrapMode").toInt(), int(QTextOption::WordWrap));
        QCOMPARE(wide->property("text").toString(), QString("Show 2"));
        QTRY_COMPARE(GuideQueue::inFlight(m_source.get()), 0);
        // Every row made so far has asked once, except row 0, which has no id to ask with. The
        // wait above comes first, so that no request is still on its way.
        QCOMPARE(m_asked.size(), rows - 1);

        // A fling to the end in 60 frames, then back: few guides, none asked twice, and the
        // rows that left sight freed with their boxes (the list keeps its current row).
        const QList<GuideRowModel *> thirdRow =
            findIn(root, "guideName_2")->parentItem()->findChildren<GuideRowModel *>();
        QCOMPARE(thirdRow.size(), 1);
        // A QPointer turns null when its object is deleted, which lets the test see later that the
        // row's boxes were really freed.
        const QPointer<GuideRowModel> thirdBoxes = thirdRow.first();
        QQuickItem *list = findIn(root, "guideList");
        // The furthest scroll position is the content's height less the part the window shows.
        const double end = list->property("contentHeight").toDouble() - list->height();
        // Each step jumps a sixtieth of the list, about 50 channels, so most rows are never in
        // sight. Grabbing the window forces a frame to be drawn at each stop, as a real fling
        // would.
        for (int f = 1; f <= 60; ++f) {
            list->setProperty("contentY", end * f / 60);
            QCoreApplication::processEvents();
            (void)window.grabWindow();
        }
        // Ends with f at 0, which puts the list back exactly at its top.
        for (int f = 59; f >= 0; --f) {
            list->setProperty("contentY", end * f / 60);
            QCoreApplication::processEvents();
            (void)window.grabWindow();
        }
        QTRY_COMPARE(GuideQueue::inFlight(m_source.get()), 0);
        QVERIFY2(m_asked.size() < 300, qPrintable(QString::number(m_asked.size())));
        // Duplicates would shrink the set but not the list. Rows seen both at the start and after
        // the return must therefore reuse the guide they already have.
        QCOMPARE(QSet<QString>(m_asked.begin(), m_asked.end()).size(), m_asked.size());
        QVERIFY(countNamed(root, "guideName_") <= rows + 1);
        // Row 2 is in sight again by now with a model of its own; it is the earlier model that has
        // to be gone.
        QTRY_VERIFY(thirdBoxes.isNull());
        // The view goes before the screen, because it holds the screen as a property.
        view.reset();
        delete screen;
    }

    // A live list that fails shows why and a retry that has the focus, so OK alone loads it
    // again; the grid then appears.
    void failedListOffersRetry() {
        // The panel's handler reads this flag at each request, so clearing it later turns the next
        // answer from a 503 page into five channels.
        bool down = true;
        QByteArray channels = test::FakeXtreamPanel::liveStreams(5);
        m_panel->answer("get_live_streams", [&down, channels](const test::Request &) {
            return down ? test::Response::text("<html>Service Unavailable</html>", 503)
                        : test::Response::json(channels);
        });
        // The library from init already has its channels, so a new one under another profile is
        // needed to see a load fail.
        auto library = std::make_shared<Library>(m_source, "p2", m_dir->path());
        Navigator navigator;
        auto *screen = new GuideGridScreen(m_source, library, "p2", &navigator);
        QQuickWindow window;
        window.resize(1280, 720);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, GuideGridScreen::view());
        std::unique_ptr<QQuickItem> view(
            qobject_cast<QQuickItem *>(component.createWithInitialProperties(
                {{"screen", QVariant::fromValue<QObject *>(screen)},
                 {"navigator", QVariant::fromValue(&navigator)}})));
        QVERIFY2(view, qPrintable(component.errorString()));
        view->setParentItem(window.contentItem());
        view->setSize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem *root = window.contentItem();

        QTRY_VERIFY2_WITH_TIMEOUT(!screen->errorText().isEmpty(), "the failed load to be shown",
                                  15000);
        QVERIFY(!screen->loading());
        QVERIFY2(screen->errorText().startsWith("Could not load: "),
                 qPrintable(screen->errorText()));
        // The panel's status code has to reach the user in the message, not just the fact of a
        // failure.
        QVERIFY(screen->errorText().contains("503"));
        QVERIFY(findIn(root, "guideError"));
        QVERIFY(!findIn(root, "guideSpinner"));
        QQuickItem *retry = findIn(root, "guideRetry");
        QVERIFY(retry && retry->isVisible());
        QTRY_VERIFY2(window.activeFocusItem() == retry, "the retry button to take the focus");

        down = false;
        // The key is sent to the window and not to the button, so it reaches the retry only
        // because that has the focus.
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(screen->channels()->count() == 5, "the channels after a retry",
                                  15000);
        QVERIFY(screen->errorText().isEmpty());
        QVERIFY(!findIn(root, "guideError"));
        QTRY_VERIFY(findIn(root, "guideName_0"));
        // The rows that have just appeared ask for their guides; these requests must end before
        // the view and the screen are destroyed.
        QTRY_COMPARE(GuideQueue::inFlight(m_source.get()), 0);
        view.reset();
        delete screen;
        // cleanup waits only for m_library, so this test waits for the writes of its own library.
        QCoro::waitFor(library->saved());
    }
};

QTEST_MAIN(GuideViewTest)
#include "guide_view_test.moc"
