#include "harmony/chord_name.h"

#include "harmony/note_names.h"

#include <array>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace {

struct quality {
    const char* suffix;
    uint16_t intervals;  // bit k: the tone k semitones above the root
};

constexpr uint16_t tones(std::initializer_list<int> semitones)
{
    uint16_t set = 1;  // the root
    for (int s : semitones)
        set = static_cast<uint16_t>(set | (1u << s));
    return set;
}

// Simplest first: the order decides between readings of one set when none
// has the bass as its root.
constexpr std::array qualities{
    quality{"", tones({4, 7})},
    quality{"m", tones({3, 7})},
    quality{"5", tones({7})},
    quality{"sus4", tones({5, 7})},
    quality{"sus2", tones({2, 7})},
    quality{"dim", tones({3, 6})},
    quality{"aug", tones({4, 8})},
    quality{"7", tones({4, 7, 10})},
    quality{"m7", tones({3, 7, 10})},
    quality{"maj7", tones({4, 7, 11})},
    quality{"m7b5", tones({3, 6, 10})},
    quality{"dim7", tones({3, 6, 9})},
    quality{"6", tones({4, 7, 9})},
    quality{"m6", tones({3, 7, 9})},
    quality{"add9", tones({2, 4, 7})},
    quality{"m(add9)", tones({2, 3, 7})},
    quality{"7sus4", tones({5, 7, 10})},
    quality{"9", tones({2, 4, 7, 10})},
    quality{"m9", tones({2, 3, 7, 10})},
    quality{"maj9", tones({2, 4, 7, 11})},
    quality{"m(maj7)", tones({3, 7, 11})},
    quality{"7#5", tones({4, 8, 10})},
    quality{"7b9", tones({1, 4, 7, 10})},
    quality{"7#9", tones({3, 4, 7, 10})},
    quality{"6/9", tones({2, 4, 7, 9})},
    quality{"7b5", tones({4, 6, 10})},
    quality{"7sus2", tones({2, 7, 10})},
    quality{"add11", tones({4, 5, 7})},
    quality{"11", tones({2, 5, 7, 10})},
    quality{"m11", tones({2, 3, 5, 7, 10})},
    quality{"13", tones({4, 7, 9, 10})},
    quality{"maj7#11", tones({4, 6, 7, 11})},
    // Shell voicings: the fifth left out.
    quality{"7", tones({4, 10})},
    quality{"m7", tones({3, 10})},
    quality{"maj7", tones({4, 11})},
    quality{"9", tones({2, 4, 10})},
    quality{"m9", tones({2, 3, 10})},
    quality{"maj9", tones({2, 4, 11})},
    quality{"13", tones({4, 9, 10})},
};
static_assert(qualities.size() < 255);


constexpr uint16_t rotate_up(uint16_t set, int by)
{
    const unsigned wide = static_cast<unsigned>(set) << by;
    return static_cast<uint16_t>((wide | (wide >> 12)) & 0xFFF);
}

// One reading of a set over a given bass: the quality's index plus one
// (0: no name) in the low byte, the root's pitch class in the high one.
using reading = uint16_t;

constexpr int quality_of(reading r) { return (r & 0xFF) - 1; }
constexpr int root_of(reading r) { return r >> 8; }

// Whether `a` is the better name of its set over `bass` than `b`.
constexpr bool better(reading a, reading b, int bass)
{
    if (b == 0)
        return true;
    const bool a_on_bass = root_of(a) == bass;
    const bool b_on_bass = root_of(b) == bass;
    if (a_on_bass != b_on_bass)
        return a_on_bass;
    if (quality_of(a) != quality_of(b))
        return quality_of(a) < quality_of(b);
    // Two roots of one quality in one set: aug and dim7, whose every tone
    // is a root (the bass among them, so they never get here), and 7b5,
    // which reads the same a tritone up (C E Gb Bb is Gb7b5 too). Over E
    // or Bb the reading whose bass lies fewer semitones above its root
    // wins (C7b5/E, not Gb7b5/E): a rule of intervals, the same in every key.
    return (bass - root_of(a) + 12) % 12 < (bass - root_of(b) + 12) % 12;
}

// The chosen reading of every set of pitch classes over every bass.
using reading_table = std::array<std::array<reading, 12>, 4096>;

constexpr reading_table build_table()
{
    reading_table table{};
    for (int q = 0; q < static_cast<int>(qualities.size()); ++q) {
        for (int root = 0; root < 12; ++root) {
            const uint16_t set = rotate_up(qualities[q].intervals, root);
            const auto candidate = static_cast<reading>((root << 8) | (q + 1));
            for (int bass = 0; bass < 12; ++bass) {
                if (((set >> bass) & 1) == 0)
                    continue;
                reading& chosen = table[set][bass];
                if (better(candidate, chosen, bass))
                    chosen = candidate;
            }
        }
    }
    return table;
}

constexpr reading_table readings = build_table();

// Every name a reading can give, spelled once: a call then copies a few
// bytes instead of putting the name together.
struct spelled_name {
    char text[15];  // the longest, "F#maj7#11/C#" or "Dbm(add9)/Ab", has 12; a longer one would not compile
    uint8_t length;
};

constexpr int name_index(int quality, int root, int bass) { return (quality * 12 + root) * 12 + bass; }

using name_table = std::array<spelled_name, qualities.size() * 12 * 12>;
using name_tables = std::array<name_table, 2>;  // by accidentals: sharps, flats

constexpr name_table spell_names(accidentals spelling)
{
    name_table names{};
    for (int q = 0; q < static_cast<int>(qualities.size()); ++q) {
        for (int root = 0; root < 12; ++root) {
            for (int bass = 0; bass < 12; ++bass) {
                spelled_name& name = names[name_index(q, root, bass)];
                auto put = [&name](const char* part) {
                    for (; *part != '\0'; ++part)
                        name.text[name.length++] = *part;
                };
                put(pitch_class_name(root, spelling));
                put(qualities[q].suffix);
                if (bass != root) {
                    put("/");
                    put(pitch_class_name(bass, spelling));
                }
            }
        }
    }
    return names;
}

constexpr name_tables names{spell_names(accidentals::sharps), spell_names(accidentals::flats)};

int class_of(int pitch)
{
    const int r = pitch % 12;
    return r < 0 ? r + 12 : r;
}

}  // namespace

std::string chord_name_of_classes(uint16_t pitch_classes, int bass_class, accidentals spelling)
{
    const int bass = class_of(bass_class);
    const reading r = readings[pitch_classes & 0xFFF][bass];
    if (r == 0)
        return {};
    const spelled_name& name =
        names[spelling == accidentals::flats ? 1 : 0][name_index(quality_of(r), root_of(r), bass)];
    return std::string(name.text, name.length);
}

std::string chord_name(const std::vector<int>& pitches, accidentals spelling)
{
    if (pitches.empty())
        return {};
    uint16_t set = 0;
    int lowest = INT_MAX;
    for (int pitch : pitches) {
        set = static_cast<uint16_t>(set | (1u << class_of(pitch)));
        if (pitch < lowest)
            lowest = pitch;
    }
    return chord_name_of_classes(set, class_of(lowest), spelling);
}
