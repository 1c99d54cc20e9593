// Small songs spelled as MIDI bytes, each with an answer known by hand:
// the fixtures of the arranger's behaviour tests.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/midi_builder.h"

// A note: when it starts, how long it lasts (ticks) and its key.
struct timed_note {
    uint64_t onset;
    uint64_t length;
    int key;
    int channel = 0;
};

// A meter from a tick on.
struct timed_meter {
    uint64_t tick;
    int numerator;
    int power;  // the denominator is 2 to this
};

// One track of `notes` (and `meters` ahead of the notes at the same tick),
// as a format-0 file of `division` ticks a quarter; with a `program`
// (0..127, General MIDI's number less one) changed to on channel 1 first.
bytes song_of(const std::vector<timed_note>& notes, const std::vector<timed_meter>& meters = {}, int division = 96,
              int program = -1);

// The notes of `keys` sounding together from `onset` for `length` ticks.
std::vector<timed_note> chord(uint64_t onset, uint64_t length, const std::vector<int>& keys);
// The same one after the other, `length` ticks each, from `onset`.
std::vector<timed_note> melody(uint64_t onset, uint64_t length, const std::vector<int>& keys);
// `a` then `b`.
std::vector<timed_note> operator+(std::vector<timed_note> a, const std::vector<timed_note>& b);
