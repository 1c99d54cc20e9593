// The names of pitches as every modern writer spells them: sharps (C C# D
// D# E F F# G G# A A# B) and scientific octaves, MIDI 60 being C4. Chord
// names alone may take flats instead (C Db D Eb E F Gb G Ab A Bb B), as the
// key of the music asks (harmony/key.h).
// The one table of pitch-class names for the modern layer: the chord
// namer, the tunings, the text tab, its check and JSON all take theirs
// from here. The classic programs keep names of their own (octaves one
// higher), which their output is measured by.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::array<const char*, 12> pitch_class_names{"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};

inline constexpr std::array<const char*, 12> flat_pitch_class_names{"C",  "Db", "D",  "Eb", "E",  "F",
                                                                    "Gb", "G",  "Ab", "A",  "Bb", "B"};

// Which of the two sets of names a black key takes. One name per pitch
// class in each: a key of six or seven flats still writes B, not Cb.
enum class accidentals : uint8_t { sharps, flats };

// "C" ... "B" for pitch class 0..11; any int is taken modulo 12. A
// constant expression, so that tables of names can be built at compile time.
constexpr const char* pitch_class_name(int pitch_class, accidentals spelling = accidentals::sharps)
{
    const auto k = static_cast<size_t>(((pitch_class % 12) + 12) % 12);
    return spelling == accidentals::flats ? flat_pitch_class_names[k] : pitch_class_names[k];
}

// "C4" for 60, "C-1" for 0, "G9" for 127; any int is named (octaves below
// -1 and above 9 included).
std::string note_name(int pitch);

// The MIDI pitch 0..127 of a name exactly as note_name writes it; -1 for
// anything else (a flat, a lower-case letter, a pitch outside 0..127).
int pitch_of_note_name(std::string_view name);
