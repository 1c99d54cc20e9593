// A track's written columns as one voice of notation: each column a chord
// from its tick until its shortest note ends (or the next column starts),
// snapped by quantise_rhythm. What the MusicXML writes and the text tab's
// rhythm line names.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/arrangement.h"
#include "arranger/bars.h"
#include "rhythm/quantise.h"
#include "score/score.h"

// Ticks a quarter note lasts in notation: the file's division; for an
// SMPTE division, the ticks of one second (a quarter note a second, tempo
// 60); for a zero division, 96.
uint64_t notation_quarter(const score& s);

// The end of the bar holding `tick`; a stretch without a usable meter is
// cut into 4/4 bars of 4 x `quarter` ticks, as notation has them.
uint64_t bar_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick);

// The bars as notation draws them: a meter that a file starts a few ticks
// (at most a 32nd) after a bar line of the meter before, as converters
// that play every note a tick late write it, starts at that bar line
// instead, so that no measure is a sliver of a tick or two and the bars
// after it fall where the notes are meant.
bar_grid notation_grid(const bar_grid& grid, uint64_t quarter);

// A note on a string: played or folded, and so written.
bool written_note(const arranged_note& n);

struct chord_span {
    uint64_t start;
    uint64_t end;
    uint32_t column;  // in arranged_track::columns
};

// Notes held over later onsets, a second voice: a note that lasts at least
// twice as long as its column does before the next one starts, and at
// least an eighth past that onset (a bass ringing under a melody, a
// melody note held over an accompaniment). Per note of the track.
std::vector<bool> held_notes(const score& s, const arranged_track& t);

struct voice_rhythm {
    std::vector<chord_span> chords;       // in order, starts strictly rising
    std::vector<rhythm_tuplet> tuplets;   // the beats written as triplets
};

struct track_rhythm {
    voice_rhythm first;    // every written note not held: each column until its shortest such note ends
    voice_rhythm second;   // the held notes, each column's until the shortest of them ends
    std::vector<bool> held;  // per note: in the second voice
};

// The columns' notes of one voice as they sound (a note of no length lasts
// to the bar line), before any snapping.
std::vector<chord_span> raw_chords(const score& s, const arranged_track& t, const bar_grid& grid,
                                   const std::vector<bool>& held, bool second);

// Both voices at the values a reader should see. `voices`, when given, is
// the voice of each note of the score's track (through an arranged note's
// `source`): 2 puts it in the second voice (a --solo part's bass and inner
// notes), anything else in the first; else the held notes are the second.
track_rhythm notated_rhythm(const score& s, const arranged_track& t, const bar_grid& grid,
                            const std::vector<uint8_t>* voices = nullptr);
