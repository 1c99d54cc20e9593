// The playable text: its layout on small arrangements made by hand (exact
// bytes), and its check, which must pass on whatever the writer writes for
// any file and find what is wrong in a text that was changed.
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/midi_generator.h"
#include "tests/support/midi_builder.h"

namespace {

// ---- arrangements made by hand ---------------------------------------------

arranged_note played(int pitch, int string, int fret)
{
    return {0, static_cast<uint8_t>(pitch), static_cast<uint8_t>(pitch), 0, note_fate::played, drop_reason::none,
            static_cast<uint8_t>(string), static_cast<uint8_t>(fret)};
}

arranged_note folded(int pitch, int octaves, int string, int fret)
{
    arranged_note n = played(pitch, string, fret);
    n.sounding = static_cast<uint8_t>(pitch + 12 * octaves);
    n.fold = static_cast<int8_t>(octaves);
    n.fate = note_fate::folded;
    return n;
}

arranged_note dropped(int pitch, drop_reason why)
{
    return {0, static_cast<uint8_t>(pitch), static_cast<uint8_t>(pitch), 0, note_fate::dropped, why, 0, 0};
}

struct column_of {
    uint64_t bar;
    std::vector<arranged_note> notes;
    int32_t chord = -1;
};

// The track with its columns' notes laid out and counted as the arranger does.
arranged_track track_of(std::vector<column_of> columns, std::vector<std::string> names = {})
{
    arranged_track t;
    t.chord_names = std::move(names);
    uint64_t tick = 0;
    for (column_of& c : columns) {
        t.columns.push_back({tick, c.bar, static_cast<uint32_t>(t.notes.size()), static_cast<uint32_t>(c.notes.size()), c.chord});
        tick += 24;
        for (arranged_note& n : c.notes) {
            n.source = static_cast<uint32_t>(t.notes.size());
            t.notes.push_back(n);
            switch (n.fate) {
            case note_fate::played: ++t.counts.played; break;
            case note_fate::folded:
                ++t.counts.folded;
                ++t.counts.folded_by[static_cast<size_t>(n.fold < 0 ? -n.fold : n.fold)];
                break;
            case note_fate::merged: ++t.counts.merged; break;
            case note_fate::dropped:
                ++t.counts.dropped;
                ++t.counts.dropped_by[static_cast<size_t>(n.reason)];
                break;
            }
        }
    }
    return t;
}

score score_named(std::string name, int program = 24)
{
    score s;
    s.tracks.resize(1);
    s.tracks[0].name = std::move(name);
    s.tracks[0].programs.push_back({0, 0, static_cast<uint8_t>(program)});
    return s;
}

playable_request sounding_request()
{
    playable_request r;
    r.file_name = "song.mid";
    r.arrange.octave = octave_choice::sounding;
    return r;
}

std::string text_of(const score& s, const playable_request& r, const arranged_track& t)
{
    std::string text;
    write_track_text(s, r, t, [&](std::string_view piece) { text += piece; });
    return text;
}

const char* const header =
    "File: song.mid\n"
    "Track 1: Guitar (Acoustic Guitar (nylon))\n"
    "Tuning: standard (E2 A2 D3 G3 B3 E4)\n"
    "Capo: none\n"
    "Tempo: 120 bpm\n"
    "Meter: 4/4\n"
    "Octave: sounding\n";

arranged_track open_c(uint64_t bar = 0)
{
    return track_of({{bar, {played(64, 1, 0), played(60, 2, 1), played(55, 3, 0), played(52, 4, 2), played(48, 5, 3)}, 0}},
                    {"C"});
}

TEST(PlayableText, OpenCChordInOneBar)
{
    EXPECT_EQ(text_of(score_named("Guitar"), sounding_request(), open_c()),
              std::string(header) +
                  "\n"
                  "   C\n"
                  "e|-0-|\n"
                  "B|-1-|\n"
                  "G|-0-|\n"
                  "D|-2-|\n"
                  "A|-3-|\n"
                  "E|---|\n"
                  "\n"
                  "Notes: 5 - 5 played\n");
}

TEST(PlayableText, TwoDigitFretsWidenTheirColumnOnEveryString)
{
    arranged_track t = track_of({{0, {played(76, 1, 12), played(62, 2, 3)}},
                                 {0, {played(67, 1, 3)}},
                                 {0, {played(83, 1, 19), played(50, 4, 0)}}});
    EXPECT_EQ(text_of(score_named("Guitar"), sounding_request(), t),
              std::string(header) +
                  "\n"
                  "e|-12-3-19-|\n"
                  "B|-3-------|\n"
                  "G|---------|\n"
                  "D|------0--|\n"
                  "A|---------|\n"
                  "E|---------|\n"
                  "\n"
                  "Notes: 5 - 5 played\n");
}


TEST(PlayableText, BarLinesFollowTheColumnsBarsWithEmptyBarsAndLongRunsCounted)
{
    score s = score_named("Guitar");
    s.meters = {{0, 4, 2}, {192, 3, 2}};
    arranged_track t = track_of({{0, {played(64, 1, 0)}}, {0, {played(65, 1, 1)}}, {2, {played(67, 1, 3)}},
                                 {8, {played(69, 1, 5)}}});
    std::string expected = header;
    expected.replace(expected.find("4/4"), 3, "4/4, changes");
    EXPECT_EQ(text_of(s, sounding_request(), t), expected +
                                                     "\n"
                                                     "e|-0-1-|--|-3-|-(5)-|-5-|\n"
                                                     "B|-----|--|---|-(5)-|---|\n"
                                                     "G|-----|--|---|-(5)-|---|\n"
                                                     "D|-----|--|---|-(5)-|---|\n"
                                                     "A|-----|--|---|-(5)-|---|\n"
                                                     "E|-----|--|---|-(5)-|---|\n"
                                                     "\n"
                                                     "Notes: 4 - 4 played\n");
}

// Whole bars while one fits a line; a bar longer than a line breaks
// between columns, and the line after it goes on without a bar line.
TEST(PlayableText, WrapsAtTheWidthAtBarLinesOrElseBetweenColumns)
{
    playable_request narrow = sounding_request();
    narrow.text.width = 20;
    std::vector<column_of> columns;
    for (int i = 0; i < 6; ++i)
        columns.push_back({static_cast<uint64_t>(i / 3), {played(60 + i, 2, 1 + i)}});
    for (int i = 0; i < 10; ++i)
        columns.push_back({2, {played(64 + i, 1, i)}});
    EXPECT_EQ(text_of(score_named("Guitar"), narrow, track_of(columns)), std::string(header) +
                                                                            "\n"
                                                                            "e|-------|-------|\n"
                                                                            "B|-1-2-3-|-4-5-6-|\n"
                                                                            "G|-------|-------|\n"
                                                                            "D|-------|-------|\n"
                                                                            "A|-------|-------|\n"
                                                                            "E|-------|-------|\n"
                                                                            "\n"
                                                                            "e|-0-1-2-3-4-5-6-7-\n"
                                                                            "B|-----------------\n"
                                                                            "G|-----------------\n"
                                                                            "D|-----------------\n"
                                                                            "A|-----------------\n"
                                                                            "E|-----------------\n"
                                                                            "\n"
                                                                            "e-8-9-|\n"
                                                                            "B-----|\n"
                                                                            "G-----|\n"
                                                                            "D-----|\n"
                                                                            "A-----|\n"
                                                                            "E-----|\n"
                                                                            "\n"
                                                                            "Notes: 16 - 16 played\n");
}

TEST(PlayableText, CapoInTheHeaderAndFretsCountedFromIt)
{
    playable_request capo = sounding_request();
    capo.arrange.instrument.capo = 2;
    arranged_track d_shape =
        track_of({{0, {played(66, 1, 0), played(62, 2, 1), played(57, 3, 0), played(54, 4, 2), played(50, 5, 3)}, 0}},
                 {"D"});
    std::string expected = header;
    expected.replace(expected.find("Capo: none"), 10, "Capo: 2");
    EXPECT_EQ(text_of(score_named("Guitar"), capo, d_shape), expected +
                                                                 "\n"
                                                                 "   D\n"
                                                                 "e|-0-|\n"
                                                                 "B|-1-|\n"
                                                                 "G|-0-|\n"
                                                                 "D|-2-|\n"
                                                                 "A|-3-|\n"
                                                                 "E|---|\n"
                                                                 "\n"
                                                                 "Notes: 5 - 5 played\n");
}

// A name shows where its chord begins; the next column steps aside when
// names would touch, and a chord that goes on is not named again.
TEST(PlayableText, ChordNamesAboveTheirColumnsNeverOverlap)
{
    auto g_chord = [] {
        return std::vector<arranged_note>{played(64, 1, 0), played(59, 2, 0), played(55, 3, 0),
                                          played(50, 4, 0), played(47, 5, 2), played(43, 6, 3)};
    };
    arranged_track t =
        track_of({{0, {played(64, 1, 0), played(60, 2, 1), played(55, 3, 0), played(52, 4, 2), played(45, 5, 0)}, 0},
                  {0, {played(67, 1, 3)}},
                  {0, {played(62, 2, 3), played(55, 3, 0), played(47, 5, 2)}, 1},
                  {0, g_chord(), 2},
                  {1, g_chord(), 2}},
                 {"Am7", "G/B", "G"});
    EXPECT_EQ(text_of(score_named("Guitar"), sounding_request(), t), std::string(header) +
                                                                         "\n"
                                                                         "   Am7 G/B G\n"
                                                                         "e|-0-3-----0-|-0-|\n"
                                                                         "B|-1---3---0-|-0-|\n"
                                                                         "G|-0---0---0-|-0-|\n"
                                                                         "D|-2-------0-|-0-|\n"
                                                                         "A|-0---2---2-|-2-|\n"
                                                                         "E|---------3-|-3-|\n"
                                                                         "\n"
                                                                         "Notes: 21 - 21 played\n");
}

TEST(PlayableText, MarksLineShowsFoldsAndDropsUnderTheirColumns)
{
    playable_request marked = sounding_request();
    marked.text.marks = true;
    marked.text.chord_diagrams = true;
    arranged_track t = track_of(
        {{0, {played(64, 1, 0), folded(28, 1, 6, 0), dropped(60, drop_reason::too_many_pitches)}},
         {0, {played(76, 1, 12), folded(98, -2, 2, 15)}},
         {0, {folded(28, 3, 1, 0), dropped(20, drop_reason::out_of_range)}},
         {0, {played(64, 1, 0), played(60, 2, 1), played(55, 3, 0), played(52, 4, 2), played(48, 5, 3)}, 0}},
        {"C"});
    EXPECT_EQ(text_of(score_named("Guitar"), marked, t),
              std::string(header) +
                  "\n"
                  "            C\n"
                  "e|-0---12-0-0-|\n"
                  "B|-----15---1-|\n"
                  "G|----------0-|\n"
                  "D|----------2-|\n"
                  "A|----------3-|\n"
                  "E|-0----------|\n"
                  "   ^1x v2 ^3?\n"
                  "\n"
                  "Chords (strings 6 to 1):\n"
                  "  C  x 3 2 0 1 0\n"
                  "\n"
                  "Notes: 12 - 7 played, 3 folded (1 by 1 octave, 1 by 2 octaves, 1 by 3 octaves), "
                  "2 dropped (1 out of range, 1 too many pitches)\n");
}

TEST(PlayableText, LinesEndAsAsked)
{
    playable_request crlf = sounding_request();
    crlf.text.line_end = "\r\n";
    EXPECT_EQ(text_of(score_named(""), crlf, open_c()),
              "File: song.mid\r\nTrack 1 (Acoustic Guitar (nylon))\r\nTuning: standard (E2 A2 D3 G3 B3 E4)\r\n"
              "Capo: none\r\nTempo: 120 bpm\r\nMeter: 4/4\r\nOctave: sounding\r\n\r\n"
              "   C\r\ne|-0-|\r\nB|-1-|\r\nG|-0-|\r\nD|-2-|\r\nA|-3-|\r\nE|---|\r\n\r\nNotes: 5 - 5 played\r\n");
}

TEST(PlayableText, HeaderNamesTheTuningTempoAndOctaveChosen)
{
    score s = score_named("Bass & more\x01");
    s.tempos = {{0, 600000}, {960, 400000}};
    s.meters = {{0, 6, 3}};
    playable_request r = sounding_request();
    r.arrange.octave = octave_choice::automatic;
    r.arrange.transpose = -3;
    std::string error;
    ASSERT_TRUE(parse_tuning("open-d", r.arrange.instrument, error)) << error;
    arranged_track none;
    none.octave_shift = -1;
    none.counts.left_out = 14;
    EXPECT_EQ(text_of(s, r, none), "File: song.mid\n"
                                   "Track 1: Bass & more? (Acoustic Guitar (nylon))\n"
                                   "Tuning: " + r.arrange.instrument.tuning + " (D2 A2 D3 F#3 A3 D4)\n"
                                   "Capo: none\n"
                                   "Transpose: -3 semitones\n"
                                   "Tempo: 100 bpm, changes\n"
                                   "Meter: 6/8\n"
                                   "Octave: auto: an octave down\n"
                                   "No notes on the arranged channels; 14 drum notes left out\n");
    // Open D's strings: the high one shares its letter with two others.
    EXPECT_EQ(text_of(s, r, open_c()).find("d |-0-|\nA |-1-|\nF#|-0-|\nD |-2-|\nA |-3-|\nD |---|\n") !=
                  std::string::npos,
              true);
}

}  // namespace
