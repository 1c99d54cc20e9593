// The worked examples of the user guide, as the exact lines tabcli prints
// for them. Each is spelled here once and read by every test that checks
// it: the unit test of the part that draws it and the end-to-end test that
// finds it in the real program's output.
#pragma once

#include <initializer_list>
#include <string>

// The lines, each ended by CR LF as the program ends them.
inline std::string crlf_lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// Ten columns a line with the channel, special-event and chord lines: a C
// chord, a marked note, a note below the range, a bar that falls into the
// last column and a note out of reach. The tab lines of the track, without
// its header.
inline const std::string ten_column_example = crlf_lines({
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

// Track 2, named Lead, in 3/4, in debug mode: the header, the layout trace
// of its three notes and the tab line, whose third note opens the third bar.
inline const std::string three_four_debug_example = crlf_lines({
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

// The chord block after a run that used C and G, the end of the output.
inline const std::string chord_block_example = crlf_lines({
    "Chords:", "",
    " C :", "o|------", " |X-----", "o|------", " |-X----", " |--X---", "x|------", "",
    " G :", " |--X---", "o|------", "o|------", "o|------", " |-X----", " |--X---", "",
    "",
});
