// The rules both window-system layers share.
#include <gtest/gtest.h>

#include "windows/platform/platform_rules.h"

namespace {

TEST(parse_dialog_int, takes_sixteen_bit_decimal_numbers_with_blanks_around_them)
{
    struct case_t {
        const char* text;
        bool is_signed;
        bool ok;
        int32_t value;
    };
    // The rows sit on both sides of the limits: 32767 and 32768 signed, 65535 and 65536 unsigned.
    // 65537 would read as 1 if it were cut to 16 bits, and the long run of nines is refused at its
    // fifth digit, 99999.
    const case_t cases[] = {
        {"26", true, true, 26},         {" -30 ", true, true, -30},   {"0", true, true, 0},
        {"32767", true, true, 32767},   {"-32768", true, true, -32768},
        {"32768", true, false, 0},      {"-32769", true, false, 0},   {"65537", true, false, 0},
        {"65535", false, true, 65535},  {"65536", false, false, 0},   {"-1", false, false, 0},
        {"", true, false, 0},           {"  ", true, false, 0},       {"-", true, false, 0},
        {"12a", true, false, 0},        {"1 2", true, false, 0},      {"+5", true, false, 0},
        {"99999999999999999999", true, false, 0},
    };
    for (const case_t& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(parse_dialog_int(c.text, c.is_signed, value), c.ok) << '"' << c.text << '"';
        // The number is compared for accepted texts alone; the 0 in a refused row is a filler.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(clamp_selection, minus_one_is_the_end_and_the_smaller_value_comes_first)
{
    struct case_t {
        wparam start;
        lparam end;
        size_t first, last;
    };
    // For a length of 10, {65534, 0} takes both steps: 65534 is cut to 10, then 10 and 0 change
    // places. {7, 2} needs just the swap and {3, 99} just the cut.
    const case_t cases[] = {{0, -1, 0, 10}, {0, 4, 0, 4}, {7, 2, 2, 7}, {65534, 0, 0, 10}, {3, 99, 3, 10}};
    for (const case_t& c : cases) {
        text_selection s = clamp_selection(c.start, c.end, 10);
        EXPECT_EQ(s.start, c.first);
        EXPECT_EQ(s.end, c.last);
    }
}

TEST(shown_caption, a_missing_caption_is_the_default_one)
{
    EXPECT_STREQ(shown_caption(nullptr), "Error");
    EXPECT_STREQ(shown_caption("Note:"), "Note:");
}

TEST(window_properties, a_name_reads_its_last_value_until_taken)
{
    window_properties properties;
    EXPECT_EQ(property_value(properties, "font"), 0u);
    properties["font"] = 7;
    // The second write replaces the first value, so a single take empties the map.
    properties["font"] = 9;
    EXPECT_EQ(property_value(properties, "font"), 9u);
    EXPECT_EQ(take_property(properties, "font"), 9u);
    EXPECT_EQ(take_property(properties, "font"), 0u);
    EXPECT_TRUE(properties.empty());
}

}  // namespace
