/*
 * Checks both in-place text helpers at the edges of the sets of bytes they change.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(trim_trailing_space, cuts_blanks_tabs_and_line_ends_only)
{
    char text[] = "Em7 \t\r\n";
    EXPECT_STREQ(trim_trailing_space(text), "Em7");
    // Neither the leading space nor the trailing control byte 0x01 may be cut.
    char kept[] = " x\x01";
    EXPECT_STREQ(trim_trailing_space(kept), " x\x01");
    EXPECT_EQ(trim_trailing_space(nullptr), nullptr);
}

TEST(blank_control_chars, blanks_what_a_text_line_cannot_show)
{
    char text[] = "a\tb\x1f\x7f\x80\x81\xff";
    blank_control_chars(text);
    EXPECT_STREQ(text, "a b \x7f\x80  ");
}

}
