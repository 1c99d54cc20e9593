// What both fingering methods share: where every pitch lies on the neck of
// a guitar, what a column's voicing and a hand shift cost, and the figures
// of a finished fingering. Values only.
//
// Inside the fingering a string is an index 0..strings-1, index 0 being
// string 1 (the highest on a guitar); frets count from the capo.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "arranger/fingering.h"
#include "arranger/guitar.h"

// The highest fret the fingering can name: a fret is kept in a byte.
constexpr int fingering_max_fret = 255;

struct board_position {
    uint8_t string_index;  // 0: string 1
    uint8_t fret;
};

// Every position of every byte-sized pitch, string 1 first.
struct fretboard {
    int top = 0;                                     // highest usable fret, 0..255; -1 when none is (capo past the neck)
    int strings = guitar_string_count;
    std::array<int, max_string_count> open{};        // sounding pitch at fret 0 (capo included), index 0 = string 1
    std::array<uint8_t, 256> count{};                // positions of each pitch
    std::array<std::array<board_position, max_string_count>, 256> at{};
};

fretboard board_of(const guitar& g);

// The costs, in whole points. A shift is priced per fret moved: gently up
// to three frets (the fingers reach that far without the hand moving
// much), steeply beyond, and more steeply again past five (a jump the hand
// cannot make without looking), with a surcharge for moving at all. A
// voicing pays for each fretted note (so open strings are preferred), for
// the height of the hand (a little: a column one fret higher costs a
// quarter of a one-fret shift), for its stretch, steeply once the fretted
// notes span more than four frets, and for every unused string between
// used ones.
//
// A shift of more than three frets also pays for haste: the time it has is
// the time from the previous column's onset to its own (a rest before it
// counts, and so does a sounding note, since a hand leaves a note as it
// ends), taken in whole steps of `time_step_ms`, the shortest step as half
// a step. Past `easy_frets_per_second` it pays `haste_per_fret` for every
// fret moved and every further multiple of that speed; a shift no hand
// makes in its time (7 frets or more in under 0.12 s, 5 or more in under
// 0.06 s) pays `impossible_shift` on top, so that staying in position,
// fretting a note an open string would give, beats it whenever the neck
// allows. Half a second (`unhurried_ms`) or more is time enough for any
// shift. The time is counted from the column before, even when that one is
// played on open strings: the search keeps one state a hand position, and
// a state carried over open columns does not know how long it has been
// carried, so an open column's time counts only for the shift out of the
// column before it; the impossible shifts among the figures count the
// whole time since the last fretted column.
//
// The style (arrange_settings::style, decided per track by
// `style_prices_of`) moves two prices. A power chord (a column of two or
// three pitches whose pitch classes are its lowest note and the fifth above
// it) played off the movable shape, root on string 6 or 5 and each higher
// note on the next string up (C5 as A3 D5, F5 as E1 A3), pays
// `power_off_shape_mild`, enough that the shape beats an open string plus a
// fretted fifth a string apart; played in position (--style position, and
// under auto the overdriven and distorted guitar programs, General MIDI 30
// and 31) it pays `power_off_shape_strong`, and an open string loses its
// discount: it costs `open_in_position`, more than a note fretted at the
// 12th fret with a two-fret shift out to it and back, so that a run leaves
// its frets for an open string only where no fret near the hand gives the
// pitch. In position, too, a single fretted note is not priced for its
// height: the hand covers a box of four frets (box_reach,
// arranger/fingering_voicings.h) and a single note may be played from any
// hand whose box holds it, so a lead line stays in the box it starts in
// (the A minor pentatonic at frets 5-8, a run at the 12th) and the hand
// moves only for a note outside it; chords keep their height price. Under
// open prices the hand position of a single note is its fret, so a run
// along one string still moves the hand. The figures (hand movement, long
// and impossible shifts) count the lowest fretted fret from column to
// column whatever the style.
//
// A note still sounding when a later column starts (pitch_to_place::holds;
// columns.cpp decides which do) holds its string: a later note put on that
// string while it sounds cuts it short and pays `held_cut`, about a
// five-fret shift, so that a bass held under a melody, or the ringing notes
// of a broken chord, keep their strings unless keeping them costs a long
// jump. The price goes with the state the search carries: each hand
// position remembers which strings the cheapest way to it holds, so the
// search stays linear, though with held notes it is no longer exact (two
// ways to one hand that hold different strings keep only the cheaper).
//
// A legato pair (pitch_to_place::legato: a note struck while the one
// before still sounds, on a guitar program) whose notes lie within the
// hand's reach of each other (at most span - 1 semitones apart) is played
// on one string, as a hammer-on or pull-off, unless that costs more than
// `legato_split`: about what an open string saves over a fretted note and
// a two-fret shift, so that 2h4 on the G string beats 2 on the G and the
// open B, while a pair that would need a long shift stays on two strings.
//
// A note the file bends (pitch_to_place::bends) cannot be bent on an open
// string: there it pays `open_bend`, more than any shift in good time, so
// it goes open only where the neck has no fret for it (E2 in standard
// tuning) or every fret for it is out of the hand's reach in time.
//
// A shift no hand can make is worse than a fold: before the search, a
// column that no voicing lets the hand reach from the last column it must
// fret in the time between moves by an octave as a whole where that lets
// it, or else the column before it does, when it still reaches its own
// predecessor (prepare_track, arranger/columns.cpp; the notes are reported
// folded). A chord that neither octave lets the hand reach in time is then
// thinned where the hand is (thin_for_time, there): its lowest and highest
// pitches kept with as many inner ones as a voicing reached in time holds,
// the others dropped and reported; the columns are read forwards and then
// backwards, so that a high chord entered in good time but left in too
// little is thinned too. What is left impossible is what neither a fold,
// a thinner chord nor another voicing avoids: mostly a single note high
// on the neck between chords low on it, and a fast line whose notes lie
// far from a bass between them, where every pair can be reached but not
// the whole run.
namespace fingering_weights {
constexpr int shift_any = 2;
constexpr int shift_per_fret = 4;
constexpr int near_shift_frets = 3;
constexpr int far_shift_per_fret = 12;
constexpr int long_shift_frets = 5;
constexpr int long_shift_per_fret = 24;
constexpr int fretted_note = 8;
constexpr int height_per_fret = 1;
constexpr int stretch_per_fret = 8;
constexpr int easy_stretch_frets = 4;
constexpr int hard_stretch_per_fret = 32;
constexpr int string_skip = 16;
constexpr int time_step_ms = 10;
constexpr int unhurried_ms = 500;
constexpr int easy_frets_per_second = 20;
constexpr int haste_per_fret = 16;
constexpr int impossible_shift = 2000;
constexpr int haste_limit = 50000;  // the most haste one shift pays, impossible or not
constexpr int power_off_shape_mild = 12;
constexpr int power_off_shape_strong = 48;
constexpr int open_in_position = fretted_note + height_per_fret * 12 + 2 * (shift_any + shift_per_fret * 2);
constexpr int held_cut = 40;
constexpr int open_bend = 1000;
constexpr int legato_split = 24;
}  // namespace fingering_weights

// The prices the style sets: what an open string costs and what a power
// chord off its movable shape pays.
struct style_prices {
    int open_note = 0;
    int power_off_shape = fingering_weights::power_off_shape_mild;
    // The instrument's, which finger_track sets from its guitar.
    int stretch = fingering_weights::easy_stretch_frets;
    int strings = guitar_string_count;
    bool operator==(const style_prices&) const = default;
};

// The prices of `style` for a track whose first program change on an
// arranged channel is `program` (0..127 counted from 0; -1: none).
style_prices style_prices_of(fingering_style style, int program);

// Whether the column's `m` pitches (ascending) are a power chord: two or
// three of them, the lowest the root, the others its fifth or an octave of
// the root or fifth, both classes present.
inline bool is_power_chord(const uint8_t* pitches, int m)
{
    if (m < 2 || m > 3)
        return false;
    bool fifth = false;
    for (int i = 1; i < m; ++i) {
        const int up = (pitches[i] - pitches[0]) % 12;
        if (up == 7)
            fifth = true;
        else if (up != 0)
            return false;
    }
    return fifth;
}

// Whether string indices `strings` (one a pitch, ascending pitches) are the
// movable shape: the root on string 6 or 5 (index 5 or 4) of a guitar, on
// one of the two lowest of an instrument of fewer strings, on any string
// from the fifth down of one of more, each next pitch on the next string up.
inline bool on_power_shape(const uint8_t* strings, int m, int string_total = guitar_string_count)
{
    const int lowest_root = std::min(string_total - 2, 4);
    if (strings[0] < lowest_root || strings[0] >= string_total)
        return false;
    for (int i = 1; i < m; ++i)
        if (strings[i] != strings[0] - i)
            return false;
    return true;
}

// The shape of a column's voicing: enough to price it.
struct voicing_shape {
    int fretted = 0;          // notes above fret 0
    int low = 0;              // lowest fretted fret (the hand position); 0 when nothing is fretted
    int high = 0;             // highest fretted fret
    unsigned strings = 0;     // bit i: string index i sounds
    int notes = 0;            // strings that sound
    bool power_off_shape = false;  // a power chord off its movable shape
};

inline int voicing_cost(const voicing_shape& v, const style_prices& prices = {})
{
    using namespace fingering_weights;
    int cost = prices.open_note * (v.notes - v.fretted);
    if (v.power_off_shape)
        cost += prices.power_off_shape;
    if (v.fretted > 0) {
        int covered = v.high - v.low + 1;
        cost += fretted_note * v.fretted + height_per_fret * v.low + stretch_per_fret * (v.high - v.low);
        if (covered > prices.stretch)
            cost += hard_stretch_per_fret * (covered - prices.stretch);
    }
    if (v.strings != 0) {
        int first = __builtin_ctz(v.strings);
        int last = 31 - __builtin_clz(v.strings);
        cost += string_skip * (last - first + 1 - v.notes);
    }
    return cost;
}

// The price of moving the hand `moved` frets.
constexpr int shift_cost_of(int moved)
{
    using namespace fingering_weights;
    if (moved == 0)
        return 0;
    int cost = shift_any + shift_per_fret * moved;
    if (moved > near_shift_frets)
        cost += far_shift_per_fret * (moved - near_shift_frets);
    if (moved > long_shift_frets)
        cost += long_shift_per_fret * (moved - long_shift_frets);
    return cost;
}

constexpr std::array<int32_t, fingering_max_fret + 1> shift_costs = [] {
    std::array<int32_t, fingering_max_fret + 1> costs{};
    for (int d = 0; d <= fingering_max_fret; ++d)
        costs[static_cast<size_t>(d)] = shift_cost_of(d);
    return costs;
}();

// The time a column gives a shift into it, in steps of time_step_ms
// (0..hurried_steps; hurried_steps: unhurried). Not a number, negative or
// unknown (no time given): unhurried, as before the tempo was known.
constexpr int hurried_steps = fingering_weights::unhurried_ms / fingering_weights::time_step_ms;
inline int time_step_of(double seconds)
{
    if (!(seconds >= 0) || seconds * 1000 >= fingering_weights::unhurried_ms)
        return hurried_steps;
    return static_cast<int>(seconds * 1000 / fingering_weights::time_step_ms);
}

// Whether a shift of `moved` frets in `seconds` is one no hand makes.
constexpr bool impossible_in_time(int moved, double seconds)
{
    return (moved >= 7 && seconds < 0.12) || (moved >= 5 && seconds < 0.06);
}

// The haste a shift of `moved` frets pays with `step` steps of time.
constexpr int haste_cost_of(int moved, int step)
{
    using namespace fingering_weights;
    if (moved <= near_shift_frets || step >= hurried_steps)
        return 0;
    // The step's lower end, the shortest step as half a step: the price
    // never claims more time than there was.
    const int64_t ms = step == 0 ? time_step_ms / 2 : int64_t{step} * time_step_ms;
    int64_t cost = 0;
    const int64_t speed_milli = int64_t{moved} * 1000 * 1000 / ms;  // thousandths of a fret a second
    const int64_t easy_milli = int64_t{easy_frets_per_second} * 1000;
    if (speed_milli > easy_milli)
        cost += int64_t{haste_per_fret} * moved * (speed_milli - easy_milli) / easy_milli;
    // Under 0.12 s is under 12 whole steps; under 0.06 s, under 6.
    if ((moved >= 7 && ms < 120) || (moved >= 5 && ms < 60))
        cost += impossible_shift;
    return static_cast<int>(cost < haste_limit ? cost : haste_limit);
}

// `from` 0: the hand has no position yet, so nothing moves; `to` 0: an
// open column leaves it where it was.
inline int shift_cost(int from, int to)
{
    if (from == 0 || to == 0)
        return 0;
    return shift_costs[static_cast<size_t>(from > to ? from - to : to - from)];
}

// The figures of `places` (one per pitch, columns as `starts` gives them,
// at the onsets in seconds `onsets` gives, one a column; without them no
// shift pays haste and none is impossible): the cost by the weights
// above, the hand movement between consecutive columns that have a hand
// position, long shifts, impossible shifts, hard stretches and held notes
// cut. `pitches` (as finger_track takes them, one per place) tell the power
// chords and the held notes; without them no column is one and nothing is
// held.
fingering_figures measure_fingering(const std::vector<placement>& places, const std::vector<uint32_t>& starts,
                                    const std::vector<double>& onsets = {}, const style_prices& prices = {},
                                    const std::vector<pitch_to_place>& pitches = {});

// The held notes of `places` (pitches' holds, columns as `starts` gives
// them) that a later note on their string cuts short while they sound.
uint64_t count_cut_holds(const std::vector<placement>& places, const std::vector<uint32_t>& starts,
                         const std::vector<pitch_to_place>& pitches);

// Whether each column has held notes to mind: one of its own pitches
// holds, or one of an earlier column still sounds at its onset (the search
// then prices its held strings, and no legato). Empty when no pitch holds.
// `starts` well formed.
std::vector<uint8_t> holding_columns(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts);

// Whether each column is a legato step (pitch_to_place::legato: a single
// note after a single note of another pitch); empty when none is. Which
// steps lie within the hand's reach, columns.cpp decides. `starts` well
// formed.
std::vector<uint8_t> legato_steps(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts);

// The time step of each of `columns` columns at `onsets` (seconds, one a
// column; any other count: all unhurried). The first column has no shift
// into it to pay for.
std::vector<uint8_t> time_steps_of(const std::vector<double>& onsets, size_t columns);

// Column k of `starts` as a half-open range clamped to `size`.
struct column_range {
    uint32_t begin;
    uint32_t end;
};
inline column_range column_at(const std::vector<uint32_t>& starts, size_t k, size_t size)
{
    uint32_t limit = static_cast<uint32_t>(size);
    uint32_t begin = starts[k] < limit ? starts[k] : limit;
    uint32_t end = starts[k + 1] < limit ? starts[k + 1] : limit;
    return {begin, end < begin ? begin : end};
}

// Whether `starts` marks out columns as the fingering expects: it begins
// at 0, never decreases and ends at `size`.
bool starts_well_formed(const std::vector<uint32_t>& starts, size_t size);

// A `starts` made well formed but for its ends: every entry at least the
// one before and at most `size`, so no two columns overlap.
std::vector<uint32_t> ordered_starts(const std::vector<uint32_t>& starts, size_t size);

// Pitches that no column covers (a `starts` that begins late or ends
// early) are dropped as out of range, so that none is lost silently.
void drop_uncovered(std::vector<placement>& places, const std::vector<uint32_t>& starts);
