// The playable text: its layout on small arrangements made by hand (exact
// bytes), and its check, which must pass on whatever the writer writes for
// any file and find what is wrong in a text that was changed.
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "arranger/guitar.h"
#include "bench/midi_generator.h"
#include "tests/support/midi_builder.h"

namespace {

using ::testing::StartsWith;

// ---- arrangements made by hand ---------------------------------------------

arranged_note played(int pitch, int string, int fret)
{
    // The written and the sounding pitch start out equal, with no octave fold; folded() changes
    // both facts afterwards. Nothing checks that string and fret really give the pitch, so the
    // caller must work that out.
    return {0, static_cast<uint8_t>(pitch), static_cast<uint8_t>(pitch), 0, note_fate::played, drop_reason::none,
            static_cast<uint8_t>(string), static_cast<uint8_t>(fret)};
}

// A note moved by whole octaves, negative for down. The pitch is the file's, while string and fret
// are where the moved pitch lies: folded(28, 1, 6, 0) sounds 28 + 12 = 40, the open low E.
arranged_note folded(int pitch, int octaves, int string, int fret)
{
    arranged_note n = played(pitch, string, fret);
    n.sounding = static_cast<uint8_t>(pitch + 12 * octaves);
    n.fold = static_cast<int8_t>(octaves);
    n.fate = note_fate::folded;
    return n;
}

// Merged into a note of its column that sounds it moved by `octaves`.
arranged_note merged(int pitch, int octaves)
{
    // A merged note has no place of its own on the neck, so string and fret are 0; folded() is
    // used for its pitch arithmetic and only the fate is replaced.
    arranged_note n = folded(pitch, octaves, 0, 0);
    n.fate = note_fate::merged;
    return n;
}

// A note that plays nowhere: string and fret stay 0, and the reason decides both its mark and its
// place in the report.
arranged_note dropped(int pitch, drop_reason why)
{
    return {0, static_cast<uint8_t>(pitch), static_cast<uint8_t>(pitch), 0, note_fate::dropped, why, 0, 0};
}

// One column as a test spells it: the 0-based bar, the notes, and an index into the track's chord
// names, where -1 means no chord.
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
        // The first-note index is the size of the note list before this column's notes are added,
        // so the column must be pushed before the loop below runs.
        t.columns.push_back({tick, c.bar, static_cast<uint32_t>(t.notes.size()), static_cast<uint32_t>(c.notes.size()), c.chord});
        // Ticks only need to rise from column to column; the bar comes from the test and is not
        // worked out from the tick.
        tick += 24;
        for (arranged_note& n : c.notes) {
            // Each note gets its own source number, its place in the track's list, which replaces
            // the 0 the helpers put there.
            n.source = static_cast<uint32_t>(t.notes.size());
            t.notes.push_back(n);
            switch (n.fate) {
            case note_fate::played: ++t.counts.played; break;
            case note_fate::folded:
                ++t.counts.folded;
                // The slot is the distance in octaves whichever way the note moved, so folds of 2
                // and of -2 are counted together.
                ++t.counts.folded_by[static_cast<size_t>(n.fold < 0 ? -n.fold : n.fold)];
                break;
            case note_fate::merged:
                ++t.counts.merged;
                // merged_octaves is a part of merged, not a count beside it: a merge at the same
                // pitch adds to merged alone.
                t.counts.merged_octaves += n.fold != 0;
                break;
            case note_fate::dropped:
                ++t.counts.dropped;
                ++t.counts.dropped_by[static_cast<size_t>(n.reason)];
                break;
            }
        }
    }
    return t;
}

// A score with one track and no tempos or meters, so the header falls back to 120 bpm and 4/4.
// Program 24 is what the header prints as the nylon guitar.
score score_named(std::string name, int program = 24)
{
    score s;
    s.tracks.resize(1);
    s.tracks[0].name = std::move(name);
    s.tracks[0].programs.push_back({0, 0, static_cast<uint8_t>(program)});
    return s;
}

// The octave choice is fixed to sounding so that the header's last line is the same in the tests
// that do not study it.
playable_request sounding_request()
{
    playable_request r;
    r.file_name = "song.mid";
    r.arrange.octave = octave_choice::sounding;
    return r;
}

// Hands a finished arrangement straight to the writer, so a layout test depends on the columns it
// spelled and not on the arranger's choices.
std::string text_of(const score& s, const playable_request& r, const arranged_track& t)
{
    std::string text;
    write_track_text(s, r, t, [&](std::string_view piece) { text += piece; });
    return text;
}

// The header for sounding_request() and score_named("Guitar"). Tests with another capo or meter
// replace that one part in a copy.
const char* const header =
    "File: song.mid\n"
    "Track 1: Guitar (Acoustic Guitar (nylon))\n"
    "Tuning: standard (E2 A2 D3 G3 B3 E4)\n"
    "Capo: none\n"
    "Tempo: 120 bpm\n"
    "Meter: 4/4\n"
    "Octave: sounding\n";

// The open C shape, frets 0 1 0 2 3 from the high string down, with the low E string silent. The
// chord index 0 points at the single name "C".
arranged_track open_c(uint64_t bar = 0)
{
    return track_of({{bar, {played(64, 1, 0), played(60, 2, 1), played(55, 3, 0), played(52, 4, 2), played(48, 5, 3)}, 0}},
                    {"C"});
}

// The smallest whole text. The chord name begins over the column's fret, three characters in, and
// the silent sixth string still gets its dashes so that the bar lines stay aligned.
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

// A column is as wide as its widest fret, and shorter frets start at its left edge. Under the 12
// the B string has "3-", and the open D under the 19 starts where the 1 does.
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
    // The third number of a meter is the power of two of its lower figure, so these are 4/4 and
    // then 3/4.
    s.meters = {{0, 4, 2}, {192, 3, 2}};
    // Columns stand in bars 0, 0, 2 and 8. Bar 1 alone is drawn as an empty bar, while the run of
    // bars 3 to 7 is drawn as one bar holding the count (5).
    arranged_track t = track_of({{0, {played(64, 1, 0)}}, {0, {played(65, 1, 1)}}, {2, {played(67, 1, 3)}},
                                 {8, {played(69, 1, 5)}}});
    // The header names the first meter only and adds that there are changes.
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
    // Dividing by 3 puts three columns in bar 0 and three in bar 1. Both bars take 18 characters
    // with the string's name and bar lines, which fits the width of 20.
    for (int i = 0; i < 6; ++i)
        columns.push_back({static_cast<uint64_t>(i / 3), {played(60 + i, 2, 1 + i)}});
    // Ten columns in bar 2 are too long for one line. After the eighth the line is 19 characters,
    // and one more fret with its dash would make 21, so frets 8 and 9 go to the next line.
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
    // Pitches below are two semitones above the open C shape while the frets stay the same: string
    // 1 at fret 0 sounds 64 + 2 = 66.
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
    // Both G columns need their own copy of the notes, since each column owns its vector.
    auto g_chord = [] {
        return std::vector<arranged_note>{played(64, 1, 0), played(59, 2, 0), played(55, 3, 0),
                                          played(50, 4, 0), played(47, 5, 2), played(43, 6, 3)};
    };
    // Am7 covers positions 3 to 5, so the unnamed second column at 5 may stay under it and G/B
    // begins at 7. G/B then ends at 9, where the fourth column would normally start, so that
    // column moves to 11 to leave a blank between the names. The last column holds chord 2 like
    // the one before it and gets no name, although it opens a new bar.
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

// Marks widen columns as names do: "^1x" takes positions 3 to 5, so the 12 starts at 7 instead of
// 5. The last mark, "^3?", may reach over the fourth column because that one has no mark of its
// own.
TEST(PlayableText, MarksLineShowsFoldsAndDropsUnderTheirColumns)
{
    playable_request marked = sounding_request();
    marked.text.marks = true;
    marked.text.chord_diagrams = true;
    // The folds check out against the open strings: 28 + 12 = 40 is string 6 open, 98 - 24 = 74 is
    // string 2 at fret 15, and 28 + 36 = 64 is string 1 open. Too many pitches is marked x and out
    // of range is marked ?.
    arranged_track t = track_of(
        {{0, {played(64, 1, 0), folded(28, 1, 6, 0), dropped(60, drop_reason::too_many_pitches)}},
         {0, {played(76, 1, 12), folded(98, -2, 2, 15)}},
         {0, {folded(28, 3, 1, 0), dropped(20, drop_reason::out_of_range)}},
         {0, {played(64, 1, 0), played(60, 2, 1), played(55, 3, 0), played(52, 4, 2), played(48, 5, 3)}, 0}},
        {"C"});
    // The diagram lists the strings from low to high, the other way round from the staff, with x
    // for the silent low E. The report adds up as 7 played, 3 folded and 2 dropped, making 12.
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

// A note merged into another an octave or more from its own pitch is
// marked as the fold it is and reported apart from unisons.
TEST(PlayableText, MergesIntoOctavesAreMarkedAndReportedApart)
{
    playable_request marked = sounding_request();
    marked.text.marks = true;
    // 45 + 24 = 69 meets the A on string 1, and 76 - 12 = 64 meets the open E, so these two get ^2
    // and v1. The merge of 40 into 40 is a unison and leaves no mark, so only the report shows it.
    arranged_track t = track_of({{0, {played(69, 1, 5), played(40, 6, 0), merged(45, 2), merged(40, 0)}},
                                 {0, {played(64, 1, 0), merged(76, -1)}}});
    EXPECT_EQ(text_of(score_named("Guitar"), marked, t), std::string(header) +
                                                             "\n"
                                                             "e|-5--0-|\n"
                                                             "B|------|\n"
                                                             "G|------|\n"
                                                             "D|------|\n"
                                                             "A|------|\n"
                                                             "E|-0----|\n"
                                                             "   ^2 v1\n"
                                                             "\n"
                                                             "Notes: 6 - 3 played, 1 merged into unisons, 2 merged into octaves\n");
}

// Without marks asked for, a column of which nothing plays still shows,
// blank, with what became of its notes.
TEST(PlayableText, AColumnWithNothingOnItsStringsShowsItsDropsAnyway)
{
    playable_request no_fold = sounding_request();
    no_fold.arrange.fold = false;
    // The second column has two drops and no fret, so it is blank with "?*2" under it, the count
    // following the mark. The third column also loses a note, but its fret shows and its drop
    // appears in the report alone.
    arranged_track t = track_of({{0, {played(64, 1, 0)}},
                                 {0, {dropped(20, drop_reason::out_of_range), dropped(21, drop_reason::out_of_range)}},
                                 {0, {played(65, 1, 1), dropped(110, drop_reason::out_of_range)}}});
    EXPECT_EQ(text_of(score_named("Guitar"), no_fold, t), std::string(header) +
                                                              "\n"
                                                              "e|-0---1-|\n"
                                                              "B|-------|\n"
                                                              "G|-------|\n"
                                                              "D|-------|\n"
                                                              "A|-------|\n"
                                                              "E|-------|\n"
                                                              "     ?*2\n"
                                                              "\n"
                                                              "Notes: 5 - 2 played, 3 dropped (3 out of range)\n");
}

// Every line takes the line end asked for, the blank ones and the last one included. The empty
// track name also shows that the header then leaves out the colon after the track number.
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
    // The control character in the name must come out as a question mark, so that a name from a
    // file cannot disturb the header's lines.
    score s = score_named("Bass & more\x01");
    // Tempos are microseconds a quarter: 60000000 / 600000 gives 100 bpm. The second tempo only
    // adds "changes".
    s.tempos = {{0, 600000}, {960, 400000}};
    s.meters = {{0, 6, 3}};
    playable_request r = sounding_request();
    r.arrange.octave = octave_choice::automatic;
    r.arrange.transpose = -3;
    std::string error;
    // parse_tuning fills the instrument that the expected text reads below, so a failure has to
    // stop the test here.
    ASSERT_TRUE(parse_tuning("open-d", r.arrange.instrument, error)) << error;
    arranged_track none;
    // A track without columns still gets its header. The shift of -1 is what turns the automatic
    // choice into "an octave down", and the 14 notes left out must be reported although nothing
    // was arranged.
    none.octave_shift = -1;
    none.counts.left_out = 14;
    // With no columns there is no staff at all, and a sentence takes the place of the note counts.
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

// ---- the check --------------------------------------------------------------

std::string playable_text_of(const score& s, const playable_request& r)
{
    // Unlike text_of, this goes through the whole writer, arranger included, so the tests of the
    // check work on fingerings nobody spelled by hand.
    std::string text;
    write_playable_text(s, r, [&](std::string_view piece) { text += piece; });
    return text;
}

// One row of settings for the generated files. The rows vary them together instead of trying every
// combination, which keeps the number of runs small.
struct check_setting {
    fingering_method method;
    int span;
    const char* tuning;
    int capo;
    bool fold;
    bool marks;
    octave_choice octave;
    int width;
    int transpose;
    const char* line_end;
};

// Every text the writer writes for any file passes: each printed fret
// sounds a note of its column, no string twice in a column, every note
// accounted for, the bars as the meters give them.
TEST(PlayableTextCheck, PassesOnWhatTheWriterWritesForGeneratedFiles)
{
    // Between them the rows cover both methods, all three octave choices, fold on and off, marks
    // on and off, capos, transposing both ways, both line ends and widths from 20 to 200. The
    // sixth row spells its tuning as notes instead of a name.
    const check_setting settings[] = {
        {fingering_method::playable, 4, "standard", 0, true, false, octave_choice::automatic, 80, 0, "\n"},
        {fingering_method::playable, 4, "standard", 0, true, true, octave_choice::sounding, 40, 0, "\n"},
        {fingering_method::playable, 4, "drop-d", 2, true, true, octave_choice::automatic, 120, 0, "\r\n"},
        {fingering_method::playable, 2, "open-g", 5, false, false, octave_choice::sounding, 20, 3, "\n"},
        {fingering_method::playable, 3, "dadgad", 0, false, true, octave_choice::written, 60, -5, "\n"},
        {fingering_method::playable, 4, "C2 G2 D3 A3 E4 B4", 3, true, false, octave_choice::written, 200, 0, "\n"},
        {fingering_method::classic, 4, "standard", 0, true, true, octave_choice::automatic, 80, 0, "\n"},
        {fingering_method::classic, 4, "open-d", 4, false, false, octave_choice::sounding, 70, 40, "\n"},
    };
    uint64_t checked = 0;
    for (const check_setting& c : settings) {
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            // The seed fixes the file and also picks the options below, so the seed and the tuning
            // in a failure message are enough to find the run again.
            generator_options o;
            o.seed = seed;
            // Every third seed asks for a file that is not small; the other moduli below are
            // different, so the options meet in varied combinations.
            o.small = seed % 3 != 0;
            o.tracks = 3;
            o.notes_per_track = 150;
            generated_midi midi = generate_midi(o);
            score_reading reading = read_score(midi.bytes.data(), midi.bytes.size());
            playable_request r;
            r.file_name = "generated " + std::to_string(seed) + ".mid";
            std::string error;
            ASSERT_TRUE(parse_tuning(c.tuning, r.arrange.instrument, error)) << error;
            r.arrange.instrument.capo = c.capo;
            r.arrange.method = c.method;
            r.arrange.span = c.span;
            r.arrange.fold = c.fold;
            r.arrange.octave = c.octave;
            r.arrange.transpose = c.transpose;
            r.arrange.strum = seed % 4 == 0 ? 0 : -1;
            r.text.marks = c.marks;
            r.text.chord_diagrams = seed % 2 == 0;
            r.text.width = c.width;
            r.text.line_end = c.line_end;
            // Every fifth seed asks for a selection of tracks instead of the default, so the check
            // has to follow the request on which tracks to expect.
            if (seed % 5 == 0)
                r.tracks = {false, true};
            const std::string text = playable_text_of(reading.value, r);
            const text_check_result result = check_playable_text(text, reading.value, r);
            // Stops at the first failure and prints the whole text, as the mismatch names a line
            // and column in it.
            ASSERT_TRUE(result.ok) << c.tuning << " seed " << seed << ": " << result.mismatch << "\n" << text;
            checked += result.notes_checked;
        }
    }
    // Guards against passing with next to nothing checked: 8 rows times 24 seeds make 192 texts,
    // so this needs a little over 52 notes from each on average.
    EXPECT_GT(checked, 10000u);
}

// The check holds the report's merges into octaves to the marks: E2 A2 D3
// G3 B3 E4 A4 at once, A2 merged into A4.
TEST(PlayableTextCheck, MergesIntoOctavesMatchTheMarks)
{
    bytes events;
    // Seven notes start on the same tick for six strings, so at least one cannot have a string of
    // its own.
    for (int key : {40, 45, 50, 55, 59, 64, 69})
        events = events + note_on(0, 0, key, 90);
    // Only the first note off carries a delta, 384 ticks or one 4/4 bar; the zeros after it end
    // the other notes on the same tick.
    for (int key : {40, 45, 50, 55, 59, 64, 69})
        events = events + note_off(key == 40 ? 384 : 0, 0, key);
    const bytes file = midi_file_of(0, 96, {events + end_of_track()});
    const score_reading reading = read_score(file.data(), file.size());
    ASSERT_EQ(reading.grade, score_grade::complete) << reading.message;
    playable_request request = sounding_request();
    request.text.marks = true;
    std::string text = playable_text_of(reading.value, request);
    // A2 is key 45, and 45 + 24 = 69 is the A4 it merges into, hence the mark for two octaves up
    // under the only column.
    ASSERT_NE(text.find("   ^2\n"), std::string::npos) << text;
    const std::string report = "Notes: 7 - 6 played, 1 merged into octaves\n";
    // The replacement below counts back from the end of the text, so the report must be the very
    // last line.
    ASSERT_TRUE(text.ends_with(report)) << text;
    EXPECT_TRUE(check_playable_text(text, reading.value, request).ok) << text;
    // The false report still adds up, 6 + 1 = 7, and still has the right number of notes on
    // strings. Only comparing it with the mark ^2 can expose it.
    text.replace(text.size() - report.size(), report.size(), "Notes: 7 - 6 played, 1 merged into unisons\n");
    EXPECT_THAT(check_playable_text(text, reading.value, request).mismatch,
                ::testing::EndsWith("the report folds 0 notes, the marks 1"));
}

// A melody in the first bar (E F G A), then an open C chord, in a file
// spelled here; the checks below change its text one way or another.
class CheckedText : public ::testing::Test {
protected:
    // Builds the file, writes its text and requires that the unchanged text passes. Without that
    // last step a failing check in a test could come from the writer and not from the damage done.
    void SetUp() override
    {
        // The four quarters begin at ticks 0, 96, 192 and 288 and the chord at 384, so columns 0
        // to 3 are the melody and column 4 is the chord. The note on channel 9 is a drum, which
        // the report must leave out: 9 notes arranged, 1 not.
        bytes events = meta_text(0, 3, "Lead") + note_on(0, 0, 64, 90) + note_off(96, 0, 64) + note_on(0, 0, 65, 90) +
                       note_off(96, 0, 65) + note_on(0, 0, 67, 90) + note_off(96, 0, 67) + note_on(0, 0, 69, 90) +
                       note_off(96, 0, 69) + note_on(0, 9, 36, 90);
        for (int key : {48, 52, 55, 60, 64})
            events = events + note_on(0, 0, key, 90);
        // The drum's note off carries the 96 ticks for the chord too, whose own note offs follow
        // with delta 0.
        events = events + note_off(96, 9, 36);
        for (int key : {48, 52, 55, 60, 64})
            events = events + note_off(0, 0, key);
        bytes file = midi_file_of(0, 96, {events + end_of_track()});
        score_reading reading = read_score(file.data(), file.size());
        ASSERT_EQ(reading.grade, score_grade::complete) << reading.message;
        s = reading.value;
        request.file_name = "lead.mid";
        request.arrange.octave = octave_choice::sounding;
        text = playable_text_of(s, request);
        split();
        ASSERT_TRUE(check().ok) << check().mismatch << "\n" << text;
    }

    // Cuts the text into lines without their line ends. A piece after the last "\n" would be lost,
    // so the text must end with one. Call it after text is replaced, as the position helpers read
    // the lines and not the text.
    void split()
    {
        lines.clear();
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
    }

    // Puts edited lines back into the text. The check reads only the text, so a change to the
    // lines has no effect until this is called.
    void join()
    {
        text.clear();
        for (const std::string& line : lines)
            text += line + "\n";
    }

    text_check_result check() const { return check_playable_text(text, s, request); }

    // The index of string 1's line, and the staff position (in the line)
    // where the n-th column starts, counting from 0.
    size_t first_string_line() const
    {
        // Finds the first staff by its heading "e|", which suits standard tuning and a staff that
        // starts with a bar line. Without such a line the result is the number of lines, which is
        // no valid index.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind("e|", 0) == 0)
                return i;
        return lines.size();
    }

    size_t column_start(size_t n) const
    {
        const size_t top = first_string_line();
        size_t seen = 0;
        // Starting at 2 skips the string's name and the bar line, and keeps x - 1 inside the line.
        // All six lines are read at the same x, so they must have equal lengths.
        for (size_t x = 2; x < lines[top].size(); ++x) {
            bool starts = false;
            for (size_t s = 0; s < 6; ++s) {
                const std::string& line = lines[top + s];
                // A column starts where a digit follows something else, on whichever string. The
                // second digit of a fret such as 12 follows a digit and so does not count as
                // another column.
                starts = starts || (std::isdigit(static_cast<unsigned char>(line[x])) &&
                                    !std::isdigit(static_cast<unsigned char>(line[x - 1])));
            }
            // seen goes up only at a start, since the right side is not evaluated otherwise.
            // Columns without a fret are not counted, and neither are those on a later staff.
            if (starts && seen++ == n)
                return x;
        }
        return std::string::npos;
    }

    // The string (0 for string 1) holding a fret in the n-th column.
    size_t string_played(size_t n, size_t skip = 0) const
    {
        const size_t top = first_string_line(), x = column_start(n);
        // skip goes down only on strings that hold a fret here, so 0 gives the highest string
        // played, 1 the next one down, and 6 is returned when there are too few.
        for (size_t s = 0; s < 6; ++s)
            if (std::isdigit(static_cast<unsigned char>(lines[top + s][x])) && skip-- == 0)
                return s;
        return 6;
    }

    std::string where(size_t line_index, size_t x) const
    {
        // The start of a mismatch message. Indexes count from 0 in the tests and from 1 in the
        // message, so both get 1 added.
        return "track 1, line " + std::to_string(line_index + 1) + ", column " + std::to_string(x + 1) + ": ";
    }

    score s;
    playable_request request;
    std::string text;
    std::vector<std::string> lines;
};

TEST_F(CheckedText, AChangedFretSoundsNoNoteOfItsColumn)
{
    // Column 1 is the F at tick 96, alone in its column, so string_played needs no skip.
    const size_t x = column_start(1), line = first_string_line() + string_played(1);
    char& digit = lines[line][x];
    const int fret = digit - '0';
    // The new fret is one semitone higher, or nine lower when 9 wraps to 0. Neither is a whole
    // number of octaves, so the changed fret cannot pass as a folded F. Staying within one digit
    // keeps the line's length.
    digit = static_cast<char>('0' + (fret + 1) % 10);
    join();
    const text_check_result r = check();
    EXPECT_FALSE(r.ok);
    // The place must be that of the changed digit itself, not just the start of the column or the
    // staff.
    EXPECT_THAT(r.mismatch, StartsWith(where(line, x) + "fret " + std::to_string((fret + 1) % 10) + " on string " +
                                        std::to_string(string_played(1) + 1) + " sounds "));
    EXPECT_NE(r.mismatch.find("none of the notes at tick 96 is, nor an octave of one"), std::string::npos) << r.mismatch;
}

// Moving one of the chord's notes onto a string that already plays in its
// column leaves a note unplayed: the report's count of notes on strings
// gives it away, and with marks its column does.
TEST_F(CheckedText, ANoteMovedOntoAStringInUseLeavesANoteUnaccountedFor)
{
    for (bool marks : {false, true}) {
        // The text must be written again after marks is set, and split again, because the
        // positions found below depend on the layout.
        request.text.marks = marks;
        text = playable_text_of(s, request);
        split();
        ASSERT_TRUE(check().ok) << check().mismatch;
        const size_t top = first_string_line(), x = column_start(4);
        // The two highest strings playing in the chord; the note on the first is moved onto the
        // second.
        const size_t from = string_played(4, 0), to = string_played(4, 1);
        const int pitch = sounding_pitch(request.arrange.instrument, static_cast<int>(from) + 1, lines[top + from][x] - '0');
        // The fret that gives the same pitch on the lower string is its distance from that string
        // open: E4 on the B string would be 64 - 59 = 5.
        const int fret = pitch - sounding_pitch(request.arrange.instrument, static_cast<int>(to) + 1, 0);
        // Only one character is written, so a fret of two digits would not fit.
        ASSERT_TRUE(fret >= 0 && fret <= 9) << fret;
        lines[top + from][x] = '-';
        // This overwrites the fret already there. The moved pitch still belongs to the chord, so
        // no fret is wrong by itself and only the counting can find the lost note.
        lines[top + to][x] = static_cast<char>('0' + fret);
        join();
        const text_check_result r = check();
        EXPECT_FALSE(r.ok);
        if (marks) {
            // With marks on, the check can settle each column: five notes, four found at printed
            // pitches and none marked, which leaves one without an explanation. The place given is
            // the start of the column on the first string's line.
            EXPECT_EQ(r.mismatch, where(top, x) + "the notes at tick 384: 5 notes, 4 at a printed pitch and 0 marked "
                                                  "folded or dropped, 1 needed");
        } else {
            // Without marks a dropped note need not show in its column, so the loss appears only
            // in the totals: the report claims 9 notes on strings where the tab has 8.
            const size_t report = lines.size() - 1;
            EXPECT_EQ(r.mismatch, where(report, 0) + "the report plays 9 notes on strings, the tab 8") << text;
        }
    }
}

TEST_F(CheckedText, ADeletedColumnLeavesItsNotesWithTheNextColumn)
{
    // Both positions must be taken before the erase, which moves everything after it.
    const size_t top = first_string_line(), x = column_start(1), next = column_start(2);
    // Cutting the same width from all six strings keeps them aligned, so the staff still reads
    // well and only the notes disagree.
    for (size_t s = 0; s < 6; ++s)
        lines[top + s].erase(x, next - x);
    join();
    const text_check_result r = check();
    EXPECT_FALSE(r.ok);
    // string_played runs on the shortened lines, where column 1 is the former column 2. The G now
    // stands at x, and the check compares it with the F due at tick 96.
    EXPECT_NE(r.mismatch.find(where(top + string_played(1), x)), std::string::npos) << r.mismatch;
    EXPECT_NE(r.mismatch.find("none of the notes at tick 96 is"), std::string::npos) << r.mismatch;
}

TEST_F(CheckedText, ReportCountsMustMatchTheScore)
{
    // The report is the last line, since nothing follows the only track.
    const size_t report = lines.size() - 1;
    ASSERT_EQ(lines[report], "Notes: 9 - 9 played; 1 drum note left out");
    // Each report is wrong in one way that shows which comparison speaks first: the sum of the
    // parts, then the total, then the notes left out, then the notes on strings. 8 played and 1
    // merged makes 9 and passes the first ones, so only the tab's 9 frets expose it. Merges into
    // octaves written before unisons cannot be read at all, as the order is fixed.
    const std::pair<std::string, std::string> cases[] = {
        {"Notes: 9 - 8 played", "the report counts 9 notes, its parts 8"},
        {"Notes: 10 - 10 played; 1 drum note left out", "the report counts 10 notes, the track has 9 on the arranged channels"},
        {"Notes: 9 - 9 played; 2 drum notes left out", "the report leaves out 2 notes, the track has 1 on the other channels"},
        {"Notes: 9 - 8 played, 1 merged into unisons; 1 drum note left out", "the report plays 8 notes on strings, the tab 9"},
        {"Notes: 9 - 8 played, 1 merged into octaves; 1 drum note left out", "the report plays 8 notes on strings, the tab 9"},
        {"Notes: 9 - 7 played, 1 merged into octaves, 1 merged into unisons; 1 drum note left out",
         "cannot read the report 'Notes: 9 - 7 played, 1 merged into octaves, 1 me...'"},
        {"Notes: 9 - 7 played, 2 dropped (2 too many pitches); 1 drum note left out", "the report plays 7 notes on strings, the tab 9"},
        {"Notes: 9 - 9 played;", "cannot read the report 'Notes: 9 - 9 played;'"},
    };
    for (const auto& [line, message] : cases) {
        // Each case replaces the whole line, so nothing is left of the case before.
        lines[report] = line;
        join();
        EXPECT_EQ(check().mismatch, where(report, 0) + message);
    }
}

TEST_F(CheckedText, HeaderMustNameTheGuitarArranged)
{
    const std::string original = text;
    // Every change starts again from the original, so changes do not pile up. Only the first
    // occurrence is replaced, and it must exist, because replace throws when the position is npos.
    auto with = [&](const std::string& from, const std::string& to) {
        text = original;
        text.replace(text.find(from), from.size(), to);
        return check().mismatch;
    };
    // The changed line differs from the right one by a single string, and the message has to show
    // both in full.
    EXPECT_EQ(with("E2 A2 D3", "D2 A2 D3"), "track 1, line 3, column 9: the header's tuning 'Tuning: standard (D2 A2 D3 G3 "
                                            "B3 E4)' is not the one asked for, 'Tuning: standard (E2 A2 D3 G3 B3 E4)'");
    EXPECT_EQ(with("Capo: none", "Capo: 3"), "track 1, line 4, column 7: the header puts the capo at fret 3, the arrangement at 0");
    // The text after "Octave: " describes a valid choice here, only not the one in the request.
    EXPECT_EQ(with("Octave: sounding", "Octave: auto: sounding"),
              "track 1, line 7, column 9: the octave 'Octave: auto: sounding' is not the choice asked for");
    EXPECT_EQ(with("Track 1: Lead", "Track 2: Lead"),
              "track 1, line 2, column 7: the track line should read 'Track 1: Lead', not 'Track 2: Lead'");
    // The strings' lines and their alignment.
    EXPECT_EQ(with("B|-", "b|-"), "track 1, line " + std::to_string(first_string_line() + 2) +
                                      ", column 1: expected the line of string 2, headed 'B', found 'b|-" +
                                      lines[first_string_line() + 1].substr(3) + "'");
    text = original;
    // One more line end after the last track makes an empty line, which counts as text that should
    // not be there.
    text += "\n";
    EXPECT_EQ(check().mismatch, "track 1, line " + std::to_string(lines.size() + 1) +
                                    ", column 1: text after the last track: ''");
    // Line ends: CR LF asked for, LF written.
    text = original;
    // The request stays changed from here on, so this case has to come last. With no CR LF
    // anywhere the whole text is one line, and the mismatch stands just past its end.
    request.text.line_end = "\r\n";
    EXPECT_EQ(check().mismatch, "track 1, line 1, column " + std::to_string(text.size() + 1) + ": the last line has no line end");
}

// The fuzzer's job in small: no change to a good text crashes the check
// or passes a text that lost a note unnoticed.
TEST_F(CheckedText, NeverCrashesOnDamagedText)
{
    // Marks and diagrams are switched on so that the damage also reaches the lines only they
    // produce.
    request.text.marks = true;
    request.text.chord_diagrams = true;
    const std::string original = playable_text_of(s, request);
    // The fixed seed makes all rounds the same on every run, so a failure can be repeated.
    splitmix64 random(7);
    for (int round = 0; round < 20000; ++round) {
        text = original;
        for (int edits = 1 + random.between(0, 3); edits > 0; --edits) {
            // The position is drawn again for each edit, because the edits before it may have
            // changed the length.
            size_t at = random.below(static_cast<uint32_t>(text.size()));
            switch (random.below(3)) {
            // The characters are mostly those the tab itself uses, so that damaged text often
            // still looks like a tab and gets past the first tests of its form. The bounds 21 and
            // 6 are the lengths of the two strings.
            case 0: text[at] = "-|0123456789 x?^v*()\n"[random.below(21)]; break;
            case 1: text.erase(at, 1 + random.below(8)); break;
            default: text.insert(at, 1, "-|05 \n"[random.below(6)]); break;
            }
        }
        const text_check_result r = check();
        // A round may pass, as an edit can put back the character that was there. What is required
        // is that a refusal names a place in the only track.
        if (!r.ok) {
            EXPECT_THAT(r.mismatch, StartsWith("track 1, line "));
        }
    }
}

// The check proves every chord name against the frets under it, in the
// key the file gives (B flat: flats), and proves that names stand exactly
// where the chord line writes them: where the harmony changes, and the
// no-chord mark where a chord stops sounding.
TEST(PlayableTextCheck, ChordNamesAreProvedWhereverTheyStandOrAreMissing)
{
    // The key signature: 0xFE is -2 as a signed byte, so two flats, and 0 means major.
    bytes events = meta(0, 0x59, {0xFE, 0});
    // Adds a chord that starts where the last one ended. The length is the delta of the first note
    // off alone, so the chords begin at ticks 0, 384, 768 and 960.
    auto chord_of = [&](uint32_t length, std::vector<int> keys) {
        for (int key : keys)
            events = events + note_on(0, 0, key, 90);
        for (size_t i = 0; i < keys.size(); ++i)
            events = events + note_off(i == 0 ? length : 0, 0, keys[i]);
    };
    chord_of(384, {46, 53, 58, 62});  // Bb
    chord_of(384, {46, 53, 58, 62});  // Bb again, in the next bar: no name
    chord_of(192, {48, 54, 59});      // C F# B: no chord
    chord_of(192, {46, 53, 58, 62});  // Bb
    const bytes file = midi_file_of(0, 96, {events + end_of_track()});
    const score_reading reading = read_score(file.data(), file.size());
    ASSERT_EQ(reading.grade, score_grade::complete) << reading.message;
    playable_request request;
    request.file_name = "b_flat.mid";
    request.arrange.octave = octave_choice::sounding;
    const std::string text = playable_text_of(reading.value, request);
    ASSERT_TRUE(check_playable_text(text, reading.value, request).ok) << text;

    // The position of the first staff's top line: the search includes the line end before it,
    // which the 1 steps over.
    const size_t string_1 = text.find("\ne|") + 1;
    // string_1 - 1 is the line end of the chord line, so searching back from one character earlier
    // finds the line end before that line.
    const size_t chords = text.rfind('\n', string_1 - 2) + 1;
    const std::string chord_line = text.substr(chords, string_1 - 1 - chords);
    ASSERT_EQ(chord_line.find("Bb"), 3u) << text;
    // Found by search because its place depends on the widths of the columns before it.
    const size_t no_chord = chord_line.find("N.C.");
    ASSERT_NE(no_chord, std::string::npos) << text;
    // Where bar 2's column starts: the first digit after the first bar line.
    const size_t bar_2 = text.find('|', string_1 + 2) + 2 - string_1;

    // Each case gives an offset in the chord line, what stands there and what replaces it. Both
    // strings are equally long, so names after it stay over their columns.
    const struct {
        const char* what;
        size_t at;
        std::string from, to;
        std::string says;
    } cases[] = {
        {"spelled with sharps", 3, "Bb", "A#", "the chord name 'A#' above the notes at tick 0, which sound 'Bb'"},
        {"the wrong chord", 3, "Bb", "Gm", "the chord name 'Gm' above the notes at tick 0, which sound 'Bb'"},
        {"the no-chord mark left out", no_chord, "N.C.", "    ",
         "no chord name above the notes at tick 768, which call for 'N.C.'"},
        {"a name where the one in force holds", bar_2, "  ", "Bb",
         "the chord name 'Bb' above the notes at tick 384, where the name in force holds"},
    };
    for (const auto& c : cases) {
        std::string changed = text;
        // Makes sure the expected characters are really there, so that a changed layout fails here
        // and not as a misleading message from the check.
        ASSERT_EQ(changed.compare(chords + c.at, c.from.size(), c.from), 0) << c.what << "\n" << text;
        changed.replace(chords + c.at, c.from.size(), c.to);
        const text_check_result r = check_playable_text(changed, reading.value, request);
        EXPECT_FALSE(r.ok) << c.what;
        // Looks for part of the message only, leaving out the line and column in front of it.
        EXPECT_NE(r.mismatch.find(c.says), std::string::npos) << c.what << ": " << r.mismatch;
    }
}

}  // namespace
