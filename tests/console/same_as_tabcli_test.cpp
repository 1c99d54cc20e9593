// Show that quintaro's text with --fingering classic is tabcli's, byte for
// byte, for the same settings: over the examples, a few hundred generated files and damaged
// copies of some of them, for each combination of settings below. With
// --crlf the bytes are the same; without it they differ only in having LF
// where tabcli has CR LF. Both programs succeed or fail on the same files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "bench/midi_generator.h"
#include "tests/console/console_fixture.h"

namespace {

struct settings_case {
    const char* name;
    std::vector<std::string> tabcli;    // switches, after -n OUT
    std::vector<std::string> quintaro;  // long options for the same settings
};

void PrintTo(const settings_case& c, std::ostream* out) { *out << c.name; }

const std::vector<settings_case> settings_cases = {
    {"defaults", {}, {}},
    {"every_extra_line", {"-h", "-l", "-s", "-a"}, {"--chord-line", "--chord-diagrams", "--channel-line", "--event-line", "--analysis"}},
    {"drop_d", {"-g", "1"}, {"--tuning", "drop-d"}},
    {"open_g_analysis", {"-g", "2", "-a"}, {"-g", "2", "-a"}},
    {"d_modal", {"-g", "3"}, {"--tuning=d-modal"}},
    {"transpose_up", {"-t", "5"}, {"-t", "5"}},
    {"transpose_down", {"-t", "-7", "-a"}, {"--transpose=-7", "--analysis"}},
    {"fit", {"-f", "-t", "12"}, {"--fit", "--transpose", "12"}},
    {"narrow", {"-c", "10"}, {"--width", "10"}},
    {"raw", {"-r", "-h"}, {"--raw", "--chord-line", "--chord-diagrams"}},
    {"override", {"-o"}, {"--override-errors"}},
    {"debug", {"-d", "-c", "12", "-t", "2"}, {"--debug", "--width", "12", "--transpose", "2"}},
};

// The inputs, named so that --output-dir gives NAME.txt for NAME.mid.
std::vector<std::string> make_inputs(const scratch_directory& dir)
{
    std::vector<std::string> names;
    for (const char* example : {"blues", "chords", "scale"}) {
        write_bytes(dir / (std::string(example) + ".mid"), read_bytes(std::string(QUINTARO_SOURCE_DIR) + "/examples/" + example + ".mid"));
        names.push_back(std::string(example) + ".mid");
    }
    splitmix64 damage(2024);
    for (uint64_t seed = 1; seed <= 240; ++seed) {
        generator_options options;
        options.small = true;
        options.seed = seed;
        splitmix64 shape(seed * 7919);
        options.tracks = static_cast<uint32_t>(shape.between(1, 4));
        options.notes_per_track = static_cast<uint32_t>(shape.between(4, 60));
        bytes file = generate_midi(options).bytes;
        // One in six is damaged: cut short, or a byte changed.
        if (seed % 6 == 0) {
            if (damage.chance(500))
                file.resize(damage.below(static_cast<uint32_t>(file.size())));
            else
                file[damage.below(static_cast<uint32_t>(file.size()))] = static_cast<uint8_t>(damage.below(256));
        }
        const std::string name = "gen-" + std::to_string(seed) + ".mid";
        write_bytes(dir / name, file);
        names.push_back(name);
    }
    return names;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string text_name(const std::string& midi_name)
{
    return midi_name.substr(0, midi_name.size() - 4) + ".txt";
}

class same_as_tabcli : public testing::TestWithParam<settings_case> {};

TEST_P(same_as_tabcli, for_every_file)
{
    const settings_case& c = GetParam();
    scratch_directory dir;
    const std::vector<std::string> inputs = make_inputs(dir);
    mkdir((dir / "tabcli").c_str(), 0755);

    // quintaro converts them all in two runs, one for each line end.
    for (const char* folder : {"crlf", "lf"}) {
        std::vector<std::string> args = {"--fingering", "classic"};
        args.insert(args.end(), c.quintaro.begin(), c.quintaro.end());
        args.insert(args.end(), {"--drums", "--output-dir", folder});
        if (std::string(folder) == "crlf")
            args.push_back("--crlf");
        args.insert(args.end(), inputs.begin(), inputs.end());
        const program_result run = run_quintaro(dir.path(), args);
        ASSERT_LE(run.status, 1) << run.errors;
        EXPECT_EQ(run.output, "");
    }

    // tabcli takes one file a run; four runs at a time keep the sweep short.
    std::vector<int> statuses(inputs.size(), -1);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (size_t i = w; i < inputs.size(); i += 4) {
                program_request request;
                request.program = TABCLI_PROGRAM;
                request.args = {"-n", "tabcli/" + text_name(inputs[i])};
                request.args.insert(request.args.end(), c.tabcli.begin(), c.tabcli.end());
                request.args.push_back(inputs[i]);
                request.directory = dir.path();
                request.seconds = 60;
                statuses[i] = run_program(request).status;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    int converted = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        ASSERT_TRUE(statuses[i] == 1 || statuses[i] == 255) << input << ": " << statuses[i];
        const bool tabcli_converted = statuses[i] == 1;
        const std::string crlf = dir / ("crlf/" + text_name(input));
        const std::string lf = dir / ("lf/" + text_name(input));
        ASSERT_EQ(exists(crlf), tabcli_converted) << input;
        ASSERT_EQ(exists(lf), tabcli_converted) << input;
        if (!tabcli_converted)
            continue;
        ++converted;
        const std::string expected = read_text(dir / ("tabcli/" + text_name(input)));
        ASSERT_EQ(read_text(crlf), expected) << input;
        ASSERT_EQ(read_text(lf), without_cr(expected)) << input;
    }
    // Most of the files convert; a sweep that converts none shows nothing.
    EXPECT_GT(converted, 200);
}

INSTANTIATE_TEST_SUITE_P(settings, same_as_tabcli, testing::ValuesIn(settings_cases),
                         [](const testing::TestParamInfo<settings_case>& info) { return std::string(info.param.name); });

}
