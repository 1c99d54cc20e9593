// End-to-end cases of tabcli: MIDI bytes built in the test, the command
// line, and the exact bytes the program must print (a golden file).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/midi_builder.h"

struct golden_case {
    std::string name;                // expected/<name>.out holds the standard output
    std::string shows;               // what the case shows, as a sentence
    std::vector<std::string> args;   // after the program name; "song.mid" is the MIDI file
    bytes midi;                      // written to song.mid unless `no_midi_file`
    int status = 1;                  // expected exit status
    std::string input;               // standard input
    std::string output_file;         // a file the run writes, compared with expected/<name>.file
    bool no_midi_file = false;
};

std::vector<golden_case> golden_cases();

// Test names stand for the cases in failure reports.
inline void PrintTo(const golden_case& c, std::ostream* out) { *out << c.name; }

struct program_run {
    std::string output;
    int status = -1;
};

// Runs build/bin/tabcli in `directory` with `args`, feeding `input`.
program_run run_tabcli(const std::string& directory, const std::vector<std::string>& args, const std::string& input);
