// place_note over the notes of a generated track, column by column as the
// layout places them, with and without force fit.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "core/settings.h"
#include "tablature/fretboard.h"

namespace {

void place_notes(benchmark::State& state)
{
    std::vector<bench_note> notes = generated_notes(100000, 11, mixed_part);
    reset_settings();
    // Has to come after generated_notes and reset_settings, since both put the options back to
    // their defaults.
    tab_options.force_fit = static_cast<int16_t>(state.range(0));
    build_open_strings();

    tab_column fresh{};
    for (int16_t& fret : fresh.frets)
        fret = -1;
    fresh.info_label = empty_column;
    fresh.channel = -1;
    fresh.special = ' ';

    for (auto _ : state) {
        tab_column column = fresh;
        int columns = 0;
        hand_fret = 0;
        for (const bench_note& note : notes) {
            if (note.new_column) {
                // Counts the finished column as used before it is overwritten, so that the work on
                // it cannot be optimised away.
                benchmark::DoNotOptimize(column);
                column = fresh;
                // The same line length as the default of generated_columns: at every 26th new
                // column the counter and the hand start over.
                if (++columns == 26) {
                    columns = 0;
                    hand_fret = 0;
                }
            }
            place_note(column, note.pitch, note.special, note.channel);
        }
        benchmark::DoNotOptimize(column);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(notes.size()));
    // Keeps force_fit from leaking into whichever benchmark runs next.
    reset_settings();
}
BENCHMARK(place_notes)->ArgName("force_fit")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}
