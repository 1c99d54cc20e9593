// A whole conversion run, convert_file, of a generated file into /dev/null:
// reading into the store, layout, rendering, chord block and analysis.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include "bench/bench_support.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"

namespace {

void convert_generated_file(benchmark::State& state)
{
    const uint32_t notes_per_track = static_cast<uint32_t>(state.range(0));
    const bool all_lines = state.range(1) != 0;
    const std::string path = generated_file_path(16, notes_per_track, 1);
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        state.SkipWithError("cannot write the generated file");
        return;
    }

    reset_settings();
    long errors_before = bench_errors_reported;
    for (auto _ : state) {
        tab_options = tab_options_record{};
        if (all_lines) {
            tab_options.show_chords = 1;
            tab_options.show_channel = 1;
            tab_options.show_special = 1;
            tab_options.analyze = 1;
        }
        midi_file_name = path;
        // The run closes its output at the end, so each run gets its own.
        out_stream = std::fopen("/dev/null", "wb");
        give_output_buffer(out_stream, output_buffer::output_file);
        benchmark::DoNotOptimize(convert_file());
        // A run stopped by an error leaves its output open.
        if (out_stream != nullptr) {
            std::fclose(out_stream);
            out_stream = nullptr;
        }
    }
    if (bench_errors_reported != errors_before)
        state.SkipWithError("the run reported errors");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(info.st_size));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16 * notes_per_track);
    reset_settings();
}
BENCHMARK(convert_generated_file)
    ->ArgNames({"notes_per_track", "hlsa"})
    ->Args({25000, 0})
    ->Args({25000, 1})
    ->Unit(benchmark::kMillisecond);

}
