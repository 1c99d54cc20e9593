// The arranger over small files built here, a table of tunings and one of
// bar grids, and properties over many generated files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "arranger/arrange.h"
#include "arranger/arrangement.h"
#include "arranger/bars.h"
#include "arranger/columns.h"
#include "arranger/guitar.h"
#include "arranger/suggest.h"
#include "bench/midi_generator.h"
#include "tests/support/midi_builder.h"

namespace {

using open_strings = std::array<uint8_t, max_string_count>;

// ---- tunings ------------------------------------------------------------------

TEST(ParseTuning, NamesAndNotes)
{
    struct case_ {
        const char* text;
        const char* name;  // what g.tuning becomes
        open_strings open;
    };
    // Expected notes are MIDI numbers with C-1 at 0, so E2 is 12 x 3 + 4 = 40. An accidental is
    // applied after the octave number: Cb3 is one below C3 (48 - 1 = 47), while B#2 is one above
    // B2 (48). Names come back in lower case with hyphens, however they were spelled. Notes typed
    // as numbers come back as names with sharps.
    const case_ cases[] = {
        {"standard", "standard", {40, 45, 50, 55, 59, 64}},
        {"Drop D", "drop-d", {38, 45, 50, 55, 59, 64}},
        {"OPEN_G", "open-g", {38, 43, 50, 55, 59, 62}},
        {"d-modal", "d-modal", {38, 45, 50, 55, 57, 62}},
        {"DADGAD", "dadgad", {38, 45, 50, 55, 57, 62}},
        {"open-d", "open-d", {38, 45, 50, 54, 57, 62}},
        {"open e", "open-e", {40, 47, 52, 56, 59, 64}},
        {"open-c", "open-c", {36, 43, 48, 55, 60, 64}},
        {"open-a", "open-a", {40, 45, 52, 57, 61, 64}},
        {" half step_down ", "half-step-down", {39, 44, 49, 54, 58, 63}},
        {"full-step-down", "full-step-down", {38, 43, 48, 53, 57, 62}},
        {"drop-c", "drop-c", {36, 43, 48, 53, 57, 62}},
        // The classic program's numbers.
        {"0", "standard", {40, 45, 50, 55, 59, 64}},
        {"1", "drop-d", {38, 45, 50, 55, 59, 64}},
        {"2", "open-g", {38, 43, 50, 55, 59, 62}},
        {"3", "d-modal", {38, 45, 50, 55, 57, 62}},
        // Six notes, low to high, their spelling tidied but kept.
        {"D2 A2 D3 G3 B3 E4", "D2 A2 D3 G3 B3 E4", {38, 45, 50, 55, 59, 64}},
        {"c#2,ab2, d3 ,g3,,b3,e4", "C#2 Ab2 D3 G3 B3 E4", {37, 44, 50, 55, 59, 64}},
        {"Eb2 Ab2 Db3 Gb3 Bb3 Eb4", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4", {39, 44, 49, 54, 58, 63}},
        {"B1 E2 A2 D3 F#3 B3", "B1 E2 A2 D3 F#3 B3", {35, 40, 45, 50, 54, 59}},
        {"Cb3 B#2 E#2 Fb2 C-1 G9", "Cb3 B#2 E#2 Fb2 C-1 G9", {47, 48, 41, 40, 0, 127}},
        {"40 45 50 55 59 64", "E2 A2 D3 G3 B3 E4", {40, 45, 50, 55, 59, 64}},
    };
    for (const case_& c : cases) {
        guitar g;
        // Frets and capo are set before parsing, so the checks below show that a successful parse
        // replaces the tuning and open notes but keeps what the caller chose for the rest of the
        // guitar.
        g.frets = 17;
        g.capo = 3;
        std::string error;
        ASSERT_TRUE(parse_tuning(c.text, g, error)) << c.text << ": " << error;
        EXPECT_EQ(g.tuning, c.name) << c.text;
        EXPECT_EQ(g.open, c.open) << c.text;
        EXPECT_EQ(g.frets, 17) << c.text;
        EXPECT_EQ(g.capo, 3) << c.text;
    }
}

TEST(ParseTuning, ErrorsSayWhatIsWrongAndLeaveTheGuitarAlone)
{
    struct case_ {
        const char* text;
        const char* error;
    };
    const case_ cases[] = {
        {"", "no tuning given (a name such as standard or drop-d, or six notes such as E2 A2 D3 G3 B3 E4)"},
        {"  _ ", "no tuning given (a name such as standard or drop-d, or six notes such as E2 A2 D3 G3 B3 E4)"},
        {"lute", "unknown tuning 'lute' (standard, drop-d, open-g, d-modal, dadgad, open-d, open-e, open-c, open-a, "
                 "half-step-down, full-step-down, drop-c, 0 to 3 for the first four, or six notes from low to high "
                 "such as E2 A2 D3 G3 B3 E4)"},
        {"4", "unknown tuning '4' (standard, drop-d, open-g, d-modal, dadgad, open-d, open-e, open-c, open-a, "
              "half-step-down, full-step-down, drop-c, 0 to 3 for the first four, or six notes from low to high "
              "such as E2 A2 D3 G3 B3 E4)"},
        {"E2 A2 D3 G3 B3 E4 A4 D5 G5 C6 F6", "a tuning takes one to ten notes, the lowest string first, not 11 "
                                             "('E2 A2 D3 G3 B3 E4 A4 D5 G5 C6 F6')"},
        {"E2 A2 D3 G3 B3 H4", "'H4' is not a note name (a letter A to G, then # or b, then an octave number, as in F#2)"},
        {"E2 A2 D3 G3 B3 E4x", "'E4x' is not a note name (a letter A to G, then # or b, then an octave number, as in F#2)"},
        {"E2 A2 D3 G3 B3 E##4", "'E##4' is not a note name (a letter A to G, then # or b, then an octave number, as in F#2)"},
        {"E2 A2 D3 G3 Bb E4", "'Bb' needs an octave number, as in Bb2"},
        {"E2 A2 D3 G3 B3 G#9", "'G#9' is outside MIDI notes 0 to 127 (C-1 to G9)"},
        {"Cb-1 A2 D3 G3 B3 E4", "'Cb-1' is outside MIDI notes 0 to 127 (C-1 to G9)"},
        {"E2 A2 D3 G3 B3 E99999999999", "'E99999999999' is outside MIDI notes 0 to 127 (C-1 to G9)"},
        {"40 45 50 55 59 128", "'128' is outside MIDI notes 0 to 127"},
        {"40 45 50 55 59 00000064", "'00000064' is outside MIDI notes 0 to 127"},
    };
    for (const case_& c : cases) {
        guitar g;
        std::string error;
        ASSERT_TRUE(parse_tuning("drop-d", g, error));
        EXPECT_FALSE(parse_tuning(c.text, g, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_EQ(g.tuning, "drop-d") << c.text;
        EXPECT_EQ(g.open, (open_strings{38, 45, 50, 55, 59, 64})) << c.text;
    }
}

TEST(ParseTuning, EveryListedNameParsesToItself)
{
    // The list must be known to hold something before front() is read; an empty list would also
    // let the loop below pass without testing a name.
    ASSERT_FALSE(tuning_names().empty());
    EXPECT_EQ(tuning_names().front(), "standard");
    for (const std::string& name : tuning_names()) {
        guitar g;
        std::string error;
        EXPECT_TRUE(parse_tuning(name, g, error)) << name;
        // Listed names must already be in the tidied form that parsing stores, so a name taken
        // from the list can be compared with g.tuning directly.
        EXPECT_EQ(g.tuning, name);
    }
}

TEST(NoteName, SharpsAndOctavesFromC0At12)
{
    EXPECT_EQ(note_name(60), "C4");
    EXPECT_EQ(note_name(42), "F#2");
    EXPECT_EQ(note_name(12), "C0");
    EXPECT_EQ(note_name(11), "B-1");
    EXPECT_EQ(note_name(0), "C-1");
    EXPECT_EQ(note_name(127), "G9");
    // Below zero the octave must round down, not towards zero. Plain C++ division gives -1 / 12 =
    // 0 and a remainder of -1, which would put the note in the wrong octave and index before the
    // first name; the right answer is the B just under C-1.
    EXPECT_EQ(note_name(-1), "B-2");
}

// ---- bars ---------------------------------------------------------------------

constexpr uint64_t max_tick = std::numeric_limits<uint64_t>::max();

struct bar_probe {
    uint64_t tick;
    uint64_t bar;
};

// The expected span holds start tick, length in ticks, numerator and denominator. A length of 0
// stands for a bar without an end, as when the division gives no bar lines.
struct span_probe {
    uint64_t bar;
    bar_span span;
};

TEST(BarGrid, MetersDivisionsAndHugeNumbers)
{
    struct case_ {
        const char* what;
        int division;
        std::vector<score_meter> meters;
        std::vector<bar_probe> bars;
        std::vector<span_probe> spans;
    };
    // Half the 64-bit range: a meter placed here leaves room for about as many ticks after it as
    // before, so sums and products done carelessly would overflow.
    const uint64_t huge = uint64_t{1} << 63;
    // A whole note is 4 x 32767 ticks, so a 255/1 bar is 33422340 ticks long.
    const uint64_t wide = 255ull * 4 * 32767;  // 255/1 at the largest division
    // Each meter holds a tick, a numerator and the denominator as a power of two, so {500, 3, 2}
    // is 3/4 from tick 500. At division 96 a whole note is 384 ticks, which makes 3/4 and 6/8 both
    // 288 long. With 2 to the 8th the bar is 384 x 4 / 256 = 6 ticks, and the denominator 256 is
    // reported as 0. In the last case 1/128 is 131068 / 128, rounded down to 1023 ticks, and a bar
    // too far out to have a start tick is given the highest tick and length 0.
    const case_ cases[] = {
        {"4/4 when the file says nothing", 96, {},
         {{0, 0}, {383, 0}, {384, 1}, {3840, 10}, {max_tick, max_tick / 384}},
         {{0, {0, 384, 4, 4}}, {2, {768, 384, 4, 4}}}},
        {"3/4 from the start replaces the 4/4", 96, {{0, 3, 2}},
         {{287, 0}, {288, 1}, {576, 2}},
         {{1, {288, 288, 3, 4}}}},
        {"a meter inside a bar cuts that bar short", 96, {{500, 3, 2}, {1076, 6, 3}},
         {{383, 0}, {384, 1}, {499, 1}, {500, 2}, {787, 2}, {788, 3}, {1075, 3}, {1076, 4}, {1364, 5}},
         {{1, {384, 116, 4, 4}}, {2, {500, 288, 3, 4}}, {3, {788, 288, 3, 4}}, {4, {1076, 288, 6, 8}}}},
        {"a meter on a bar line starts the bar there", 96, {{768, 2, 2}},
         {{767, 1}, {768, 2}, {960, 3}},
         {{1, {384, 384, 4, 4}}, {2, {768, 192, 2, 4}}}},
        {"of meters at one tick the last wins", 96, {{0, 2, 2}, {0, 6, 3}, {400, 5, 2}, {400, 7, 3}},
         {{287, 0}, {288, 1}, {399, 1}, {400, 2}, {735, 2}, {736, 3}},
         {{0, {0, 288, 6, 8}}, {1, {288, 112, 6, 8}}, {2, {400, 336, 7, 8}}}},
        {"no division: one endless bar under the opening meter", 0, {{0, 3, 2}, {1000, 4, 2}},
         {{0, 0}, {999, 0}, {1000, 0}, {max_tick, 0}},
         {{0, {0, 0, 3, 4}}, {7, {0, 0, 3, 4}}}},
        {"an SMPTE division: no bar lines", -7160, {}, {{0, 0}, {123456, 0}}, {{0, {0, 0, 4, 4}}}},
        {"a denominator that does not fit a byte; a bar of less than a tick", 96, {{0, 4, 8}, {1000, 1, 30}},
         {{5, 0}, {6, 1}, {999, 166}, {1000, 167}, {max_tick, 167}},
         {{0, {0, 6, 4, 0}}, {166, {996, 4, 4, 0}}, {167, {1000, 0, 1, 0}}}},
        {"numerator 0: no bar lines until the next meter", 96, {{0, 0, 2}, {10, 2, 1}},
         {{9, 0}, {10, 1}, {393, 1}, {394, 2}},
         {{1, {10, 384, 2, 2}}}},
        {"huge ticks and bars", 32767, {{0, 255, 0}, {huge, 1, 7}},
         {{wide - 1, 0}, {wide, 1}, {huge - 1, (huge - 1) / wide}, {huge, (huge - 1) / wide + 1},
          {max_tick, (huge - 1) / wide + 1 + (max_tick - huge) / 1023}},
         {{(huge - 1) / wide, {(huge - 1) / wide * wide, huge - (huge - 1) / wide * wide, 255, 1}},
          {max_tick, {max_tick, 0, 1, 128}}}},
    };
    for (const case_& c : cases) {
        score s;
        s.division = c.division;
        s.meters = c.meters;
        const bar_grid grid = make_bar_grid(s);
        // A grid has at least one run even when the file has no meters, and the first begins at
        // tick 0, so there is no tick that comes before every run. The check stops the test before
        // front() could read an empty list.
        ASSERT_FALSE(grid.runs.empty()) << c.what;
        EXPECT_EQ(grid.runs.front().start_tick, 0u) << c.what;
        for (const bar_probe& p : c.bars)
            EXPECT_EQ(bar_of(grid, p.tick), p.bar) << c.what << ", tick " << p.tick;
        for (const span_probe& p : c.spans) {
            const bar_span got = bar_at(grid, p.bar);
            EXPECT_EQ(got.start, p.span.start) << c.what << ", bar " << p.bar;
            EXPECT_EQ(got.length, p.span.length) << c.what << ", bar " << p.bar;
            EXPECT_EQ(got.numerator, p.span.numerator) << c.what << ", bar " << p.bar;
            EXPECT_EQ(got.denominator, p.span.denominator) << c.what << ", bar " << p.bar;
        }
    }
}

// Every tick lies in the bar bar_at gives for its number, over a grid with
// many meters and cut bars.
TEST(BarGrid, BarOfAndBarAtAgree)
{
    score s;
    s.division = 120;
    // The fixed seed makes the same meters and probe ticks on each run, so a failure can be
    // repeated.
    splitmix64 random(7);
    uint64_t tick = 0;
    for (int i = 0; i < 200; ++i) {
        // The tick is a running sum, so meters are added in tick order. Two of them may share a
        // tick when the step is 0, and many fall inside a bar and cut it short.
        tick += random.below(3000);
        s.meters.push_back({tick, static_cast<uint8_t>(random.below(13)), static_cast<uint8_t>(random.below(6))});
    }
    const bar_grid grid = make_bar_grid(s);
    uint64_t previous = 0;
    // Probing goes on for 5000 ticks past the last meter so that its own bars are covered too. The
    // added 1 keeps the loop moving when the random step is 0.
    for (uint64_t t = 0; t < tick + 5000; t += 1 + random.below(40)) {
        const uint64_t bar = bar_of(grid, t);
        // Ticks only grow in this loop, so the bar number may stay or rise but must not fall, even
        // where a meter cuts a bar short.
        ASSERT_GE(bar, previous);
        previous = bar;
        const bar_span span = bar_at(grid, bar);
        ASSERT_LE(span.start, t);
        // A length of 0 means the bar has no end. There is then no upper limit to test, and
        // comparing with start + 0 would fail for each tick of that bar.
        if (span.length != 0) {
            ASSERT_LT(t, span.start + span.length) << "tick " << t << " bar " << bar;
        }
        // The first tick of a bar must lead back to the same bar. This catches an error of one at
        // a bar line or a cut, which the range checks above could miss when t lies well inside the
        // bar.
        ASSERT_EQ(bar_of(grid, span.start), bar);
    }
}

// ---- arranging small files ----------------------------------------------------------

struct timed_note {
    uint32_t onset;
    int key;
    // Counted from 0, so 9 is the drum channel that the default settings leave out.
    int channel = 0;
};

// One track of notes a quarter long (or up to the next onset), in onset order.
bytes track_of(const std::vector<timed_note>& notes, int division = 96)
{
    struct event {
        uint64_t tick;
        bool on;
        timed_note n;
    };
    // Each note gives two events, one to start it and one to end it a division later. The end tick
    // is computed in 64 bits, so a late onset does not wrap round.
    std::vector<event> events;
    for (const timed_note& n : notes) {
        events.push_back({n.onset, true, n});
        events.push_back({n.onset + static_cast<uint64_t>(division), false, n});
    }
    // The sort has to be stable. Notes that share a tick keep their order in the list, which lets
    // the tests use the position in the list as the source index. With the list in onset order,
    // the end of an earlier note also stays before a start at the same tick: in {0, 60}, {96, 60}
    // the first is released at 96 before the key is struck again.
    std::stable_sort(events.begin(), events.end(), [](const event& a, const event& b) { return a.tick < b.tick; });
    bytes out;
    uint64_t now = 0;
    for (const event& e : events) {
        // The file stores the time since the previous event, not the absolute tick. The sort keeps
        // this difference from going below zero.
        const auto delta = static_cast<uint32_t>(e.tick - now);
        out = out + (e.on ? note_on(delta, e.n.channel, e.n.key, 100) : note_off(delta, e.n.channel, e.n.key));
        now = e.tick;
    }
    return out + end_of_track();
}

score score_of(const bytes& file)
{
    score_reading r = read_score(file.data(), file.size());
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which
    // Google Test allows only in functions returning void. After a failure the caller still gets
    // whatever was read.
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    // Returning a member of a local object would copy it; the move hands over the notes instead.
    return std::move(r.value);
}

arranged_track arrange(const std::vector<timed_note>& notes, const arrange_settings& settings = {}, int division = 96)
{
    // The notes go through a real MIDI file and the reader rather than straight into a score. The
    // division sets both the file's resolution and, in track_of, the length of each note, and so
    // also the default strum of division / 16.
    return arrange_track(score_of(midi_file_of(0, division, {track_of(notes, division)})), 0, settings);
}

// The arranged note of a source note.
const arranged_note& note_of(const arranged_track& t, uint32_t source)
{
    // A search is needed because the arranger reorders notes within a column, so the source index
    // is not the position in t.notes. The reference returned points into t and lasts only as long
    // as t does.
    for (const arranged_note& n : t.notes)
        if (n.source == source)
            return n;
    ADD_FAILURE() << "note " << source << " is missing";
    // A reference has to be returned even after the failure is recorded, so t must hold at least
    // one note.
    return t.notes.front();
}

arrange_settings sounding()
{
    arrange_settings s;
    // With the automatic choice the whole track could move by octaves, and the fixed pitches the
    // tests expect would depend on the mix of notes. This setting holds octave_shift at 0.
    s.octave = octave_choice::sounding;
    return s;
}

TEST(ArrangeTrack, AutomaticOctaveBringsTheMostNotesOntoTheNeckAndSaysWhich)
{
    struct case_ {
        const char* what;
        std::vector<int> keys;
        int shift;
    };
    // Standard tuning, 21 frets: the neck sounds 40 (E2) to 85 (C#6).
    const case_ cases[] = {
        {"on the neck already", {40, 52, 64, 85}, 0},
        {"written an octave up", {88, 90, 95, 97, 52}, -1},
        {"two octaves up", {100, 105, 110, 98}, -2},
        {"below the neck", {28, 30, 35, 50}, 1},
        {"far below", {16, 20, 27}, 2},
        // On the neck as it sounds: an octave down would read in open
        // position, but a part that fits is never moved for comfort.
        {"an open C chord an octave up", {60, 64, 67, 72, 76}, 0},
        // One note on the neck either way: no move saves a note.
        {"a move that saves nothing", {30, 85}, 0},
        {"a tie at equal height keeps 0", {}, 0},
    };
    for (const case_& c : cases) {
        std::vector<timed_note> notes;
        for (size_t i = 0; i < c.keys.size(); ++i)
            notes.push_back({static_cast<uint32_t>(96 * i), c.keys[i]});
        const arranged_track t = arrange(notes);
        EXPECT_EQ(t.octave_shift, c.shift) << c.what;
        for (const arranged_note& n : t.notes)
            EXPECT_EQ(n.sounding, n.pitch + 12 * (t.octave_shift + n.fold)) << c.what;
    }
    arrange_settings written;
    written.octave = octave_choice::written;
    EXPECT_EQ(arrange({{0, 52}}, written).octave_shift, -1);
    EXPECT_EQ(arrange({{0, 52}}, written).notes[0].sounding, 40);
    EXPECT_EQ(arrange({{0, 100}}, sounding()).octave_shift, 0);
}

TEST(ArrangeTrack, StrumGroupsAHumanisedChordButNotASixteenthApart)
{
    // Division 96: the strum is a 64th note, 6 ticks.
    const arranged_track chord = arrange({{0, 48}, {3, 52}, {5, 55}, {6, 60}, {7, 64}, {31, 67}}, sounding());
    // The note at 6 is exactly one strum from the first onset and still joins. The one at 7 starts
    // a new column although it is only a tick after its neighbour, because distance is measured
    // from the first onset of the column and not from the previous note.
    ASSERT_EQ(chord.columns.size(), 3u);
    EXPECT_EQ(chord.columns[0].tick, 0u);
    EXPECT_EQ(chord.columns[0].count, 4u);
    EXPECT_EQ(chord.columns[1].tick, 7u);
    EXPECT_EQ(chord.columns[1].count, 1u);
    EXPECT_EQ(chord.columns[2].tick, 31u);

    arrange_settings wide = sounding();
    // From the first onset, 30 ticks take in all but the note at 31, which leaves two columns.
    wide.strum = 30;
    EXPECT_EQ(arrange({{0, 48}, {3, 52}, {5, 55}, {6, 60}, {7, 64}, {31, 67}}, wide).columns.size(), 2u);
    // A strum of 0 is a real setting, unlike a negative one: only notes on the same tick are
    // grouped, so the note at 1 stands alone.
    wide.strum = 0;
    EXPECT_EQ(arrange({{0, 48}, {0, 52}, {1, 55}}, wide).columns.size(), 2u);

    // A sixteenth at division 96 is 24 ticks, four times the strum, so a fast run stays a run and
    // does not turn into chords.
    const arranged_track sixteenths = arrange({{0, 60}, {24, 62}, {48, 64}}, sounding());
    EXPECT_EQ(sixteenths.columns.size(), 3u);
    // Division 480: a 64th is 30 ticks.
    EXPECT_EQ(arrange({{0, 48}, {30, 52}, {31, 55}}, sounding(), 480).columns.size(), 2u);
}

TEST(ArrangeTrack, UnisonsMergeAfterFolding)
{
    // 52 twice on two channels, and 28 which folds up onto 40 beside a 40.
    const arranged_track t = arrange({{0, 52, 0}, {0, 52, 1}, {0, 40}, {2, 28}}, sounding());
    // The note at tick 2 is within the strum of 6, so all four notes meet in one column, where
    // equal pitches can merge.
    ASSERT_EQ(t.columns.size(), 1u);
    EXPECT_EQ(t.counts.merged, 2u);
    EXPECT_EQ(note_of(t, 0).fate, note_fate::played);
    EXPECT_EQ(note_of(t, 1).fate, note_fate::merged);
    EXPECT_EQ(note_of(t, 1).sounding, 52);
    // Of two notes that end on 40, the one written there keeps the string, and 28, which needed an
    // octave to get there, is merged. The merged note still records its fold of 1.
    EXPECT_EQ(note_of(t, 2).fate, note_fate::played);
    EXPECT_EQ(note_of(t, 3).fate, note_fate::merged);
    EXPECT_EQ(note_of(t, 3).sounding, 40);
    EXPECT_EQ(note_of(t, 3).fold, 1);
    // On strings first, then the merged ones by source.
    EXPECT_NE(t.notes[0].string, 0);
    EXPECT_NE(t.notes[1].string, 0);
    EXPECT_EQ(t.notes[2].source, 1u);
    EXPECT_EQ(t.notes[3].source, 3u);
}

TEST(ArrangeTrack, FoldsByTheFewestOctavesAndNoFoldKeepsTheOtherNotes)
{
    // Standard tuning, 21 frets: 40 to 85.
    const std::vector<timed_note> notes = {{0, 30}, {0, 64}, {96, 15}, {192, 100}, {288, 97}, {384, 86}};
    // The folds can be followed by hand: 30 + 12 = 42; 15 needs three octaves, as 27 and 39 are
    // still below 40, and lands on 51; 100 needs two, as 88 is still above 85, and lands on 76; 97
    // - 12 = 85 is just the top of the neck; 86 - 12 = 74.
    const arranged_track folded = arrange(notes, sounding());
    const int expected_fold[] = {1, 0, 3, -2, -1, -1};
    const int expected_sounding[] = {42, 64, 51, 76, 85, 74};
    for (uint32_t i = 0; i < notes.size(); ++i) {
        const arranged_note& n = note_of(folded, i);
        EXPECT_EQ(n.fold, expected_fold[i]) << "note " << i;
        EXPECT_EQ(n.sounding, expected_sounding[i]) << "note " << i;
        EXPECT_EQ(n.fate, expected_fold[i] ? note_fate::folded : note_fate::played) << "note " << i;
        EXPECT_NE(n.string, 0) << "note " << i;
    }
    EXPECT_EQ(folded.counts.folded, 5u);
    // One octave moves 30, 97 and 86, two move 100 and three move 15. The direction does not
    // matter to this count.
    EXPECT_EQ(folded.counts.folded_by[1], 3u);
    EXPECT_EQ(folded.counts.folded_by[2], 1u);
    EXPECT_EQ(folded.counts.folded_by[3], 1u);

    arrange_settings no_fold = sounding();
    no_fold.fold = false;
    // With folding off, a note off the neck is dropped but keeps the pitch it would have sounded.
    // Its neighbour in the same column, key 64, must not be affected.
    const arranged_track kept = arrange(notes, no_fold);
    for (uint32_t i = 0; i < notes.size(); ++i) {
        const arranged_note& n = note_of(kept, i);
        EXPECT_EQ(n.fold, 0) << "note " << i;
        EXPECT_EQ(n.sounding, notes[i].key) << "note " << i;
        if (i == 1) {
            EXPECT_EQ(n.fate, note_fate::played);
            EXPECT_NE(n.string, 0);
        } else {
            EXPECT_EQ(n.fate, note_fate::dropped) << "note " << i;
            EXPECT_EQ(n.reason, drop_reason::out_of_range) << "note " << i;
            EXPECT_EQ(n.string, 0) << "note " << i;
        }
    }
    // The played note leads its column; the dropped one follows.
    EXPECT_EQ(kept.notes[0].source, 1u);
    EXPECT_EQ(kept.notes[1].source, 0u);
    EXPECT_EQ(kept.counts.dropped, 5u);
    EXPECT_EQ(kept.counts.dropped_by[static_cast<size_t>(drop_reason::out_of_range)], 5u);
    // Six notes at five different ticks give five columns. A column whose only note was dropped is
    // still there, so no onset of the track is lost.
    EXPECT_EQ(kept.columns.size(), 5u);
}

TEST(ArrangeTrack, DrumsAreLeftOutAndCounted)
{
    const std::vector<timed_note> notes = {{0, 36, 9}, {0, 52, 0}, {96, 38, 9}, {96, 55, 2}, {192, 42, 9}};
    const arranged_track t = arrange(notes, sounding());
    // The three notes on channel 9 are only counted. Source indices still refer to the full list
    // of the track, so the two that remain are 1 and 3, not 0 and 1.
    EXPECT_EQ(t.counts.left_out, 3u);
    ASSERT_EQ(t.notes.size(), 2u);
    EXPECT_EQ(t.notes[0].source, 1u);
    EXPECT_EQ(t.notes[1].source, 3u);
    EXPECT_EQ(t.columns.size(), 2u);

    arrange_settings only_drums = sounding();
    // A mask with bit 9 alone turns the selection round: the three drum notes are arranged like
    // any others and the two melodic notes are counted as left out.
    only_drums.channels = 1u << 9;
    const arranged_track drums = arrange(notes, only_drums);
    EXPECT_EQ(drums.counts.left_out, 2u);
    EXPECT_EQ(drums.notes.size(), 3u);

    // An empty mask is allowed. It gives no columns, and all five notes are counted.
    only_drums.channels = 0;
    EXPECT_EQ(arrange(notes, only_drums).counts.left_out, 5u);
    EXPECT_TRUE(arrange(notes, only_drums).columns.empty());
}

TEST(ArrangeTrack, CapoShiftsTheFretsAndTheNeck)
{
    arrange_settings capo = sounding();
    capo.instrument.capo = 2;
    // F#2 is the low string at the capo, the lowest pitch left; E2 folds up.
    const arranged_track t = arrange({{0, 42}, {96, 40}, {192, 66}, {288, 87}}, capo);
    // The capo raises the open low string from 40 to 42, and frets are counted from the capo, so
    // 42 is string 6 at fret 0. Key 40 is now below the neck and goes up to 52. With 21 frets and
    // the capo at 2, the highest fret that can be reported is 21 - 2 = 19.
    EXPECT_EQ(note_of(t, 0).string, 6);
    EXPECT_EQ(note_of(t, 0).fret, 0);
    EXPECT_EQ(note_of(t, 1).fate, note_fate::folded);
    EXPECT_EQ(note_of(t, 1).sounding, 52);
    EXPECT_EQ(note_of(t, 2).fate, note_fate::played);
    EXPECT_EQ(note_of(t, 3).fate, note_fate::folded);  // the neck still ends at fret 21
    for (const arranged_note& n : t.notes) {
        EXPECT_EQ(sounding_pitch(capo.instrument, n.string, n.fret), n.sounding);
        EXPECT_LE(n.fret, 19);
    }
}

TEST(ArrangeTrack, TransposeAndTracksWithoutNotes)
{
    arrange_settings up = sounding();
    up.transpose = 5;
    const arranged_track t = arrange({{0, 40}}, up);
    // The pitch field keeps the key of the file; the transposition shows only in the sounding
    // pitch, 40 + 5 = 45.
    EXPECT_EQ(t.notes[0].pitch, 40);
    EXPECT_EQ(t.notes[0].sounding, 45);

    // Track 0 is present but has no notes, track 1 has one, and track 7 does not exist. The last
    // must give an empty arrangement too, not an error or a read past the end of the tracks.
    const score s = score_of(midi_file_of(1, 96, {end_of_track(), track_of({{0, 60}})}));
    EXPECT_TRUE(arrange_track(s, 0, {}).columns.empty());
    EXPECT_EQ(arrange_track(s, 1, {}).index, 1u);
    EXPECT_EQ(arrange_track(s, 1, {}).notes.size(), 1u);
    EXPECT_TRUE(arrange_track(s, 7, {}).notes.empty());
}

TEST(ArrangeTrack, ChordNamesAndBars)
{
    // C major and a C in the first bar (4/4); G/B in the third, C in the
    // fourth: 3/4 from tick 384, so bars 384, 672, 960.
    const bytes file = midi_file_of(
        0, 96,
        {time_signature(0, 4, 2) + note_on(0, 0, 48, 90) + note_on(0, 0, 52, 90) + note_on(0, 0, 55, 90) +
         note_off(96, 0, 48) + note_off(0, 0, 52) + note_off(0, 0, 55) + note_on(0, 0, 60, 90) + note_off(96, 0, 60) +
         time_signature(192, 3, 2) + note_on(300, 0, 47, 90) + note_on(0, 0, 55, 90) + note_on(0, 0, 62, 90) +
         note_off(96, 0, 47) + note_off(0, 0, 55) + note_off(0, 0, 62) + note_on(200, 0, 48, 90) +
         note_on(0, 0, 55, 90) + note_on(0, 0, 64, 90) + note_off(96, 0, 48) + note_off(0, 0, 55) +
         note_off(0, 0, 64) + end_of_track()});
    // The event times add up like this: the chord at 0, the single note at 96 and its end at 192,
    // the new meter at 384, the second chord at 384 + 300 = 684 and the third at 780 + 200 = 980.
    // Bars start at 0, 384, 672 and 960, which puts those chords in bars 2 and 3.
    const arranged_track t = arrange_track(score_of(file), 0, sounding());
    ASSERT_EQ(t.columns.size(), 4u);
    EXPECT_EQ(t.columns[0].bar, 0u);
    EXPECT_EQ(t.columns[1].bar, 0u);
    EXPECT_EQ(t.columns[1].chord, -1);  // one note: no name
    EXPECT_EQ(t.columns[2].tick, 684u);
    EXPECT_EQ(t.columns[2].bar, 2u);
    EXPECT_EQ(t.columns[3].tick, 980u);
    EXPECT_EQ(t.columns[3].bar, 3u);
    // A chord of -1 turned into size_t would be an enormous index, so both names are required to
    // exist before the list is read.
    ASSERT_NE(t.columns[0].chord, -1);
    ASSERT_NE(t.columns[2].chord, -1);
    EXPECT_EQ(t.chord_names[static_cast<size_t>(t.columns[0].chord)], "C");
    // The notes are B, G and D with B lowest, so the name gives the bass after the stroke.
    EXPECT_EQ(t.chord_names[static_cast<size_t>(t.columns[2].chord)], "G/B");
    EXPECT_EQ(t.columns[3].chord, t.columns[0].chord);  // each name once
    EXPECT_EQ(t.chord_names.size(), 2u);
}

// Chord names follow the key signature in force at each column: a Bb
// chord under two flats, then under three sharps, then under C (which
// defers to the notes: B flat, flats), and under a transposition of a
// semitone only the notes' key (B major: sharps) counts.
TEST(ChordNames, SpeltInTheKeySignatureInForceOrTheNotesKey)
{
    auto key = [](uint32_t delta, int fifths) {
        return meta(delta, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(fifths)), 0});
    };
    auto b_flat = [] {
        return note_on(0, 0, 46, 90) + note_on(0, 0, 50, 90) + note_on(0, 0, 53, 90) + note_off(384, 0, 46) +
               note_off(0, 0, 50) + note_off(0, 0, 53);
    };
    const bytes file = midi_file_of(0, 96, {key(0, -2) + b_flat() + key(0, 3) + b_flat() + key(0, 0) + b_flat() +
                                            end_of_track()});
    const score s = score_of(file);
    arrange_settings settings = sounding();
    EXPECT_EQ(chord_spellings(s, 0, settings),
              (std::vector<spelling_change>{{0, accidentals::flats}, {384, accidentals::sharps}, {768, accidentals::flats}}));
    const arranged_track t = arrange_track(s, 0, settings);
    std::vector<std::string> names;
    for (const arranged_column& c : t.columns)
        names.push_back(c.chord >= 0 ? t.chord_names[static_cast<size_t>(c.chord)] : "-");
    EXPECT_EQ(names, (std::vector<std::string>{"Bb", "A#", "Bb"}));

    settings.transpose = 1;
    EXPECT_EQ(chord_spellings(s, 0, settings), (std::vector<spelling_change>{{0, accidentals::sharps}}));
    EXPECT_EQ(chord_spellings(s, 7, settings), (std::vector<spelling_change>{{0, accidentals::sharps}}));  // no such track
    settings.transpose = 12;
    EXPECT_EQ(chord_spellings(s, 0, settings).size(), 3u);
}

// ---- properties over generated files ---------------------------------------------------

struct variant {
    const char* tuning;
    int capo;
    int frets;
    octave_choice octave;
    bool fold;
    fingering_method method;
    int transpose;
    int64_t strum;
    uint16_t channels;
};

// Several rows are extreme on purpose. With three frets, the strings from C2 to C6 leave gaps in
// the neck, and a pitch class such as E is on no string in any octave. Six strings at 127 with a
// capo at 2 would sound 129, so nothing can be played. A capo at 22 lies past the last of 21
// frets. The strums of 0, 40 and 2000 run from strict to very wide grouping.
const variant variants[] = {
    {"standard", 0, 21, octave_choice::automatic, true, fingering_method::playable, 0, -1, 0xFDFF},
    {"drop-d", 3, 19, octave_choice::sounding, false, fingering_method::playable, 2, 40, 0xFFFF},
    {"open-g", 7, 24, octave_choice::written, true, fingering_method::classic, -7, 0, 0xFDFF},
    {"C2 G2 C3 C4 C5 C6", 0, 3, octave_choice::automatic, true, fingering_method::playable, 0, -1, 0x00FF},
    {"standard", 0, 12, octave_choice::automatic, false, fingering_method::classic, 30, 2000, 0xFFFF},
    {"G9 G9 G9 G9 G9 G9", 2, 21, octave_choice::automatic, true, fingering_method::playable, -127, -1, 0xFDFF},
    {"standard", 22, 21, octave_choice::automatic, true, fingering_method::playable, 0, -1, 0xFDFF},
};

bool on_neck(const guitar& g, int pitch)
{
    // Trying each string and fret keeps this test independent of the neck that the arranger builds
    // for itself. The limit of 127 matters for very high tunings: without it, a pitch of 129 would
    // count as playable on the G9 strings with a capo.
    for (int string = 1; string <= guitar_string_count; ++string)
        for (int fret = 0; fret <= top_fret(g); ++fret)
            if (pitch <= 127 && sounding_pitch(g, string, fret) == pitch)
                return true;
    return false;
}

// The fewest whole octaves that bring `pitch` onto the neck, of as many
// up; 99 when none does.
int fewest_fold(const guitar& g, int pitch)
{
    // Trying up before down at each distance makes a tie go up. On a standard neck 28 gives 1 (40)
    // and 97 gives -1 (85). Forty octaves are 480 semitones, enough to carry the pitches met here
    // across the whole MIDI range.
    for (int k = 0; k <= 40; ++k) {
        if (on_neck(g, pitch + 12 * k))
            return k;
        if (on_neck(g, pitch - 12 * k))
            return -k;
    }
    return 99;
}

// What every arrangement must hold, whatever the fingering chose.
void check_arrangement(const score& s, size_t track, const arrange_settings& settings, const arranged_track& t,
                       const std::string& where)
{
    const std::vector<score_note>& in = s.tracks[track].notes;
    const guitar& g = settings.instrument;
    const bar_grid grid = make_bar_grid(s);
    // The strum rule spelt out again, not taken from strum_ticks: a property
    // that borrowed the rule it checks would pass with the rule broken.
    const uint64_t strum = settings.strum >= 0 ? static_cast<uint64_t>(settings.strum)
                           : s.division > 0  ? static_cast<uint64_t>(s.division / 16)
                                             : 0;
    const int move = std::clamp(settings.transpose, -127, 127) + 12 * t.octave_shift;
    ASSERT_EQ(t.index, track) << where;

    // Every note of the arranged channels exactly once; the others counted.
    std::vector<uint8_t> seen(in.size(), 0);
    for (const arranged_note& n : t.notes) {
        ASSERT_LT(n.source, in.size()) << where;
        ASSERT_EQ(seen[n.source]++, 0) << where << ": note " << n.source << " twice";
    }
    uint64_t left_out = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const bool arranged = (settings.channels >> in[i].channel) & 1u;
        left_out += !arranged;
        ASSERT_EQ(seen[i], arranged ? 1 : 0) << where << ": note " << i;
    }
    ASSERT_EQ(t.counts.left_out, left_out) << where;

    // Columns in tick order, back to back, each with its notes' onsets
    // within the strum of its tick, its bar that of its tick.
    fate_counts counts;
    uint32_t next = 0;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const arranged_column& column = t.columns[c];
        const std::string at = where + ", column " + std::to_string(c);
        ASSERT_EQ(column.first, next) << at;
        ASSERT_GT(column.count, 0u) << at;
        next += column.count;
        ASSERT_LE(next, t.notes.size()) << at;
        if (c > 0) {
            ASSERT_GT(column.tick, t.columns[c - 1].tick + strum) << at;
        }
        ASSERT_EQ(column.bar, bar_of(grid, column.tick)) << at;
        uint32_t strings = 0;
        int low_fret = 256, high_fret = 0;
        uint64_t earliest = std::numeric_limits<uint64_t>::max();
        int group = 0;
        for (uint32_t i = column.first; i < column.first + column.count; ++i) {
            const arranged_note& n = t.notes[i];
            const score_note& source = in[n.source];
            earliest = std::min(earliest, source.onset);
            ASSERT_GE(source.onset, column.tick) << at;
            ASSERT_LE(source.onset - column.tick, strum) << at;
            ASSERT_EQ(n.pitch, source.pitch) << at;
            const bool on_string = n.fate == note_fate::played || n.fate == note_fate::folded;
            ASSERT_EQ(on_string, n.string != 0) << at;
            ASSERT_EQ(n.reason != drop_reason::none, n.fate == note_fate::dropped) << at;
            if (n.fate != note_fate::folded && n.fate != note_fate::merged) {
                ASSERT_EQ(n.fold, 0) << at;
            }
            const int expected = n.pitch + move + 12 * n.fold;
            ASSERT_EQ(n.sounding, std::clamp(expected, 0, 127)) << at;
            if (n.fate != note_fate::dropped) {
                ASSERT_EQ(n.sounding, expected) << at;
            }
            // Folded by the fewest octaves that reach the neck (a tie: up),
            // unless the fingering found no room for the note there and it
            // was kept an octave or more away (the playable method with
            // folding only); out of range only when no octave (or, without
            // folding, not its own) is on the neck.
            const int unfolded = n.pitch + move;
            if (n.fate == note_fate::played) {
                ASSERT_TRUE(on_neck(g, unfolded)) << at;
            }
            if (n.fate == note_fate::folded || n.fate == note_fate::merged) {
                if (n.fold != fewest_fold(g, unfolded)) {
                    ASSERT_TRUE(settings.fold && settings.method == fingering_method::playable) << at;
                }
            }
            // (or its fold would have carried it across the column's top or
            // bottom voice: then a higher note sounds below where it would
            // land, or a lower one above).
            if (n.reason == drop_reason::out_of_range) {
                bool over_the_top = false;
                const int way = fewest_fold(g, unfolded);
                for (uint32_t j = column.first; j < column.first + column.count && settings.fold && way != 0; ++j) {
                    const arranged_note& other = t.notes[j];
                    const int lands = unfolded + 12 * way;
                    over_the_top |= other.reason != drop_reason::out_of_range &&
                                    (way > 0 ? other.pitch + move > unfolded && other.sounding < lands
                                             : other.pitch + move < unfolded && other.sounding > lands);
                }
                for (int k = settings.fold ? -40 : 0; k <= (settings.fold ? 40 : 0) && !over_the_top; ++k)
                    ASSERT_FALSE(on_neck(g, unfolded + 12 * k)) << at;
            }
            // Order: on strings (string 1 first), merged, dropped; by source.
            const int this_group = on_string ? 0 : n.fate == note_fate::merged ? 1 : 2;
            ASSERT_GE(this_group, group) << at;
            if (i > column.first && this_group == group) {
                const arranged_note& before = t.notes[i - 1];
                if (on_string) {
                    ASSERT_LT(before.string, n.string) << at;
                } else {
                    ASSERT_LT(before.source, n.source) << at;
                }
            }
            group = this_group;
            if (on_string) {
                ASSERT_LE(n.string, guitar_string_count) << at;
                ASSERT_LE(n.fret, top_fret(g)) << at;
                ASSERT_EQ(sounding_pitch(g, n.string, n.fret), n.sounding) << at;
                ASSERT_EQ((strings >> n.string) & 1u, 0u) << at << ": string " << int(n.string) << " twice";
                strings |= 1u << n.string;
                if (n.fret > 0) {
                    low_fret = std::min<int>(low_fret, n.fret);
                    high_fret = std::max<int>(high_fret, n.fret);
                }
            } else {
                ASSERT_EQ(n.fret, 0) << at;
            }
            if (n.fate == note_fate::merged) {
                // Another note of the column on a string sounds its pitch.
                bool found = false;
                for (uint32_t j = column.first; j < column.first + column.count; ++j)
                    found = found || (t.notes[j].string != 0 && t.notes[j].sounding == n.sounding);
                ASSERT_TRUE(found) << at;
            }
            switch (n.fate) {
            case note_fate::played: ++counts.played; break;
            case note_fate::folded: ++counts.folded; break;
            case note_fate::merged: ++counts.merged; break;
            case note_fate::dropped: ++counts.dropped; break;
            }
        }
        ASSERT_EQ(earliest, column.tick) << at;
        // The playable method keeps a column's fretted notes within the span.
        if (settings.method == fingering_method::playable && high_fret > 0) {
            ASSERT_LE(high_fret - low_fret + 1, settings.span) << at;
        }
        if (column.chord >= 0) {
            ASSERT_LT(static_cast<size_t>(column.chord), t.chord_names.size()) << at;
        }
    }
    ASSERT_EQ(next, t.notes.size()) << where;
    ASSERT_EQ(t.counts.played, counts.played) << where;
    ASSERT_EQ(t.counts.folded, counts.folded) << where;
    ASSERT_EQ(t.counts.merged, counts.merged) << where;
    ASSERT_EQ(t.counts.dropped, counts.dropped) << where;
}

TEST(ArrangeTrack, PropertiesOverGeneratedFiles)
{
    for (uint64_t seed = 1; seed <= 150; ++seed) {
        // Small files packed with features, larger ones, and some with
        // eleven tracks (the tenth is on the drum channel).
        generator_options options;
        options.seed = seed;
        // Seeds divisible by 3 give the large files and the others the small ones packed with
        // features. Seeds divisible by 5 give eleven tracks.
        options.small = seed % 3 != 0;
        options.tracks = seed % 5 == 0 ? 11 : 1 + static_cast<uint32_t>(seed % 3);
        options.notes_per_track = seed % 3 == 0 ? 1500 : 60;
        const generated_midi file = generate_midi(options);
        const score_reading r = read_score(file.bytes.data(), file.bytes.size());
        // Only files that cannot be read at all are refused. One that was read in part still gives
        // a score, and the arranger has to cope with it.
        ASSERT_NE(r.grade, score_grade::invalid) << "seed " << seed;
        // There are seven variants, and the file options depend on the seed modulo 3 and 5. These
        // numbers share no factor, so each combination turns up within 105 seeds, fewer than the
        // 150 used here.
        const variant& v = variants[seed % std::size(variants)];
        arrange_settings settings;
        std::string error;
        ASSERT_TRUE(parse_tuning(v.tuning, settings.instrument, error)) << error;
        settings.instrument.capo = v.capo;
        settings.instrument.frets = v.frets;
        settings.octave = v.octave;
        settings.fold = v.fold;
        settings.method = v.method;
        settings.transpose = v.transpose;
        settings.strum = v.strum;
        settings.channels = v.channels;
        for (size_t track = 0; track < r.value.tracks.size(); ++track) {
            const arranged_track t = arrange_track(r.value, track, settings);
            const std::string where = "seed " + std::to_string(seed) + ", track " + std::to_string(track);
            check_arrangement(r.value, track, settings, t, where);
            // A fatal assertion inside check_arrangement returns only from that function. Without
            // this test the loop would go on and bury the first failure under many others.
            if (HasFatalFailure())
                return;
            // What the ranking of guitars assumes before fingering.
            const track_bounds bounds = bound_track(r.value, track, settings, make_neck(settings.instrument));
            // These bounds have to err on one side only: drops may be guessed too low and notes at
            // pitch too high, but not the reverse. A bound that was too harsh could make the
            // ranking skip a guitar that belongs in its short list.
            ASSERT_LE(bounds.dropped_at_least, t.counts.dropped) << where;
            ASSERT_GE(bounds.at_pitch_at_most, t.counts.played) << where;
        }
    }
}

// Notes the fingering has no room for are kept by whole octaves: merged
// into a note of their pitch class on a string, or folded onto a free
// string where the hand already is; what neither saves stays dropped.
TEST(ArrangeTrack, NotesWithoutRoomAreKeptByOctaves)
{
    struct expected_note {
        note_fate fate;
        int sounding;
        int fold;
        int string;  // 0: none
        int fret;
        drop_reason reason = drop_reason::none;
    };
    struct case_ {
        const char* what;
        std::vector<timed_note> notes;  // all at tick 0
        bool fold;
        std::vector<expected_note> expected;  // by source
    };
    using enum note_fate;
    // String 1 is the highest, while tunings list the lowest first, so string 5 is the second
    // entry, 45, and fret 3 on it sounds 48. Notes without a string are expected to have string 0
    // and fret 0. A merged note gives the pitch it shares, so C6 at 84 with a fold of -2 gives 60.
    const case_ cases[] = {
        // x32010 and C6, which only the top string's 20th fret sounds: it
        // merges into C4 on the second string, the nearer of the two Cs.
        {"an octave doubling out of reach",
         {{0, 48}, {0, 52}, {0, 55}, {0, 60}, {0, 64}, {0, 84}},
         true,
         {{played, 48, 0, 5, 3}, {played, 52, 0, 4, 2}, {played, 55, 0, 3, 0}, {played, 60, 0, 2, 1}, {played, 64, 0, 1, 0},
          {merged, 60, -2, 0, 0}}},
        // Without folding nothing moves by octaves: C6 stays dropped.
        {"no folding, no merge by octaves",
         {{0, 48}, {0, 52}, {0, 55}, {0, 60}, {0, 64}, {0, 84}},
         false,
         {{played, 48, 0, 5, 3}, {played, 52, 0, 4, 2}, {played, 55, 0, 3, 0}, {played, 60, 0, 2, 1}, {played, 64, 0, 1, 0},
          {dropped, 84, 0, 0, 0, drop_reason::outside_span}}},
        // E2 G#2 C3 C#4 F4: G#2 has no string beside the others (hand at
        // frets 3 to 6), G#3 lies on the free fourth string at fret 6
        // (50 + 6); its unison on another channel merges into it.
        {"an inner note folds onto a free string",
         {{0, 40}, {0, 44}, {0, 44, 1}, {0, 48}, {0, 61}, {0, 65}},
         true,
         {{played, 40, 0, 6, 0}, {folded, 56, 1, 4, 6}, {merged, 56, 1, 0, 0}, {played, 48, 0, 5, 3}, {played, 61, 0, 3, 6},
          {played, 65, 0, 2, 6}}},
        // Seven pitch classes for six strings: A2 goes, no A sounds and no
        // string is free.
        {"a seventh pitch class",
         {{0, 40}, {0, 45}, {0, 50}, {0, 55}, {0, 59}, {0, 61}, {0, 66}},
         true,
         {{played, 40, 0, 6, 0}, {dropped, 45, 0, 0, 0, drop_reason::too_many_pitches}, {played, 50, 0, 5, 5},
          {played, 55, 0, 4, 5}, {played, 59, 0, 3, 4}, {played, 61, 0, 2, 2}, {played, 66, 0, 1, 2}}},
        // E2 A2 C3: C3 takes the A string at fret 3. A4 (top string, fret
        // 5) would sound over the melody, A3 lies below the hand (third
        // string, fret 2) or past its reach (fourth string, fret 7).
        {"nothing fits without moving the hand or the melody",
         {{0, 40}, {0, 45}, {0, 48}},
         true,
         {{played, 40, 0, 6, 0}, {dropped, 45, 0, 0, 0, drop_reason::outside_span}, {played, 48, 0, 5, 3}}},
    };
    for (const case_& c : cases) {
        arrange_settings settings = sounding();
        settings.fold = c.fold;
        const arranged_track t = arrange(c.notes, settings);
        // The same notes are built into a score a second time, because arrange does not hand back
        // the one it used. The general rules are checked first, then the exact outcome below.
        check_arrangement(score_of(midi_file_of(0, 96, {track_of(c.notes)})), 0, settings, t, c.what);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(t.columns.size(), 1u) << c.what;
        // The expected totals are added up from the table, so a new case needs only its list of
        // notes and no separate counts.
        fate_counts expected_counts;
        for (uint32_t i = 0; i < c.expected.size(); ++i) {
            const expected_note& e = c.expected[i];
            const arranged_note& n = note_of(t, i);
            const std::string at = std::string(c.what) + ", note " + std::to_string(i);
            EXPECT_EQ(n.fate, e.fate) << at;
            EXPECT_EQ(n.sounding, e.sounding) << at;
            EXPECT_EQ(n.fold, e.fold) << at;
            EXPECT_EQ(n.string, e.string) << at;
            EXPECT_EQ(n.fret, e.fret) << at;
            EXPECT_EQ(n.reason, e.reason) << at;
            switch (e.fate) {
            case played: ++expected_counts.played; break;
            // The count by distance ignores direction, so the fold's sign is removed before it is
            // used as an index.
            case folded: ++expected_counts.folded_by[static_cast<size_t>(std::abs(e.fold))]; ++expected_counts.folded; break;
            case merged: ++expected_counts.merged; expected_counts.merged_octaves += e.fold != 0; break;
            case dropped: ++expected_counts.dropped_by[static_cast<size_t>(e.reason)]; ++expected_counts.dropped; break;
            }
        }
        EXPECT_EQ(t.counts.played, expected_counts.played) << c.what;
        EXPECT_EQ(t.counts.folded, expected_counts.folded) << c.what;
        EXPECT_EQ(t.counts.merged, expected_counts.merged) << c.what;
        EXPECT_EQ(t.counts.merged_octaves, expected_counts.merged_octaves) << c.what;
        EXPECT_EQ(t.counts.dropped, expected_counts.dropped) << c.what;
        // The whole array is compared, so a fold counted at the wrong distance fails even when the
        // total is right.
        EXPECT_EQ(t.counts.folded_by, expected_counts.folded_by) << c.what;
        EXPECT_EQ(t.counts.dropped_by, expected_counts.dropped_by) << c.what;
    }
    // The column is named from what sounds: C6 merged leaves a C chord.
    const arranged_track c_chord = arrange(cases[0].notes, sounding());
    // The name must exist before its index is turned into an unsigned number. The five notes left
    // on strings are C, E, G, C and E.
    ASSERT_GE(c_chord.columns[0].chord, 0);
    EXPECT_EQ(c_chord.chord_names[static_cast<size_t>(c_chord.columns[0].chord)], "C");
}

// A score built by hand need not keep its notes in onset order; the
// arrangement still comes in tick order.
TEST(ArrangeTrack, NotesOutOfOrder)
{
    score s;
    s.tracks.resize(1);
    // The onsets run 500, 0, 3, 500, 200. The note at 3 belongs with the one at 0, the two at 500
    // form the second column though they are not neighbours in the list, and the one at 200 is on
    // the drum channel and gives no column.
    s.tracks[0].notes = {{500, 96, 52, 90, 0}, {0, 96, 60, 90, 0}, {3, 96, 64, 90, 0}, {500, 96, 55, 90, 0},
                         {200, 96, 36, 90, 9}};
    const arranged_track t = arrange_track(s, 0, sounding());
    check_arrangement(s, 0, sounding(), t, "out of order");
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[0].tick, 0u);
    EXPECT_EQ(t.columns[1].tick, 500u);
}

// ---- ranking guitars -----------------------------------------------------------------

TEST(RankGuitars, BestFirst)
{
    // A melody down to D2: tunings with a low D play it at pitch.
    const score s = score_of(midi_file_of(
        0, 96, {track_of({{0, 38}, {96, 45}, {192, 50}, {288, 57}, {384, 62}, {384, 66}, {480, 69}, {576, 74}})}));
    const std::vector<suggestion> all = rank_guitars(s, {0}, {});
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_FALSE(ranks_before(all[i], all[i - 1])) << i;
    EXPECT_EQ(all[0].dropped, 0u);
    EXPECT_EQ(all[0].at_pitch, 8u);
    EXPECT_LE(all[0].instrument.open[0] + all[0].instrument.capo, 38);
    EXPECT_EQ(all[0].octave, octave_choice::sounding);
    for (const suggestion& x : all)
        EXPECT_NE(x.instrument.tuning, "dadgad");

    EXPECT_TRUE(rank_guitars(s, {0}, {}, 0).empty());
    EXPECT_EQ(rank_guitars(s, {}, {}, 3).size(), 3u);
}

// The short list skips guitars that cannot reach it; it must still be the
// long list's head, with folding (few drops known early) and without (many).
TEST(RankGuitars, TheShortListIsTheLongOnesHead)
{
    generator_options options;
    options.seed = 11;
    options.tracks = 3;
    options.notes_per_track = 400;
    const generated_midi file = generate_midi(options);
    const score s = score_of(file.bytes);
    for (bool fold : {true, false}) {
        arrange_settings base;
        base.fold = fold;
        const std::vector<suggestion> all = rank_guitars(s, {0, 1, 2}, base);
        for (size_t keep : {size_t{1}, size_t{3}, size_t{20}}) {
            const std::vector<suggestion> some = rank_guitars(s, {0, 1, 2}, base, keep);
            // The size is checked first because the loop below reads that many entries from the
            // short list.
            ASSERT_EQ(some.size(), keep);
            for (size_t i = 0; i < keep; ++i) {
                const std::string at = "fold " + std::to_string(fold) + ", keep " + std::to_string(keep) + ", " +
                                       std::to_string(i);
                EXPECT_EQ(some[i].instrument, all[i].instrument) << at;
                EXPECT_EQ(some[i].octave, all[i].octave) << at;
                // The costs are floating-point numbers compared exactly. This holds only if a
                // guitar in the short list is fingered in the same way as in the long one, with no
                // estimate left in its place.
                EXPECT_EQ(some[i].cost, all[i].cost) << at;
                EXPECT_EQ(some[i].dropped, all[i].dropped) << at;
            }
        }
    }
}

}  // namespace
