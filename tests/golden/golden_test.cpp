// Runs every golden case through the real tabcli and compares its bytes.
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files instead.
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/golden/golden.h"
#include "tests/support/scratch_directory.h"

namespace {

// Turns each golden case into one test that runs the program and checks its status, its standard
// error and its bytes. The expected files are found by case name. In update mode the output is
// written to those files instead of being compared.
std::string expected_path(const std::string& name, const char* extension)
{
    return std::string(GOLDEN_EXPECTED_DIR) + "/" + name + extension;
}

// Being set is enough: a value of 0 or an empty one also turns updating on.
bool updating() { return std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr; }

class golden : public testing::TestWithParam<golden_case> {};

TEST_P(golden, prints_exactly_the_expected_bytes)
{
    const golden_case& c = GetParam();
    SCOPED_TRACE(c.shows);
    const golden_run result = run_case(c);

    EXPECT_EQ(result.run.status, c.status);
    EXPECT_EQ(result.run.errors, "") << "tabcli writes nothing to standard error";
    if (updating()) {
        write_text(expected_path(c.name, ".out"), result.run.output);
        if (!c.output_file.empty())
            write_text(expected_path(c.name, ".file"), result.written);
        return;
    }
    EXPECT_EQ(result.run.output, read_text(expected_path(c.name, ".out")));
    if (!c.output_file.empty()) {
        EXPECT_EQ(result.written, read_text(expected_path(c.name, ".file")));
    }
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(tabcli, golden, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<golden_case>& info) { return info.param.name; });

}
