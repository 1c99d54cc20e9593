// The worked examples of the tablature, the track layout and the chord
// block, as a guitarist would read them, found in tabcli's real output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/golden/golden.h"

namespace {

std::string crlf(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

std::string output_of(const std::string& name)
{
    for (const golden_case& c : golden_cases()) {
        if (c.name != name)
            continue;
        char pattern[] = "/tmp/quintaro_example_XXXXXX";
        std::string directory = mkdtemp(pattern);
        FILE* f = fopen((directory + "/song.mid").c_str(), "wb");
        fwrite(c.midi.data(), 1, c.midi.size(), f);
        fclose(f);
        program_run run = run_tabcli(directory, c.args, c.input);
        unlink((directory + "/song.mid").c_str());
        rmdir(directory.c_str());
        return run.output;
    }
    ADD_FAILURE() << "no case " << name;
    return "";
}

TEST(worked_examples, ten_columns_with_every_extra_line)
{
    std::string expected = crlf({
        "|--------------| |---------|  ",
        "|K-------------| |---------|  ",
        "|I--0--------0-| |----2--3-|  ",
        "|R--2--3--4----| |---------|  ",
        "|U--3----------| |---------|  ",
        "|--------------| |-?-------|  ",
        "    0  0  0  0        9  9    ",
        "       C                      ",
        "    C                         ",
        "",
        "  |----?---|",
        "  |-0-----K|",
        "  |-------I|",
        "  |-------R|",
        "  |-------U|",
        "  |--------|",
        "    9       ",
        "            ",
        "            ",
        "",
    });
    EXPECT_THAT(output_of("ten_columns_every_line"), testing::HasSubstr(expected));
}

TEST(worked_examples, three_four_track_in_debug_mode)
{
    std::string expected = crlf({
        "Track 2:",
        "Name: Lead.",
        "Instrument: Guitar.",
        "Time Signature: 3/4.",
        "",
        "Note = 64, DT = 0.",
        "current_ticks before: 0.",
        "current_ticks after: 0.",
        "Note = 67, DT = 96.",
        "current_ticks before: 0.",
        "current_ticks after: 96.",
        "Note = 69, DT = 480.",
        "current_ticks before: 96.",
        "current_ticks after: 0.",
        "|--------| || |-----|",
        "|K-------| || |----K|",
        "|I-----0-| || |-2--I|",
        "|R--2----| || |----R|",
        "|U-------| || |----U|",
        "|--------| || |-----|",
        "",
    });
    EXPECT_THAT(output_of("three_four_debug"), testing::HasSubstr(expected));
}

TEST(worked_examples, chord_block_of_c_and_g)
{
    std::string expected = crlf({
        "Chords:", "", " C :", "o|------", " |X-----", "o|------", " |-X----", " |--X---", "x|------", "",
        " G :", " |--X---", "o|------", "o|------", "o|------", " |-X----", " |--X---", "", "",
    });
    EXPECT_THAT(output_of("chord_block"), testing::EndsWith(expected));
}

}
