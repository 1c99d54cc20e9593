// The 48 chords: recognition of a tab column, the chord block after the
// tablature, and the lookup of a diagram by a typed name.
#pragma once

#include <cstdint>


struct chord_entry {
    const char* name;     // 3 or 4 characters, spaces included
    const char* pattern;  // 12 characters, "X" per pitch class from C
    int16_t fingering[6]; // string 1 first; -1 not played
};

extern const chord_entry chord_table[48];
extern int16_t chord_used[48];

// The chord name of a tab column's frets, string 1 first and -1 for a
// string not played (marking the chord used), or "   ".
const char* recognise_chord(const int16_t (&frets)[6]);
void clear_chords_used();

void print_chords_used();

// name is changed in place (trimmed, flat rewritten); text needs 86 bytes.
int16_t chord_diagram_text(char* name, char* text);
int16_t chord_names_equal(const char* a, const char* b);
void normalise_flat(char* name);
