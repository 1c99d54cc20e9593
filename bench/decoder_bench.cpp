// Event decoding: read_event over one long in-memory track, the loop the
// run drives for every track chunk, notes going into the store.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "core/settings.h"
#include "midi/event_decoder.h"
#include "midi/midi_input.h"
#include "tablature/note_store.h"

namespace {

// Times the decoding of the same bytes again and again, each pass starting from an empty store.
void decode_track(benchmark::State& state)
{
    const uint32_t notes = static_cast<uint32_t>(state.range(0));
    reset_settings();
    midi_file file;
    file.bytes = generated_track_events(notes, 7);
    const int32_t length = static_cast<int32_t>(file.bytes.size());
    int64_t events = 0;

    for (auto _ : state) {
        // Without these resets the notes of the previous pass would still be in the store and the
        // count checked at the end would be wrong.
        reset_note_store();
        reset_run_state();
        file.position = 0;
        file.pushed_back = -1;
        track_bytes_left = length;
        start_track();
        while (track_bytes_left > 0 && !end_of_input) {
            if (read_event(file) == 0)
                break;
            ++events;
        }
        benchmark::DoNotOptimize(current_track->notes.count);
    }
    // Sees the last pass only. The generator writes exactly the number of notes asked for, so any
    // other count means the timed work was not the intended work.
    if (current_track == nullptr || current_track->notes.count != notes)
        state.SkipWithError("the decoder did not store every note of the track");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * notes);
    // The sum over all passes, which kIsRate divides by the elapsed time to give events per
    // second.
    state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
    free_tracks();
}
BENCHMARK(decode_track)->Arg(100000)->Unit(benchmark::kMillisecond);

// The variable-length quantities alone: delta times of 1 to 4 bytes.
void decode_delta_times(benchmark::State& state)
{
    reset_settings();
    midi_file file;
    // The values need 1 to 4 bytes: 120 fits in 7 bits, 240 takes two bytes, 16384 is the smallest
    // with three and 268435455 the largest with four.
    static constexpr uint32_t values[] = {0, 0, 0, 96, 120, 240, 480, 960, 1920, 16384, 268435455};
    for (int i = 0; i < 100000; ++i) {
        uint32_t v = values[i % std::size(values)];
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        // The groups were collected low end first, so they are written backwards, with 0x80 on all
        // but the last. 480 is 3 * 128 + 96 and becomes 0x83 0x60.
        while (n > 1)
            file.bytes.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
        file.bytes.push_back(groups[0]);
    }
    const int32_t length = static_cast<int32_t>(file.bytes.size());
    for (auto _ : state) {
        reset_run_state();
        file.position = 0;
        file.pushed_back = -1;
        track_bytes_left = length;
        // 64 bits wide, because some 9000 of the values are 268435455 and their sum is far beyond
        // 32 bits.
        int64_t sum = 0;
        while (track_bytes_left > 0)
            sum += read_var(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100000);
}
BENCHMARK(decode_delta_times)->Unit(benchmark::kMicrosecond);

}
