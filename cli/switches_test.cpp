#include "cli/switches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/out_stream.h"
#include "core/settings.h"
#include "tests/support/recording_front_end.h"

namespace {

// The output goes out in blocks of output_buffer_size: setvbuf without a
// buffer of the caller's own would keep the library's few kilobytes, and a
// large file would take one write call per few kilobytes.
TEST(parse_switches, the_output_file_is_written_in_large_blocks)
{
    char folder[] = "/tmp/quintaro-switches-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string first = std::string(folder) + "/first.txt";
    const std::string second = std::string(folder) + "/second.txt";
    std::vector<std::string> words = {"tabcli", "-n", first, "-d", "-n", second, "song.mid"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());

    tab_options = {};
    reported_errors.clear();
    FILE* saved = out_stream;
    out_stream = nullptr;
    parse_switches(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(reported_errors.empty());
    ASSERT_NE(out_stream, nullptr);
    EXPECT_GE(__fbufsize(out_stream), output_buffer_size);
    out_printf("tab");
    // The first file, left open, keeps what was written to it before the
    // second opened, although the two share one buffer.
    fflush(nullptr);
    fclose(out_stream);
    out_stream = saved;
    tab_options = {};

    auto read_back = [](const std::string& name) {
        std::string text;
        if (FILE* f = fopen(name.c_str(), "rb")) {
            char buffer[64];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            fclose(f);
        }
        return text;
    };
    EXPECT_EQ(read_back(second), "tab");
    EXPECT_EQ(read_back(first), "DEBUG: on.\n");
    unlink(first.c_str());
    unlink(second.c_str());
    rmdir(folder);
}

}
