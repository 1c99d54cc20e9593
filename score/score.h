// The score of a Standard MIDI File, read into plain values.
//
// `read_score` takes the bytes of a file, which stay the caller's, and
// returns a `score_reading` that owns everything in it: no state is kept
// between calls and nothing is printed, so several readings may run at once
// on different threads. It never stops the process: a damaged file gives
// what could be read before the damage, graded and with a message saying
// what is wrong and at which byte.
//
// Rules of reading:
// - A note-on with velocity 0 is a note-off. A note-on on a key that is
//   already sounding on the same channel ends the earlier note first; a note
//   still sounding at the end of its track ends there. A note-off with no
//   note sounding is dropped, as it ends nothing.
// - Running status is kept across meta and system exclusive events too:
//   some writers rely on that, and a well-formed file never notices.
// - The header's count of tracks governs: chunks after the last announced
//   track are not read, and chunks of other types than MTrk are skipped
//   (they do not count as tracks).
// - After damage inside a track chunk whose length is intact, reading goes
//   on with the next chunk; the message names the first damage met.
// - Work and memory grow with the size of the input only, never with the
//   numbers it announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 16 bytes, so that a file of millions of notes stays small in memory.
struct score_note {
    uint64_t onset;     // ticks from the start of the track
    uint32_t duration;  // ticks; a longer note is kept as 4294967295 ticks
    uint8_t pitch;      // MIDI key, 60 = middle C
    uint8_t velocity;   // of the note-on, 1-127
    uint8_t channel;    // 0-15
    bool operator==(const score_note&) const = default;
};
static_assert(sizeof(score_note) == 16);

struct score_program_change {
    uint64_t tick;
    uint8_t channel;
    uint8_t program;
    bool operator==(const score_program_change&) const = default;
};

struct score_tempo {
    uint64_t tick;
    uint32_t microseconds_per_quarter;
    bool operator==(const score_tempo&) const = default;
};

struct score_meter {
    uint64_t tick;
    uint8_t numerator;
    uint8_t denominator_power;  // the denominator is 2 to this power
    bool operator==(const score_meter&) const = default;
};

struct score_key {
    uint64_t tick;
    int8_t fifths;  // -7 (seven flats) to 7 (seven sharps), as in the file
    bool minor;
    bool operator==(const score_key&) const = default;
};

struct score_track {
    std::string name;                            // the first track-name meta event, control characters blanked; empty if none
    std::vector<score_note> notes;               // in onset order (stable for equal onsets: note-on order)
    std::vector<score_program_change> programs;  // in file order
    uint16_t channels = 0;                       // bit c: the track has a channel event on channel c (0-based)
};

struct score {
    int format = 0;                   // 0, 1, 2 (other values are read as given)
    int division = 96;                // ticks per quarter note as in the header (negative: SMPTE, kept as given)
    std::vector<score_track> tracks;  // one per MTrk chunk, in file order
    std::vector<score_tempo> tempos;  // from all tracks, by tick (equal ticks: track order, then file order)
    std::vector<score_meter> meters;  // from all tracks, by tick (likewise)
    std::vector<score_key> keys;      // key signatures from all tracks, by tick (likewise)
};

enum class score_grade { complete, incomplete, invalid };

struct score_reading {
    // complete: read to the end; incomplete: cut short or damaged, `value`
    // holds what was read before the damage; invalid: not a MIDI file at all
    // (it does not begin with a header chunk).
    score_grade grade = score_grade::invalid;
    score value;
    // Empty when complete; otherwise one plain sentence, without a final
    // full stop, saying what is wrong and where (a byte offset from the
    // start of the file, counted from 0).
    std::string message;
};

score_reading read_score(const uint8_t* data, size_t size);

// General MIDI level 1 instrument name for program 0-127 ("Acoustic Grand
// Piano" ... "Gunshot"); "" outside. The strings are static.
const char* general_midi_name(int program);

// What a track plays, as a listing names it: "Drums" when it plays channel
// 10 alone, else the General MIDI name of its first program change off
// channel 10; nullptr when it has none. The strings are static.
const char* track_instrument(const score_track& track);
