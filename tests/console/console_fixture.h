// What the end-to-end suites of quintaro share: running the real program in
// a scratch folder, and a few songs spelled as MIDI bytes.
#pragma once

#include <string>
#include <vector>

#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

// Runs quintaro in `directory` with `args`, `input` on standard input.
program_result run_quintaro(const std::string& directory, const std::vector<std::string>& args,
                            const std::string& input = std::string());

// One guitar track: a few notes on channel 1.
bytes simple_song();
// Track 1 "Guitar" (program 25 on channel 1), track 2 "Bass" (program 33
// on channel 2), both with notes.
bytes two_track_song();
// One track: guitar notes on channel 1 (E3-A3) and drums on channel 10
// (B1, far below the guitar).
bytes song_with_drums();
// A file that announces two tracks and holds one: the engine stops after
// reading the first.
bytes damaged_song();

// The names in a folder, sorted, hidden ones included.
std::vector<std::string> folder_names(const std::string& path);

// The lines of `text`, without their LFs.
std::vector<std::string> lines_of(const std::string& text);

// `text` with each CR LF made an LF.
std::string without_cr(const std::string& text);
