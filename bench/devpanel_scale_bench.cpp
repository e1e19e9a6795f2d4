// What the devpanel's catalogue at scale costs to answer: each list of 300,000 is written from
// nothing on every request.
#include "scaled_catalogue.h"

#include <benchmark/benchmark.h>

using namespace zelto::devpanel;

namespace {

// The list method is a template argument, so one body measures all three lists; each must share
// this signature.
template <QByteArray (ScaledCatalogue::*list)(int, const QByteArray &) const>
void writeList(benchmark::State &state) {
    // Built before the loop, so the timing covers writing and freeing the JSON but not setting up
    // the catalogue.
    const ScaledCatalogue catalogue(int(state.range(0)));
    const QByteArray posters("http://127.0.0.1:8470/posters/");
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray json = (catalogue.*list)(0, posters);
        bytes += json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    // The library expects totals over the whole run, hence the sum of sizes here and iterations
    // times entries below.
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(writeList<&ScaledCatalogue::liveStreamsJson>)
    ->Name("live")
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(writeList<&ScaledCatalogue::vodStreamsJson>)
    ->Name("movies")
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(writeList<&ScaledCatalogue::seriesJson>)
    ->Name("series")
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
