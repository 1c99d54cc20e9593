#include "chords/chords.h"

#include <cstring>

#include "core/settings.h"

// Entry 12 x family + root; families major, minor, "7" and "m7". The
// fingerings are hand-made; those of most "m7" chords sound a minor seventh
// where the pattern holds a major one.
const chord_entry chord_table[48] = {
    {" C ", "X   X  X    ", {0, 1, 0, 2, 3, -1}},
    {" C#", " X   X  X   ", {1, 2, 1, 3, 4, -1}},
    {" D ", "  X   X  X  ", {2, 3, 2, 0, 0, -1}},
    {" D#", "   X   X  X ", {3, 4, 3, 1, 1, -1}},
    {" E ", "    X   X  X", {0, 0, 1, 2, 2, 0}},
    {" F ", "X    X   X  ", {1, 1, 2, 3, 3, 1}},
    {" F#", " X    X   X ", {2, 2, 3, 4, 4, 2}},
    {" G ", "  X    X   X", {3, 0, 0, 0, 2, 3}},
    {" G#", "X  X    X   ", {4, 1, 1, 1, -1, -1}},
    {" A ", " X  X    X  ", {0, 2, 2, 2, 0, -1}},
    {" A#", "  X  X    X ", {1, 3, 3, 0, -1, -1}},
    {" B ", "   X  X    X", {2, 4, 4, 4, 2, 2}},
    {" Cm", "X  X   X    ", {3, 4, 5, 5, 3, 3}},
    {"C#m", " X  X   X   ", {0, 2, 1, 2, -1, -1}},
    {" Dm", "  X  X   X  ", {1, 3, 2, 0, 0, -1}},
    {"D#m", "   X  X   X ", {-1, 4, 3, 4, 1, -1}},
    {" Em", "    X  X   X", {0, 0, 0, 2, 2, 0}},
    {" Fm", "X    X  X   ", {1, 1, 1, 3, 3, 1}},
    {"F#m", " X    X  X  ", {2, 2, 2, 4, 4, 2}},
    {" Gm", "  X    X  X ", {3, 3, 3, 5, 5, 3}},
    {"G#m", "   X    X  X", {4, 4, 1, 1, 2, -1}},
    {" Am", "X   X    X  ", {0, 1, 2, 2, 0, -1}},
    {"A#m", " X   X    X ", {1, 2, 3, 3, 1, 1}},
    {" Bm", "  X   X    X", {2, 3, 4, 0, -1, -1}},
    {" C7", "X   X  X   X", {0, 0, 0, 2, 3, -1}},
    {"C#7", "XX   X  X   ", {1, 1, 1, 3, 4, -1}},
    {" D7", " XX   X  X  ", {2, 2, 2, 0, 0, -1}},
    {"D#7", "  XX   X  X ", {3, 3, 3, 1, -1, -1}},
    {" E7", "   XX   X  X", {0, 0, 1, 1, 2, 0}},
    {" F7", "X   XX   X  ", {0, 1, 2, 3, -1, -1}},
    {"F#7", " X   XX   X ", {1, 2, 3, 4, -1, -1}},
    {" G7", "  X   XX   X", {2, 0, 0, 0, 2, 3}},
    {"G#7", "X  X   XX   ", {3, 1, 1, 1, -1, -1}},
    {" A7", " X  X   XX  ", {0, 2, 1, 2, 0, -1}},
    {"A#7", "  X  X   XX ", {1, 3, 2, 3, 1, -1}},
    {" B7", "   X  X   XX", {2, 4, 3, 4, 2, 2}},
    {"Cm7", "X  X   X   X", {3, 1, 3, 1, -1, -1}},
    {"C#m7", "XX  X   X   ", {4, 2, 4, 2, -1, -1}},
    {"Dm7", " XX  X   X  ", {1, 1, 2, 0, -1, -1}},
    {"D#m7", "  XX  X   X ", {2, 2, 3, 1, -1, -1}},
    {"Em7", "   XX  X   X", {0, 0, 0, 0, 2, 0}},
    {"Fm7", "X   XX  X   ", {-1, 1, 1, 1, -1, 1}},
    {"F#m7", " X   XX  X  ", {-1, 2, 2, 2, -1, 2}},
    {"Gm7", "  X   XX  X ", {3, 3, 3, 3, -1, -1}},
    {"G#m7", "   X   XX  X", {-1, 4, 4, 5, -1, 4}},
    {"Am7", "X   X   XX  ", {3, 1, 2, 2, 0, -1}},
    {"A#m7", " X   X   XX ", {1, 2, 1, 3, 1, 1}},
    {"Bm7", "  X   X   XX", {2, 0, 2, 0, 2, -1}},
};

int16_t chord_used[48] = {};

namespace {

// The table entry whose pattern is each set of pitch classes (bit c for
// pitch class c, C being 0), or -1 for none, so that naming a column is one
// look-up instead of 48 comparisons; and the pitch-class bit of every fret
// -1 (none) to 126 of each string in standard tuning, at index fret + 1.
// Both are built once.
constexpr int frets_with_bits = 128;

struct chord_index {
    int8_t entry[1 << 12];
    uint16_t fret_bit[6][frets_with_bits];
};

unsigned pitch_class_bit(int string, int fret)
{
    if (fret == -1)
        return 0;
    return 1u << (((standard_tuning[string] + fret) % 12 + 12) % 12);
}

chord_index build_chord_index()
{
    chord_index index;
    std::memset(index.entry, -1, sizeof index.entry);
    // From the last entry to the first, so that the first of equal patterns
    // would win, as in a search in table order.
    for (int i = 47; i >= 0; --i) {
        unsigned mask = 0;
        for (int c = 0; c < 12; ++c)
            if (chord_table[i].pattern[c] == 'X')
                mask |= 1u << c;
        index.entry[mask] = static_cast<int8_t>(i);
    }
    for (int s = 0; s < 6; ++s)
        for (int fret = -1; fret < frets_with_bits - 1; ++fret)
            index.fret_bit[s][fret + 1] = static_cast<uint16_t>(pitch_class_bit(s, fret));
    return index;
}

}

const char* recognise_chord(const int16_t (&frets)[6])
{
    static const chord_index index = build_chord_index();
    // Pitch classes as if the frets were played in standard tuning, whatever
    // the tuning and transpose of the run.
    unsigned mask = 0;
    for (int s = 0; s < 6; ++s) {
        const int fret = frets[s];
        if (static_cast<unsigned>(fret + 1) < frets_with_bits)
            mask |= index.fret_bit[s][fret + 1];
        else
            mask |= pitch_class_bit(s, fret);
    }
    const int entry = index.entry[mask];
    if (entry < 0)
        return "   ";
    chord_used[entry] = 1;
    return chord_table[entry].name;
}

void clear_chords_used()
{
    for (int16_t& used : chord_used)
        used = 0;
}
