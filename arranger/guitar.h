// A real fretted instrument: a guitar by default, or any of the named
// instruments (bass, ukulele, mandolin, banjo, ...) with one to ten strings
// tuned to sounding pitches, a neck of so many frets and an optional capo.
// Values only; nothing here keeps state.
//
// Strings are numbered as players number them: 1 is the one nearest the
// floor as the instrument is held (the highest on a guitar; on a re-entrant
// ukulele or a banjo it need not be the highest pitch), and the last is
// the string nearest the player's face. Frets are counted from the capo, as
// a player reads them: fret 0 is the open string (or the capo), and the
// highest fret above the capo is `frets - capo`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harmony/note_names.h"  // note_name, which the guitar's names are spelt with

constexpr int guitar_string_count = 6;  // a six-string guitar's, the default instrument
constexpr int max_string_count = 10;

struct guitar {
    std::string tuning = "standard";  // the name it was chosen by, or its notes ("D2 A2 D3 G3 B3 E4")
    std::array<uint8_t, max_string_count> open = {40, 45, 50, 55, 59, 64};  // sounding MIDI pitch, the last string first
    int strings = guitar_string_count;  // 1..max_string_count; open[strings..] are unused and 0
    int frets = 21;                   // frets of the neck, from the nut
    int capo = 0;                     // fret of the capo; 0 for none
    // The name the instrument was asked for by ("bass", "ukulele"); empty
    // for the guitar of old, which no output names.
    std::string instrument;
    // A banjo's short fifth string: the last string (open[0]) starts at
    // this fret of the neck, so it sounds open or from here up; 0 for a
    // string of full length. Its frets are numbered from the nut.
    int short_from = 0;
    int stretch = 4;                  // frets the fretted notes of a column span before a stretch is hard
    int span = 4;                     // frets a hand covers, the arranger's span unless one is asked for
    bool operator==(const guitar&) const = default;
};

inline int string_count(const guitar& g) { return g.strings; }

// Sounding pitch of string 1..strings at fret 0..frets-capo (counted from the capo).
inline int sounding_pitch(const guitar& g, int string, int fret)
{
    return g.open[static_cast<size_t>(g.strings - string)] + g.capo + fret;
}

// Whether `fret` (from the capo) lies on string `string`'s neck: below the
// top fret and not on the missing frets of a short string.
inline bool fret_on_string(const guitar& g, int string, int fret)
{
    if (fret < 0 || fret > g.frets - g.capo)
        return false;
    return !(string == g.strings && g.short_from > 0 && fret > 0 && fret + g.capo < g.short_from);
}

// The highest fret a player can use above the capo.
inline int top_fret(const guitar& g) { return g.frets - g.capo; }

// A tuning by name among g.instrument's (case ignored; on the guitar:
// standard, drop-d, open-g, d-modal, dadgad, open-d, open-e, open-c,
// half-step-down, drop-c, ... as tuning_names() lists) or one to ten note
// names, the last string first ("D2 A2 D3 G3 B3 E4", "d2,a2,..." also with
// sharps and flats: "C#2", "Eb4"; a ukulele's "G4 C4 E4 A4"). On success
// sets g.tuning, g.open and g.strings and leaves the rest of g alone;
// otherwise false with a message naming what is wrong (no final full stop).
bool parse_tuning(std::string_view text, guitar& g, std::string& error);

// The names parse_tuning knows for `instrument` ("" or "guitar": the
// guitar's), in the order --help and --suggest list them.
const std::vector<std::string>& tuning_names(std::string_view instrument = {});

// The named instruments, in the order --help lists them.
const std::vector<std::string>& instrument_names();

// The instrument `name` (case ignored) in its first tuning, with its frets,
// stretch and span; false with a message when there is none of that name.
bool instrument_of(std::string_view name, guitar& g, std::string& error);

// The instrument a track whose first program is `program` (0..127 counted
// from 0; -1: none) is played on under --instrument auto: a four-string
// bass for the General MIDI basses (programs 33 to 40 counted from 1), the
// guitar for the rest.
guitar instrument_for_program(int program);

