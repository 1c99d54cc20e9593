// Show that the worked examples of the user guide are found, byte for byte,
// in the real tabcli's output for their files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/golden/golden.h"
#include "tests/support/worked_examples.h"

namespace {

std::string output_of(const std::string& name) { return run_case(golden_case_named(name)).run.output; }

TEST(worked_examples, ten_columns_with_every_extra_line)
{
    EXPECT_THAT(output_of("ten_columns_every_line"), testing::HasSubstr(ten_column_example));
}

TEST(worked_examples, three_four_track_in_debug_mode)
{
    EXPECT_THAT(output_of("three_four_debug"), testing::HasSubstr(three_four_debug_example));
}

TEST(worked_examples, chord_block_of_c_and_g)
{
    EXPECT_THAT(output_of("chord_block"), testing::EndsWith(chord_block_example));
}

}
