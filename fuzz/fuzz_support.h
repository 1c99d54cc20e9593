// What the fuzz targets share: settings drawn from the first input bytes,
// a private directory for the files a run reads and writes, the bound on
// the bar columns a run may write, and the checks on its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"

// Bytes at the start of a run input that choose the settings; the rest is
// the MIDI file.
constexpr size_t settings_prefix_size = 6;

struct run_settings {
    tab_options_record options;
    int32_t allocations_left = -1;  // tab only: the note store's failure point
};

// tabcli's ranges: tunings 0 to 3 and now and then one outside, transpose
// -40 to 40, 10 to 60 columns (the last byte, bit 0, is the run target's
// choice of a pipe). tab's: the same tunings and transposes, 1 to 60
// columns and now and then a count no panel would let through, and a point
// at which the store runs out of memory.
run_settings settings_from(const uint8_t* prefix, bool desktop);

// A directory of this process's own (under /dev/shm, or $QUINTARO_FUZZ_DIR),
// made on first use and removed with its files when the process ends.
const std::string& private_directory();

void write_whole_file(const std::string& path, const uint8_t* data, size_t size);
std::string read_whole_file(const std::string& path);

// The bar columns that writing the tracks now in the store would take, by
// the layout's own arithmetic, without laying anything out. A few bytes can
// announce billions of bars (one-tick bars, a delta of 2^28 ticks); the
// layout writes them all, as it must, so the fuzzers skip the writing of
// such files rather than spend seconds on one input: real songs have a few
// hundred bars a track.
uint64_t bar_columns_in_store();
constexpr uint64_t bar_column_budget = 1u << 14;

// Every LF of a run without the debug trace ends a CR LF line; aborts (so
// that the fuzzer keeps the input) when one does not.
void check_line_ends(const std::string& text);
