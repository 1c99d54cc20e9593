// The command line in process: every ranged option at its edges, which of
// several faults is named, the refusals of the other fingering, what an
// option left out means, and the --help text against the option table.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "console/console_options.h"
#include "console/option_table.h"
#include "tests/support/recording_front_end.h"

namespace {

// The words as the command line of one input, song.mid.
command_line parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "quintaro");
    words.push_back("song.mid");
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

struct edge_case {
    std::vector<std::string> args;
    int (*stored)(const console_options&);  // the value an accepted word leaves
    int expected;
};

int transpose_of(const console_options& o) { return o.transpose; }
int width_of(const console_options& o) { return o.width; }
int frets_of(const console_options& o) { return o.instrument.frets; }
int capo_of(const console_options& o) { return o.instrument.capo; }
int strum_of(const console_options& o) { return static_cast<int>(o.strum); }
int span_of(const console_options& o) { return o.span; }

// Each ranged option at its least and its most, and the classic engine's
// narrower least width, which holds only for its text.
TEST(ranged_options, take_both_edges)
{
    const edge_case cases[] = {
        {{"-t", "-40"}, transpose_of, -40},
        {{"--transpose=40"}, transpose_of, 40},
        {{"-t", "+7"}, transpose_of, 7},
        {{"-w", "20"}, width_of, 20},
        {{"-w", "32767"}, width_of, 32767},
        {{"-w", "10", "--fingering", "classic"}, width_of, 10},
        {{"--frets", "12"}, frets_of, 12},
        {{"--frets", "30"}, frets_of, 30},
        {{"--capo", "0"}, capo_of, 0},
        {{"--capo", "12", "--frets", "24"}, capo_of, 12},
        {{"--strum", "0"}, strum_of, 0},
        {{"--strum", "1000000"}, strum_of, 1000000},
        {{"--span", "2"}, span_of, 2},
        {{"--span", "8"}, span_of, 8},
    };
    for (const edge_case& c : cases) {
        const command_line line = parse(c.args);
        ASSERT_EQ(line.verdict, command_line_verdict::run) << joined(c.args) << ": " << line.message;
        EXPECT_EQ(c.stored(line.options), c.expected) << joined(c.args);
    }
}

struct refusal_case {
    std::vector<std::string> args;
    std::string message;
};

// Each refusal comes back as the parse's message; none goes through the
// classic engine's error hook, which the parse must leave alone.
void expect_refusals(const std::vector<refusal_case>& cases)
{
    reported_errors.clear();
    for (const refusal_case& c : cases) {
        const command_line line = parse(c.args);
        EXPECT_EQ(line.verdict, command_line_verdict::usage_error) << joined(c.args);
        EXPECT_EQ(line.message, c.message) << joined(c.args);
    }
    EXPECT_TRUE(reported_errors.empty()) << reported_errors.front();
}

TEST(ranged_options, refuse_one_past_each_edge)
{
    expect_refusals({
        {{"-t", "-41"}, "--transpose takes a whole number from -40 to 40, not '-41'"},
        {{"-t", "41"}, "--transpose takes a whole number from -40 to 40, not '41'"},
        {{"-t", "++1"}, "--transpose takes a whole number from -40 to 40, not '++1'"},
        {{"-w", "19"}, "--width takes a whole number from 20 to 32767, not '19'"},
        {{"-w", "32768"}, "--width takes a whole number from 20 to 32767, not '32768'"},
        {{"-w", "9", "--fingering", "classic"}, "--width takes a whole number from 10 to 32767, not '9'"},
        {{"-w", "10", "--fingering", "classic", "--format", "json"},
         "--width takes a whole number from 20 to 32767, not '10'"},
        {{"--frets", "11"}, "--frets takes a whole number from 12 to 30, not '11'"},
        {{"--frets", "31"}, "--frets takes a whole number from 12 to 30, not '31'"},
        {{"--capo", "-1"}, "--capo takes a fret from 0 to 12 or auto, not '-1'"},
        {{"--capo", "13"}, "--capo takes a fret from 0 to 12 or auto, not '13'"},
        {{"--capo", "10"}, "--capo 10 leaves 11 of 21 frets; at least 12 must stay above the capo"},
        {{"--strum", "-1"}, "--strum takes a number of ticks from 0 to 1000000, not '-1'"},
        {{"--strum", "1000001"}, "--strum takes a number of ticks from 0 to 1000000, not '1000001'"},
        {{"--span", "1"}, "--span takes a number of frets from 2 to 8, not '1'"},
        {{"--span", "9"}, "--span takes a number of frets from 2 to 8, not '9'"},
        {{"--tracks", "65536"}, "--tracks: '65536' is outside 1-65535"},
        {{"--channels", "0"}, "--channels: '0' is outside 1-16"},
        {{"--octave", "Written"}, "unknown octave 'Written' (auto, sounding or written)"},
        {{"--style", "Position"}, "unknown style 'Position' (auto, open or position)"},
        {{"--style", "barre"}, "unknown style 'barre' (auto, open or position)"},
    });
}

// Of several faults on one command line, the one named is the one the
// program has always named, whichever comes first on the line: empty values
// in a fixed order, then the format and the fingering, the refusals of the
// other fingering, the values with the capo straight after the frets it
// sits on, the arranger's combinations and last the lists and the files.
TEST(faults_together, name_the_same_one_as_before)
{
    expect_refusals({
        {{"--format=", "--output="}, "option '--output' has an empty value"},
        {{"--capo=", "--octave="}, "option '--octave' has an empty value"},
        {{"--frets=", "--tracks="}, "option '--tracks' has an empty value"},
        {{"--fingering=", "--width="}, "option '--width' has an empty value"},
        {{"--help", "--output="}, "option '--output' has an empty value"},
        {{"--fingering", "easy", "--format", "pdf"}, "unknown format 'pdf' (text, json, musicxml or jsonl)"},
        {{"--debug", "--fit"}, "--fit needs --fingering classic"},
        {{"-t", "99", "-a"}, "--analysis needs --fingering classic"},
        {{"--fingering", "classic", "--suggest", "--marks", "--frets", "20"}, "--frets needs --fingering playable"},
        {{"--fingering", "classic", "--capo", "2", "--octave", "auto"}, "--octave needs --fingering playable"},
        {{"--fingering", "classic", "--marks", "--fit"}, "--marks needs --fingering playable"},
        {{"--octave", "low", "--capo", "99"}, "--capo takes a fret from 0 to 12 or auto, not '99'"},
        {{"--octave", "x", "--capo", "5", "--frets", "12"}, "--capo 5 leaves 7 of 12 frets; at least 12 must stay above the capo"},
        {{"--capo", "99", "--frets", "5"}, "--frets takes a whole number from 12 to 30, not '5'"},
        {{"--tracks", "0", "--check", "--format", "json"}, "--check reads back text; it cannot be used with --format json"},
        {{"--check", "--format", "json", "-t", "99"}, "--transpose takes a whole number from -40 to 40, not '99'"},
        {{"--channels", "17", "--tracks", "0"}, "--tracks: '0' is outside 1-65535"},
        {{"-o", "out.txt", "-d", "out", "--tracks", "0"}, "--tracks: '0' is outside 1-65535"},
    });
}

// Every option of one fingering is refused by the other, by its long name
// however it was spelt, rather than silently ignored.
TEST(other_fingering, refuses_each_option)
{
    std::vector<refusal_case> cases;
    for (const char* flag : {"--fit", "--channel-line", "--event-line", "-a", "--raw", "--override-errors", "--debug"}) {
        const std::string name = std::string(flag) == "-a" ? "--analysis" : flag;
        cases.push_back({{flag}, name + " needs --fingering classic"});
        cases.push_back({{"--fingering", "classic", "--format", "musicxml", flag}, name + " works with --format text only"});
    }
    const std::vector<std::vector<std::string>> playable = {
        {"--frets", "24"}, {"--octave", "written"}, {"--capo", "auto"}, {"--strum", "0"}, {"--span", "5"},
        {"--no-fold"}, {"--marks"}, {"--check"}, {"--suggest"}, {"--style", "open"},
    };
    for (std::vector<std::string> args : playable) {
        const std::string message = args[0] + " needs --fingering playable";
        args.insert(args.begin(), {"--fingering", "classic"});
        cases.push_back({args, message});
    }
    expect_refusals(cases);

    for (const char* shared : {"--chord-line", "--chord-diagrams", "--crlf", "--list", "--drums", "--force"}) {
        EXPECT_EQ(parse({shared}).verdict, command_line_verdict::run) << shared;
        EXPECT_EQ(parse({"--fingering", "classic", shared}).verdict, command_line_verdict::run) << shared;
    }
}

// Each word of --style reaches the arranger's settings; left out, it is auto.
TEST(style_option, stores_each_word)
{
    const std::pair<std::vector<std::string>, fingering_style> cases[] = {
        {{}, fingering_style::automatic},
        {{"--style", "auto"}, fingering_style::automatic},
        {{"--style=open"}, fingering_style::open},
        {{"--style", "position", "--octave", "written"}, fingering_style::position},
    };
    for (const auto& [args, style] : cases) {
        const command_line line = parse(args);
        ASSERT_EQ(line.verdict, command_line_verdict::run) << joined(args) << ": " << line.message;
        EXPECT_EQ(line.options.style, style) << joined(args);
    }
}

struct default_case {
    std::vector<std::string> args;
    int width;
    uint16_t channel_mask;
    bool fold;
};

// What the options left out mean: the width follows the writer, and the
// drum channel is read only when asked for by --drums or by naming it.
TEST(options_left_out, settle_by_fingering_and_format)
{
    const default_case cases[] = {
        {{}, 80, 0xFDFF, true},
        {{"--fingering", "classic"}, 26, 0xFDFF, true},
        {{"--fingering", "classic", "--format", "json"}, 80, 0xFDFF, true},
        {{"--fingering", "classic", "-w", "12"}, 12, 0xFDFF, true},
        {{"--drums", "--no-fold"}, 80, 0xFFFF, false},
        {{"--channels", "10"}, 80, 0x0200, true},
        {{"--channels", "1,3-4"}, 80, 0x000D, true},
        {{"--channels", "1-16"}, 80, 0xFFFF, true},
        {{"--channels", "9,11", "--drums"}, 80, 0x0500, true},
    };
    for (const default_case& c : cases) {
        const command_line line = parse(c.args);
        ASSERT_EQ(line.verdict, command_line_verdict::run) << joined(c.args) << ": " << line.message;
        EXPECT_EQ(line.options.width, c.width) << joined(c.args);
        EXPECT_EQ(line.options.channel_mask, c.channel_mask) << joined(c.args);
        EXPECT_EQ(line.options.fold, c.fold) << joined(c.args);
    }
}

// The --help text is written by hand; every option it lists has a row and
// every row is listed, with a value named exactly when the row takes one.
TEST(help_text, lists_every_row_of_the_option_table)
{
    std::set<std::string> listed;
    std::istringstream lines(help_text());
    const std::regex option_line(R"(^  (-\w, |    )(--[a-z-]+)(=\S+)?  .*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, option_line))
            continue;
        const std::string name = match[2];
        listed.insert(name);
        const option_row* row = find_option(name);
        ASSERT_NE(row, nullptr) << line;
        EXPECT_EQ(match[3].matched, row->value != option_value::none) << line;
        if (match[1].str() != "    ") {
            EXPECT_EQ(find_option(match[1].str().substr(0, 2)), row) << line;
        }
    }
    for (const option_row& row : option_rows())
        EXPECT_EQ(listed.count(std::string(long_name(row))), 1u) << row.names;
}

}
