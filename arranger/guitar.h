// A real guitar: six strings tuned to sounding pitches, a neck of so many
// frets and an optional capo. Values only; nothing here keeps state.
//
// Strings are numbered as guitarists number them: 1 is the highest, 6 the
// lowest. Frets are counted from the capo, as a player reads them: fret 0
// is the open string (or the capo), and the highest fret above the capo is
// `frets - capo`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harmony/note_names.h"  // note_name, which the guitar's names are spelt with

constexpr int guitar_string_count = 6;

struct guitar {
    std::string tuning = "standard";  // the name it was chosen by, or its six notes ("D2 A2 D3 G3 B3 E4")
    std::array<uint8_t, guitar_string_count> open = {40, 45, 50, 55, 59, 64};  // sounding MIDI pitch, string 6 (lowest) first
    int frets = 21;                   // frets of the neck, from the nut
    int capo = 0;                     // fret of the capo; 0 for none
    bool operator==(const guitar&) const = default;
};

// Sounding pitch of string 1..6 at fret 0..frets-capo (counted from the capo).
inline int sounding_pitch(const guitar& g, int string, int fret)
{
    return g.open[static_cast<size_t>(guitar_string_count - string)] + g.capo + fret;
}

// The highest fret a player can use above the capo.
inline int top_fret(const guitar& g) { return g.frets - g.capo; }

// A tuning by name (case ignored: standard, drop-d, open-g, d-modal, dadgad,
// open-d, open-e, open-c, half-step-down, drop-c, ... as tuning_names() lists) or
// six note names from low to high ("D2 A2 D3 G3 B3 E4", "d2,a2,..." also
// with sharps and flats: "C#2", "Eb4"). On success sets g.tuning and g.open
// and leaves the rest of g alone; otherwise false with a message naming
// what is wrong (no final full stop).
bool parse_tuning(std::string_view text, guitar& g, std::string& error);

// The names parse_tuning knows, in the order --help and --suggest list them.
const std::vector<std::string>& tuning_names();

