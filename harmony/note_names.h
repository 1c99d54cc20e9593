// The names of pitches as every modern writer spells them: sharps only
// (C C# D D# E F F# G G# A A# B) and scientific octaves, MIDI 60 being C4.
// The one table of pitch-class names for the modern layer: the chord
// namer, the tunings, the text tab, its check and JSON all take theirs
// from here. The classic programs keep names of their own (octaves one
// higher), which their output is measured by.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr std::array<const char*, 12> pitch_class_names{"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};

// "C" ... "B" for pitch class 0..11; any int is taken modulo 12. A
// constant expression, so that tables of names can be built at compile time.
constexpr const char* pitch_class_name(int pitch_class)
{
    return pitch_class_names[static_cast<size_t>(((pitch_class % 12) + 12) % 12)];
}

// "C4" for 60, "C-1" for 0, "G9" for 127; any int is named (octaves below
// -1 and above 9 included).
std::string note_name(int pitch);

// The MIDI pitch 0..127 of a name exactly as note_name writes it; -1 for
// anything else (a flat, a lower-case letter, a pitch outside 0..127).
int pitch_of_note_name(std::string_view name);
