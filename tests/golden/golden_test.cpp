// Runs every golden case through the real tabcli and compares its bytes.
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files instead.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "tests/golden/golden.h"

namespace {

std::string expected_path(const std::string& name, const char* extension)
{
    return std::string(QUINTARO_SOURCE_DIR) + "/tests/golden/expected/" + name + extension;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

bool updating() { return std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr; }

std::string make_directory()
{
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/quintaro_golden_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return name.data();
}

class golden : public testing::TestWithParam<golden_case> {};

TEST_P(golden, prints_exactly_the_expected_bytes)
{
    const golden_case& c = GetParam();
    SCOPED_TRACE(c.shows);
    std::string directory = make_directory();
    if (!c.no_midi_file)
        write_file(directory + "/song.mid", std::string(c.midi.begin(), c.midi.end()));
    program_run run = run_tabcli(directory, c.args, c.input);
    std::string written = c.output_file.empty() ? "" : read_file(directory + "/" + c.output_file);
    std::string cleanup = "rm -rf '" + directory + "'";
    (void)std::system(cleanup.c_str());

    EXPECT_EQ(run.status, c.status);
    if (updating()) {
        write_file(expected_path(c.name, ".out"), run.output);
        if (!c.output_file.empty())
            write_file(expected_path(c.name, ".file"), written);
        return;
    }
    EXPECT_EQ(run.output, read_file(expected_path(c.name, ".out")));
    if (!c.output_file.empty())
        EXPECT_EQ(written, read_file(expected_path(c.name, ".file")));
}

INSTANTIATE_TEST_SUITE_P(tabcli, golden, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<golden_case>& info) { return info.param.name; });

}
