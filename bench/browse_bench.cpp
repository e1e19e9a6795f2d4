// The section browser on a large section: a search keystroke against a plain case-insensitive
// scan of the same names, each sort order against std::sort of the same keys, opening the
// section from its cache file against the library's own load, the longest hold of the UI
// thread while typing, and the memory of the index vectors. Prints figures and ratios.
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
#include <functional>
#include <vector>

using namespace zelto;

namespace {

constexpr int kItems = 300'000;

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
    QRandomGenerator random(42);
    QList<ContentItem> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QByteArray name;
        const int n = 2 + int(random.bounded(4));
        for (int w = 0; w < n; ++w) {
            if (w)
                name += ' ';
            name += words[random.bounded(int(std::size(words)))];
        }
        name += " (" + QByteArray::number(1950 + random.bounded(75)) + ")";
        const QByteArray json =
            "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":\"" + name +
            "\",\"stream_id\":" + QByteArray::number(100000 + i) +
            ",\"stream_icon\":\"http://img.example/p/" + QByteArray::number(i) +
            ".jpg\",\"rating\":\"" + QByteArray::number(random.bounded(100) / 10.0) +
            "\",\"added\":\"" + QByteArray::number(1500000000 + random.bounded(200000000)) +
            "\",\"category_id\":\"" + QByteArray::number(1 + random.bounded(500)) + "\"}";
        out.append(*ContentItem::fromJson(json));
    }
    return out;
}

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void searchKeystrokes(const QList<ContentItem> &items) {
    SectionKeys keys(items);
    QElapsedTimer prep;
    prep.start();
    keys.prepare();
    std::printf("names folded once per section: %.1f ms\n", double(prep.nsecsElapsed()) / 1e6);
    QStringList names;
    for (const ContentItem &item : items)
        names.append(item.text(key::name));

    std::printf("\nsearch keystroke on %d movies (median of 7)\n", kItems);
    std::printf("  %-10s %9s %9s %9s %7s\n", "text", "ours ms", "plain ms", "ratio", "hits");
    for (const char *text : {"t", "th", "the", "the l", "matrix", "\xc3\xa9t\xc3\xa9", "zzz"}) {
        const QString needle = QString::fromUtf8(text);
        RowQuery query;
        query.search = needle;
        size_t hits = 0;
        const double ours = medianMs(7, [&] { hits = listRows(keys, query)->size(); });
        const double plain = medianMs(7, [&] {
            std::vector<quint32> rows;
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (names[i].contains(needle, Qt::CaseInsensitive))
                    rows.push_back(quint32(i));
            }
        });
        std::printf("  %-10s %9.2f %9.2f %9.2f %7zu\n", text, ours, plain, ours / plain, hits);
    }
}

void sortOrders(const QList<ContentItem> &items) {
    std::printf("\nsort orders on %d movies (each on a fresh section; median of 5)\n", kItems);
    std::printf("  %-8s %9s %12s %9s %14s\n", "order", "ours ms", "std::sort ms", "ratio",
                "again ms");
    // The same keys, made beforehand: lower-cased names and the numbers of the two fields.
    std::vector<QString> folded;
    std::vector<double> ratings, added;
    for (const ContentItem &item : items) {
        folded.push_back(item.text(key::name).toLower());
        ratings.push_back(numberField(item, key::rating));
        added.push_back(numberField(item, key::added));
    }
    for (SortMode mode : {SortMode::az, SortMode::za, SortMode::rating, SortMode::added}) {
        RowQuery query;
        query.sort = mode;
        // Each run sorts a fresh section whose names are already folded (folding is shared
        // with search and timed above); "again" asks for the same order a second time.
        std::vector<double> firsts, agains;
        for (int run = 0; run < 5; ++run) {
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
        std::sort(firsts.begin(), firsts.end());
        std::sort(agains.begin(), agains.end());
        const double net = firsts[2];
        const double again = agains[2];
        const double baseline = medianMs(5, [&] {
            if (mode == SortMode::az || mode == SortMode::za) {
                std::vector<QString> copy = folded;
                if (mode == SortMode::az)
                    std::sort(copy.begin(), copy.end());
                else
                    std::sort(copy.begin(), copy.end(), std::greater<>());
            } else {
                std::vector<double> copy = mode == SortMode::rating ? ratings : added;
                std::sort(copy.begin(), copy.end(), std::greater<>());
            }
        });
        std::printf("  %-8s %9.2f %12.2f %9.2f %14.3f\n", qPrintable(sortKey(mode)), net, baseline,
                    net / baseline, again);
    }
}

void openFromCache(const QList<ContentItem> &items, const QString &dir) {
    const QString path = dir + "/lib_bench_movies.txt";
    Library::writeCacheFile(path, QDateTime::currentMSecsSinceEpoch(), {Category("1", "Drama")},
                            items);
    std::printf("\nopening a section of %d movies from its cache file (median of 5)\n", kItems);
    std::vector<double> handover, ready;
    for (int run = 0; run < 5; ++run) {
        auto library = std::make_shared<Library>(nullptr, QStringLiteral("bench"), dir);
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
    std::sort(handover.begin(), handover.end());
    std::sort(ready.begin(), ready.end());
    std::printf("  library hands over the list: %.1f ms; model ready: %.1f ms; ratio %.3f\n",
                handover[2], ready[2], ready[2] / handover[2]);
}

void uiThreadHold(const QList<ContentItem> &items, const QString &dir) {
    auto library = std::make_shared<Library>(nullptr, QStringLiteral("hold"), dir);
    library->items[Section::movies] = items;
    HomeScreen home(Profile{"hold", "Hold", "m3u", "", "", "", "", false}, nullptr, library,
                    Section::movies);
    QCoro::waitFor(home.settled());

    // A timer that should fire every millisecond: the longest gap between two firings is the
    // longest time the UI thread was held.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    // The two parts the UI thread itself runs: the change (key, cache check, start of the
    // worker) and taking the worker's rows into the model.
    qint64 longestCall = 0;
    qint64 longestTake = 0;
    QElapsedTimer take;
    QObject::connect(home.items(), &QAbstractItemModel::modelAboutToBeReset, [&] { take.start(); });
    QObject::connect(&home, &HomeScreen::settledChanged,
                     [&] { longestTake = std::max(longestTake, take.nsecsElapsed()); });
    const auto timed = [&](const std::function<void()> &call) {
        QElapsedTimer timer;
        timer.start();
        call();
        longestCall = std::max(longestCall, timer.nsecsElapsed());
    };
    const QString word = QStringLiteral("the last night");
    QEventLoop loop;
    for (int i = 1; i <= word.size(); ++i) {
        timed([&] { home.setSearch(word.left(i)); });
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec();
    }
    for (const char *mode : {"az", "rating", "added", "za", "number", "az"}) {
        timed([&] { home.setSortMode(QString::fromLatin1(mode)); });
        QTimer::singleShot(120, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoro::waitFor(home.settled());
    beat.stop();
    std::printf("\ntyping \"%s\" (40 ms a key) and switching sorts on %d movies: longest UI-thread "
                "hold %.2f ms (the timer's own 1 ms tick included)\n",
                qPrintable(word), kItems, double(longest) / 1e6);
    std::printf("  of which the longest change %.2f ms, the longest taking of rows %.2f ms\n",
                double(longestCall) / 1e6, double(longestTake) / 1e6);

    // The index vectors of the section with every order computed, and the visible rows.
    const std::shared_ptr<const SectionKeys> keys = std::make_shared<SectionKeys>(items);
    keys->prepare();
    for (SortMode mode : sortModes())
        (void)keys->order(mode);
    std::vector<quint32> rows(size_t(items.size()));
    const double perItem = double(keys->indexBytes() + qsizetype(rows.size() * 4)) / kItems;
    std::printf("\nmemory per item: index vectors (category numbers, name starts, three sorted "
                "orders, visible rows) %.1f bytes; folded name text %.1f bytes\n",
                perItem, double(keys->textBytes()) / kItems);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QCoro::waitFor(Store::init(dir.path(), nullptr));
    std::printf("building %d movies...\n", kItems);
    const QList<ContentItem> items = makeMovies(kItems);
    searchKeystrokes(items);
    sortOrders(items);
    openFromCache(items, dir.path());
    uiThreadHold(items, dir.path());
    return 0;
}
