#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "harmony/chord_line.h"
#include "harmony/chord_name.h"
#include "harmony/key.h"
#include "harmony/note_names.h"

namespace {

// The index is the pitch class, C = 0, so this table both spells a class and, searched backwards,
// reads one.
const std::vector<std::string> class_names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Only an exact spelling matches. The -1 for anything else is what lets parse tell a bass note
// from the "9" of "6/9".
int class_named(const std::string& name)
{
    const auto at = std::find(class_names.begin(), class_names.end(), name);
    return at == class_names.end() ? -1 : static_cast<int>(at - class_names.begin());
}

// Every quality with the tones above its root, written out here once more so
// that the names are checked against music rather than against the code.
struct quality_case {
    std::string suffix;
    // Semitones above the root, each from 1 to 11; the root itself is implied and set_of adds it.
    std::vector<int> above_root;
};

const std::vector<quality_case> all_qualities{
    {"", {4, 7}},           {"m", {3, 7}},           {"5", {7}},
    {"sus4", {5, 7}},       {"sus2", {2, 7}},        {"dim", {3, 6}},
    {"aug", {4, 8}},        {"7", {4, 7, 10}},       {"m7", {3, 7, 10}},
    {"maj7", {4, 7, 11}},   {"m7b5", {3, 6, 10}},    {"dim7", {3, 6, 9}},
    {"6", {4, 7, 9}},       {"m6", {3, 7, 9}},       {"add9", {2, 4, 7}},
    {"m(add9)", {2, 3, 7}}, {"7sus4", {5, 7, 10}},   {"9", {2, 4, 7, 10}},
    {"m9", {2, 3, 7, 10}},  {"maj9", {2, 4, 7, 11}}, {"m(maj7)", {3, 7, 11}},
    {"7#5", {4, 8, 10}},    {"7b9", {1, 4, 7, 10}},  {"7#9", {3, 4, 7, 10}},
    {"6/9", {2, 4, 7, 9}},     {"7b5", {4, 6, 10}},     {"7sus2", {2, 7, 10}},
    {"add11", {4, 5, 7}},   {"11", {2, 5, 7, 10}},   {"m11", {2, 3, 5, 7, 10}},
    {"13", {4, 7, 9, 10}},  {"maj7#11", {4, 6, 7, 11}},
    // shells: no fifth
    {"7", {4, 10}},         {"m7", {3, 10}},         {"maj7", {4, 11}},
    {"9", {2, 4, 10}},      {"m9", {2, 3, 10}},      {"maj9", {2, 4, 11}},
    {"13", {4, 9, 10}},
};

// The qualities whose sets read only one way, so that every inversion is a
// slash chord of the same root.
// (m7 is not one of them: Am7 over C is C6; nor 6/9: C6/9 over D is D11;
// nor 7b5, which reads the same a tritone up.)
const std::set<std::string> read_one_way{"",      "m",     "5",     "dim",   "7",     "maj7",    "add9",
                                         "m(add9)", "7sus4", "9",     "m9",    "maj9",  "m(maj7)", "7#5",
                                         "7b9",   "7#9",   "7sus2", "add11", "m11",   "13",      "maj7#11"};

// Tones past B wrap into the same octave: root 9 with {3, 7} gives 9, 12 % 12 = 0 and 16 % 12 = 4,
// the set A C E.
uint16_t set_of(int root, const std::vector<int>& above_root)
{
    unsigned set = 1u << root;
    for (int s : above_root)
        set |= 1u << ((root + s) % 12);
    return static_cast<uint16_t>(set);
}

// Transposes a set by turning its 12 bits in a circle. G major, bits 2, 7 and 11, moved up by 5
// lands on 7, 12 and 16; the shift by 12 brings the last two back to 0 and 4, and the mask drops
// the high copies, leaving C major. The set must have no bits above 11, or they would fold into
// wrong classes.
uint16_t rotate_up(uint16_t set, int by)
{
    const unsigned wide = static_cast<unsigned>(set) << by;
    return static_cast<uint16_t>((wide | (wide >> 12)) & 0xFFF);
}

struct parsed_name {
    // Stays negative when the name does not begin with a known note.
    int root = -1;
    std::string suffix;
    int bass = -1;  // -1: no slash
};

// Splits a name into root, quality suffix and bass: "Cm7b5/F#" gives 0, "m7b5" and 6, while
// "C6/9/E" gives 0, "6/9" and 4. The name must not be empty, since taking the suffix from position
// 1 would then throw; callers deal with "" first.
parsed_name parse(const std::string& name)
{
    parsed_name p;
    // A sharp belongs to the root only in second place, so "C#m" has root C#, while the sharp in
    // "C7#5" stays in the suffix.
    const size_t root_length = name.size() > 1 && name[1] == '#' ? 2 : 1;
    p.root = class_named(name.substr(0, root_length));
    // The test for npos below matters: npos + 1 wraps to 0, so without it a plain "C" would be
    // read whole as its own bass.
    const size_t slash = name.rfind('/');
    // "6/9" has a slash of its own: a bass is a note name after the last one.
    if (slash != std::string::npos && slash >= root_length && class_named(name.substr(slash + 1)) >= 0) {
        p.suffix = name.substr(root_length, slash - root_length);
        p.bass = class_named(name.substr(slash + 1));
    } else {
        p.suffix = name.substr(root_length);
    }
    return p;
}

// Moves root and bass by the same amount and keeps the suffix: "Am7/E" up 3 becomes "Cm7/G". An
// empty name stays empty, because a set that is no chord must be none in every key.
std::string transposed(const std::string& name, int by)
{
    if (name.empty())
        return name;
    const parsed_name p = parse(name);
    std::string out = class_names[(p.root + by) % 12] + p.suffix;
    if (p.bass >= 0)
        out += "/" + class_names[(p.bass + by) % 12];
    return out;
}

struct named_case {
    // The lowest pitch comes first in each row; the doublings test relies on this to repeat the
    // bass.
    std::vector<int> pitches;
    std::string name;
};

// Root positions, inversions, open and barre voicings as played, and the
// fixed choices between readings of one set.
const std::vector<named_case> named_cases{
    {{48, 52, 55}, "C"},
    {{48, 52, 55, 60, 64}, "C"},              // open C: x32010
    {{40, 47, 52, 55, 59, 64}, "Em"},         // open Em
    {{43, 47, 50, 55, 59, 67}, "G"},          // open G
    {{45, 52, 57, 60, 64}, "Am"},             // open Am
    {{50, 57, 62, 66}, "D"},                  // open D
    {{52, 55, 60}, "C/E"},
    {{55, 60, 64}, "C/G"},
    {{47, 50, 55, 59, 67}, "G/B"},
    {{42, 50, 57, 62}, "D/F#"},
    {{48, 52, 58, 60, 64}, "C7"},             // x32310
    {{45, 52, 55, 60, 64}, "Am7"},            // x02010
    {{48, 53, 57, 64}, "Fmaj7/C"},
    {{41, 48, 51, 56, 60, 65}, "Fm7"},        // barre at the first fret
    {{47, 53, 57, 62}, "Bm7b5"},
    {{46, 50, 54}, "A#aug"},
    {{47, 50, 53, 56}, "Bdim7"},
    {{59, 62, 65}, "Bdim"},
    {{50, 55, 57}, "Dsus4"},
    {{50, 52, 57}, "Dsus2"},
    {{48, 50, 52, 55}, "Cadd9"},
    {{48, 50, 51, 55}, "Cm(add9)"},
    {{43, 50, 53, 60}, "G7sus4"},
    {{48, 52, 58, 62, 67}, "C9"},             // x32333
    {{48, 52, 55, 59, 62}, "Cmaj9"},
    {{45, 52, 55, 59, 60}, "Am9"},
    {{45, 48, 52, 56}, "Am(maj7)"},
    {{48, 52, 56, 58}, "C7#5"},
    {{40, 44, 47, 50, 53}, "E7b9"},
    {{40, 47, 50, 56, 67}, "E7#9"},           // the Hendrix chord
    {{48, 52, 55, 57, 62}, "C6/9"},
    {{48, 52, 58}, "C7"},                     // shell voicings
    {{48, 51, 58}, "Cm7"},
    {{48, 52, 59}, "Cmaj7"},
    {{52, 58, 60}, "C7/E"},
    {{40, 47}, "E5"},
    {{40, 47, 52}, "E5"},
    {{47, 52}, "E5/B"},
    {{45, 52, 57, 64}, "A5"},
    // One set, several readings: the bass's own reading first.
    {{45, 48, 52, 55}, "Am7"},
    {{48, 52, 55, 57}, "C6"},
    {{52, 55, 57, 60}, "Am7/E"},
    {{55, 57, 60, 64}, "Am7/G"},
    {{48, 50, 55}, "Csus2"},
    {{43, 48, 50}, "Gsus4"},
    {{50, 55, 60}, "Gsus4/D"},
    {{48, 51, 54, 58}, "Cm7b5"},
    {{51, 54, 58, 60}, "D#m6"},
    {{54, 58, 60, 63}, "Cm7b5/F#"},
    {{58, 60, 63, 66}, "Cm7b5/A#"},
    {{48, 52, 56}, "Caug"},
    {{52, 56, 60}, "Eaug"},
    {{56, 60, 64}, "G#aug"},
    {{48, 51, 54, 57}, "Cdim7"},
    {{51, 54, 57, 60}, "D#dim7"},
};

TEST(ChordName, NamesPlayedVoicingsInversionsAndAmbiguousSets)
{
    for (const named_case& c : named_cases) {
        std::string shown;
        for (int p : c.pitches)
            shown += std::to_string(p) + " ";
        EXPECT_EQ(chord_name(c.pitches), c.name) << shown;
    }
}

TEST(ChordName, OrderAndDoublingsAboveTheBassDoNotMatter)
{
    for (const named_case& c : named_cases) {
        std::vector<int> pitches = c.pitches;
        // next_permutation visits every order only when it starts from the sorted one.
        std::sort(pitches.begin(), pitches.end());
        do {
            ASSERT_EQ(chord_name(pitches), c.name) << "order of " << c.name;
        } while (std::next_permutation(pitches.begin(), pitches.end()));

        std::vector<int> doubled = c.pitches;
        for (int p : c.pitches) {
            // Doublings go upwards only, as a copy below the bass would become the new bass and
            // change the name.
            doubled.push_back(p + 12);
            doubled.push_back(p + 24);
        }
        doubled.push_back(c.pitches.front());  // a unison
        std::reverse(doubled.begin(), doubled.end());
        EXPECT_EQ(chord_name(doubled), c.name) << "doublings of " << c.name;
    }
}

TEST(ChordName, EveryQualityOnEveryRootInRootPositionAndSpread)
{
    for (const quality_case& q : all_qualities) {
        for (int root = 0; root < 12; ++root) {
            // No slash is expected even for sets with a second reading: the notes of Am7 over A
            // must not come out as C6/A, because the root in the bass decides.
            const std::string expected = class_names[root] + q.suffix;
            std::vector<int> close{48 + root};
            for (int s : q.above_root)
                close.push_back(48 + root + s);
            EXPECT_EQ(chord_name(close), expected);

            // Root low, the other tones an octave or two up, highest first.
            std::vector<int> spread;
            for (size_t i = q.above_root.size(); i-- > 0;)
                spread.push_back(60 + root + q.above_root[i] + (i % 2 == 0 ? 12 : 0));
            // The bass comes last, so it has to be found by comparing pitches. C7 arrives here as
            // 82, 67, 76, 24.
            spread.push_back(24 + root);
            EXPECT_EQ(chord_name(spread), expected);
        }
    }
}

TEST(ChordName, EveryInversionOfAOneWayQualityIsASlashChordOfItsRoot)
{
    int checked = 0;
    for (const quality_case& q : all_qualities) {
        // The filter goes by suffix, so shell rows are let in or skipped together with the full
        // chord of the same name.
        if (!read_one_way.count(q.suffix))
            continue;
        for (int root = 0; root < 12; ++root) {
            for (int bass_above_root : q.above_root) {
                const int bass = (root + bass_above_root) % 12;
                // The bass lies in 36 to 47 and everything else at 60 or above, so the chosen tone
                // is the lowest whatever the root.
                std::vector<int> pitches{36 + bass, 60 + root};
                for (int s : q.above_root)
                    pitches.push_back(60 + root + s);
                EXPECT_EQ(chord_name(pitches), class_names[root] + q.suffix + "/" + class_names[bass]);
                ++checked;
            }
        }
    }
    // Guards against an empty pass: if no suffix matched the filter, the loops would check nothing
    // and still succeed.
    EXPECT_GT(checked, 0);
}

// Set and bass must turn together, or the bass could fall outside the set. Unnamed sets are
// compared too and must stay unnamed. The sweep makes 24576 × 11 comparisons, so it stops at the
// first mismatch.
TEST(ChordName, TransposingThePitchesTransposesTheName)
{
    // Every set over every bass in it, in every key.
    for (unsigned set = 1; set < 4096; ++set) {
        for (int bass = 0; bass < 12; ++bass) {
            if (((set >> bass) & 1) == 0)
                continue;
            const std::string name = chord_name_of_classes(static_cast<uint16_t>(set), bass);
            for (int by = 1; by < 12; ++by) {
                ASSERT_EQ(chord_name_of_classes(rotate_up(static_cast<uint16_t>(set), by), (bass + by) % 12),
                          transposed(name, by))
                    << "set " << set << " over " << class_names[bass] << " up " << by;
            }
        }
    }
}

// Works in both directions: a set from the table must get a name over each of its tones, and any
// other set or bass must get none. It accepts any correct spelling, so "Am7/C" would pass where
// "C6" is preferred; the choice between them is held by named_cases.
TEST(ChordName, EveryNameSpellsExactlyTheSetAndBassItWasGiven)
{
    std::set<uint16_t> chord_sets;
    for (const quality_case& q : all_qualities)
        for (int root = 0; root < 12; ++root)
            chord_sets.insert(set_of(root, q.above_root));

    for (unsigned set = 0; set < 4096; ++set) {
        for (int bass = 0; bass < 12; ++bass) {
            const std::string name = chord_name_of_classes(static_cast<uint16_t>(set), bass);
            const bool should_name = ((set >> bass) & 1) != 0 && chord_sets.count(static_cast<uint16_t>(set));
            ASSERT_EQ(!name.empty(), should_name) << "set " << set << " over " << class_names[bass] << ": " << name;
            if (name.empty())
                continue;
            const parsed_name p = parse(name);
            // Has to stop the test here, because set_of shifts by the root and a negative shift is
            // undefined.
            ASSERT_GE(p.root, 0) << name;
            // Without a slash the root itself is the bass.
            EXPECT_EQ(p.bass < 0 ? p.root : p.bass, bass) << name;
            EXPECT_NE(p.bass, p.root) << name;  // no "C/C"
            bool spelled = false;
            for (const quality_case& q : all_qualities)
                spelled = spelled || (q.suffix == p.suffix && set_of(p.root, q.above_root) == set);
            EXPECT_TRUE(spelled) << name << " for set " << set;
        }
    }
}

TEST(ChordName, SetsThatAreNoChordHaveNoName)
{
    EXPECT_EQ(chord_name({}), "");
    EXPECT_EQ(chord_name({60}), "");
    EXPECT_EQ(chord_name({36, 48, 60, 72, 60}), "");
    // Two pitch classes: only a fifth (or its inversion, a fourth) is a chord.
    for (int low = 0; low < 12; ++low) {
        for (int interval = 1; interval < 12; ++interval) {
            // The upper note is doubled an octave higher, giving three pitches but two classes, so
            // the result must depend on classes and not on the number of notes. With low = 0,
            // interval 7 is "C5" and interval 5 is C below F, "F5/C".
            const std::string name = chord_name({48 + low, 48 + low + interval, 60 + low + interval});
            if (interval == 7)
                EXPECT_EQ(name, class_names[low] + "5");
            else if (interval == 5)
                EXPECT_EQ(name, class_names[(low + interval) % 12] + "5/" + class_names[low]);
            else
                EXPECT_EQ(name, "") << class_names[low] << " + " << interval;
        }
    }
    EXPECT_EQ(chord_name({60, 61, 62}), "");                  // cluster
    EXPECT_EQ(chord_name({48, 55, 58}), "");                  // C G Bb: a seventh with no third
    EXPECT_EQ(chord_name({52, 56, 62, 65}), "");              // E G# D F: a 7b9 needs its fifth
    EXPECT_EQ(chord_name({48, 50, 52, 54, 56, 58}), "");      // whole-tone scale
    EXPECT_EQ(chord_name({48, 50, 52, 53, 55, 57, 59}), "");  // C major scale
    // Twelve neighbouring pitches cover every class, which gives the full set 0xFFF.
    std::vector<int> chromatic;
    for (int p = 40; p < 52; ++p)
        chromatic.push_back(p);
    EXPECT_EQ(chord_name(chromatic), "");
}

TEST(ChordName, AnyIntIsAPitchClassModuloTwelve)
{
    // The % operator keeps the sign, so -8 % 12 is -8 and needs 12 added to become 4, an E.
    EXPECT_EQ(chord_name({-12, -8, -5}), "C");
    EXPECT_EQ(chord_name({-1, 2, 6}), "Bm");  // -1 is a B below C-1
    EXPECT_EQ(chord_name({124, 128, 131}), "E");
    // With a 32-bit int, INT_MIN falls on class 4 and INT_MAX on class 7.
    EXPECT_EQ(chord_name({INT_MIN, INT_MAX}), "");  // E and G: a minor third
    EXPECT_EQ(chord_name({INT_MAX, INT_MAX - 7}), "C5");   // G over the C below it
}

TEST(ChordName, FromTheSetOfClasses)
{
    const uint16_t c_major = (1u << 0) | (1u << 4) | (1u << 7);
    EXPECT_EQ(chord_name_of_classes(c_major, 0), "C");
    EXPECT_EQ(chord_name_of_classes(c_major, 4), "C/E");
    // The bass is reduced modulo 12 as well: 4 - 12 = -8 counts as 4, and 7 + 24 = 31 on the next
    // line as 7.
    EXPECT_EQ(chord_name_of_classes(c_major, 4 - 12), "C/E");
    EXPECT_EQ(chord_name_of_classes(c_major, 7 + 24), "C/G");
    EXPECT_EQ(chord_name_of_classes(c_major, 2), "");  // the bass must sound
    // Bits 12 to 15 are no pitch classes and must not disturb the lookup.
    EXPECT_EQ(chord_name_of_classes(static_cast<uint16_t>(c_major | 0xF000), 0), "C");
    EXPECT_EQ(chord_name_of_classes(0, 0), "");
    for (const named_case& c : named_cases) {
        // Builds the set pitch by pitch, as a caller without a vector would, and expects the same
        // name that chord_name gives for the voicing.
        unsigned set = 0;
        for (int p : c.pitches)
            set |= 1u << (p % 12);
        const int bass = *std::min_element(c.pitches.begin(), c.pitches.end());
        EXPECT_EQ(chord_name_of_classes(static_cast<uint16_t>(set), bass % 12), c.name);
    }
}

// Names in the key: flats where the key has flats, sharps elsewhere, the
// bass of a slash chord spelled like its root; and the newer qualities in
// their common voicings and inversions.
TEST(ChordName, SpellsRootAndBassWithTheAccidentalsAsked)
{
    const accidentals flats = accidentals::flats, sharps = accidentals::sharps;
    const struct {
        std::vector<int> pitches;
        accidentals spelling;
        std::string name;
    } cases[] = {
        // A piece in B flat.
        {{46, 53, 58, 62, 65}, flats, "Bb"},        // x13331
        {{41, 46, 50, 53}, flats, "Bb/F"},
        {{44, 50, 53, 58}, flats, "Bb7/Ab"},
        {{51, 55, 58, 62}, flats, "Ebmaj7"},
        {{43, 46, 50, 53}, flats, "Gm7"},
        {{41, 45, 48, 51}, flats, "F7"},
        // F minor.
        {{41, 48, 53, 56, 60, 65}, flats, "Fm"},
        {{49, 53, 56, 61}, flats, "Db"},
        {{46, 49, 53, 56}, flats, "Bbm7"},
        {{48, 52, 55, 58}, flats, "C7"},
        {{51, 56, 60}, flats, "Ab/Eb"},
        {{43, 46, 49, 53}, flats, "Gm7b5"},
        // E major: sharps.
        {{40, 47, 52, 56, 59, 64}, sharps, "E"},
        {{49, 56, 61, 64}, sharps, "C#m"},
        {{42, 49, 52, 57}, sharps, "F#m7"},
        {{44, 47, 50, 54}, sharps, "G#m7b5"},
        {{47, 51, 54, 57}, sharps, "B7"},
        {{44, 52, 59, 64}, sharps, "E/G#"},
        // The same sounds the other way.
        {{46, 53, 58, 62, 65}, sharps, "A#"},
        {{44, 50, 53, 58}, sharps, "A#7/G#"},
        {{49, 56, 61, 64}, flats, "Dbm"},
        // The newer qualities.
        {{48, 52, 54, 58}, sharps, "C7b5"},
        {{40, 46, 50, 56}, flats, "E7b5"},
        {{52, 54, 58, 60}, flats, "C7b5/E"},     // 7b5 reads the same a tritone up:
        {{58, 60, 64, 66}, flats, "Gb7b5/Bb"},   // the bass lies 4 above Gb, 10 above C
        {{54, 58, 60, 64}, flats, "Gb7b5"},
        {{48, 50, 55, 58}, sharps, "C7sus2"},
        {{50, 55, 58, 60}, sharps, "C7sus2/D"},
        {{48, 52, 53, 55}, sharps, "Cadd11"},
        {{43, 50, 53, 57, 60}, sharps, "G11"},       // 3x3211 without the B
        {{50, 55, 58, 60, 65}, flats, "Bb6/9/D"},    // the same set over D
        {{45, 52, 55, 59, 60, 62}, sharps, "Am11"},
        {{43, 53, 59, 64}, sharps, "G13"},           // 3x345x: the shell
        {{43, 47, 50, 53, 64}, sharps, "G13"},
        {{53, 57, 59, 60, 64}, flats, "Fmaj7#11"},
        {{57, 59, 60, 64, 65}, flats, "Fmaj7#11/A"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (int p : c.pitches)
            shown += std::to_string(p) + " ";
        EXPECT_EQ(chord_name(c.pitches, c.spelling), c.name) << shown;
    }
}

// Flats change nothing but the letters of the root and the bass.
TEST(ChordName, FlatNamesAreTheSharpNamesWithEachBlackKeySpelledAsAFlat)
{
    const std::vector<std::pair<std::string, std::string>> black_keys{
        {"C#", "Db"}, {"D#", "Eb"}, {"F#", "Gb"}, {"G#", "Ab"}, {"A#", "Bb"}};
    auto flattened = [&](const std::string& sharp_name) {
        std::string out;
        for (size_t i = 0; i < sharp_name.size(); ++i) {
            // A note letter starts the name or follows the bass's slash;
            // any other '#' belongs to the quality ("maj7#11", "7#5").
            const bool note = i == 0 || (sharp_name[i - 1] == '/' && sharp_name[i] >= 'A' && sharp_name[i] <= 'G');
            if (note && i + 1 < sharp_name.size() && sharp_name[i + 1] == '#') {
                for (const auto& [sharp, flat] : black_keys)
                    if (sharp_name.compare(i, 2, sharp) == 0)
                        out += flat;
                ++i;
            } else {
                out += sharp_name[i];
            }
        }
        return out;
    };
    for (unsigned set = 0; set < 4096; ++set)
        for (int bass = 0; bass < 12; ++bass)
            ASSERT_EQ(chord_name_of_classes(static_cast<uint16_t>(set), bass, accidentals::flats),
                      flattened(chord_name_of_classes(static_cast<uint16_t>(set), bass)))
                << "set " << set << " over " << class_names[bass];
}

}  // namespace

namespace {

// Durations over the twelve classes of a scale, the tonic and fifth the
// longest, as a tune in that key dwells on them.
std::array<double, 12> dwelling_on(int tonic, const std::vector<int>& scale)
{
    std::array<double, 12> d{};
    for (int degree : scale)
        d[static_cast<size_t>((tonic + degree) % 12)] = 2;
    d[static_cast<size_t>(tonic)] = 6;
    d[static_cast<size_t>((tonic + 7) % 12)] = 4;
    return d;
}

TEST(EstimateKey, FindsTheKeyItsTonesDwellIn)
{
    const std::vector<int> major{0, 2, 4, 5, 7, 9, 11};
    const std::vector<int> harmonic_minor{0, 2, 3, 5, 7, 8, 11};
    const struct {
        std::array<double, 12> durations;
        musical_key key;
        int fifths;
    } cases[] = {
        {dwelling_on(10, major), {10, false}, -2},         // B flat
        {dwelling_on(5, harmonic_minor), {5, true}, -4},   // F minor
        {dwelling_on(4, major), {4, false}, 4},            // E
        {dwelling_on(0, major), {0, false}, 0},
        {dwelling_on(9, harmonic_minor), {9, true}, 0},    // A minor
        {dwelling_on(6, major), {6, false}, 6},            // F sharp, not G flat
        {dwelling_on(1, major), {1, false}, -5},           // D flat
    };
    for (const auto& c : cases) {
        const musical_key k = estimate_key(c.durations);
        EXPECT_EQ(k, c.key) << c.key.tonic << (c.key.minor ? " minor" : " major");
        EXPECT_EQ(fifths_of(k), c.fifths) << c.key.tonic;
    }
}

TEST(EstimateKey, NoNotesEvenNotesAndBadValuesGiveCMajor)
{
    EXPECT_EQ(estimate_key({}), (musical_key{0, false}));
    std::array<double, 12> even;
    even.fill(3);
    EXPECT_EQ(estimate_key(even), (musical_key{0, false}));
    std::array<double, 12> bad{};
    bad.fill(-1);
    bad[1] = std::numeric_limits<double>::quiet_NaN();
    bad[2] = std::numeric_limits<double>::infinity();
    EXPECT_EQ(estimate_key(bad), (musical_key{0, false}));
    // Huge durations neither overflow nor change the answer.
    std::array<double, 12> huge = dwelling_on(10, {0, 2, 4, 5, 7, 9, 11});
    for (double& d : huge)
        d *= 1e300;
    EXPECT_EQ(estimate_key(huge), (musical_key{10, false}));
}

TEST(EstimateKey, FlatKeysSpellWithFlatsAndTheRestWithSharps)
{
    for (int fifths = -7; fifths <= 7; ++fifths)
        EXPECT_EQ(accidentals_of(fifths), fifths < 0 ? accidentals::flats : accidentals::sharps) << fifths;
}

}  // namespace

namespace {

// Sequences of columns (name id or -1, pitch classes, bar) and what the
// chord line writes above each: '.' nothing, 'N' the name, '0' the
// no-chord mark.
TEST(ChordLine, WritesANameWhereTheHarmonyChangesAndMarksWhereNoChordSounds)
{
    constexpr uint16_t C = 1u << 0, E = 1u << 4, G = 1u << 7, A = 1u << 9, F = 1u << 5, B = 1u << 11,
                       Fs = 1u << 6;
    const uint16_t c_major = C | E | G;
    struct column {
        int32_t name;
        uint16_t classes;
        uint64_t bar;
    };
    const struct {
        const char* what;
        std::vector<column> columns;
        std::string written;
    } cases[] = {
        {"a repeated chord is named once", {{0, c_major, 0}, {0, c_major, 0}, {0, c_major, 1}}, "N.."},
        {"a change is named", {{0, c_major, 0}, {1, A | C | E, 0}, {0, c_major, 0}}, "NNN"},
        {"an arpeggio's parts keep the bar's name",
         {{0, c_major, 0}, {2, C | G, 0}, {-1, E, 0}, {3, E | G | C, 0}, {-1, E | G, 0}}, "N...."},
        {"the same parts in the next bar are named", {{0, c_major, 0}, {2, C | G, 1}}, "NN"},
        {"a part that is no chord in the next bar leaves the name", {{0, c_major, 0}, {-1, E | G, 1}}, "N."},
        {"a double stop that is no chord leaves the name", {{0, c_major, 0}, {-1, Fs | A, 0}, {0, c_major, 0}}, "N.."},
        {"no chord, then the same name again", {{0, c_major, 0}, {-1, C | Fs | B, 0}, {0, c_major, 0}}, "N0N"},
        {"one no-chord mark, not one per column",
         {{0, c_major, 0}, {-1, C | Fs | B, 0}, {-1, F | B | E, 0}, {-1, E | F | Fs, 1}}, "N0.."},
        {"no mark before any name", {{-1, C | Fs | B, 0}, {0, c_major, 0}}, ".N"},
        {"single notes leave the name in force", {{0, c_major, 0}, {-1, Fs, 0}, {-1, B, 1}, {0, c_major, 2}}, "N..."},
        {"a column of nothing on strings writes nothing", {{-1, 0, 0}, {0, c_major, 0}, {-1, 0, 0}}, ".N."},
        {"a subset under another name is held, a superset named",
         {{1, A | C | E, 0}, {4, C | E, 0}, {5, A | C | E | G, 0}}, "N.N"},
    };
    for (const auto& c : cases) {
        chord_line line;
        std::string written;
        for (const column& col : c.columns) {
            const chord_line::mark m = line.next(col.name, col.classes, col.bar);
            written += m == chord_line::mark::name ? 'N' : m == chord_line::mark::no_chord ? '0' : '.';
        }
        EXPECT_EQ(written, c.written) << c.what;
    }
}

}  // namespace

namespace {

TEST(NoteNames, ScientificOctavesFromMiddleCAtBothEndsAndBeyond)
{
    const struct {
        int pitch;
        const char* name;
    } cases[] = {{60, "C4"}, {61, "C#4"}, {40, "E2"}, {0, "C-1"}, {11, "B-1"}, {127, "G9"},
                 {-1, "B-2"}, {-12, "C-2"}, {128, "G#9"}, {132, "C10"}};
    for (const auto& c : cases)
        EXPECT_EQ(note_name(c.pitch), c.name) << c.pitch;
    EXPECT_STREQ(pitch_class_name(-1), "B");
    EXPECT_STREQ(pitch_class_name(25), "C#");
}

TEST(NoteNames, ANameReadsBackOnlyAsNoteNameWritesIt)
{
    for (int pitch = 0; pitch < 128; ++pitch)
        EXPECT_EQ(pitch_of_note_name(note_name(pitch)), pitch);
    for (const char* other : {"Db4", "c4", "C", "C 4", "H4", "G#9", "C-2", "", "C4 "})
        EXPECT_EQ(pitch_of_note_name(other), -1) << other;
}

}  // namespace
