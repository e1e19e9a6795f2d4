// What the store's per-profile lists cost on the UI thread as they grow: every toggle and
// every progress save reads the list, changes it and writes it back.
#include "services/store.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zelto;

namespace {

// Built from the number alone, so the same number gives an equal entry under the same key.
// Categories repeat every 40 entries: 3 and 43 both get "3".
QJsonObject favourite(int i) {
    QJsonObject item{{"num", i},
                     {"name", QString("Channel %1 HD").arg(i)},
                     {"stream_id", i},
                     {"stream_icon", QString("http://img.example/logos/%1.png").arg(i)},
                     {"category_id", QString::number(i % 40)},
                     {"added", "1700000000"},
                     {"tv_archive", "1"}};
    return QJsonObject{{"key", QString("live:%1").arg(i)},
                       {"section", "live"},
                       {"name", item.value("name")},
                       {"stream_icon", item.value("stream_icon")},
                       {"category_id", item.value("category_id")},
                       {"item", item}};
}

void toggleFavourite(benchmark::State &state) {
    // Declared first so that the folder is deleted only on return, after the last wait below.
    QTemporaryDir dir;
    QCoro::waitFor(Store::init(dir.path(), nullptr));
    const int size = int(state.range(0));
    for (int i = 0; i < size; ++i)
        Store::toggleFavorite("p", favourite(i));
    // Waits here, outside the timed loop, so that writes left from filling the list are not
    // measured with the toggles.
    QCoro::waitFor(Store::prefs().flushed());
    // A number the fill did not use, so the first toggle adds: with size 100 the keys run from
    // live:0 to live:99 and this one is live:101.
    const QJsonObject extra = favourite(size + 1);
    for (auto _ : state) {
        // Added, then removed again: the list keeps its size.
        Store::toggleFavorite("p", extra);
        Store::toggleFavorite("p", extra);
    }
    QCoro::waitFor(Store::prefs().flushed());
    // Each pass makes two toggles, so the item rate counts single toggles while the reported time
    // covers the pair.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(toggleFavourite)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void saveProgress(benchmark::State &state) {
    QTemporaryDir dir;
    QCoro::waitFor(Store::init(dir.path(), nullptr));
    int i = 0;
    // Cycles through 60 keys: the 61st save uses live:0 again.
    for (auto _ : state)
        Store::saveProgress("p", favourite(i++ % 60));
    QCoro::waitFor(Store::prefs().flushed());
}
BENCHMARK(saveProgress)->Unit(benchmark::kMicrosecond);

void readProfiles(benchmark::State &state) {
    QTemporaryDir dir;
    QCoro::waitFor(Store::init(dir.path(), nullptr));
    for (int i = 0; i < state.range(0); ++i) {
        Profile p{
            QString::number(i), "List", "m3u", "", "", "", "http://l/" + QString::number(i), false};
        QCoro::waitFor(Store::addProfile(p));
    }
    // DoNotOptimize keeps the compiler from dropping a result nobody uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(Store::profiles());
}
BENCHMARK(readProfiles)->Arg(5)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    // Must exist before the benchmarks run, as QCoro::waitFor spins a Qt event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
