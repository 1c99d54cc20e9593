#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chords/chords.h"
#include "core/settings.h"

namespace {

class ChordTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab_options = tab_options_record{};
        build_open_strings();
        clear_chords_used();
    }
    void TearDown() override
    {
        tab_options = tab_options_record{};
        build_open_strings();
    }
};

// A tab column's frets, string 1 first; the strings not given are not played.
struct column_frets {
    int16_t frets[6];
};

column_frets frets_column(std::initializer_list<int> frets)
{
    column_frets column{};
    int s = 0;
    for (int fret : frets)
        column.frets[s++] = static_cast<int16_t>(fret);
    for (; s < 6; ++s)
        column.frets[s] = -1;
    return column;
}

column_frets fingering_column(const chord_entry& entry)
{
    column_frets column = frets_column({});
    for (int s = 0; s < 6; ++s)
        column.frets[s] = entry.fingering[s];
    return column;
}

// The names and patterns follow from the root and family of each entry.
TEST_F(ChordTable, NamesAndPatternsFollowRootAndFamily)
{
    const char* roots[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const char* suffixes[4] = {"", "m", "7", "m7"};
    const int intervals[4][4] = {{0, 4, 7, -1}, {0, 3, 7, -1}, {0, 4, 7, 11}, {0, 3, 7, 11}};
    for (int family = 0; family < 4; ++family)
        for (int root = 0; root < 12; ++root) {
            const chord_entry& entry = chord_table[12 * family + root];
            std::string name = std::string(roots[root]) + suffixes[family];
            if (name.size() < 3)
                name = " " + name;
            if (name.size() < 3)
                name += " ";
            EXPECT_EQ(entry.name, name);
            std::string pattern(12, ' ');
            for (int interval : intervals[family])
                if (interval >= 0)
                    pattern[(root + interval) % 12] = 'X';
            EXPECT_EQ(entry.pattern, pattern) << entry.name;
        }
}

TEST_F(ChordTable, StoredFingeringsOfMajorMinorAndSeventhChordsNameThemselves)
{
    for (int i = 0; i < 48; ++i) {
        const char* expected = chord_table[i].name;
        // The m7 fingerings sound a minor seventh; only G#m7 matches its pattern.
        if (i >= 36 && i != 44)
            expected = "   ";
        EXPECT_STREQ(recognise_chord(fingering_column(chord_table[i]).frets), expected) << chord_table[i].name;
    }
}

TEST_F(ChordTable, RecognisesExactlyTheSetOfPitchClasses)
{
    const struct {
        std::initializer_list<int> frets;
        const char* name;
    } cases[] = {
        {{0, 1, 0, 2, 3, -1}, " C "},
        {{0, 0, 1, 2, 2, 0}, " E "},
        {{3, 0, 0, 0, 2, 3}, " G "},
        {{0, -1, -1, -1, -1, 0}, "   "},  // one pitch class, doubled
        {{0, 0}, "   "},                  // two
        {{-1, 1, 0, 2, 3, -1}, " C "},    // C G E C
        {{0, 1, 0, -1, 3, -1}, " C "},    // C E G with the E doubled
        {{0, 0, 0, 2, 3, -1}, " C7"},     // C E G B
        {{6, -1, 0, 2, 3, -1}, "   "},    // C E G B flat
        {{3, 1, 2, 2, 0, -1}, "   "},     // the stored Am7 sounds A C E G
        {{2, 3, 2, 4, 5, -1}, " D "},
        {{}, "   "},                      // nothing played
    };
    for (const auto& c : cases)
        EXPECT_STREQ(recognise_chord(frets_column(c.frets).frets), c.name);
}

// Every table entry voiced on the strings, and many columns at random,
// against the pattern comparison in table order that defines the name.
TEST_F(ChordTable, NamesEveryColumnAsAComparisonOfPatternsWould)
{
    auto reference = [](const column_frets& column) -> const char* {
        char pattern[12];
        std::memset(pattern, ' ', sizeof pattern);
        for (int s = 0; s < 6; ++s)
            if (column.frets[s] != -1)
                pattern[((standard_tuning[s] + column.frets[s]) % 12 + 12) % 12] = 'X';
        for (const chord_entry& entry : chord_table)
            if (std::memcmp(pattern, entry.pattern, sizeof pattern) == 0)
                return entry.name;
        return "   ";
    };

    for (const chord_entry& entry : chord_table) {
        // The chord's pitch classes, one string each from string 6 up, the
        // rest doubling the root.
        std::vector<int> classes;
        for (int c = 0; c < 12; ++c)
            if (entry.pattern[c] == 'X')
                classes.push_back(c);
        column_frets column = frets_column({});
        for (int s = 5, k = 0; s >= 0; --s, ++k) {
            const int pitch_class = classes[static_cast<size_t>(k) < classes.size() ? k : 0];
            column.frets[s] = static_cast<int16_t>(((pitch_class - standard_tuning[s]) % 12 + 12) % 12);
        }
        EXPECT_STREQ(recognise_chord(column.frets), entry.name);
        EXPECT_EQ(chord_used[&entry - chord_table], 1) << entry.name;
    }

    uint32_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        column_frets column = frets_column({});
        for (int s = 0; s < 6; ++s) {
            state = state * 1664525u + 1013904223u;
            const int draw = static_cast<int>((state >> 8) % 40);
            // Mostly frets of the neck, some not played, a few far off it.
            column.frets[s] = static_cast<int16_t>(draw < 8 ? -1 : draw < 30 ? draw - 8 : draw * 97 - 3000);
        }
        ASSERT_STREQ(recognise_chord(column.frets), reference(column)) << i;
    }
}

TEST_F(ChordTable, NamesComeFromStandardTuningWhateverTheRunUses)
{
    for (int tuning = 0; tuning < 4; ++tuning)
        for (int transpose : {-5, 0, 2, 12}) {
            tab_options.tuning = static_cast<int16_t>(tuning);
            tab_options.transpose = static_cast<int16_t>(transpose);
            build_open_strings();
            EXPECT_STREQ(recognise_chord(frets_column({2, 3, 2, 4, 5, -1}).frets), " D ");
        }
    // In drop D the open strings 2, 3 and 6 sound B, G and D, a G chord; but
    // string 6 counts as E, so the column is named E minor.
    tab_options.tuning = 1;
    build_open_strings();
    EXPECT_STREQ(recognise_chord(frets_column({-1, 0, 0, -1, -1, 0}).frets), " Em");
}

TEST_F(ChordTable, RecognisedChordsAreMarkedUntilCleared)
{
    recognise_chord(frets_column({0, 1, 0, 2, 3, -1}).frets);
    recognise_chord(frets_column({0, 0}).frets);
    recognise_chord(frets_column({0, 1, 1, 11}).frets);  // C#m7
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(chord_used[i], (i == 0 || i == 37) ? 1 : 0) << i;
    clear_chords_used();
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(chord_used[i], 0) << i;
}

}
