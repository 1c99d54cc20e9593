// The fingering: known chord shapes and melodies, drops by the rule,
// the classic placement, and properties over random columns checked
// against a brute-force reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "arranger/fingering.h"
#include "arranger/fingering_board.h"
#include "bench/midi_generator.h"

namespace {

// The generator's seeded stream, the same on every machine.
using random_stream = splitmix64;

// Pitches lie flat, and column k is the range from starts[k] up to but not including starts[k +
// 1]. The leading 0 gives n columns n + 1 entries, so the last column needs no special case and an
// empty track is just {0}.
struct track_input {
    std::vector<pitch_to_place> pitches;
    std::vector<uint32_t> starts{0};
};

// Flattens one inner list per column: {{48}, {50, 57}} gives the pitches 48 50 57 and the starts 0
// 1 3. An empty inner list would repeat the previous start. Pitches are narrowed to eight bits, so
// they must lie in 0 to 255.
track_input track_of(const std::vector<std::vector<int>>& columns)
{
    track_input t;
    for (const auto& column : columns) {
        for (int p : column)
            t.pitches.push_back({static_cast<uint8_t>(p)});
        t.starts.push_back(static_cast<uint32_t>(t.pitches.size()));
    }
    return t;
}

// The expectations below rely on the default guitar's open pitches being 40 45 50 55 59 64 from
// string 6 to string 1.
guitar standard() { return guitar{}; }
guitar drop_d()
{
    guitar g;
    // String 6 comes first here, while a fretboard's `open` has string 1 at index 0. Only string 6
    // differs from the standard tuning, 38 instead of 40.
    g.open = {38, 45, 50, 55, 59, 64};
    return g;
}
guitar with_capo(int capo)
{
    guitar g;
    // The capo raises what every open string sounds, and frets count from it: with capo 2, string
    // 6 sounds 42 at fret 0.
    g.capo = capo;
    return g;
}

// A column as guitarists write a chord shape: string 6 first, 'x' for a
// string not played, frets above 9 in parentheses.
std::string shape_of(const fingering& f, const track_input& t, size_t column)
{
    // Cell 0 is string 6 and cell 5 is string 1, the order in which the shape is read out.
    std::string frets[guitar_string_count] = {"x", "x", "x", "x", "x", "x"};
    for (uint32_t i = t.starts[column]; i < t.starts[column + 1]; ++i) {
        const placement& p = f.places[i];
        // A dropped note has string 0, which would index cell 6, one past the end of the array.
        // Its string simply stays 'x'.
        if (p.string == 0)
            continue;
        std::string& cell = frets[guitar_string_count - p.string];
        cell = std::to_string(p.fret);
        // The parentheses keep a two-digit fret from reading as two strings: fret 12 gives (12),
        // not 1 and 2.
        if (p.fret >= 10)
            cell = '(' + cell + ')';
    }
    std::string shape;
    for (const auto& cell : frets)
        shape += cell;
    return shape;
}

// One reason per note, in track order, so that a whole column's drops compare as a single vector.
std::vector<drop_reason> reasons_of(const fingering& f)
{
    std::vector<drop_reason> reasons;
    for (const auto& p : f.places)
        reasons.push_back(p.reason);
    return reasons;
}

// Only string and fret are expected here; the drop reason is not compared by expect_places.
struct place_case {
    int string;
    int fret;
};

void expect_places(const fingering& f, const std::vector<place_case>& expected)
{
    // Fatal, because the loop indexes f.places by the expected size. A failure leaves only this
    // helper, and the calling test goes on with its own checks.
    ASSERT_EQ(f.places.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.places[i].string, expected[i].string) << "note " << i;
        EXPECT_EQ(f.places[i].fret, expected[i].fret) << "note " << i;
    }
}

}  // namespace

TEST(fingering_chords, known_shapes_come_out_as_guitarists_play_them)
{
    // The pitches are the ones that sound, after tuning and capo. With capo 2, 50 54 57 62 66 is
    // the open C chord 48 52 55 60 64 moved up two, so the same shape x32010 is expected.
    struct chord_case {
        const char* name;
        guitar g;
        std::vector<int> pitches;
        const char* shape;
    } cases[] = {
        {"open C", standard(), {48, 52, 55, 60, 64}, "x32010"},
        {"open G", standard(), {43, 47, 50, 55, 59, 67}, "320003"},
        {"open D", standard(), {50, 57, 62, 66}, "xx0232"},
        {"open A minor", standard(), {45, 52, 57, 60, 64}, "x02210"},
        {"open E minor", standard(), {40, 47, 52, 55, 59, 64}, "022000"},
        {"F, E-shape barre at the first fret", standard(), {41, 48, 53, 57, 60, 65}, "133211"},
        {"A, E-shape barre at the fifth fret", standard(), {45, 52, 57, 61, 64, 69}, "577655"},
        {"drop D: D with the low D open", drop_d(), {38, 45, 50, 57, 62, 66}, "000232"},
        {"drop D: low power chord", drop_d(), {38, 45, 50}, "000xxx"},
        {"capo 2: the C shape sounds D, frets from the capo", with_capo(2), {50, 54, 57, 62, 66}, "x32010"},
    };
    for (const auto& c : cases) {
        // The extra braces make the chord a track of one column, so no neighbouring column can
        // influence the voicing.
        track_input t = track_of({c.pitches});
        fingering f = finger_track(t.pitches, t.starts, c.g, 4);
        EXPECT_EQ(shape_of(f, t, 0), c.shape) << c.name;
        // shape_of skips dropped notes and lets two notes on one string overwrite each other, so
        // the reasons are checked as well: a mismatch then tells a dropped note from an odd
        // voicing.
        for (const auto& p : f.places)
            EXPECT_EQ(p.reason, drop_reason::none) << c.name;
    }
}

TEST(fingering_melody, the_c_major_scale_is_played_in_open_position)
{
    track_input t = track_of({{48}, {50}, {52}, {53}, {55}, {57}, {59}, {60}});
    fingering f = finger_track(t.pitches, t.starts, standard(), 4);
    // Where a pitch equals an open string (50, 55, 59) the open string is expected. 57 belongs on
    // string 3 at fret 2, although string 4 also has it at fret 7.
    expect_places(f, {{5, 3}, {4, 0}, {4, 2}, {4, 3}, {3, 0}, {3, 2}, {2, 0}, {2, 1}});
    EXPECT_EQ(f.figures.long_shifts, 0u);
    // 3 -> 2 -> 3 -> 2 -> 1; the open notes leave the hand where it was.
    EXPECT_EQ(f.figures.hand_movement, 4u);
}

TEST(fingering_melody, a_riff_stays_in_its_position_where_the_classic_placement_jumps)
{
    // B4 B3 D4 G4 twice, at the seventh fret across three strings around
    // the open B. The classic placement takes the hand back to the nut at
    // every open string and plays D4 and G4 at the third fret.
    track_input t = track_of({{71}, {59}, {62}, {67}, {71}, {59}, {62}, {67}});
    fingering f = finger_track(t.pitches, t.starts, standard(), 4);
    expect_places(f, {{1, 7}, {2, 0}, {3, 7}, {2, 8}, {1, 7}, {2, 0}, {3, 7}, {2, 8}});
    EXPECT_EQ(f.figures.hand_movement, 3u);  // 7 (7 carried over the open B) 8 7 (7) 8

    fingering classic = finger_track_classic(t.pitches, t.starts, standard());
    expect_places(classic, {{1, 7}, {2, 0}, {2, 3}, {1, 3}, {1, 7}, {2, 0}, {2, 3}, {1, 3}});
    // The figures carry the hand over open notes for this placement too. They see the frets 7 3 3
    // 7 3 3, which is 4 + 0 + 4 + 4 + 0 = 12, although the classic rule itself measures from fret
    // 0 after each open string.
    EXPECT_EQ(classic.figures.hand_movement, 12u);
    EXPECT_LT(f.figures.cost, classic.figures.cost);
}

TEST(fingering_drops, the_fewest_go_keeping_the_highest_and_the_lowest_first)
{
    constexpr auto none = drop_reason::none;
    constexpr auto too_many = drop_reason::too_many_pitches;
    constexpr auto outside = drop_reason::outside_span;
    // Each case is one column, with its reasons in pitch order. For 41 58 69, string 6 at fret 1
    // is the only place for 41 and the lowest fret for 69 is 5, which makes five frets against a
    // span of four. Two notes can still sound, and the pair holding the highest pitch wins, so 41
    // goes. For 40 to 43 only string 6 reaches down, since string 5 starts at 45, so a single note
    // can stay.
    struct drop_case {
        const char* name;
        std::vector<int> pitches;
        int span;
        std::vector<drop_reason> reasons;
    } cases[] = {
        {"seven pitches: the second lowest goes", {40, 45, 50, 55, 59, 64, 67}, 4,
         {none, too_many, none, none, none, none, none}},
        {"eight pitches: the two above the bass go", {40, 45, 50, 55, 59, 64, 67, 69}, 4,
         {none, too_many, too_many, none, none, none, none, none}},
        {"a stretch of six frets: the bass and the higher middle note stay", {40, 60, 61, 70}, 4,
         {none, outside, none, none}},
        {"the same with a span of six: all play", {40, 60, 61, 70}, 6, {none, none, none, none}},
        {"melody and bass cannot sound together: the melody stays", {41, 58, 69}, 4, {outside, none, none}},
        {"four pitches only string 6 reaches: the highest stays", {40, 41, 42, 43}, 4,
         {outside, outside, outside, none}},
        {"below the neck: out of range, the rest plays", {30, 48, 52}, 4, {drop_reason::out_of_range, none, none}},
    };
    for (const auto& c : cases) {
        track_input t = track_of({c.pitches});
        fingering f = finger_track(t.pitches, t.starts, standard(), c.span);
        EXPECT_EQ(reasons_of(f), c.reasons) << c.name;
        // String 0 and a reason other than none must go together, since callers may test either
        // one to see whether a note was dropped.
        for (size_t i = 0; i < f.places.size(); ++i)
            EXPECT_EQ(f.places[i].string == 0, f.places[i].reason != none) << c.name << ", note " << i;
    }
}

TEST(fingering_figures, stretches_past_four_frets_and_shifts_past_five_are_counted)
{
    // With a span of six, 60 61 70 over a low E sound only across five or
    // six frets: a hard stretch.
    track_input chord = track_of({{40, 60, 61, 70}});
    fingering stretched = finger_track(chord.pitches, chord.starts, standard(), 6);
    // All four notes must sound before the stretch count means anything: dropping 60 would leave
    // 61 and 70 together at fret 6, with no stretch at all.
    EXPECT_EQ(reasons_of(stretched), std::vector<drop_reason>(4, drop_reason::none));
    EXPECT_EQ(stretched.figures.hard_stretches, 1u);

    // C3 then E5: the classic placement takes C3 at the third fret and then
    // jumps nine frets; the optimiser takes C3 high on string 6 and moves
    // four.
    track_input leap = track_of({{48}, {76}});
    // From fret 0, C3 counts 4 on string 5 (fret 3) and 9 on string 6 (fret 8), so string 5 wins.
    // The choice looks only at the hand so far, never at the note to come, which is why the long
    // jump follows.
    fingering classic = finger_track_classic(leap.pitches, leap.starts, standard());
    expect_places(classic, {{5, 3}, {1, 12}});
    EXPECT_EQ(classic.figures.hand_movement, 9u);
    EXPECT_EQ(classic.figures.long_shifts, 1u);
    fingering playable = finger_track(leap.pitches, leap.starts, standard(), 4);
    expect_places(playable, {{6, 8}, {1, 12}});
    EXPECT_EQ(playable.figures.hand_movement, 4u);
    EXPECT_EQ(playable.figures.long_shifts, 0u);
    EXPECT_EQ(playable.figures.hard_stretches, 0u);
}

TEST(fingering_track, the_same_input_gives_the_same_fingering)
{
    // A fixed seed makes a failure repeatable.
    random_stream random(7);
    std::vector<std::vector<int>> columns;
    for (int k = 0; k < 5000; ++k) {
        std::vector<int> column;
        int size = random.between(1, 5);
        // Each step adds at least one, so pitches ascend without repeats. The limit of 85 can end
        // a column short of its size, but the first pitch is always below it, so no column is
        // empty.
        for (int p = random.between(40, 60); static_cast<int>(column.size()) < size && p <= 85; p += random.between(1, 9))
            column.push_back(p);
        columns.push_back(column);
    }
    track_input t = track_of(columns);
    fingering a = finger_track(t.pitches, t.starts, standard(), 4);
    fingering b = finger_track(t.pitches, t.starts, standard(), 4);
    // The loop reads both results by the first one's size, so unequal sizes must stop the test
    // here.
    ASSERT_EQ(a.places.size(), b.places.size());
    for (size_t i = 0; i < a.places.size(); ++i) {
        ASSERT_EQ(a.places[i].string, b.places[i].string) << i;
        ASSERT_EQ(a.places[i].fret, b.places[i].fret) << i;
        ASSERT_EQ(a.places[i].reason, b.places[i].reason) << i;
    }
    EXPECT_EQ(a.figures.cost, b.figures.cost);
    EXPECT_EQ(a.figures.hand_movement, b.figures.hand_movement);
}

TEST(fingering_classic, each_note_takes_the_string_the_classic_rule_gives)
{
    constexpr auto none = drop_reason::none;
    // Each inner list is a column, and the hand carries from one to the next. From fret 0, pitch
    // 83 on string 1 is fret 19 and counts 19 - 0 + 1 = 20, out of reach. After 69 has put the
    // hand at fret 5 it counts 19 - 5 + 1 = 15 and is placed. An open 64 in between resets the
    // hand, and 83 is out of reach again.
    struct classic_case {
        const char* name;
        guitar g;
        std::vector<std::vector<int>> columns;
        std::vector<placement> places;
    } cases[] = {
        {"open strings", standard(), {{40}, {64}, {55}}, {{6, 0, none}, {1, 0, none}, {3, 0, none}}},
        {"C3 near the nut: string 5, not string 6 at the eighth fret", standard(), {{48}}, {{5, 3, none}}},
        {"the hand's fret and the one below tie: the higher string wins", standard(), {{69}, {60}},
         {{1, 5, none}, {3, 5, none}}},
        {"a later note on a taken string takes it over", standard(), {{48, 49}},
         {{0, 0, drop_reason::collision}, {5, 4, none}}},
        {"nothing within 19 of the hand at fret 0", standard(), {{83}}, {{0, 0, drop_reason::out_of_range}}},
        {"within reach of the hand at fret 5", standard(), {{69}, {83}}, {{1, 5, none}, {1, 19, none}}},
        {"an open string sends the hand back to the nut", standard(), {{69}, {64}, {83}},
         {{1, 5, none}, {1, 0, none}, {0, 0, drop_reason::out_of_range}}},
        {"below the lowest string", standard(), {{39, 52}}, {{0, 0, drop_reason::out_of_range}, {4, 2, none}}},
        {"capo 2: open strings sound two higher, frets from the capo", with_capo(2), {{42}, {50}},
         {{6, 0, none}, {5, 3, none}}},
    };
    for (const auto& c : cases) {
        track_input t = track_of(c.columns);
        fingering f = finger_track_classic(t.pitches, t.starts, c.g);
        ASSERT_EQ(f.places.size(), c.places.size()) << c.name;
        for (size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(f.places[i].string, c.places[i].string) << c.name << ", note " << i;
            EXPECT_EQ(f.places[i].fret, c.places[i].fret) << c.name << ", note " << i;
            EXPECT_EQ(f.places[i].reason, c.places[i].reason) << c.name << ", note " << i;
        }
    }
}

namespace {

// The reference: every assignment of strings, tried one by one.
bool sounds_whole(const std::vector<int>& pitches, const guitar& g, int span)
{
    // Tries pitch i on each string and recurses for the rest. `used` has bit s set for a taken
    // string s, and low and high are the outermost fretted frets so far. All of it is passed by
    // value, so backing out of a failed choice needs no undoing.
    std::function<bool(size_t, unsigned, int, int)> place = [&](size_t i, unsigned used, int low, int high) {
        if (i == pitches.size())
            return true;
        for (int s = 1; s <= guitar_string_count; ++s) {
            int fret = pitches[i] - sounding_pitch(g, s, 0);
            if ((used & (1u << s)) || fret < 0 || fret > top_fret(g))
                continue;
            // An open string needs no finger, so fret 0 leaves the extent alone and can sound
            // beside any position on the neck.
            int l = fret == 0 ? low : std::min(low, fret), h = fret == 0 ? high : std::max(high, fret);
            // The span counts both end frets: 1 to 5 is five frets, too wide for a span of four.
            // While nothing is fretted h stays below l and the test is skipped. The extent only
            // grows with further notes, so giving up early loses no solution.
            if (h >= l && h - l + 1 > span)
                continue;
            if (place(i + 1, used | (1u << s), l, h))
                return true;
        }
        return false;
    };
    // Starting with low above high marks an extent with nothing fretted yet. An empty pitch list
    // returns true at once, which reference_kept relies on to find some set for every column.
    return place(0, 0, 1000, -1);
}

// The set the rule keeps, by trying every subset: the most pitches, then
// the one that keeps the more important pitches (highest, lowest, the rest
// from the top down).
std::vector<bool> reference_kept(const std::vector<int>& pitches, const guitar& g, int span)
{
    size_t n = pitches.size();
    std::vector<size_t> priority(n);
    for (size_t i = 0; i < n; ++i)
        priority[i] = n - 1 - i;  // pitches ascending: highest first
    // The rotation moves the lowest pitch, last so far, to second place: for four pitches the
    // indices 3 2 1 0 become 3 0 2 1. Two pitches are already in order, and with one the range
    // would start past the element it has to rotate to.
    if (n > 2)
        std::rotate(priority.begin() + 1, priority.end() - 1, priority.end());
    std::vector<bool> best(n, false);
    // Below any real size, so the empty set of mask 0 is accepted first and later sets have
    // something to beat.
    int best_size = -1;
    // All subsets are tried, 256 for the largest columns the property test makes, so this stays
    // usable only for short columns.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        std::vector<int> chosen;
        for (size_t i = 0; i < n; ++i)
            if (mask & (1u << i))
                chosen.push_back(pitches[i]);
        int size = static_cast<int>(chosen.size());
        // The cheap size tests come first to spare the recursive search. Sets of the same size as
        // the best must pass on, since the tie is settled by importance below.
        if (size > guitar_string_count || size < best_size || !sounds_whole(chosen, g, span))
            continue;
        std::vector<bool> keep(n);
        for (size_t i = 0; i < n; ++i)
            keep[i] = (mask >> i) & 1u;
        bool better = size > best_size;
        for (size_t k = 0; !better && k < n; ++k) {
            // Between sets of equal size, the first pitch in order of importance that only one of
            // them keeps decides. For 41 58 69, keeping 58 and 69 beats keeping 41 and 58 at the
            // very first step, on 69.
            if (keep[priority[k]] != best[priority[k]]) {
                better = keep[priority[k]];
                break;
            }
        }
        if (better) {
            best = keep;
            best_size = size;
        }
    }
    return best;
}

}  // namespace

TEST(fingering_property, random_columns_are_played_or_dropped_by_the_rule)
{
    const guitar guitars[] = {standard(), drop_d(), with_capo(3)};
    random_stream random(2024);
    for (const guitar& g : guitars) {
        for (int span : {3, 4, 5}) {
            std::vector<std::vector<int>> columns;
            // From the open string 6 to the top fret of string 1, so no pitch lies below or above
            // the neck, and a drop can only come from the number of pitches or the span.
            int low = sounding_pitch(g, 6, 0), high = sounding_pitch(g, 1, top_fret(g));
            for (int k = 0; k < 400; ++k) {
                int size = random.between(1, 8);
                std::vector<int> column;
                while (static_cast<int>(column.size()) < size) {
                    int p = random.between(low, high);
                    // Repeats are drawn again, so a column always reaches its size with distinct
                    // pitches.
                    if (std::find(column.begin(), column.end(), p) == column.end())
                        column.push_back(p);
                }
                // reference_kept takes the last pitch as the highest and the first as the lowest,
                // so the columns must ascend.
                std::sort(column.begin(), column.end());
                columns.push_back(column);
            }
            track_input t = track_of(columns);
            // All 400 columns form one track while the reference judges each alone: which notes
            // sound must not depend on the neighbouring columns, only where they are played.
            fingering f = finger_track(t.pitches, t.starts, g, span);
            ASSERT_EQ(f.places.size(), t.pitches.size());
            for (size_t k = 0; k < columns.size(); ++k) {
                const auto& column = columns[k];
                std::string where = "span " + std::to_string(span) + ", column " + std::to_string(k);
                std::vector<bool> kept = reference_kept(column, g, span);
                unsigned used = 0;
                int low_fret = 1000, high_fret = -1, too_many = 0;
                for (size_t i = 0; i < column.size(); ++i) {
                    const placement& p = f.places[t.starts[k] + i];
                    // Compares the exact set of notes kept, not just how many.
                    EXPECT_EQ(p.string != 0, static_cast<bool>(kept[i])) << where << ", note " << i;
                    if (p.string == 0) {
                        EXPECT_NE(p.reason, drop_reason::none) << where;
                        too_many += p.reason == drop_reason::too_many_pitches;
                        continue;
                    }
                    EXPECT_EQ(p.reason, drop_reason::none) << where;
                    EXPECT_LE(p.fret, top_fret(g)) << where;
                    EXPECT_EQ(sounding_pitch(g, p.string, p.fret), column[i]) << where;
                    EXPECT_FALSE(used & (1u << p.string)) << where << ": string " << int{p.string} << " twice";
                    used |= 1u << p.string;
                    if (p.fret > 0) {
                        low_fret = std::min(low_fret, int{p.fret});
                        high_fret = std::max(high_fret, int{p.fret});
                    }
                }
                // A column with nothing fretted gives -1 - 1000 + 1, far below any span, and
                // passes.
                EXPECT_LE(high_fret - low_fret + 1, span) << where;
                // Exactly the pitches beyond six carry this reason, even if the span forces out
                // more: of eight pitches, two are too many and any further drop must have another
                // reason.
                EXPECT_EQ(too_many, std::max(0, static_cast<int>(column.size()) - guitar_string_count)) << where;
                // Checked apart from the reference's choice of subset: when the whole column can
                // sound, nothing may be dropped, whatever the order of importance says.
                if (sounds_whole(column, g, span) && column.size() <= guitar_string_count) {
                    for (size_t i = 0; i < column.size(); ++i)
                        EXPECT_NE(f.places[t.starts[k] + i].string, 0) << where << ": a whole voicing exists";
                }
            }
        }
    }
}

TEST(fingering_property, the_search_finds_the_cheapest_fingering_of_short_tracks)
{
    // Every combination of voicings of three or four short columns, priced
    // by the same figures: nothing beats the optimiser's. Open pitches are
    // common, so the hand position carried over open columns is exercised.
    // Every other round the columns have onsets, some close enough that a
    // long shift pays for its haste or is impossible, some on the edges of
    // the time steps.
    const guitar g = standard();
    random_stream random(99);
    const int opens[] = {40, 45, 50, 55, 59, 64};
    const double gaps[] = {0.0, 0.004, 0.03, 0.0599, 0.06, 0.1, 0.1199, 0.12, 0.25, 0.4999, 0.5, 2.0};
    for (int round = 0; round < 600; ++round) {
        std::vector<std::vector<int>> columns;
        int count = random.between(3, 4);
        for (int k = 0; k < count; ++k) {
            std::vector<int> column;
            int size = random.between(1, 2);
            if (random.chance(250)) {
                // A power chord, now and then with its octave: the shape's
                // price depends on the strings of the whole column.
                const int root = random.between(40, 68);
                column = {root, root + 7};
                if (k == 0 && count == 3 && random.chance(400))
                    column.push_back(root + 12);
            }
            while (static_cast<int>(column.size()) < size) {
                int p = random.chance(300) ? opens[random.below(6)] : random.between(40, 80);
                if (std::find(column.begin(), column.end(), p) == column.end())
                    column.push_back(p);
            }
            std::sort(column.begin(), column.end());
            if (!sounds_whole(column, g, 4))
                column.resize(1);
            columns.push_back(column);
        }
        track_input t = track_of(columns);
        std::vector<double> onsets;
        if (round % 2 == 1) {
            onsets.push_back(random.between(0, 100) * 0.01);
            for (int k = 1; k < count; ++k)
                onsets.push_back(onsets.back() + gaps[random.below(std::size(gaps))]);
        }
        // Two rounds in four under the prices of position playing.
        const style_prices prices = style_prices_of(round % 4 < 2 ? fingering_style::open : fingering_style::position, -1);
        fingering f = finger_track(t.pitches, t.starts, g, 4, onsets, prices);

        std::vector<placement> places(t.pitches.size());
        double best = 1e18;
        std::function<void(size_t)> walk = [&](size_t i) {
            if (i == places.size()) {
                size_t k = 0;
                for (; k + 1 < t.starts.size(); ++k) {
                    int low = 1000, high = -1;
                    unsigned used = 0;
                    for (uint32_t j = t.starts[k]; j < t.starts[k + 1]; ++j) {
                        if (used & (1u << places[j].string))
                            return;
                        used |= 1u << places[j].string;
                        if (places[j].fret > 0) {
                            low = std::min(low, int{places[j].fret});
                            high = std::max(high, int{places[j].fret});
                        }
                    }
                    if (high >= low && high - low + 1 > 4)
                        return;
                }
                best = std::min(best, measure_fingering(places, t.starts, onsets, prices, t.pitches).cost);
                return;
            }
            for (int s = 1; s <= guitar_string_count; ++s) {
                int fret = t.pitches[i].sounding - sounding_pitch(g, s, 0);
                if (fret < 0 || fret > top_fret(g))
                    continue;
                places[i] = {static_cast<uint8_t>(s), static_cast<uint8_t>(fret), drop_reason::none};
                walk(i + 1);
            }
        };
        walk(0);
        ASSERT_EQ(f.figures.cost, best) << "round " << round;
        const fingering_figures measured = measure_fingering(f.places, t.starts, onsets, prices, t.pitches);
        EXPECT_EQ(f.figures.cost, measured.cost) << "round " << round;
        EXPECT_EQ(f.figures.long_shifts, measured.long_shifts) << "round " << round;
        EXPECT_EQ(f.figures.impossible_shifts, measured.impossible_shifts) << "round " << round;
    }
}

TEST(fingering_property, held_notes_are_priced_as_the_search_placed_them)
{
    // With held notes the search carries, for each hand, the strings the
    // cheapest way there holds: its total must be exactly what its own
    // placement costs when priced afresh, cut notes and all, and its count
    // of cut notes the one the placement shows. Open pitches and open
    // columns are common, since a column played open charges the states it
    // carries through.
    const guitar g = standard();
    random_stream random(314);
    const int opens[] = {40, 45, 50, 55, 59, 64};
    uint64_t cut = 0, held = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::vector<int>> columns;
        const int count = random.between(2, 40);
        for (int k = 0; k < count; ++k) {
            std::vector<int> column;
            const int size = random.between(1, 3);
            while (static_cast<int>(column.size()) < size) {
                const int p = random.chance(350) ? opens[random.below(6)] : random.between(40, 76);
                if (std::find(column.begin(), column.end(), p) == column.end())
                    column.push_back(p);
            }
            std::sort(column.begin(), column.end());
            if (!sounds_whole(column, g, 4))
                column.resize(1);
            columns.push_back(column);
        }
        track_input t = track_of(columns);
        for (pitch_to_place& p : t.pitches)
            p.holds = static_cast<uint8_t>(random.chance(300) ? random.between(1, 6) : 0);
        std::vector<double> onsets;
        for (int k = 0; k < count; ++k)
            onsets.push_back(k * (random.chance(500) ? 0.05 : 0.25));
        const fingering f = finger_track(t.pitches, t.starts, g, 4, onsets);
        const fingering_figures measured = measure_fingering(f.places, t.starts, onsets, {}, t.pitches);
        ASSERT_EQ(f.figures.cost, measured.cost) << "round " << round;
        ASSERT_EQ(f.figures.cut_holds, measured.cut_holds) << "round " << round;
        cut += measured.cut_holds;
        for (const pitch_to_place& p : t.pitches)
            held += p.holds != 0;
    }
    // Notes are held and some are cut, or the property proves little.
    EXPECT_GT(held, 1000u);
    EXPECT_GT(cut, 10u);
}

TEST(fingering_style, power_chords_take_the_movable_shape_by_the_style)
{
    // One column alone, as (string, fret) from the lowest pitch up.
    struct shape_case {
        const char* name;
        std::vector<int> pitches;
        fingering_style style;
        int program;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        // A3 with the open G, a string skipped, is cheaper by the plain
        // prices; the shape's price outweighs it in either style.
        {"C5, clean", {48, 55}, fingering_style::automatic, 27, {{5, 3}, {4, 5}}},
        {"C5, distorted", {48, 55}, fingering_style::automatic, 30, {{5, 3}, {4, 5}}},
        // G5 with its octave: the open D and G stand on a clean guitar,
        // the three-string shape on an overdriven one and in position.
        {"G5, clean", {43, 50, 55}, fingering_style::automatic, 27, {{6, 3}, {4, 0}, {3, 0}}},
        {"G5, overdriven", {43, 50, 55}, fingering_style::automatic, 29, {{6, 3}, {5, 5}, {4, 5}}},
        {"G5, position", {43, 50, 55}, fingering_style::position, 27, {{6, 3}, {5, 5}, {4, 5}}},
        {"G5, open on a distorted guitar", {43, 50, 55}, fingering_style::open, 30, {{6, 3}, {4, 0}, {3, 0}}},
        // E5 on the open sixth string is the shape too.
        {"E5, distorted", {40, 47}, fingering_style::automatic, 30, {{6, 0}, {5, 2}}},
        // A fourth is no power chord: on a clean guitar the open G stands;
        // on a distorted one the open string is dear and both are fretted.
        {"G3 C4, clean", {55, 60}, fingering_style::automatic, 27, {{3, 0}, {2, 1}}},
        {"G3 C4, distorted", {55, 60}, fingering_style::automatic, 30, {{4, 5}, {3, 5}}},
    };
    for (const shape_case& c : cases) {
        track_input t = track_of({c.pitches});
        fingering f = finger_track(t.pitches, t.starts, standard(), 4, {}, style_prices_of(c.style, c.program));
        std::vector<std::pair<int, int>> placed;
        for (const placement& p : f.places)
            placed.emplace_back(p.string, p.fret);
        EXPECT_EQ(placed, c.expected) << c.name;
    }
}

TEST(fingering_style, only_overdriven_and_distorted_programs_play_in_position_by_default)
{
    const style_prices open = style_prices_of(fingering_style::open, -1);
    const style_prices position = style_prices_of(fingering_style::position, -1);
    EXPECT_NE(open, position);
    for (int program = -1; program < 128; ++program) {
        const bool driven = program == 29 || program == 30;
        EXPECT_EQ(style_prices_of(fingering_style::automatic, program), driven ? position : open) << program;
        EXPECT_EQ(style_prices_of(fingering_style::open, program), open) << program;
        EXPECT_EQ(style_prices_of(fingering_style::position, program), position) << program;
    }
}

TEST(fingering_input, malformed_input_leaves_no_note_unaccounted)
{
    struct input_case {
        const char* name;
        std::vector<int> pitches;
        // Passed on as they stand, since track_of can only build well-formed starts. Notes that no
        // column covers must still come back with a reason.
        std::vector<uint32_t> starts;
        guitar g;
    } cases[] = {
        {"no starts", {48, 52}, {}, standard()},
        {"starts ending early", {48, 52, 55}, {0, 2}, standard()},
        {"starts beginning late", {48, 52, 55}, {1, 3}, standard()},
        {"starts past the end", {48, 52}, {0, 1, 9}, standard()},
        {"starts going back", {48, 52, 55, 60}, {0, 3, 1, 4}, standard()},
        {"a pitch no string reaches", {10, 200, 60}, {0, 3}, standard()},
        {"the capo past the neck", {48, 52}, {0, 2}, with_capo(30)},
        {"pitches out of order and repeated", {64, 48, 64, 55}, {0, 4}, standard()},
        {"a column of sixty pitches", {}, {0, 60}, standard()},
    };
    for (auto& c : cases) {
        // An empty list stands for the sixty pitches 30 to 89, which must match the {0, 60} in its
        // case. The first ten lie below string 6, so the column mixes pitches off the neck with
        // far too many on it.
        if (c.pitches.empty())
            for (int p = 30; p < 90; ++p)
                c.pitches.push_back(p);
        std::vector<pitch_to_place> pitches;
        for (int p : c.pitches)
            pitches.push_back({static_cast<uint8_t>(p)});
        // Both placements face the same input, the optimiser first and the classic one second.
        for (int method = 0; method < 2; ++method) {
            fingering f = method == 0 ? finger_track(pitches, c.starts, c.g, 4)
                                      : finger_track_classic(pitches, c.starts, c.g);
            ASSERT_EQ(f.places.size(), pitches.size()) << c.name;
            for (size_t i = 0; i < pitches.size(); ++i) {
                const placement& p = f.places[i];
                // Only the presence of a reason is checked, not which one, because the two
                // placements drop notes by different rules.
                if (p.string == 0) {
                    EXPECT_NE(p.reason, drop_reason::none) << c.name << ", note " << i;
                } else {
                    // A note that is placed must sound its own pitch, so repaired starts may
                    // regroup notes but never mix up which place belongs to which note.
                    EXPECT_EQ(sounding_pitch(c.g, p.string, p.fret), pitches[i].sounding) << c.name;
                    EXPECT_LE(p.fret, top_fret(c.g)) << c.name;
                }
            }
        }
    }
}

TEST(fingering_time, impossible_shifts_count_the_time_since_the_last_fretted_column)
{
    // F2 lies only at fret 1 of string 6 and C6 only at fret 20 of string
    // 1: the jump between them is forced, and only its time decides whether
    // a hand can make it. An open A between them gives the hand its time.
    struct time_case {
        const char* name;
        std::vector<std::vector<int>> columns;
        std::vector<double> onsets;
        uint64_t impossible;
    } cases[] = {
        {"19 frets in 0.119 s", {{41}, {84}}, {0, 0.119}, 1},
        {"19 frets in 0.12 s", {{41}, {84}}, {1, 1.12}, 0},
        {"up and back at a 32nd note of 120 bpm", {{41}, {84}, {41}}, {0, 0.0625, 0.125}, 2},
        {"an open string between, 0.14 s in all", {{41}, {40}, {84}}, {0, 0.07, 0.14}, 0},
        {"an open string between, 0.1 s in all", {{41}, {40}, {84}}, {0, 0.05, 0.1}, 1},
        {"no onsets: no time to judge by", {{41}, {84}}, {}, 0},
        {"onsets of another count: no time either", {{41}, {84}}, {0}, 0},
    };
    for (const auto& c : cases) {
        track_input t = track_of(c.columns);
        fingering f = finger_track(t.pitches, t.starts, standard(), 4, c.onsets);
        EXPECT_EQ(f.figures.impossible_shifts, c.impossible) << c.name;
        EXPECT_EQ(f.figures.long_shifts, c.columns.size() - 1 - (c.columns[1][0] == 40)) << c.name;
    }
}

TEST(fingering_time, a_hurried_run_stays_in_position_and_an_unhurried_one_may_move_down)
{
    // B3 open, then F#5 at fret 14 of string 1 and C4 F#4 B4 G4, which lie
    // both near the nut and at frets 15 to 17. A second a note, the hand
    // walks down to fret 7 (the lower frets are cheaper); a tenth of a
    // second a note, it has no time to and stays at frets 14 to 17.
    const track_input t = track_of({{59}, {78}, {60}, {66}, {71}, {67}});
    const fingering slow = finger_track(t.pitches, t.starts, standard(), 4, {0, 1, 2, 3, 4, 5});
    const fingering fast = finger_track(t.pitches, t.starts, standard(), 4, {0, 0.1, 0.2, 0.3, 0.4, 0.5});
    EXPECT_LE(slow.places[4].fret, 8);
    for (size_t i = 1; i < t.pitches.size(); ++i) {
        EXPECT_GE(fast.places[i].fret, 14) << "note " << i;
        EXPECT_LE(fast.places[i].fret, 17) << "note " << i;
    }
    EXPECT_EQ(fast.figures.hand_movement, 3u);
}

TEST(fingering_time, column_onsets_follow_the_tempo_map)
{
    // Columns at ticks 0, 96, 192 and 288.
    std::vector<arranged_column> columns;
    for (uint64_t tick : {0, 96, 192, 288})
        columns.push_back({tick, 0, 0, 0, -1});
    struct onset_case {
        const char* name;
        int division;
        std::vector<score_tempo> tempos;
        std::vector<double> seconds;
    } cases[] = {
        {"120 bpm before any tempo", 96, {}, {0, 0.5, 1, 1.5}},
        {"a tempo at 0 and a faster one at 96", 96, {{0, 1000000}, {96, 250000}}, {0, 1, 1.25, 1.5}},
        {"a change between two columns", 96, {{144, 1000000}}, {0, 0.5, 1.25, 2.25}},
        {"a tempo of 0 is passed over", 96, {{96, 0}}, {0, 0.5, 1, 1.5}},
        {"two tempos on one tick: the later stands", 96, {{0, 250000}, {0, 1000000}}, {0, 1, 2, 3}},
        // 25 frames of 40 ticks: a millisecond a tick; a tempo changes nothing.
        {"SMPTE, 25 frames", static_cast<int16_t>(0xE728), {{0, 1000000}}, {0, 0.096, 0.192, 0.288}},
        {"SMPTE, 29.97 frames of one tick", static_cast<int16_t>(0xE301), {}, {0, 96 / 29.97, 192 / 29.97, 288 / 29.97}},
        {"division 0: no time", 0, {}, {}},
        {"SMPTE of no ticks a frame: no time", static_cast<int16_t>(0xE700), {}, {}},
    };
    for (const auto& c : cases) {
        score s;
        s.division = c.division;
        s.tempos = c.tempos;
        const std::vector<double> onsets = column_onsets(s, columns);
        ASSERT_EQ(onsets.size(), c.seconds.size()) << c.name;
        for (size_t k = 0; k < onsets.size(); ++k)
            EXPECT_NEAR(onsets[k], c.seconds[k], 1e-9) << c.name << ", column " << k;
    }
}

namespace {

TEST(fingering_marks, bent_notes_leave_open_strings_and_legato_stays_on_one_string)
{
    // Each column one note (or a chord); `bent` and `legato` mark pitches by
    // their index. The answer is each pitch's string and fret ({0, -1}: any
    // fretted place).
    struct mark_case {
        const char* name;
        std::vector<std::vector<int>> columns;
        std::vector<size_t> bent, legato;
        std::vector<std::pair<int, int>> expected;
        int span = 4;
    } cases[] = {
        {"a bent E4 is fretted on the B string", {{64}}, {0}, {}, {{2, 5}}},
        {"unbent, it is the open e", {{64}}, {}, {}, {{1, 0}}},
        // E2 has no fret in standard tuning: the bend cannot move it, and the
        // note is kept, not dropped.
        {"a bent E2 stays open, the only place it sounds", {{40}}, {0}, {}, {{6, 0}}},
        {"a bent double stop B3 E4 leaves the open B and e", {{59, 64}}, {0, 1}, {}, {{0, -1}, {0, -1}}},
        {"A3 to B3 legato on the G string", {{57}, {59}}, {}, {1}, {{3, 2}, {3, 4}}},
        {"without legato the B is open", {{57}, {59}}, {}, {}, {{3, 2}, {2, 0}}},
        {"a pull-off to the open G", {{57}, {55}}, {}, {1}, {{3, 2}, {3, 0}}},
    };
    for (const auto& c : cases) {
        track_input t = track_of(c.columns);
        for (size_t i : c.bent)
            t.pitches[i].bends = 1;
        for (size_t i : c.legato)
            t.pitches[i].legato = 1;
        const fingering f = finger_track(t.pitches, t.starts, standard(), c.span);
        ASSERT_EQ(f.places.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(f.places[i].reason, drop_reason::none) << c.name << ", pitch " << i;
            if (c.expected[i].second < 0) {
                EXPECT_GT(f.places[i].fret, 0) << c.name << ", pitch " << i;
            } else {
                EXPECT_EQ(std::make_pair(int{f.places[i].string}, int{f.places[i].fret}), c.expected[i])
                    << c.name << ", pitch " << i;
            }
        }
    }
}

}  // namespace
