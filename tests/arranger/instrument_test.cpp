// Instruments other than the six-string guitar through the real quintaro:
// golden outputs of small songs on a bass, a re-entrant ukulele, a
// seven-string guitar and a banjo, and properties over generated files on
// a ukulele in G C E A and a seven-string in B E A D G B E, read from the
// JSON independently of the program's own --check.
//
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files from this build's
// runs instead; read every changed file before committing it.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "bench/midi_generator.h"
#include "tests/arranger/songs.h"
#include "tests/support/json_reader.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr uint64_t eighth = 48, quarter = 96, whole = 384;

struct instrument_case {
    const char* name;                 // of the test, the MIDI file and tests/arranger/expected/instrument_NAME
    bytes song;
    std::vector<std::string> args;    // before the file's name
    const char* extension = ".txt";
    std::vector<std::string> must_show = {};  // pieces of the output it must hold, so a wrong golden cannot pass unseen
};

void PrintTo(const instrument_case& c, std::ostream* out) { *out << c.name; }

bool updating() { return std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr; }

program_result run_quintaro(const scratch_directory& dir, std::vector<std::string> args, const std::string& file)
{
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = std::move(args);
    request.args.push_back(file);
    request.directory = dir.path();
    request.seconds = under_address_sanitizer ? 600 : 120;
    return run_program(request);
}

// E1 G1 A1 B1 D2 E2 and down again in eighths, as an electric bass
// (program 34 counted from 1): the low E is the bass's open fourth string,
// which a guitar can only play an octave up.
bytes bass_line()
{
    return song_of(melody(0, eighth, {28, 31, 33, 35, 38, 40, 38, 35, 33, 31, 28, 28}), {}, 96, 33);
}

// A ukulele's C chord, 0 0 0 3 from string 4 to 1: G4 C4 E4 C5. The open
// G4 of string 4 lies above the C4 of string 3, so the lowest note of the
// chord is on string 3.
bytes ukulele_c_chord() { return song_of(chord(0, whole, {60, 64, 67, 72})); }

// A low-B riff: B1 B1 D2 B1 E2 B1 F#2 G2, the seven-string's open B.
bytes low_b_riff() { return song_of(melody(0, eighth, {35, 35, 38, 35, 40, 35, 42, 43})); }

// A forward roll in G over two bars (strings 3 2 5 1 3 2 5 1 in eighths:
// G3 B3 G4 D4), then with the top note lifted to A4, which the short fifth
// string could give only at its missing second fret.
bytes banjo_roll()
{
    return song_of(melody(0, eighth, {55, 59, 67, 62, 55, 59, 67, 62, 55, 59, 67, 69, 55, 59, 67, 69}));
}

// A bass line under a guitar's chord, as two tracks of one file: the bass
// (program 34) on track 2, the guitar (program 26) on track 3.
bytes bass_and_guitar()
{
    const auto track = [](int program, const std::vector<timed_note>& notes) {
        bytes out = {0x00, 0xC0, static_cast<uint8_t>(program)};  // at tick 0 on channel 1
        uint64_t now = 0;
        for (const timed_note& n : notes) {
            out = out + note_on(static_cast<uint32_t>(n.onset - now), 0, n.key, 90) +
                  note_off(static_cast<uint32_t>(n.length), 0, n.key);
            now = n.onset + n.length;
        }
        return out + end_of_track();
    };
    return midi_file_of(1, 96, {time_signature(0, 4, 2) + end_of_track(), track(33, melody(0, quarter, {28, 33, 31, 26})),
                                track(25, melody(0, quarter, {64, 67, 69, 71}))});
}

class instrument_golden : public testing::TestWithParam<instrument_case> {};

// Show that each instrument's tab, JSON and MusicXML are exactly the
// expected bytes, and hold what makes them right.
TEST_P(instrument_golden, prints_exactly_the_expected_bytes)
{
    const instrument_case& c = GetParam();
    scratch_directory dir;
    const std::string file = std::string(c.name) + ".mid";
    write_bytes(dir / file, c.song);
    const program_result run = run_quintaro(dir, c.args, file);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    for (const std::string& piece : c.must_show)
        EXPECT_NE(run.output.find(piece), std::string::npos) << "the output does not show: " << piece << "\n" << run.output;
    const std::string expected = std::string(QUINTARO_SOURCE_DIR) + "/tests/arranger/expected/instrument_" + c.name + c.extension;
    if (updating()) {
        write_text(expected, run.output);
        return;
    }
    EXPECT_EQ(run.output, read_text(expected));
    if (std::string(c.extension) == ".txt" && std::find(c.args.begin(), c.args.end(), "--suggest") == c.args.end()) {
        std::vector<std::string> checked = c.args;
        checked.push_back("--check");
        EXPECT_EQ(run_quintaro(dir, checked, file).status, 0) << c.name << ": --check";
    }
}

INSTANTIATE_TEST_SUITE_P(quintaro, instrument_golden, testing::Values(
    instrument_case{"bass_line", bass_line(), {"--instrument", "bass"}, ".txt",
                    {"Instrument: bass (4 strings)\n", "Tuning: standard (E1 A1 D2 G2)\n", "Octave: auto: sounding\n",
                     "E|-0-3-", "Notes: 12 - 12 played\n"}},
    instrument_case{"bass_line_json", bass_line(), {"--instrument", "bass", "--format", "json"}, ".json",
                    {"\"instrument\": \"bass\", \"strings\": 4, \"tuning\": \"standard\", \"open\": [28, 33, 38, 43]"}},
    instrument_case{"bass_line_five_strings", bass_line(), {"--instrument", "bass-5", "--tuning", "B0 E1 A1 D2 G2"}, ".txt",
                    {"Instrument: bass-5 (5 strings)\n", "Tuning: B0 E1 A1 D2 G2\n", "\nB|"}},
    instrument_case{"bass_suggest", bass_line(), {"--instrument", "bass", "--suggest"}, ".txt",
                    {"#  Tuning", "\n1  standard "}},
    instrument_case{"ukulele_chord", ukulele_c_chord(), {"--instrument", "ukulele"}, ".txt",
                    {"Tuning: standard (G4 C4 E4 A4)\n", "A|-3-|", "E|-0-|", "C|-0-|", "G|-0-|"}},
    instrument_case{"ukulele_chord_musicxml", ukulele_c_chord(), {"--instrument", "ukulele", "--format", "musicxml"},
                    ".musicxml",
                    {"<staff-lines>4</staff-lines>\n          <staff-tuning line=\"1\">\n            "
                     "<tuning-step>G</tuning-step>\n            <tuning-octave>4</tuning-octave>"}},
    instrument_case{"seven_string_riff", low_b_riff(), {"--instrument", "guitar-7"}, ".txt",
                    {"Tuning: standard (B1 E2 A2 D3 G3 B3 E4)\n", "e|", "\nB|-0-0-3-0-"}},
    instrument_case{"banjo_roll", banjo_roll(), {"--instrument", "banjo"}, ".txt",
                    {"Tuning: open-g (G4 D3 G3 B3 D4)\n", "\ng|-----0-------0---|-----0-------0---|", "D|-------0-------0-|-------7-------7-|"}},
    instrument_case{"auto", bass_and_guitar(), {"--instrument", "auto"}, ".txt",
                    {"Track 2 (Electric Bass (finger))\nInstrument: bass (4 strings)\nTuning: standard (E1 A1 D2 G2)\n",
                     "Track 3 (Acoustic Guitar (steel))\nInstrument: guitar (6 strings)\n"}},
    instrument_case{"auto_json", bass_and_guitar(), {"--instrument", "auto", "--format", "json"}, ".json",
                    {"\"instrument\": \"auto\"", "\"guitar\": {\"instrument\": \"bass\", \"strings\": 4"}},
    // Each part's staff is tuned as its own instrument, as its frets were
    // found: the bass's four lines, then the guitar's six.
    instrument_case{"auto_musicxml", bass_and_guitar(), {"--instrument", "auto", "--format", "musicxml"}, ".musicxml",
                    {"<staff-lines>4</staff-lines>\n          <staff-tuning line=\"1\">\n            "
                     "<tuning-step>E</tuning-step>\n            <tuning-octave>1</tuning-octave>",
                     "<staff-lines>6</staff-lines>"}}),
    [](const testing::TestParamInfo<instrument_case>& info) { return std::string(info.param.name); });

// Show that a banjo's short fifth string never takes a fret below the one
// it starts at, and that the header's instrument lines are only there
// when an instrument was asked for.
TEST(instrument, the_short_string_and_the_header)
{
    scratch_directory dir;
    write_bytes(dir / "roll.mid", banjo_roll());
    const program_result banjo = run_quintaro(dir, {"--instrument", "banjo", "--format", "json"}, "roll.mid");
    ASSERT_EQ(banjo.status, 0) << banjo.errors;
    const json_value doc = json_reader::read(banjo.output);
    for (const json_value& column : doc["tracks"][0]["columns"].items) {
        for (const json_value& n : column["notes"].items) {
            if (!n["string"].is_null() && n["string"].integer() == 5) {
                EXPECT_TRUE(n["fret"].integer() == 0 || n["fret"].integer() >= 5) << "fret " << n["fret"].integer();
            }
        }
    }

    write_bytes(dir / "chord.mid", ukulele_c_chord());
    const program_result guitar = run_quintaro(dir, {}, "chord.mid");
    ASSERT_EQ(guitar.status, 0) << guitar.errors;
    EXPECT_EQ(guitar.output.find("Instrument:"), std::string::npos);
    EXPECT_NE(guitar.output.find("\ne|"), std::string::npos);
}

// ---- properties over generated files ------------------------------------

struct property_case {
    const char* name;
    std::vector<std::string> args;
    int strings;
};

void PrintTo(const property_case& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> generated_files(const scratch_directory& dir, uint64_t count)
{
    std::vector<std::string> files;
    for (uint64_t seed = 1; seed <= count; ++seed) {
        generator_options options;
        options.seed = seed * 7919;
        options.tracks = static_cast<uint32_t>(1 + seed % 3);
        options.notes_per_track = static_cast<uint32_t>(100 + (seed * 53) % 600);
        options.small = seed % 4 == 0;
        const std::string name = "generated-" + std::to_string(seed) + ".mid";
        write_bytes(dir / name, generate_midi(options).bytes);
        files.push_back(name);
    }
    return files;
}

class instrument_property : public testing::TestWithParam<property_case> {};

// Show that on the instrument every printed fret sounds its note (the
// program's own --check), and, read from the JSON alone, that every note
// on a string sounds the pitch it claims through the header's open
// strings, no column uses a string twice, and every note is accounted
// for.
TEST_P(instrument_property, every_fret_sounds_its_note_and_no_string_is_used_twice)
{
    const property_case& c = GetParam();
    scratch_directory dir;
    const std::vector<std::string> files = generated_files(dir, 30);
    for (const std::string& file : files) {
        std::vector<std::string> checked = c.args;
        checked.push_back("--check");
        const program_result check = run_quintaro(dir, checked, file);
        EXPECT_EQ(check.status, 0) << file << ": " << check.errors;

        std::vector<std::string> json = c.args;
        json.insert(json.end(), {"--format", "json"});
        const program_result run = run_quintaro(dir, json, file);
        ASSERT_EQ(run.status, 0) << file << ": " << run.errors;
        const json_value doc = json_reader::read(run.output);
        const json_value& g = doc["guitar"];
        ASSERT_EQ(g["open"].size(), static_cast<size_t>(c.strings)) << file;
        const int capo = static_cast<int>(g["capo"].integer());
        for (const json_value& track : doc["tracks"].items) {
            uint64_t seen = 0;
            for (const json_value& column : track["columns"].items) {
                unsigned used = 0;
                for (const json_value& n : column["notes"].items) {
                    ++seen;
                    if (n["string"].is_null())
                        continue;
                    const int string = static_cast<int>(n["string"].integer());
                    ASSERT_GE(string, 1) << file;
                    ASSERT_LE(string, c.strings) << file;
                    EXPECT_FALSE((used >> string) & 1u) << file << ": string " << string << " twice at tick "
                                                        << column["tick"].integer();
                    used |= 1u << string;
                    const int open = static_cast<int>(g["open"][static_cast<size_t>(c.strings - string)].integer());
                    EXPECT_EQ(open + capo + n["fret"].integer(), n["sounding"].integer()) << file;
                }
            }
            const json_value& counts = track["counts"];
            EXPECT_EQ(counts["played"].integer() + counts["folded"].integer() + counts["merged"].integer() +
                          counts["dropped"].integer(),
                      static_cast<int64_t>(seen))
                << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(quintaro, instrument_property, testing::Values(
    property_case{"ukulele_gcea", {"--instrument", "ukulele"}, 4},
    property_case{"seven_string", {"--tuning", "B1 E2 A2 D3 G3 B3 E4"}, 7},
    property_case{"banjo", {"--instrument", "banjo", "--capo", "2"}, 5},
    property_case{"bass_auto", {"--instrument", "bass-5"}, 5}),
    [](const testing::TestParamInfo<property_case>& info) { return std::string(info.param.name); });

}  // namespace
