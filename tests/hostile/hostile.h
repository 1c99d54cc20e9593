// Damaged and hostile inputs for tabcli: runs of the real program with a
// time limit and a memory limit, and the checks every run must pass.
#pragma once

#include <string>
#include <vector>

#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

// Runs tabcli in `directory` with `args`, standard input empty, at most
// `seconds` long, with its address space limited to 2 GiB (not under
// AddressSanitizer, whose shadow memory needs more) and its files to 1 GiB.
program_result run_limited(const std::string& directory, const std::vector<std::string>& args, int seconds = 30);

// The text after "ERROR: " on the report's line, without its line end; empty
// when the run reported nothing.
std::string reported_message(const program_result& run);

// What every run must come to: it ended by itself within its time, in
// bounded memory, with status 1 (converted) or 255 (stopped at an error), and
// an error names one of the messages the system can give.
void expect_sound_end(const program_result& run);

// Whether `message` is one of the messages the run and the command line
// can give, with its file names and numbers filled in.
bool is_known_message(const std::string& message);

// A small song of two tracks, event by event: texts, a time signature, notes
// with and without running status, a controller, a program change and a
// system-exclusive message.
std::vector<std::vector<bytes>> two_track_events();
// The file of those tracks, format 1, division 96.
bytes song_of(const std::vector<std::vector<bytes>>& tracks);
