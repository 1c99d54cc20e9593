#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "harmony/chord_name.h"
#include "harmony/note_names.h"

namespace {

const std::vector<std::string> class_names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

int class_named(const std::string& name)
{
    const auto at = std::find(class_names.begin(), class_names.end(), name);
    return at == class_names.end() ? -1 : static_cast<int>(at - class_names.begin());
}

// Every quality with the tones above its root, written out here once more so
// that the names are checked against music rather than against the code.
struct quality_case {
    std::string suffix;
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
    {"6/9", {2, 4, 7, 9}},
    // shells: no fifth
    {"7", {4, 10}},         {"m7", {3, 10}},         {"maj7", {4, 11}},
    {"9", {2, 4, 10}},      {"m9", {2, 3, 10}},      {"maj9", {2, 4, 11}},
};

// The qualities whose sets read only one way, so that every inversion is a
// slash chord of the same root.
// (m7 is not one of them: Am7 over C is C6.)
const std::set<std::string> read_one_way{"",   "m",    "5",       "dim",     "7",   "maj7", "add9",
                                         "m(add9)", "7sus4", "9",  "m9", "maj9", "m(maj7)", "7#5",
                                         "7b9", "7#9", "6/9"};

uint16_t set_of(int root, const std::vector<int>& above_root)
{
    unsigned set = 1u << root;
    for (int s : above_root)
        set |= 1u << ((root + s) % 12);
    return static_cast<uint16_t>(set);
}

uint16_t rotate_up(uint16_t set, int by)
{
    const unsigned wide = static_cast<unsigned>(set) << by;
    return static_cast<uint16_t>((wide | (wide >> 12)) & 0xFFF);
}

struct parsed_name {
    int root = -1;
    std::string suffix;
    int bass = -1;  // -1: no slash
};

parsed_name parse(const std::string& name)
{
    parsed_name p;
    const size_t root_length = name.size() > 1 && name[1] == '#' ? 2 : 1;
    p.root = class_named(name.substr(0, root_length));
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
        std::sort(pitches.begin(), pitches.end());
        do {
            ASSERT_EQ(chord_name(pitches), c.name) << "order of " << c.name;
        } while (std::next_permutation(pitches.begin(), pitches.end()));

        std::vector<int> doubled = c.pitches;
        for (int p : c.pitches) {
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
            const std::string expected = class_names[root] + q.suffix;
            std::vector<int> close{48 + root};
            for (int s : q.above_root)
                close.push_back(48 + root + s);
            EXPECT_EQ(chord_name(close), expected);

            // Root low, the other tones an octave or two up, highest first.
            std::vector<int> spread;
            for (size_t i = q.above_root.size(); i-- > 0;)
                spread.push_back(60 + root + q.above_root[i] + (i % 2 == 0 ? 12 : 0));
            spread.push_back(24 + root);
            EXPECT_EQ(chord_name(spread), expected);
        }
    }
}

TEST(ChordName, EveryInversionOfAOneWayQualityIsASlashChordOfItsRoot)
{
    int checked = 0;
    for (const quality_case& q : all_qualities) {
        if (!read_one_way.count(q.suffix))
            continue;
        for (int root = 0; root < 12; ++root) {
            for (int bass_above_root : q.above_root) {
                const int bass = (root + bass_above_root) % 12;
                std::vector<int> pitches{36 + bass, 60 + root};
                for (int s : q.above_root)
                    pitches.push_back(60 + root + s);
                EXPECT_EQ(chord_name(pitches), class_names[root] + q.suffix + "/" + class_names[bass]);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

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
            ASSERT_GE(p.root, 0) << name;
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
    std::vector<int> chromatic;
    for (int p = 40; p < 52; ++p)
        chromatic.push_back(p);
    EXPECT_EQ(chord_name(chromatic), "");
}

TEST(ChordName, AnyIntIsAPitchClassModuloTwelve)
{
    EXPECT_EQ(chord_name({-12, -8, -5}), "C");
    EXPECT_EQ(chord_name({-1, 2, 6}), "Bm");  // -1 is a B below C-1
    EXPECT_EQ(chord_name({124, 128, 131}), "E");
    EXPECT_EQ(chord_name({INT_MIN, INT_MAX}), "");  // E and G: a minor third
    EXPECT_EQ(chord_name({INT_MAX, INT_MAX - 7}), "C5");   // G over the C below it
}

TEST(ChordName, FromTheSetOfClasses)
{
    const uint16_t c_major = (1u << 0) | (1u << 4) | (1u << 7);
    EXPECT_EQ(chord_name_of_classes(c_major, 0), "C");
    EXPECT_EQ(chord_name_of_classes(c_major, 4), "C/E");
    EXPECT_EQ(chord_name_of_classes(c_major, 4 - 12), "C/E");
    EXPECT_EQ(chord_name_of_classes(c_major, 7 + 24), "C/G");
    EXPECT_EQ(chord_name_of_classes(c_major, 2), "");  // the bass must sound
    EXPECT_EQ(chord_name_of_classes(static_cast<uint16_t>(c_major | 0xF000), 0), "C");
    EXPECT_EQ(chord_name_of_classes(0, 0), "");
    for (const named_case& c : named_cases) {
        unsigned set = 0;
        for (int p : c.pitches)
            set |= 1u << (p % 12);
        const int bass = *std::min_element(c.pitches.begin(), c.pitches.end());
        EXPECT_EQ(chord_name_of_classes(static_cast<uint16_t>(set), bass % 12), c.name);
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
