// quintaro --check over every example and over generated files, with the
// default settings and a few others: the text the program prints must read
// back as what it claims (every printed fret sounds its note through the
// header's tuning and capo, no string twice in a column, every note
// accounted for), or quintaro ends with status 3 and names the mismatch.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "bench/midi_generator.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

struct settings_case {
    const char* name;
    std::vector<std::string> args;
    uint64_t every = 1;  // of the generated files, every so many (ranking guitars costs 192 arrangements a file)
};

void PrintTo(const settings_case& c, std::ostream* out) { *out << c.name; }

// The examples shipped in examples/, by their paths.
std::vector<std::string> example_files()
{
    const std::string folder = std::string(QUINTARO_SOURCE_DIR) + "/examples";
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mid") == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

constexpr uint64_t generated_count = 100;

// Files of 1 to 4 tracks and 100 to 1,000 notes a track with every feature
// of the generator (chords, meters changing often, drums, notes off the
// neck), and every fifth one of the generator's tiny dense kind; the same
// bytes on every run. `every`: only seeds 1, 1 + every, 1 + 2 x every, ...
std::vector<std::string> generated_files(const scratch_directory& dir, uint64_t every)
{
    std::vector<std::string> files;
    for (uint64_t seed = 1; seed <= generated_count; seed += every) {
        generator_options options;
        options.seed = seed;
        options.tracks = static_cast<uint32_t>(1 + seed % 4);
        options.notes_per_track = static_cast<uint32_t>(100 + (seed * 37) % 901);
        options.small = seed % 5 == 0;
        const std::string path = dir / ("generated-" + std::to_string(seed) + ".mid");
        write_bytes(path, generate_midi(options).bytes);
        files.push_back(path);
    }
    return files;
}

class check_over_files : public testing::TestWithParam<settings_case> {};

TEST_P(check_over_files, passes_on_every_example_and_generated_file)
{
    scratch_directory dir;
    std::vector<std::string> files = example_files();
    ASSERT_GE(files.size(), 3u) << "no examples found";
    const std::vector<std::string> generated = generated_files(dir, GetParam().every);
    files.insert(files.end(), generated.begin(), generated.end());

    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = GetParam().args;
    request.args.push_back("--check");
    request.args.insert(request.args.end(), files.begin(), files.end());
    request.directory = dir.path();
    request.seconds = under_address_sanitizer ? 900 : 120;
    request.kept_output = 0;  // the tab itself is not looked at here
    const program_result run = run_program(request);

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_GT(run.output_size, 0u);
}

INSTANTIATE_TEST_SUITE_P(quintaro, check_over_files, testing::Values(
    settings_case{"default", {}},
    settings_case{"open_g", {"--tuning", "open-g"}},
    settings_case{"six_notes_capo_3", {"--tuning", "C2 G2 D3 G3 B3 D4", "--capo", "3"}},
    settings_case{"no_fold", {"--no-fold"}},
    settings_case{"marks_narrow", {"--marks", "--width", "40"}},
    settings_case{"written_span_3_strum_0", {"--octave", "written", "--span", "3", "--strum", "0"}},
    settings_case{"tuning_and_capo_auto", {"--tuning", "auto", "--capo", "auto"}, 4}),
    [](const testing::TestParamInfo<settings_case>& info) { return std::string(info.param.name); });

}  // namespace
