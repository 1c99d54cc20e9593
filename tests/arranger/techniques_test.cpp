// Techniques read from the MIDI through the real quintaro: each small song
// below carries one (a bend, a bend and release, a pre-bend, a bend under
// a wider bend range, a hammer-on and a pull-off, slides, vibrato from
// the modulation wheel and from small periodic bends), and its text (or
// JSON) is compared byte for byte with tests/arranger/expected/NAME;
// every text case must also pass --check. Then the check's side: a
// doctored technique is refused, and over generated songs full of wheel
// events and legato every note is still accounted for.
//
// QUINTARO_UPDATE_GOLDEN=1 rewrites the expected files from this build's
// runs; read every changed file before committing it.
#include <cstdlib>
#include <gtest/gtest.h>

#include <random>

#include "score/score.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"
#include "tests/support/midi_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

constexpr int guitar_program = 25;  // Acoustic Guitar (steel), General MIDI 26
constexpr int centre = 8192;

bytes program(int p) { return vlq(0) + bytes{0xC0, static_cast<uint8_t>(p)}; }

// A format-0 song at 96 ticks a quarter note on a guitar program.
bytes song(const bytes& events, int prog = guitar_program)
{
    return midi_file_of(0, 96, {program(prog) + events + end_of_track()});
}

// One note of a quarter note with the wheel at `values` (each after
// `step` ticks), struck at `start` and centred after it.
bytes wheel_note(int key, int start, std::initializer_list<int> values, uint32_t step = 16)
{
    bytes e = pitch_wheel(0, 0, start) + note_on(0, 0, key, 100);
    uint32_t used = 0;
    for (int v : values) {
        e = e + pitch_wheel(step, 0, v);
        used += step;
    }
    return e + note_off(96 - used, 0, key) + pitch_wheel(0, 0, centre);
}

// Two notes on one channel, the second struck 6 ticks before the first ends.
bytes legato(int first, int second)
{
    return note_on(0, 0, first, 100) + note_on(90, 0, second, 100) + note_off(6, 0, first) + note_off(90, 0, second) +
           note_off(96, 0, second);
}

struct technique_case {
    const char* name;
    bytes file;
    std::vector<std::string> must_show;
    std::vector<std::string> args = {};
    const char* extension = ".txt";
};
void PrintTo(const technique_case& c, std::ostream* out) { *out << c.name; }

std::vector<technique_case> cases()
{
    // A4 (69) lies at fret 5 of the high e string.
    return {
        {"technique_bend", song(wheel_note(69, centre, {12288, 16383})), {"5b7-"}},
        {"technique_bend_release", song(wheel_note(69, centre, {16383, 12288, centre})), {"5b7r5"}},
        {"technique_pre_bend", song(wheel_note(69, 16383, {16383, centre})), {"5pb7r5"}},
        // Twelve semitones of range: a quarter of the wheel's upper half is 3.
        {"technique_bend_range", song(bend_range(0, 0, 12) + wheel_note(69, centre, {10240})), {"5b8-"}},
        {"technique_hammer_pull", song(legato(60, 62) + legato(62, 60)), {"1h3", "3p1"}},
        // A5 and C#6 lie on the e string only; four frets apart is past the hand's reach.
        {"technique_slide", song(legato(81, 85) + legato(85, 81)), {"17/21", "21\\17"}},
        // A wheel ramp that ends at the next note's pitch as that note starts.
        {"technique_slide_ramp",
         song(note_on(0, 0, 81, 100) + pitch_wheel(30, 0, 10240) + pitch_wheel(30, 0, 16383) + note_off(36, 0, 81) +
              pitch_wheel(0, 0, centre) + note_on(0, 0, 83, 100) + note_off(96, 0, 83)),
         {"17/19"}},
        {"technique_vibrato",
         song(controller(0, 0, 1, 64) + note_on(0, 0, 69, 100) + note_off(96, 0, 69) + controller(0, 0, 1, 0) +
              wheel_note(69, centre, {8600, 7800, 8600, 7800, 8600})),
         {"5~-5~"}},
        // Turned off, the same bend and legato are plain frets.
        {"technique_off", song(legato(60, 62) + wheel_note(62, centre, {16383, centre})), {"-1-3-3-"},
         {"--techniques", "off"}},
        // Legato on a piano program is played as struck notes.
        {"technique_legato_piano", song(legato(60, 62), 0), {"1-3"}},
        {"technique_json", song(legato(60, 62) + wheel_note(69, centre, {16383, centre})),
         {"\"technique\": {\"kind\": \"bend_release\", \"bend\": 2, \"release\": 0, \"vibrato\": false}",
          "\"technique\": {\"kind\": \"hammer_on\", \"vibrato\": false}"},
         {"--format", "json"},
         ".json"},
    };
}

bool updating() { return std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr; }

program_result run_quintaro(const scratch_directory& dir, const std::string& file, std::vector<std::string> args)
{
    program_request request;
    request.program = QUINTARO_PROGRAM;
    request.args = std::move(args);
    request.args.push_back(file);
    request.directory = dir.path();
    request.seconds = 60;
    return run_program(request);
}

class techniques : public testing::TestWithParam<technique_case> {};

// Show that each technique in a song's MIDI is written where a guitarist
// reads it, and that the text still proves itself.
TEST_P(techniques, are_written_as_expected_and_pass_the_check)
{
    const technique_case& c = GetParam();
    scratch_directory dir;
    const std::string file = std::string(c.name) + ".mid";
    write_bytes(dir / file, c.file);
    const program_result run = run_quintaro(dir, file, c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    for (const std::string& piece : c.must_show)
        EXPECT_NE(run.output.find(piece), std::string::npos) << "the output does not show: " << piece << "\n" << run.output;
    const std::string expected = std::string(QUINTARO_SOURCE_DIR) + "/tests/arranger/expected/" + c.name + c.extension;
    if (updating())
        write_text(expected, run.output);
    else
        EXPECT_EQ(run.output, read_text(expected));
    if (std::string(c.extension) == ".txt") {
        std::vector<std::string> check = c.args;
        check.push_back("--check");
        const program_result checked = run_quintaro(dir, file, check);
        EXPECT_EQ(checked.status, 0) << checked.errors;
    }
}

INSTANTIATE_TEST_SUITE_P(songs, techniques, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<technique_case>& info) { return std::string(info.param.name); });

std::string text_of(const score& s, const playable_request& request)
{
    std::string text;
    write_playable_text(s, request, [&](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

playable_request default_request()
{
    playable_request r;
    r.text.line_end = "\n";
    r.file_name = "song.mid";
    return r;
}

// A line of the text holding `piece`, with `piece` replaced.
bool doctor(std::string& text, const std::string& piece, const std::string& instead)
{
    const size_t at = text.find(piece);
    if (at == std::string::npos)
        return false;
    text.replace(at, piece.size(), instead);
    return true;
}

TEST(technique_check, refuses_a_technique_the_midi_does_not_make)
{
    const bytes file = song(legato(60, 62) + legato(62, 60) + wheel_note(62, centre, {16383, centre}));
    const score_reading r = read_score(file.data(), file.size());
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    const playable_request request = default_request();
    const std::string text = text_of(r.value, request);
    ASSERT_TRUE(check_playable_text(text, r.value, request).ok) << check_playable_text(text, r.value, request).mismatch;
    ASSERT_NE(text.find("3b5r3"), std::string::npos) << text;
    struct doctored {
        const char* what;
        std::string piece, instead, says;
    };
    // Each keeps the columns aligned: the same number of characters.
    const std::vector<doctored> table = {
        {"a bend to another fret", "3b5r3", "3b6r3", "the pitch wheel makes no such bend"},
        {"a release that is none", "3b5r3", "3b5--", "the pitch wheel makes no such bend"},
        {"a pre-bend that is a bend", "3b5r3", "3pb5-", "the pitch wheel makes no such bend"},
        {"a bend down", "3b5r3", "3b2r1", "does not go up and back"},
        {"a pull-off up", "1h3", "1p3", "not a higher one"},
        {"a hammer-on down", "3p1", "3h1", "not a lower one"},
        {"the bend's fret is still a pitch", "3b5r3", "4b5r4", "sounds"},
    };
    for (const doctored& d : table) {
        std::string bad = text;
        ASSERT_TRUE(doctor(bad, d.piece, d.instead)) << d.what << "\n" << text;
        const text_check_result checked = check_playable_text(bad, r.value, request);
        EXPECT_FALSE(checked.ok) << d.what;
        EXPECT_NE(checked.mismatch.find(d.says), std::string::npos) << d.what << ": " << checked.mismatch;
    }
}

// Random guitar songs of legato runs and wheel gestures: whatever the
// techniques, the text proves itself, so every note is accounted for and
// every printed fret is its note's.
TEST(technique_check, every_note_is_accounted_for_over_generated_songs)
{
    std::mt19937 random(22);
    for (int round = 0; round < 60; ++round) {
        bytes events = bend_range(0, 0, 1 + static_cast<int>(random() % 12));
        size_t notes = 0;
        for (int i = 0; i < 40; ++i) {
            const int key = 45 + static_cast<int>(random() % 40);
            switch (random() % 4) {
            case 0:
                events = events + legato(key, key + static_cast<int>(random() % 9) - 4);
                notes += 2;
                break;
            case 1:
                events = events + wheel_note(key, static_cast<int>(random() % 16384),
                                             {static_cast<int>(random() % 16384), static_cast<int>(random() % 16384)});
                ++notes;
                break;
            case 2:
                events = events + controller(0, 0, 1, static_cast<int>(random() % 128)) + note_on(0, 0, key, 90) +
                         note_on(0, 0, key + 4, 90) + note_off(48, 0, key) + note_off(0, 0, key + 4);
                notes += 2;
                break;
            default:
                events = events + wheel_note(key, centre, {8300, 8000, 8300, 8000, 8300}, 8);
                ++notes;
            }
        }
        const bytes file = song(events, 24 + static_cast<int>(random() % 8));
        const score_reading r = read_score(file.data(), file.size());
        ASSERT_EQ(r.grade, score_grade::complete) << r.message;
        ASSERT_EQ(r.value.tracks[0].notes.size(), notes);
        playable_request request = default_request();
        request.arrange.span = 2 + static_cast<int>(random() % 4);
        const std::string text = text_of(r.value, request);
        const text_check_result checked = check_playable_text(text, r.value, request);
        ASSERT_TRUE(checked.ok) << "round " << round << ": " << checked.mismatch << "\n" << text;
        EXPECT_EQ(checked.notes_checked, notes);
    }
}

}  // namespace
