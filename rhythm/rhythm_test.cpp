// The quantiser over voices written out tick by tick: what a player meant
// comes back from what a player did, a typed voice comes back unchanged,
// and no onset is ever merged with another or lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "rhythm/quantise.h"

namespace {

constexpr uint64_t q = 480;

bar_grid meter(uint8_t numerator, uint8_t denominator)
{
    bar_grid g;
    g.runs.push_back({0, 0, 4 * q * numerator / denominator, numerator, denominator});
    return g;
}

rhythm_request voice(std::vector<rhythm_span> spans, bar_grid grid = meter(4, 4), uint32_t us_per_quarter = 500000)
{
    rhythm_request r;
    r.spans = std::move(spans);
    r.grid = std::move(grid);
    r.quarter = q;
    r.tempos = {{0, us_per_quarter}};
    return r;
}

// Notes back to back from `onsets`, each held `held` of the way to the next.
std::vector<rhythm_span> legato(const std::vector<uint64_t>& onsets, uint64_t last_end)
{
    std::vector<rhythm_span> out;
    for (size_t i = 0; i < onsets.size(); ++i)
        out.push_back({onsets[i], i + 1 < onsets.size() ? onsets[i + 1] : last_end});
    return out;
}

std::vector<uint64_t> onsets_of(const rhythm_result& r)
{
    std::vector<uint64_t> out;
    for (const rhythm_span& s : r.spans)
        out.push_back(s.onset);
    return out;
}

}  // namespace

TEST(rhythm, a_played_voice_comes_back_as_the_values_meant)
{
    struct case_ {
        const char* name;
        bar_grid grid;
        std::vector<uint64_t> played;
        std::vector<uint64_t> meant;
        std::vector<rhythm_tuplet> tuplets;
    };
    const std::vector<case_> cases = {
        // 16ths a few ticks early and late
        {"sixteenths", meter(4, 4), {7, 113, 251, 352, 478, 611}, {0, 120, 240, 360, 480, 600}, {}},
        // eighths dragged by up to a 32nd's worth: still eighths, not 32nds
        {"eighths", meter(4, 4), {0, 262, 470, 735, 962}, {0, 240, 480, 720, 960}, {}},
        // eighth triplets: three in a beat, two beats with a note held across
        {"triplets", meter(4, 4), {3, 165, 318, 482, 645, 958}, {0, 160, 320, 480, 640, 960},
         {{0, 480, 3}, {480, 480, 3}}},
        // swing: long-short eighths, two to one
        {"swing", meter(4, 4), {0, 330, 480, 805, 960}, {0, 320, 480, 800, 960}, {{0, 480, 3}, {480, 480, 3}}},
        // 6/8: the beat is a dotted quarter of three eighths, no tuplets
        {"compound", meter(6, 8), {0, 236, 489, 731, 962, 1210}, {0, 240, 480, 720, 960, 1200}, {}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const rhythm_result r = quantise_rhythm(voice(legato(c.played, c.played.back() + 240), c.grid));
        EXPECT_FALSE(r.typed);
        EXPECT_EQ(onsets_of(r), c.meant);
        EXPECT_EQ(r.tuplets, c.tuplets);
        for (size_t i = 0; i + 1 < r.spans.size(); ++i)
            EXPECT_EQ(r.spans[i].end, r.spans[i + 1].onset) << "legato stays legato";
    }
}

TEST(rhythm, a_voice_played_a_constant_few_ticks_off_comes_back_on_its_grid)
{
    // Eighth, 16th, eighth, 16th, ... (dotted-eighth cells, as a converter
    // wrote them) all late or early by the same ticks: every onset leans
    // one way, and fitted as they are the sixteenth-triplet grid fits them
    // better than their own. Swung eighths spread over two distances from
    // the 16th grid and stay triplets.
    std::vector<uint64_t> cells;
    for (uint64_t k = 0; k < 20; ++k)
        cells.push_back(k / 2 * 360 + (k % 2) * 240);
    std::vector<uint64_t> swung;
    for (uint64_t k = 0; k < 20; ++k)
        swung.push_back(k / 2 * 480 + (k % 2) * 320);
    struct case_ {
        const char* name;
        std::vector<uint64_t> meant;
        int64_t off;
        bool tuplets;
    };
    const case_ cases[] = {
        {"50 ticks late", cells, 50, false},
        {"30 ticks early", cells, -30, false},
        {"swung, 10 late", swung, 10, true},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> played;
        for (uint64_t t : c.meant)
            played.push_back(static_cast<uint64_t>(static_cast<int64_t>(t + 480) + c.off));
        std::vector<uint64_t> meant;
        for (uint64_t t : c.meant)
            meant.push_back(t + 480);
        const rhythm_result r = quantise_rhythm(voice(legato(played, played.back() + 240)));
        EXPECT_EQ(onsets_of(r), meant);
        EXPECT_EQ(!r.tuplets.empty(), c.tuplets);
    }
}

TEST(rhythm, a_note_held_between_a_triplet_beat_and_a_plain_one_makes_them_one_group)
{
    // A note worth a quarter and a triplet eighth, the beat it spills into
    // otherwise empty, is a half of a quarter triplet across two beats,
    // not a triplet tied to a quarter. One that starts further back keeps
    // the beats apart: a plain value and a triplet either way.
    struct case_ {
        const char* name;
        std::vector<rhythm_span> spans;
        std::vector<rhythm_tuplet> tuplets;
    };
    const case_ cases[] = {
        {"out of a triplet beat", {{0, 160}, {160, 320}, {320, 960}, {960, 1920}}, {{0, 960, 6}}},
        {"into one", {{0, 480}, {480, 1120}, {1120, 1280}, {1280, 1440}, {1440, 1920}}, {{480, 960, 6}}},
        {"from a beat further back", {{0, 1120}, {1120, 1280}, {1280, 1440}, {1440, 1920}}, {{960, 480, 3}}},
        {"something else in the plain beat", {{0, 160}, {160, 320}, {320, 720}, {720, 960}, {960, 1920}},
         {{0, 480, 3}}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const rhythm_result r = quantise_rhythm(voice(c.spans));
        EXPECT_EQ(r.spans, c.spans);
        EXPECT_EQ(r.tuplets, c.tuplets);
    }
}

TEST(rhythm, a_typed_voice_keeps_its_values)
{
    // 64ths, 32nd triplets, a dotted 16th and a rest: values no player
    // means, but on a grid, so a notation program wrote them and they stay.
    const std::vector<rhythm_span> typed = {{0, 30},     {30, 60},    {60, 120},   {120, 480},   {480, 520},
                                            {520, 560},  {560, 720},  {720, 960},  {960, 1140}, {1140, 1200},
                                            {1440, 1920}};
    const rhythm_result r = quantise_rhythm(voice(typed));
    EXPECT_TRUE(r.typed);
    EXPECT_EQ(r.spans, typed);
    // An end a sequencer shortened (a gate of 90 %) snaps back.
    const rhythm_result gated = quantise_rhythm(voice({{0, 216}, {240, 456}, {480, 900}}));
    EXPECT_TRUE(gated.typed);
    EXPECT_EQ(gated.spans, (std::vector<rhythm_span>{{0, 240}, {240, 480}, {480, 960}}));
}

TEST(rhythm, onsets_close_together_stay_apart_and_in_order)
{
    // A grace-like flick 5 ticks apart, and three notes inside one 32nd:
    // the grid that fits best would merge them, so a finer one keeps them
    // apart, or each goes a step after the one before.
    const rhythm_result r = quantise_rhythm(voice({{233, 238}, {238, 480}, {961, 963}, {964, 966}, {967, 1500}}));
    ASSERT_EQ(r.spans.size(), 5u);
    for (size_t i = 0; i + 1 < r.spans.size(); ++i) {
        EXPECT_LT(r.spans[i].onset, r.spans[i + 1].onset);
        EXPECT_LE(r.spans[i].end, r.spans[i + 1].onset);
    }
    for (const rhythm_span& s : r.spans)
        EXPECT_GT(s.end, s.onset);
}

TEST(rhythm, the_tempo_decides_how_fine_a_grid_a_player_means)
{
    // 32nds at 60 a minute last 125 ms and are kept; at 300 a minute they
    // last 25 ms, no value a player means, so they are read as 16ths.
    const std::vector<rhythm_span> spans = legato({0, 61, 118, 178, 240, 302}, 480);
    EXPECT_EQ(onsets_of(quantise_rhythm(voice(spans, meter(4, 4), 1000000))),
              (std::vector<uint64_t>{0, 60, 120, 180, 240, 300}));
    const rhythm_result fast = quantise_rhythm(voice(spans, meter(4, 4), 200000));
    const std::vector<uint64_t> on = onsets_of(fast);
    for (size_t i = 0; i + 1 < on.size(); ++i)
        EXPECT_LT(on[i], on[i + 1]);
    for (uint64_t t : {on[0], on[2], on[4]})
        EXPECT_EQ(t % 120, 0u) << t;
}

TEST(rhythm, any_played_voice_keeps_every_note_in_order)
{
    // Random performances over a mixed meter: the invariants the writer
    // relies on hold whatever the player did.
    std::mt19937_64 rng(23);
    bar_grid grid;
    grid.runs.push_back({0, 0, 4 * q, 4, 4});
    grid.runs.push_back({8 * q, 2, 3 * q / 2 * 2, 6, 8});
    grid.runs.push_back({20 * q, 6, 5 * q, 5, 4});
    for (int round = 0; round < 200; ++round) {
        std::vector<rhythm_span> spans;
        // Some rounds far into the file, with notes held for days.
        uint64_t t = round % 10 == 9 ? (uint64_t{1} << 40) + rng() % 50 : rng() % 50;
        const size_t n = 1 + rng() % 60;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t length = round % 10 == 9 && i % 7 == 0 ? 4294967295u : 1 + rng() % 700;
            spans.push_back({t, t + length});
            t += 1 + rng() % 400;
        }
        const rhythm_result r = quantise_rhythm(voice(spans, grid));
        ASSERT_EQ(r.spans.size(), spans.size());
        for (size_t i = 0; i < r.spans.size(); ++i) {
            ASSERT_GT(r.spans[i].end, r.spans[i].onset) << "round " << round << " note " << i;
            if (i + 1 < r.spans.size()) {
                ASSERT_LT(r.spans[i].onset, r.spans[i + 1].onset) << "round " << round << " note " << i;
                ASSERT_LE(r.spans[i].end, r.spans[i + 1].onset) << "round " << round << " note " << i;
            }
        }
        for (size_t k = 0; k + 1 < r.tuplets.size(); ++k)
            ASSERT_LE(r.tuplets[k].start + r.tuplets[k].length, r.tuplets[k + 1].start);
    }
}

TEST(rhythm, beats_follow_the_meter)
{
    struct case_ {
        bar_grid grid;
        uint64_t tick;
        rhythm_beat beat;
    };
    const std::vector<case_> cases = {
        {meter(4, 4), 500, {480, 480, false}},
        {meter(6, 8), 800, {720, 720, true}},
        {meter(3, 8), 300, {240, 240, false}},
        {meter(2, 2), 1000, {960, 960, false}},
        // 7/8 in eighths; a bar of 5/4 cut short by a meter change
        {meter(7, 8), 1700, {1680, 240, false}},
    };
    for (const case_& c : cases) {
        const rhythm_beat b = beat_at(c.grid, q, c.tick);
        EXPECT_EQ(b.start, c.beat.start) << c.tick;
        EXPECT_EQ(b.length, c.beat.length) << c.tick;
        EXPECT_EQ(b.compound, c.beat.compound) << c.tick;
    }
    bar_grid cut;
    cut.runs.push_back({0, 0, 5 * q, 5, 4});
    cut.runs.push_back({2 * q + q / 2, 1, 4 * q, 4, 4});  // a meter half way through beat 3
    const rhythm_beat b = beat_at(cut, q, 2 * q + 10);
    EXPECT_EQ(b.start, 2 * q);
    EXPECT_EQ(b.length, q / 2);
}
