// A row of a hostile table: the MIDI bytes, the command line, and the end
// the run must come to.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/hostile/hostile.h"

struct hostile_case {
    std::string name;
    std::string shows;                            // what the row shows, as a sentence
    bytes midi;                                   // written to song.mid
    std::vector<std::string> args{"song.mid"};
    int status = 1;
    std::string message;                          // the reported message; empty for none
    std::vector<std::string> present;             // texts the output must hold
    std::vector<std::string> absent;              // and must not
    bool same_output_as_reference = false;        // the output equals that of `reference`
    bytes reference;
    int seconds = 30;                             // the run's time limit
};

inline void PrintTo(const hostile_case& c, std::ostream* out) { *out << c.name; }

// Runs the row and checks everything it names, and the sound end of any run.
void check_case(const hostile_case& c);
