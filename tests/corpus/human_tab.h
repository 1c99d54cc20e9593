// Tablature written by people, for measuring the arranger against the
// tabber: a reader of Songwrite's XML songs (the format its Debian package
// ships its example in), a writer of the MIDI file such a song sounds as,
// and the agreement of an arrangement of that MIDI file with the strings
// and frets the tabber chose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/arrangement.h"
#include "arranger/guitar.h"
#include "score/score.h"

// One note as the tabber wrote it. `string` counts from the highest string
// (1) as the arranger does; `fret` from the capo.
struct human_note {
    uint64_t onset = 0;     // ticks of human_tab::division
    uint32_t duration = 0;  // ticks, at least 1
    uint8_t pitch = 0;      // what it sounds (MIDI key)
    uint8_t string = 0;
    uint8_t fret = 0;
};

// A part written on six strings: every other part of a song (a staff, a
// whistle's or an accordion's) is no tablature and is left out.
struct human_part {
    std::string name;
    guitar instrument;      // the part's tuning and capo; 21 frets, or as many as the tab uses (at most 36)
    uint8_t program = 24;   // General MIDI, 0-based
    std::vector<human_note> notes;  // in onset order, then pitch
};

struct human_tab {
    std::string title;
    int division = 480;
    struct tempo {
        uint64_t tick;
        uint32_t microseconds_per_quarter;
    };
    struct meter {
        uint64_t tick;
        uint8_t numerator, denominator_power;
    };
    std::vector<tempo> tempos;
    std::vector<meter> meters;
    std::vector<human_part> parts;
    size_t parts_left_out = 0;  // parts with notes but no six-string tablature
};

struct human_reading {
    bool ok = false;
    std::string error;  // when not ok: what is wrong and where
    human_tab tab;
};

// Reads a Songwrite song (`<song>` with `<bars>` and `<partition>`s). A note
// off its part's strings, below its string's open pitch, past fret 36, or
// with a time, pitch or length that is no number of the format makes the
// whole song unreadable: a tab that contradicts itself says nothing of
// where a tabber plays.
human_reading read_songwrite(std::string_view xml);

// The song as a Standard MIDI File of format 1: a tempo track, then one
// track per part on channels 1, 2, ... (10 passed over), each with its name
// and program. A part's notes are the MIDI track's in the same order.
std::vector<uint8_t> human_tab_midi(const human_tab& tab);

// How an arrangement agrees with the tabber. A tabbed note the arrangement
// does not play at its pitch (dropped, merged, moved by octaves) agrees
// with nothing.
struct agreement {
    uint64_t notes = 0;          // the tabber's notes
    uint64_t exact = 0;          // on the tabber's string and fret
    uint64_t same_position = 0;  // at a fret at most 3 from the tabber's, any string (one box of four frets)
    uint64_t unmatched = 0;      // tabbed notes the arrangement has no played note for at that onset and pitch
    uint64_t columns = 0, single_columns = 0;  // the tabber's onsets, and those with one note
    std::vector<std::string> differences;      // the first few onsets where they differ, described
    void add(const agreement& other);
};

// How many differences an agreement keeps.
constexpr size_t kept_differences = 6;

// Compares `arranged`, an arrangement of `track` (the score's reading of
// the part's MIDI track), with `part`. Notes are paired by onset and pitch.
agreement compare_with_tabber(const human_part& part, const score_track& track, const arranged_track& arranged,
                              int division);

// A part that is mostly single notes: a lead line rather than chords.
bool is_lead_part(const agreement& a);
