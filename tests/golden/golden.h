// End-to-end cases of tabcli: MIDI bytes built in the test, the command
// line, and the exact bytes the program must print (a golden file).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"

// The members without a default are what every case must give.
struct golden_case {
    std::string name;                  // expected/<name>.out holds the standard output
    std::string shows;                 // what the case shows, as a sentence
    std::vector<std::string> args;     // after the program name; "song.mid" is the MIDI file
    bytes midi;                        // written to song.mid unless `no_midi_file`
    int status = 1;                    // expected exit status
    std::string input{};               // standard input
    std::string output_file{};         // a file the run writes, compared with expected/<name>.file
    bool no_midi_file = false;
};

std::vector<golden_case> golden_cases();
// The case called `name`; throws std::out_of_range when there is none.
const golden_case& golden_case_named(const std::string& name);

// Test names stand for the cases in failure reports.
inline void PrintTo(const golden_case& c, std::ostream* out) { *out << c.name; }

struct golden_run {
    program_result run;
    std::string written;  // the contents of the case's output_file, if it names one
};

// Runs the real tabcli on the case in a scratch folder of its own.
golden_run run_case(const golden_case& c);
