/*
 * Checks the chord block, the diagram text and the name matching against the real chord_table.
 * Output of print_chords_used is captured as a string, while look_up runs chord_diagram_text on
 * local buffers and returns the result, the rewritten name and the text together. The options and
 * the chord_used marks are global, so the fixture resets both before each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chords/chords.h"
#include "core/settings.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/worked_examples.h"

namespace {

class ChordDiagram : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab_options = tab_options_record{};
        clear_chords_used();
    }
};

// Ends each text with CR LF, so an empty string stands for a blank line.
std::string lines(std::initializer_list<const char*> texts)
{
    std::string out;
    for (const char* text : texts)
        out += std::string(text) + "\r\n";
    return out;
}

struct lookup {
    int16_t found;
    std::string name;  // as the lookup left it
    std::string text;
};

// The name is copied because the lookup edits it in place. The text buffer starts full of 'Z', so
// a lookup that failed to empty or terminate it would show up in the comparison.
lookup look_up(const std::string& typed)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s", typed.c_str());
    char text[86];
    std::memset(text, 'Z', sizeof text);
    int16_t found = chord_diagram_text(name, text);
    return {found, name, text};
}

TEST_F(ChordDiagram, ChordBlockDrawsEveryChordUsed)
{
    // Marked in reverse of table order; the block follows the table, not the order of marking.
    chord_used[7] = 1;  // " G "
    chord_used[0] = 1;  // " C "
    EXPECT_EQ(capture_output(print_chords_used), chord_block_example);
}

TEST_F(ChordDiagram, ChordBlockWithoutChordsSaysNone)
{
    EXPECT_EQ(capture_output(print_chords_used), lines({"Chords:", "", "  None.", ""}));
}

TEST_F(ChordDiagram, DiagramTextOfAFourCharacterName)
{
    lookup result = look_up("c#m7");
    EXPECT_EQ(result.found, 1);
    // Two leading spaces put the digits above the fret columns, past the head and the bar. The
    // fingering {4, 2, 4, 2, -1, -1} gives four fretted strings and two muted ones.
    EXPECT_EQ(result.text, lines({"Crd: C#m7", "", "  123456", " |---X--", " |-X----", " |---X--", " |-X----",
                                  "x|------", "x|------", ""}));
    EXPECT_EQ(result.text.size(), 85u);
}

TEST_F(ChordDiagram, DiagramTextOfAThreeCharacterName)
{
    lookup result = look_up(" C ");
    EXPECT_EQ(result.found, 1);
    EXPECT_EQ(result.text.substr(0, 10), "Crd:  C \r\n");
    EXPECT_EQ(result.text.size(), 84u);
}

TEST_F(ChordDiagram, LookupAcceptsSpacingCaseAndFlats)
{
    // The third column is the caller's buffer afterwards, which changes even when no chord is
    // found: "Am-" becomes "gm#". "C-" ends as "b " because trimming comes before the flat is
    // rewritten.
    const struct {
        const char* typed;
        const char* found;     // null: no chord
        const char* rewritten;
    } cases[] = {
        {"C#m7", "C#m7", "C#m7"},
        {"C# m7", "C#m7", "C# m7"},
        {"c#M7", "C#m7", "c#M7"},
        {"c", " C ", "c"},
        {"  e m 7 ", "Em7", "  e m 7"},
        {"Em7\r\n", "Em7", "Em7"},
        {"Em7\t\t", "Em7", "Em7"},
        {"B-", " A#", "a#"},
        {"E-m7", "D#m7", "d#m7"},
        {"C-", " B ", "b "},
        {"F-m", " Em", "e m"},
        {"D-", " C#", "c#"},
        {"cm", " Cm", "cm"},
        {"Db", nullptr, "Db"},
        {"Am-", nullptr, "gm#"},
        {"-C", nullptr, "-C"},
        {"", nullptr, ""},
        {"   ", nullptr, ""},
        {"C7x", nullptr, "C7x"},
        {"H", nullptr, "H"},
    };
    for (const auto& c : cases) {
        lookup result = look_up(c.typed);
        EXPECT_EQ(result.name, c.rewritten) << '"' << c.typed << '"';
        if (c.found == nullptr) {
            EXPECT_EQ(result.found, 0) << '"' << c.typed << '"';
            EXPECT_EQ(result.text, "") << '"' << c.typed << '"';
        } else {
            EXPECT_EQ(result.found, 1) << '"' << c.typed << '"';
            // The heading is "Crd: " (5 characters), the table's own spelling of the name and a
            // line end (2), so "c" must come back as " C ".
            EXPECT_EQ(result.text.substr(0, 5 + std::strlen(c.found) + 2), std::string("Crd: ") + c.found + "\r\n")
                << '"' << c.typed << '"';
        }
    }
}

TEST_F(ChordDiagram, NamesCompareWithoutSpacesOrCase)
{
    const struct {
        const char* a;
        const char* b;
        int16_t equal;
    } cases[] = {
        {"c#m7", "C#m7", 1}, {"C# m7", "C#m7", 1}, {"c", " C ", 1}, {"cm", " C ", 0},
        {"C", " Cm", 0},     {"", "   ", 1},        {"C\t", " C ", 0}, {"a b", "AB", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chord_names_equal(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Swapped arguments must give the same answer, since either side may hold the extra
        // spaces.
        EXPECT_EQ(chord_names_equal(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST_F(ChordDiagram, OnlyTheFirstFlatIsRewritten)
{
    char name[] = "A-B-";
    normalise_flat(name);
    EXPECT_STREQ(name, "g#B-");
    // The search back from the dash passes the blanks and the x to reach G.
    char late[] = "xx G x -";
    normalise_flat(late);
    EXPECT_STREQ(late, "xx f x #");
}

TEST_F(ChordDiagram, MissingNameFindsNothing)
{
    // The old text must be cleared even though there is no name to look up.
    char text[86] = "old";
    EXPECT_EQ(chord_diagram_text(nullptr, text), 0);
    EXPECT_STREQ(text, "");
}

}
