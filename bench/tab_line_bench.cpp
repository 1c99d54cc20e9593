// Tab lines: reset_line and render_tab_line of full lines of generated
// columns into /dev/null, with the default lines and with the channel,
// special and chord lines.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_support.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "tablature/tab_line.h"

namespace {

// Lines rendered in one pass. It sizes the generated columns and scales the item count, so the
// reported rate is per line and not per pass.
constexpr int lines = 64;

// Bytes one rendering of each line gives, measured once into memory.
size_t rendered_size(const std::vector<tab_column>& columns, int per_line)
{
    char* data = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&data, &size);
    out_stream = memory;
    for (int line = 0; line < lines; ++line) {
        reset_line();
        std::copy(columns.begin() + line * per_line, columns.begin() + (line + 1) * per_line, tab_line.columns.begin());
        tab_line.current_column = static_cast<int16_t>(per_line);
        render_tab_line();
    }
    // Closing the stream brings data and size up to date, so it must come before the buffer is
    // freed and the size returned.
    std::fclose(memory);
    std::free(data);
    return size;
}

void render_lines(benchmark::State& state)
{
    const bool extra_lines = state.range(0) != 0;
    reset_settings();
    const int per_line = tab_options.tab_line_count;
    std::vector<tab_column> columns = generated_columns(static_cast<uint32_t>(lines * per_line), 17, mixed_part, per_line);
    tab_options.show_channel = extra_lines;
    tab_options.show_special = extra_lines;
    tab_options.show_chords = extra_lines;
    // Measured after the three switches are set, since they change what a line prints, and before
    // null_output, because measuring leaves out_stream on a stream already closed.
    const size_t bytes = rendered_size(columns, per_line);

    null_output();
    for (auto _ : state) {
        for (int line = 0; line < lines; ++line) {
            // The reset and the copy are timed along with the rendering.
            reset_line();
            std::copy(columns.begin() + line * per_line, columns.begin() + (line + 1) * per_line,
                      tab_line.columns.begin());
            tab_line.current_column = static_cast<int16_t>(per_line);
            render_tab_line();
        }
    }
    std::fflush(out_stream);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * lines);
    // bytes covers all 64 lines of a pass, so it is multiplied by the iterations alone.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    out_stream = nullptr;
    reset_settings();
}
BENCHMARK(render_lines)->ArgName("channel_special_chords")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void reset_lines(benchmark::State& state)
{
    reset_settings();
    for (auto _ : state) {
        reset_line();
        // Keeps the compiler from dropping resets whose result nothing reads.
        benchmark::DoNotOptimize(tab_line.columns.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(reset_lines);

}
