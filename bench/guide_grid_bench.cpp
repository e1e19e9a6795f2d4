// The guide grid at scale: 5,000 channels with a day of programmes each from the devpanel
// (a process of its own), drawn by the software renderer. Prints figures, ratios and targets:
// opening to the first drawn rows beside the section browser's hand-over of the same channel
// list, the UI thread's work for a page of rows and an hour of time, memory by rows drawn, and
// the programme dialog's first frame after an answer of 400 programmes.
//   build/bench/guide_grid_bench [--channels N]
#include "screens/epg_dialog.h"
#include "screens/guide_grid_screen.h"
#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "services/guide_queue.h"
#include "services/library.h"
#include "services/store.h"
#include "services/xtream.h"
#include "support/http_server.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelto;

namespace {

// Resident memory of this process: the second field of statm counts resident pages, taken here as
// 4096 bytes each. An unreadable file gives 0, which the differences further down would take as a
// real reading.
qint64 rssBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// Sorts a copy, so the caller's samples keep their order. An even count gives the upper of the two
// middle values: 20 samples give index 10, the eleventh smallest; 7 samples give index 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Only prints: a MISS leaves the exit status as it is. A value equal to the target passes in both
// directions.
void verdict(const char *what, double value, double target, const char *unit,
             bool lowerIsBetter = true) {
    const bool pass = lowerIsBetter ? value <= target : value >= target;
    std::printf("%-58s %10.2f %-4s target %s %.2f  %s\n", what, value, unit,
                lowerIsBetter ? "<=" : ">=", target, pass ? "PASS" : "MISS");
}

// A window with one view in it, drawn on demand.
struct Stage {
    QQmlEngine engine;
    QQuickWindow window;
    // Set between open() and close() only. setParentItem() makes the window the visual parent, not
    // the owner, so close() has to delete the item itself.
    QQuickItem *view = nullptr;

    Stage() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(1280, 720);
        window.show();
    }

    // Makes the view for `screen` and draws its first frame; the milliseconds it took.
    double open(QObject *screen, const QUrl &url, Navigator *navigator,
                const std::function<bool()> &drawn = {}) {
        // Started before the component exists, so loading the QML, creating the items and drawing
        // the first frame all count.
        QElapsedTimer clock;
        clock.start();
        QQmlComponent component(&engine, url);
        // Both objects are passed at creation, so the view's bindings find them from their first
        // evaluation.
        auto *item = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{"screen", QVariant::fromValue(screen)},
                                                   {"navigator", QVariant::fromValue(navigator)}}));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        // The window does not resize an item put into it from C++, so the view gets its size here,
        // before the first frame lays it out.
        item->setParentItem(window.contentItem());
        item->setSize(window.size());
        view = item;
        frame();
        // Without a predicate the first frame ends the measurement. With one, events and frames
        // alternate until it holds; there is no time limit, so it must be a condition that comes
        // true.
        while (drawn && !drawn()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            frame();
        }
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // One frame: polish, sync and render on this thread, as the software renderer does.
    void frame() { (void)window.grabWindow(); }

    // The extra frame lets the scene graph drop the deleted view's nodes now and not inside the
    // next timed opening. Callers delete the screen only afterwards, because the view's bindings
    // refer to it.
    void close() {
        delete view;
        view = nullptr;
        frame();
    }
};

template <typename T> T *find(QQuickItem *root, const char *name) {
    return root->findChild<T *>(QString::fromLatin1(name));
}

// Builds back-to-back quarter-hour programmes around `now`. With a count of 400, entry 0 begins
// 200 * 900 s (50 hours) before now, entry 200 begins at now, and the last one ends 50 hours after
// it.
QByteArray manyProgrammes(qint64 now, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const qint64 begin = now - qint64(count / 2) * 900 + qint64(i) * 900;
        // Titles and descriptions travel as base64 and the timestamps as strings, while "start" is
        // the same moment written in local time.
        out.append(QJsonObject{
            {"title",
             QString::fromLatin1(QByteArray("Programme " + QByteArray::number(i)).toBase64())},
            {"description", QString::fromLatin1(QByteArray("About it").toBase64())},
            {"start", QDateTime::fromSecsSinceEpoch(begin).toString("yyyy-MM-dd HH:mm:ss")},
            {"start_timestamp", QString::number(begin)},
            {"stop_timestamp", QString::number(begin + 900)},
            {"has_archive", 1}});
    }
    return QJsonDocument(QJsonObject{{"epg_listings", out}}).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char *argv[]) {
    // Both variables have to be set before the application object and the first window exist,
    // since Qt reads them then. A platform given by the caller is kept.
    qputenv("QT_QUICK_BACKEND", "software");
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int channels = 5000;
    const QStringList args = app.arguments();
    // The number has a floor of 100, which also catches text that is no number: "--channels abc"
    // parses as 0 and runs with 100. A trailing "--channels" without a value leaves 5000.
    if (const qsizetype i = args.indexOf(QStringLiteral("--channels"));
        i > 0 && i + 1 < args.size())
        channels = std::max(100, args[i + 1].toInt());

    QTemporaryDir home;
    QCoro::waitFor(Store::init(home.path(), nullptr));

    QProcess panel;
    const QString portFile = home.filePath(QStringLiteral("port"));
    // The panel's errors reach the terminal while its standard output is dropped, so only the
    // figures appear on ours.
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.setStandardOutputFile(QProcess::nullDevice());
    panel.start(QStringLiteral(ZELTO_DEVPANEL_PATH),
                {"--port", "0", "--port-file", portFile, "--scale", QString::number(channels),
                 "--cache", QStringLiteral(ZELTO_DEVPANEL_MEDIA)});
    QElapsedTimer waiting;
    waiting.start();
    // Ends when the port file appears, the process stops or five minutes pass; opening the file
    // below tells success from the other two. qWait() keeps the event loop running, through which
    // QProcess learns of a state change.
    while (!QFile::exists(portFile) && panel.state() != QProcess::NotRunning &&
           waiting.elapsed() < 300000)
        QTest::qWait(50);
    QFile port(portFile);
    if (!port.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the devpanel did not start\n");
        return 1;
    }
    const QString server =
        QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll().trimmed());

    auto source =
        std::make_shared<XtreamAccount>(server, QStringLiteral("demo"), QStringLiteral("demo"));
    auto library = std::make_shared<Library>(source, QStringLiteral("bench"), home.path());
    // Loaded ahead of all timing, so the openings below measure handing over a list in memory and
    // not its transfer.
    QCoro::waitFor(library->load(Section::live));
    // The devpanel lists N channels of its own at scale and its demo ones.
    std::printf("guide grid over %lld channels from the devpanel (software renderer, 1280x720)\n\n",
                qlonglong(library->count(Section::live)));

    Navigator navigator;
    Stage stage;
    const Profile profile{"bench", "Bench", "xtream", server, "demo", "demo", "", false};

    // The section browser's hand-over of the same list: its first tiles drawn.
    std::vector<double> browser;
    std::vector<double> grid;
    // The two screens take turns within each run, so a slow spell of the machine falls on both.
    // The median of seven keeps a costly first opening out of the ratio.
    for (int run = 0; run < 7; ++run) {
        auto *homeScreen =
            new HomeScreen(profile, source, library, Section::live, false, false, &navigator);
        // The browser prepares its rows after it is made, so a first frame alone could be empty;
        // the clock runs on until it has finished and holds at least one.
        browser.push_back(stage.open(homeScreen, HomeScreen::view(), &navigator, [homeScreen] {
            return !homeScreen->computing() && homeScreen->count() > 0;
        }));
        stage.close();
        delete homeScreen;

        auto *gridScreen = new GuideGridScreen(source, library, profile.id, &navigator);
        grid.push_back(stage.open(gridScreen, GuideGridScreen::view(), &navigator));
        stage.close();
        delete gridScreen;
        // Lets deferred deletions and other queued work of the closed screens finish before the
        // next run is timed.
        QTest::qWait(50);
    }
    std::printf("section browser, open to first tiles drawn   %8.2f ms (median of 7)\n",
                median(browser));
    std::printf("guide grid, open to first rows drawn         %8.2f ms (median of 7)\n",
                median(grid));
    verdict("guide grid open / section browser hand-over", median(grid) / median(browser), 1.2,
            "x");

    // Scrolling, once the rows in sight have their guides.
    const qint64 before = rssBytes();
    auto *gridScreen = new GuideGridScreen(source, library, profile.id, &navigator);
    stage.open(gridScreen, GuideGridScreen::view(), &navigator);
    const qint64 opened = rssBytes();
    // The list belongs to the view, so this pointer is good only until stage.close().
    auto *list = find<QQuickItem>(stage.view, "guideList");
    // Rows are 56 px high. At contentY 560 in a list 560 px high, first is 10 and rows is 11, so
    // rows 10 to 20 are checked; the extra one covers a row cut off at the bottom edge.
    const auto visibleRowsDone = [&] {
        const int first = int(list->property("contentY").toDouble() / 56);
        const int rows = int(list->height() / 56) + 1;
        for (int r = first; r < std::min(first + rows, gridScreen->channels()->count()); ++r) {
            const QString id = gridScreen->channels()->channel(r).text(key::stream_id);
            if (!gridScreen->guides()->isDone(id))
                return false;
        }
        return true;
    };
    // Gives up after 20 s, so a guide that does not come delays the run without stopping it. The
    // last frame draws guides that arrived after the loop's latest frame.
    const auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (!visibleRowsDone() && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stage.frame();
        }
        stage.frame();
    };
    settle();

    std::vector<double> hourSteps;
    // Ten steps forward, then ten back. No events are processed inside the timed part, so it holds
    // just the step and its frame.
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        if (i < 10)
            gridScreen->stepForward();
        else
            gridScreen->stepBack();
        stage.frame();
        hourSteps.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::vector<double> pageSteps;
    const int pages = 40;
    for (int i = 0; i < pages; ++i) {
        QElapsedTimer t;
        t.start();
        // Setting contentY jumps exactly one list height with no scroll animation. The time is
        // taken before settle(), which keeps the wait for guides out of it.
        list->setProperty("contentY", list->property("contentY").toDouble() + list->height());
        stage.frame();
        pageSteps.push_back(double(t.nsecsElapsed()) / 1e6);
        settle();
    }
    const double worstHour = *std::max_element(hourSteps.begin(), hourSteps.end());
    const double worstPage = *std::max_element(pageSteps.begin(), pageSteps.end());
    std::printf("an hour of time: median %.2f ms, worst %.2f ms\n", median(hourSteps), worstHour);
    std::printf("a page of rows:  median %.2f ms, worst %.2f ms\n", median(pageSteps), worstPage);
    verdict("UI thread work, an hour of time (median)", median(hourSteps), 16, "ms");
    verdict("UI thread work, a page of rows (median)", median(pageSteps), 16, "ms");
    verdict("UI thread work, an hour of time (worst)", worstHour, 16, "ms");
    verdict("UI thread work, a page of rows (worst)", worstPage, 16, "ms");

    const qint64 scrolled = rssBytes();
    // The page shown at opening counts too: a list 560 px high gives 41 * 560 / 56 = 410 rows
    // after 40 pages.
    const int rowsDrawn = int((pages + 1) * list->height() / 56);
    const int asked = gridScreen->guides()->started();
    std::printf("\nmemory: opening %.1f MiB for %d channels listed; after %d pages (%d rows "
                "drawn, %d guides kept) %.1f MiB more\n",
                double(opened - before) / 1048576, gridScreen->channels()->count(), pages,
                rowsDrawn, asked, double(scrolled - opened) / 1048576);
    // The cost of the view itself is spread over the channels as well: 1 MiB over 5,000 channels
    // is about 210 B each, within the target.
    verdict("memory of opening per channel listed",
            double(opened - before) / gridScreen->channels()->count(), 256, "B");
    verdict("memory per row drawn", double(scrolled - opened) / std::max(1, rowsDrawn), 64 * 1024,
            "B");
    verdict("guides asked for per row drawn", double(asked) / std::max(1, rowsDrawn), 1.0, "x");

    // A fling from top to bottom in 60 frames.
    const int askedBefore = gridScreen->guides()->started();
    const double end = list->property("contentHeight").toDouble() - list->height();
    const double start = list->property("contentY").toDouble();
    // With 5,000 rows in a 560 px list and 40 pages already scrolled, each frame moves (279440 -
    // 22400) / 60 = 4284 px, about 76 rows. Events are handled once per frame, so guide requests
    // can start during the fling.
    for (int f = 1; f <= 60; ++f) {
        list->setProperty("contentY", start + (end - start) * f / 60);
        QCoreApplication::processEvents();
        stage.frame();
    }
    // The rows where the fling stops get their guides first, so the count printed next includes
    // them.
    settle();
    std::printf("a fling through %d channels in 60 frames asked for %d guides\n",
                gridScreen->channels()->count(), gridScreen->guides()->started() - askedBefore);
    stage.close();
    delete gridScreen;

    // The programme dialog: its first frame once its answer has come.
    test::HttpServer guides;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray answer = manyProgrammes(now, 400);
    QElapsedTimer sent;
    // The clock restarts with each request, so every run measures from its own answer. The body
    // was encoded beforehand and adds nothing to the time.
    guides.route(QStringLiteral("/player_api.php"), [&](const test::Request &) {
        sent.start();
        return test::Response::json(answer);
    });
    auto dialogSource = std::make_shared<XtreamAccount>(
        QStringLiteral("http://127.0.0.1:%1").arg(guides.port()), "u", "p");
    std::vector<double> dialogFrames;
    std::vector<double> fromAnswer;
    for (int run = 0; run < 7; ++run) {
        const ContentItem channel =
            *ContentItem::fromJson("{\"name\":\"Bench\",\"stream_id\":\"1\"}");
        auto *dialog = new EpgDialog(dialogSource, channel, true, &navigator);
        stage.open(dialog, EpgDialog::view(), &navigator);
        QElapsedTimer t;
        bool arrived = false;
        // The open() above had no predicate and so ran no event processing; a network reply is
        // handled only in the loop below, after this connection is made.
        QObject::connect(dialog, &EpgDialog::changed, dialog, [&] {
            arrived = true;
            t.start();
        });
        while (!arrived)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        stage.frame();
        // Both clocks are read after the same frame: the first holds the drawing alone, the second
        // also the transfer and the decoding before it.
        dialogFrames.push_back(double(t.nsecsElapsed()) / 1e6);
        fromAnswer.push_back(double(sent.nsecsElapsed()) / 1e6);
        stage.close();
        delete dialog;
    }
    std::printf("\nprogramme dialog, 400 entries: rows made to first frame %.2f ms; from the "
                "panel's answer (transfer and decoding included) %.2f ms\n",
                median(dialogFrames), median(fromAnswer));
    verdict("programme dialog, 400 entries: answer sent to first frame", median(fromAnswer), 16,
            "ms");

    panel.terminate();
    panel.waitForFinished(5000);
    // The library's writes go to the temporary directory, which is removed when main returns, so
    // they have to be finished first.
    QCoro::waitFor(library->saved());
    return 0;
}
