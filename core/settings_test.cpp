/*
 * Checks the settings helpers and the closing of the shared output stream. These work on
 * process-wide globals, so a test that changes them also puts them back.
 */
#include "core/out_stream.h"
#include "core/settings.h"

#include <gtest/gtest.h>

namespace {

TEST(open_strings, follow_the_tuning_row_minus_the_transpose)
{
    // Tunings 5 and -1 both fall back to row 0. A negative transpose raises the strings: 76 - (-2)
    // = 78.
    struct {
        int16_t tuning, transpose;
        int16_t expected[6];
    } cases[] = {
        {0, 0, {76, 71, 67, 62, 57, 52}},
        {1, 0, {76, 71, 67, 62, 57, 50}},
        {2, 3, {71, 68, 64, 59, 52, 47}},
        {3, 0, {74, 69, 67, 62, 57, 50}},
        {5, 0, {76, 71, 67, 62, 57, 52}},
        {-1, -2, {78, 73, 69, 64, 59, 54}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tuning);
        // A full reset per case keeps one row's values out of the next.
        tab_options = {};
        tab_options.tuning = c.tuning;
        tab_options.transpose = c.transpose;
        build_open_strings();
        for (int s = 0; s < 6; ++s)
            EXPECT_EQ(open_strings[s], c.expected[s]) << "string " << s + 1;
    }
    tab_options = {};
}

TEST(format_error_text, never_cuts_a_long_name)
{
    // At 1000 characters, the name would overflow a buffer of a few hundred bytes.
    std::string name(1000, 'n');
    std::string message = format_error_text("Can't write output midi file to '%s'.", name.c_str());
    EXPECT_EQ(message, "Can't write output midi file to '" + name + "'.");
}

TEST(close_output, leaves_the_stream_empty_and_may_be_repeated)
{
    out_stream = tmpfile();
    close_output();
    EXPECT_EQ(out_stream, nullptr);
    close_output();
    // With no stream open, printing must do nothing rather than crash or open one.
    out_printf("goes nowhere %d", 1);
    EXPECT_EQ(out_stream, nullptr);
}

}
