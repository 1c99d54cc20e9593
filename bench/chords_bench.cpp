// recognise_chord over the columns of a generated rhythm part: chords,
// single notes and marks, as the chord line asks for every printed column.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "chords/chords.h"

namespace {

void recognise_chords(benchmark::State& state)
{
    std::vector<tab_column> columns = generated_columns(20000, 13, rhythm_part);
    int64_t named = 0;
    for (auto _ : state) {
        for (const tab_column& column : columns) {
            const char* name = recognise_chord(column.frets);
            named += name[0] != ' ' || name[1] != ' ';
            benchmark::DoNotOptimize(name);
        }
    }
    clear_chords_used();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(columns.size()));
    state.counters["named"] = static_cast<double>(named) / static_cast<double>(state.iterations() * columns.size());
}
BENCHMARK(recognise_chords)->Unit(benchmark::kMicrosecond);

}
