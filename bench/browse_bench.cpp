// The section browser on a large section: a search keystroke against a plain case-insensitive
// scan of the same names, each sort order against std::sort of the same keys, opening the
// section from its cache file against the library's own load, the longest hold of the UI
// thread while typing and sorting, and the memory the browser adds per item. Prints each
// figure beside its goal with PASS or MISS.
//   browse_bench [search] [sort] [open] [hold] [memory]   (all parts without arguments)
// ZELTO_BENCH_RUNS=1 times each figure once, for a profiler's view.
#include "screens/home_screen.h"
#include "screens/section_lists.h"
#include "services/library.h"
#include "services/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using namespace zelto;

namespace {

// The memory figures divide by this constant and the open check compares with it, so the list
// handed to those parts must hold exactly this many items; main builds it with makeMovies(kItems).
constexpr int kItems = 300'000;
// Category ids run from 1 to this number. makeCategories creates them and makeMovies draws from
// the same range, so no generated movie points at a category that does not exist.
constexpr int kCategories = 500;

// One line of the closing table: a figure, its goal and whether it is met.
struct Goal {
    std::string what;
    double value;
    double limit;
    const char *unit;
};
// Filled by goal() while the parts run and read once at the end of main, so the table lists the
// goals in the order in which they were measured.
std::vector<Goal> goals;

// Only records the figure; whether it passes is decided in main, where a value equal to the limit
// still counts as met.
void goal(std::string what, double value, double limit, const char *unit) {
    goals.push_back({std::move(what), value, limit, unit});
}

QList<ContentItem> makeMovies(int count) {
    static const char *const words[] = {"The",
                                        "Last",
                                        "Night",
                                        "Matrix",
                                        "Love",
                                        "Story",
                                        "Dark",
                                        "City",
                                        "Return",
                                        "King",
                                        "Lost",
                                        "World",
                                        "Star",
                                        "Road",
                                        "House",
                                        "Blue",
                                        "Red",
                                        "River",
                                        "Fire",
                                        "Ice",
                                        "\xd8\xa7\xd9\x84\xd9\x84\xd9\x8a\xd9\x84",
                                        "\xc3\x89t\xc3\xa9",
                                        "Ni\xc3\xb1o",
                                        "Zone"};
    // A fixed seed gives the same names, ratings and dates on each run of a build, so figures from
    // two runs can be compared. Adding or removing a draw below changes everything generated after
    // it.
    QRandomGenerator random(42);
    QList<ContentItem> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QByteArray name;
        // Gives two to five words: bounded(4) yields 0 to 3.
        const int n = 2 + int(random.bounded(4));
        for (int w = 0; w < n; ++w) {
            if (w)
                name += ' ';
            name += words[random.bounded(int(std::size(words)))];
        }
        name += " (" + QByteArray::number(1950 + random.bounded(75)) + ")";
        // The name goes into the JSON unescaped, which works because no word in the table holds a
        // quote or a backslash. Ratings run from 0 to 9.9. The largest "added" value is 1500000000
        // + 199999999 = 1699999999, which still fits a 32-bit int.
        const QByteArray json =
            "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":\"" + name +
            "\",\"stream_id\":" + QByteArray::number(100000 + i) +
            ",\"stream_icon\":\"http://img.example/p/" + QByteArray::number(i) +
            ".jpg\",\"rating\":\"" + QByteArray::number(random.bounded(100) / 10.0) +
            "\",\"added\":\"" + QByteArray::number(1500000000 + random.bounded(200000000)) +
            "\",\"category_id\":\"" + QByteArray::number(1 + random.bounded(kCategories)) + "\"}";
        // The parse result is dereferenced without a check, so the text built above has to stay a
        // record that fromJson accepts.
        out.append(*ContentItem::fromJson(json));
    }
    return out;
}

QList<Category> makeCategories() {
    QList<Category> out;
    for (int i = 1; i <= kCategories; ++i)
        out.append(Category(QString::number(i), QStringLiteral("Category %1").arg(i)));
    return out;
}

// How many times each figure is timed; the median is shown.
int runs(int usual) {
    // The conversion clears ok when the variable is unset or not a number. Zero and negative
    // counts fall back to the usual one too, so median() gets at least one value.
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ZELTO_BENCH_RUNS", &ok);
    return ok && wanted > 0 ? wanted : usual;
}

// Takes its values by copy, so sorting them leaves the caller's vector in run order. The vector
// must not be empty. For an even count it returns the upper of the two middle values: of four
// timings, the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        // The timer covers nothing but the call to work. Whatever work computes has to leave
        // through its captures, as the hit counts in searchKeystrokes do.
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

qint64 threadCpuNs() {
    timespec now{};
    // This clock advances only while the calling thread runs on a processor, so time spent waiting
    // or preempted is left out. A difference makes sense only between two readings taken on the
    // same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Times every event the UI thread delivers, outermost only, while `timing` is set: the time
// the thread is held by one piece of work, on the clock and on its own processor time.
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    // Switched on by uiThreadHold just before its first change and off after its last, so events
    // delivered while the screen opens do not count.
    bool timing = false;
    qint64 longestWall = 0;
    qint64 longestCpu = 0;

    // An event sent from inside another event's handler arrives here again with m_depth above zero
    // and is passed on untimed, because the outer measurement already contains it. For example, a
    // 5 ms handler that sends a 2 ms event counts once, as 5 ms.
    bool notify(QObject *receiver, QEvent *event) override {
        if (!timing || m_depth > 0) {
            // The depth is counted even while timing is off, so if timing were switched on inside
            // a handler, the events nested in that handler would still not be taken for outermost
            // ones.
            ++m_depth;
            const bool done = QCoreApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu = threadCpuNs();
        ++m_depth;
        const bool done = QCoreApplication::notify(receiver, event);
        --m_depth;
        longestCpu = std::max(longestCpu, threadCpuNs() - cpu);
        longestWall = std::max(longestWall, wall.nsecsElapsed());
        return done;
    }

private:
    int m_depth = 0;
};

void searchKeystrokes(const QList<ContentItem> &items) {
    // The keys are prepared once, outside the keystroke timings, and shared by every search below.
    // The cost of preparing is printed on its own and has no goal.
    SectionKeys keys(items);
    QElapsedTimer prep;
    prep.start();
    keys.prepare();
    std::printf("section prepared for search and categories: %.1f ms\n",
                double(prep.nsecsElapsed()) / 1e6);
    // The names are pulled out beforehand, so the plain scan pays for comparing text and not for
    // reading fields out of the records.
    QStringList names;
    for (const ContentItem &item : items)
        names.append(item.text(key::name));

    std::printf("\nsearch keystroke on %d movies (median of %d)\n", kItems, runs(7));
    std::printf("  %-10s %9s %9s %9s %7s\n", "text", "ours ms", "plain ms", "ratio", "hits");
    // The texts cover one letter that matches widely, a growing prefix, a space inside the text, a
    // single word, accented letters whose case must be folded, and a text that no generated name
    // contains.
    for (const char *text : {"t", "th", "the", "the l", "matrix", "\xc3\xa9t\xc3\xa9", "zzz"}) {
        const QString needle = QString::fromUtf8(text);
        RowQuery query;
        query.search = needle;
        size_t hits = 0;
        const double ours = medianMs(runs(7), [&] { hits = listRows(keys, query)->size(); });
        size_t plainHits = 0;
        const double plain = medianMs(runs(7), [&] {
            // The plain scan also collects row numbers, so both sides pay for building a result
            // and not just for finding matches.
            std::vector<quint32> rows;
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (names[i].contains(needle, Qt::CaseInsensitive))
                    rows.push_back(quint32(i));
            }
            plainHits = rows.size();
        });
        // A differing hit count adds a remark to the line but does not affect the goal, which
        // looks at the time ratio alone.
        std::printf("  %-10s %9.2f %9.2f %9.2f %7zu%s\n", text, ours, plain, ours / plain, hits,
                    hits == plainHits ? "" : "  (the plain scan finds another number)");
        goal("search \"" + std::string(text) + "\" / plain scan", ours / plain, 1.5, "x");
    }
}

void sortOrders(const QList<ContentItem> &items) {
    std::printf("\nsort orders on %d movies (each on a fresh section; median of %d)\n", kItems,
                runs(5));
    std::printf("  %-8s %9s %12s %9s %14s\n", "order", "ours ms", "std::sort ms", "ratio",
                "again ms");
    // The same keys, made beforehand: numbers, lower-cased names and the numbers of the two
    // fields.
    std::vector<double> numbers, ratings, added;
    std::vector<QString> folded;
    for (const ContentItem &item : items) {
        // These vectors are filled outside any timing, so the baseline is charged neither for
        // reading fields nor for lower-casing names.
        numbers.push_back(numberField(item, key::num));
        folded.push_back(item.text(key::name).toLower());
        ratings.push_back(numberField(item, key::rating));
        added.push_back(numberField(item, key::added));
    }
    for (SortMode mode : sortModes()) {
        RowQuery query;
        query.sort = mode;
        // Each run sorts a fresh section prepared as the browser prepares it once the section
        // shows; "again" asks for the same order a second time.
        std::vector<double> firsts, agains;
        for (int run = 0; run < runs(5); ++run) {
            // A section that has already been sorted could answer from an order it keeps, so each
            // run starts with new keys. Copying the items' keys and preparing them happen before
            // the timer starts.
            SectionKeys keys(items);
            keys.prepare();
            QElapsedTimer timer;
            timer.start();
            (void)listRows(keys, query);
            firsts.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            (void)listRows(keys, query);
            agains.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        const double ours = median(firsts);
        const double again = median(agains);
        const double baseline = medianMs(runs(5), [&] {
            if (mode == SortMode::az || mode == SortMode::za) {
                // std::sort works in place, so every run needs its own unsorted copy; otherwise
                // later runs would sort data already in order. The copy is made inside the timed
                // work and is part of the baseline.
                std::vector<QString> copy = folded;
                if (mode == SortMode::az)
                    std::sort(copy.begin(), copy.end());
                else
                    std::sort(copy.begin(), copy.end(), std::greater<>());
            } else if (mode == SortMode::number) {
                std::vector<double> copy = numbers;
                std::sort(copy.begin(), copy.end());
            } else {
                // Ratings and dates are sorted from highest to lowest, while the number order
                // above runs upwards.
                std::vector<double> copy = mode == SortMode::rating ? ratings : added;
                std::sort(copy.begin(), copy.end(), std::greater<>());
            }
        });
        const std::string name = sortKey(mode).toStdString();
        std::printf("  %-8s %9.2f %12.2f %9.2f %14.3f\n", name.c_str(), ours, baseline,
                    ours / baseline, again);
        goal("sort " + name + " / std::sort", ours / baseline, 2.0, "x");
        // Unlike the ratio above, this limit is an absolute time, since a repeated request has no
        // std::sort counterpart to compare with.
        goal("sort " + name + " again", again, 8.0, "ms");
    }
}

void openFromCache(const QList<ContentItem> &items, const QString &dir) {
    // The library below is created with the id "bench", this directory and no source, so its list
    // can come only from this file. The file name has to match that id and section.
    const QString path = dir + "/lib_bench_movies.txt";
    Library::writeCacheFile(path, QDateTime::currentMSecsSinceEpoch(), makeCategories(), items);
    std::printf("\nopening a section of %d movies from its cache file (median of %d)\n", kItems,
                runs(5));
    std::vector<double> handover, ready;
    for (int run = 0; run < runs(5); ++run) {
        auto library = std::make_shared<Library>(nullptr, QStringLiteral("bench"), dir);
        // The timer is not restarted between the two readings, so the second includes the first
        // and the ratio starts from 1. A hand-over of 100 ms with rows ready at 115 ms gives 1.15,
        // within the limit of 1.2.
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(library->load(Section::movies));
        handover.push_back(double(timer.nsecsElapsed()) / 1e6);
        HomeScreen home(Profile{"bench", "Bench", "m3u", "", "", "", "", false}, nullptr, library,
                        Section::movies);
        QCoro::waitFor(home.settled());
        ready.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (home.count() != kItems)
            std::printf("  unexpected count %d\n", home.count());
        // The background preparation of this run must not slow the next one down.
        HomeScreen::workerPool().waitForDone();
    }
    const double ratio = median(ready) / median(handover);
    std::printf("  library hands over the list: %.1f ms; rows in the model: %.1f ms; ratio %.3f\n",
                median(handover), median(ready), ratio);
    goal("open: rows in the model / library hand-over", ratio, 1.2, "x");
}

void uiThreadHold(TimedApp &app, const QList<ContentItem> &items, const QString &dir) {
    auto library = std::make_shared<Library>(nullptr, QStringLiteral("hold"), dir);
    // The section is put straight into the library, so this part needs no cache file and can run
    // without the open part.
    library->items[Section::movies] = items;
    library->categories[Section::movies] = makeCategories();
    HomeScreen home(Profile{"hold", "Hold", "m3u", "", "", "", "", false}, nullptr, library,
                    Section::movies);
    // Opening the screen and its background work must be finished before timing starts, or their
    // cost would be counted as that of a keystroke.
    QCoro::waitFor(home.settled());
    HomeScreen::workerPool().waitForDone();

    // A timer that should fire every millisecond: the longest gap between two firings also
    // holds the time the system gave to other processes.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longestGap = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - last);
        last = now;
    });
    beat.start();
    // A keystroke or a sort pick is a call on the UI thread; the worker's rows come back as
    // an event, which the application times.
    qint64 longestCallWall = 0;
    qint64 longestCallCpu = 0;
    // These calls are made directly from this function and not through an event, so
    // TimedApp::notify does not see them as a whole and they are timed here.
    const auto timed = [&](const std::function<void()> &call) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = threadCpuNs();
        call();
        longestCallCpu = std::max(longestCallCpu, threadCpuNs() - cpu);
        longestCallWall = std::max(longestCallWall, timer.nsecsElapsed());
    };
    app.timing = true;
    const QString word = QStringLiteral("the last night");
    QEventLoop loop;
    for (int i = 1; i <= word.size(); ++i) {
        timed([&] { home.setSearch(word.left(i)); });
        // Running the loop for 40 ms lets the worker's rows arrive as events between two
        // keystrokes, where notify times them.
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Deletes back to the empty text, so the sort changes that follow work on a section with no
    // search set.
    for (int i = word.size() - 1; i >= 0; --i) {
        timed([&] { home.setSearch(word.left(i)); });
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The last "az" asks for an order that was already picked first, so a return to an earlier
    // order is exercised as well.
    for (const char *mode : {"az", "rating", "added", "za", "number", "az"}) {
        timed([&] { home.setSortMode(QString::fromLatin1(mode)); });
        QTimer::singleShot(120, &loop, &QEventLoop::quit);
        loop.exec();
    }
    timed([&] { home.pickCategory(QStringLiteral("7")); });
    // Timing stays on until the picked category has settled, so taking its rows is measured too.
    QCoro::waitFor(home.settled());
    app.timing = false;
    beat.stop();
    // A hold is either a direct call or one delivered event, so the longer of the two is reported,
    // not their sum.
    const double cpu = double(std::max(longestCallCpu, app.longestCpu)) / 1e6;
    const double wall = double(std::max(longestCallWall, app.longestWall)) / 1e6;
    std::printf("\ntyping \"%s\" and back (40 ms a key), switching sorts and picking a category "
                "on %d movies in %d categories\n",
                qPrintable(word), kItems, kCategories);
    std::printf("  longest UI-thread hold: %.2f ms of its processor time, %.2f ms on the clock "
                "(a change %.2f ms, taking rows %.2f ms)\n",
                cpu, wall, double(longestCallWall) / 1e6, double(app.longestWall) / 1e6);
    std::printf("  longest gap between 1 ms timer ticks: %.2f ms (holds what other processes "
                "took too)\n",
                double(longestGap) / 1e6);
    goal("UI thread held by a keystroke or sort (processor time)", cpu, 8.0, "ms");
    // The clock figure also grows when the system runs something else in the middle of a call, so
    // on a busy machine it can miss while the processor-time goal passes.
    goal("UI thread held by a keystroke or sort (clock)", wall, 8.0, "ms");
}

void memory(const QList<ContentItem> &items) {
    // An opened section as the browser holds it once its background preparation is done:
    // the rows of the model and what search and category picks use.
    SectionKeys keys(items);
    keys.prepare();
    // One 32-bit row number per item: 300,000 items take 1,200,000 bytes, which is 4 bytes each.
    // The records themselves are not part of the figure.
    const qsizetype rows = qsizetype(items.size()) * qsizetype(sizeof(quint32));
    const double opened = double(keys.indexBytes() + keys.textBytes() + rows) / kItems;
    std::printf("\nmemory the browser adds per item: opened section %.1f bytes (rows %.1f, "
                "category numbers and sorted orders %.1f, lower-cased name copies %.1f "
                "for %zu names)\n",
                opened, double(rows) / kItems, double(keys.indexBytes()) / kItems,
                double(keys.textBytes()) / kItems, keys.copiedNames().size());
    // The orders are requested only for their effect on indexBytes(), which is read again below.
    // The goal still uses the figure taken before this loop.
    for (SortMode mode : sortModes())
        (void)keys.order(mode);
    const double sorted = double(keys.indexBytes() + keys.textBytes() + rows) / kItems;
    std::printf("  once every sort order has been asked for: %.1f bytes (4 per cached order)\n",
                sorted);
    goal("memory per item of an opened section", opened, 16.0, "bytes");
}

} // namespace

int main(int argc, char **argv) {
    // The application object has to exist before the timers, event loops and waits used below.
    TimedApp app(argc, argv);
    QStringList parts = app.arguments().mid(1);
    const QStringList all{"search", "sort", "open", "hold", "memory"};
    if (parts.isEmpty())
        parts = all;
    // All names are checked before the movies are built, so a mistyped one ends at once with
    // status 2.
    for (const QString &part : parts) {
        if (!all.contains(part)) {
            std::fprintf(stderr, "usage: browse_bench [%s]...\n", qPrintable(all.join("] [")));
            return 2;
        }
    }
    // Holds the store's data and the cache file, and removes itself when main returns.
    QTemporaryDir dir;
    QCoro::waitFor(Store::init(dir.path(), nullptr));
    std::printf("building %d movies...\n", kItems);
    const QList<ContentItem> items = makeMovies(kItems);
    // The parts run in this fixed order whatever the order of the arguments, and one named twice
    // runs once.
    if (parts.contains("search"))
        searchKeystrokes(items);
    if (parts.contains("sort"))
        sortOrders(items);
    if (parts.contains("open"))
        openFromCache(items, dir.path());
    if (parts.contains("hold"))
        uiThreadHold(app, items, dir.path());
    if (parts.contains("memory"))
        memory(items);

    std::printf("\n%-58s %10s %10s %7s\n", "goal", "figure", "at most", "");
    // A single missed goal turns the exit status to 1, so a script can rely on it without reading
    // the table.
    bool met = true;
    for (const Goal &g : goals) {
        const bool pass = g.value <= g.limit;
        met = met && pass;
        std::printf("%-58s %7.2f %-2s %7.2f %-2s %s (%.0f%% of the limit)\n", g.what.c_str(),
                    g.value, g.unit, g.limit, g.unit, pass ? "PASS" : "MISS",
                    100.0 * g.value / g.limit);
    }
    return met ? 0 : 1;
}
