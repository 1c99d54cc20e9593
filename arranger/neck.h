// Which sounding pitches a guitar reaches and how far a note off its neck
// must fold to reach it. Internal to the arranger; the octave a whole
// track moves by is register.h's.
#pragma once

#include <array>
#include <cstdint>

#include "arranger/arrangement.h"

// Unfolded pitches (key + transpose + 12 x octave shift) lie within
// [neck_low, neck_high]: the transposition is taken within +-127, and a key
// is a byte (no file holds one above 127, but a score built by hand may).
constexpr int transpose_limit = 127;
constexpr int neck_low = -transpose_limit - 24;
constexpr int neck_high = 255 + transpose_limit + 24;

struct neck_map {
    std::array<bool, 128> reachable{};  // a string and a fret 0..top_fret sound it
    std::array<uint8_t, 128> lowest_fret{};  // of a reachable pitch: the lowest fret that sounds it
    bool any = false;                   // the neck reaches some pitch at all
    // For every unfolded pitch u: the fewest whole octaves (+ up) that
    // bring it onto the neck (ties go up); `unreachable` when none does.
    static constexpr int8_t unreachable = INT8_MIN;
    std::array<int8_t, neck_high - neck_low + 1> fold{};

    bool on_neck(int pitch) const { return pitch >= 0 && pitch <= 127 && reachable[static_cast<size_t>(pitch)]; }
    int8_t fold_of(int pitch) const { return fold[static_cast<size_t>(pitch - neck_low)]; }
};

neck_map make_neck(const guitar& g);

int clamped_transpose(int transpose);
