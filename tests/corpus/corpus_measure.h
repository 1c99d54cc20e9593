// What the corpus report measures on one arranged track, from the
// arrangement's data and the score alone: the arranger's own figures are
// shown beside these, never trusted in their place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/arrangement.h"
#include "score/score.h"

// Sums over tracks; every counter adds up across tracks and files.
struct tally {
    uint64_t tracks = 0;            // arranged tracks with at least one note
    uint64_t columns = 0;
    uint64_t pitched = 0;           // notes on arranged channels
    uint64_t left_out = 0;          // notes on channels left out (drums)
    uint64_t played = 0, folded = 0, merged = 0, dropped = 0;
    std::array<uint64_t, 5> dropped_by{};  // by drop_reason

    // Faults: each must stay 0.
    uint64_t unaccounted = 0;       // notes missing, twice, unknown or miscounted
    uint64_t collisions = 0;        // notes on a string another note of their column holds
    uint64_t frets_outside = 0;     // notes on none of the instrument's strings or on a fret past the neck
    uint64_t wrong_pitch = 0;       // notes whose string and fret do not sound what they claim, or claim another pitch than the file's moved
    uint64_t wrong_bar = 0;         // columns whose tick is not their first onset, or whose bar is not that tick's

    // Figures with a limit.
    uint64_t chord_columns = 0;     // columns with two or more notes on strings
    uint64_t wide_chords = 0;       // of those, fretted notes over more than the instrument's stretch (max - min + 1;
                                    // 4 frets on the guitar)
    uint64_t over_span = 0;         // of those, fretted notes over more than the hand's span the arranger was given
    uint64_t long_shifts = 0;       // hand moves of more than 5 frets between columns with fretted notes
    uint64_t arranger_long_shifts = 0;  // the arranger's own count, for comparison
    uint64_t impossible_shifts = 0; // of those moves, any of 7 frets or more in under 0.12 s or 5 or more in under
                                    // 0.06 s, timed from the onset of the column the hand left by the tempo map
    // The register: tracks the automatic octave should leave where they sound.
    uint64_t fitting_tracks = 0;    // tracks with notes at most 1 % of which lie off the neck where they sound
    uint64_t fitting_moved = 0;     // of those, moved by whole octaves
    uint64_t guitar_tracks = 0;     // tracks with notes whose first program on an arranged channel is a guitar's (GM 25-32)
    uint64_t guitar_moved = 0;      // of those, moved
    uint64_t moved_tracks = 0;      // tracks with notes moved, of every kind
    uint64_t named = 0;             // columns either namer names
    uint64_t names_agree = 0;       // of those, the same name from both

    std::vector<std::string> problems;       // the first few faults, described
    std::vector<std::string> disagreements;  // the first few names the two namers differ on
    std::vector<std::string> register_moves; // the first few tracks moved that fit or are guitars

    void add(const tally& other);
};

// How many descriptions of each kind a tally keeps.
constexpr size_t kept_problems = 8;

// Measures `t`, the arrangement of track `t.index` of `s` with `settings`;
// `where` starts each problem's description (the file's name).
void measure_track(const score& s, const arranged_track& t, const arrange_settings& settings, const std::string& where,
                   tally& into);
