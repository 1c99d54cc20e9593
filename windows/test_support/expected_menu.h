// The menu bar TABMENU as the user must see it, written out once for the
// tests of both layers: every popup and item with its text and command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One node of the menu tree, which holds its own kind: a popup has the command 0 and its entries
// in `popup`, an item has its command and an empty `popup`. A test can walk the tree by recursion,
// to whatever depth it goes.
struct expected_item {
    std::string text;
    uint32_t command;                     // 0 for a popup
    std::vector<expected_item> popup;
};

// The function is inline and its table a local static, so every test source that includes the
// header shares one table. It is built on the first call and stays valid until the program ends,
// so the reference may be kept.
inline const std::vector<expected_item>& expected_menu_bar()
{
    // The '&' stands before the letter that Windows underlines as the access key, so "Cu&t"
    // answers to t. The numbers do not follow the order of the entries ("&Undo" 511 stands before
    // "&Copy" 502), and a text alone does not identify an item: "&Black" is 520 under
    // "&Foreground" and 525 under "&Background".
    static const std::vector<expected_item> bar = {
        {"&File", 0, {{"&Open Midifile", 500, {}}, {"&Save Tabulature", 512, {}}, {"&Print Tab", 501, {}},
                      {"Print &Setup", 513, {}}, {"&Quit", 503, {}}}},
        {"&Edit", 0, {{"&Undo", 511, {}}, {"&Copy", 502, {}}, {"&Paste", 507, {}}, {"Cu&t", 508, {}},
                      {"&Select All", 509, {}}, {"Clear &Buffer", 510, {}}}},
        {"&Tracks", 0, {{"&All Tracks", 515, {}}}},
        {"&Display", 0, {{"&Small", 516, {}}, {"&Medium", 517, {}}, {"&Huge", 518, {}}}},
        {"&Options", 0, {{"&Option Panel", 504, {}}, {"&Load Options", 506, {}}, {"&Save Options", 505, {}}}},
        {"&Chords", 0, {{"&Display Chord", 519, {}}}},
        {"Co&lors", 0, {{"&Foreground", 0, {{"&Black", 520, {}}, {"&White", 521, {}}, {"&Cyan", 522, {}},
                                             {"W&heat", 523, {}}, {"&Yellow", 524, {}}}},
                        {"&Background", 0, {{"&Black", 525, {}}, {"&White", 526, {}}, {"&Cyan", 527, {}},
                                             {"W&heat", 528, {}}, {"&Yellow", 529, {}}}},
                        {"&Invert", 530, {}}}},
        {"&Help", 0, {{"&QUINTARO", 531, {}}}},
        {"&Arrange", 0, {{"&Playable fingering", 40000, {}}, {"&Classic fingering", 40001, {}},
                         {"&Instrument...", 40008, {}}, {"&Tuning...", 40002, {}}, {"C&apo...", 40003, {}}, {"&Suggest...", 40004, {}},
                         {"&Export MusicXML...", 40005, {}}, {"Each track a pa&rt", 40006, {}},
                         {"&One guitar (all tracks)", 40007, {}}}},
    };
    return bar;
}
