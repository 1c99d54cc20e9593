// Show which bytes of a name reach the terminal as they are and which are
// escaped, at the edges of UTF-8's well-formed sequences.
#include <gtest/gtest.h>

#include "console/terminal_text.h"

namespace {

// Holds one row of the table: the raw bytes handed in, the text expected back, and a label printed
// when the two differ.
struct shown_case {
    const char* what;
    std::string name;
    std::string shown;
};

// An escape is a backslash and three octal digits for each byte, so ESC (0x1b) shows as \033. A
// broken sequence is escaped byte by byte.
TEST(terminal_safe, escapes_controls_and_broken_utf8_only)
{
    // Literals such as "\x9b" "1m" are split because a hex escape takes in every hex digit after
    // it, the 1 included.
    const shown_case cases[] = {
        {"an ordinary name", "Song (live) #2.mid", "Song (live) #2.mid"},
        {"a backslash stays", "a\\b.mid", "a\\b.mid"},
        {"ESC, BEL and DEL", "\x1b[2J\x07\x7f", "\\033[2J\\007\\177"},
        {"a line end and a tab", "a\nb\tc", "a\\012b\\011c"},
        {"every script", "\xc3\xbc \xe6\x9b\xb2 \xf0\x9f\x8e\xb8", "\xc3\xbc \xe6\x9b\xb2 \xf0\x9f\x8e\xb8"},
        {"U+00A0, the first after the C1 controls", "\xc2\xa0", "\xc2\xa0"},
        {"U+009B, CSI in UTF-8", "\xc2\x9b" "1m", "\\302\\2331m"},
        {"a lone CSI byte", "\x9b" "1m", "\\2331m"},
        {"an overlong slash", "\xc0\xaf", "\\300\\257"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\340\\200\\257"},
        {"a surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"a sequence cut at the end", "ab\xe6\x9b", "ab\\346\\233"},
        {"a sequence cut by ESC", "\xe6\x1b", "\\346\\033"},
    };
    for (const shown_case& c : cases)
        EXPECT_EQ(terminal_safe(c.name), c.shown) << c.what;
}

}  // namespace
