// Note values for MusicXML: a length in ticks cut into notes a reader can
// draw (whole, half, ... with up to two dots), tied one to the next.
#pragma once

#include <cstdint>
#include <vector>

struct note_value {
    uint64_t ticks;      // what this piece lasts, its <duration>
    const char* type;    // "whole", "half", "quarter", "eighth", "16th", ...
    int dots;            // 0, 1 or 2
};

// The drawable values of a file whose quarter note lasts `quarter` ticks
// (at least 1): every value of breve down to 256th, with 0 to 2 dots, that
// is a whole number of ticks; longest first.
std::vector<note_value> drawable_values(uint64_t quarter);

// `length` as greedy pieces of exact values, longest first, and what is left
// over: less than the shortest value.
struct exact_cut {
    std::vector<note_value> pieces;
    uint64_t leftover = 0;
};
exact_cut cut_exactly(uint64_t length, const std::vector<note_value>& values);

// `length` (> 0) as the fewest pieces the greedy cut gives, longest first.
// A rest shorter than the shortest drawable value is added to the last
// piece's ticks (its drawn value stays); a length shorter than every value
// is one piece of the shortest value lasting `length`. The ticks of the
// pieces always add up to `length`.
std::vector<note_value> cut_into_values(uint64_t length, const std::vector<note_value>& values);
