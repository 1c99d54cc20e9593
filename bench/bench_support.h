// What the benchmarks share: the count of errors their front end saw, and
// the sinks and inputs the hot paths are measured with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tablature/fretboard.h"

extern long bench_errors_reported;

// /dev/null opened once with a large buffer, as tabcli buffers its output;
// points out_stream at it. For code that never closes out_stream.
FILE* null_output();

// The parts of a generated file, by track index: a lead line with few
// chords, a rhythm part of mostly chords, and a part that mixes both.
enum bench_part : uint32_t { lead_part = 0, rhythm_part = 1, mixed_part = 2 };

// The events of one generated track (its chunk data without the header):
// `notes` sounding notes and everything else a realistic track carries.
std::vector<uint8_t> generated_track_events(uint32_t notes, uint64_t seed, bench_part part = lead_part);

// A generated file written to a temporary path that is removed at exit.
std::string generated_file_path(uint32_t tracks, uint32_t notes_per_track, uint64_t seed);

// The notes of a generated track as the store holds them: pitch, channel,
// marker and whether the note starts a new column (dt above 0).
struct bench_note {
    uint8_t pitch;
    uint8_t channel;
    char special;
    bool new_column;
};
std::vector<bench_note> generated_notes(uint32_t notes, uint64_t seed, bench_part part);

// Tab columns filled from those notes by place_note, as the layout fills
// them (a fresh hand every `per_line` columns).
std::vector<tab_column> generated_columns(uint32_t columns, uint64_t seed, bench_part part, int per_line = 26);

// Puts the settings back to their defaults and the run state to a fresh run.
void reset_settings();
