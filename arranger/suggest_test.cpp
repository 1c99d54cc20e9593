// The ranking of guitars against a reference that fingers every guitar in
// full over every track chosen, the list of guitars that sound alike, and
// the best of a list the caller gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "arranger/guitar.h"
#include "arranger/suggest.h"
#include "bench/midi_generator.h"
#include "tests/support/midi_builder.h"

namespace {

score score_of(const bytes& file)
{
    score_reading r = read_score(file.data(), file.size());
    EXPECT_NE(r.grade, score_grade::invalid) << r.message;
    return std::move(r.value);
}

bytes file_bytes(const std::string& path)
{
    bytes data;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        unsigned char block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, in)) > 0)
            data.insert(data.end(), block, block + got);
        std::fclose(in);
    }
    return data;
}

// The ranking as the arranger first gave it: every tuning of distinct
// notes, capo 0 to 7, both octaves, each fingered in full over every track
// asked for (empty ones and those past the end too), sorted stably so that
// ties keep that order. Nothing is skipped and nothing bounded.
std::vector<suggestion> reference_ranking(const score& s, const std::vector<size_t>& tracks,
                                          const arrange_settings& base)
{
    const bar_grid bars = make_bar_grid(s);
    std::vector<suggestion> all;
    std::vector<std::array<uint8_t, max_string_count>> seen;
    for (const std::string& name : tuning_names()) {
        guitar g = base.instrument;
        std::string error;
        EXPECT_TRUE(parse_tuning(name, g, error)) << error;
        if (std::find(seen.begin(), seen.end(), g.open) != seen.end())
            continue;
        seen.push_back(g.open);
        for (int capo = 0; capo <= 7; ++capo) {
            for (octave_choice octave : {octave_choice::sounding, octave_choice::written}) {
                arrange_settings settings = base;
                settings.instrument = g;
                settings.instrument.capo = capo;
                settings.octave = octave;
                suggestion x{settings.instrument, octave};
                for (size_t track : tracks) {
                    const arranged_track t = arrange_track(s, track, settings, bars);
                    x.cost += t.cost;
                    x.at_pitch += t.counts.played;
                    x.folded += t.counts.folded;
                    x.dropped += t.counts.dropped;
                    x.hard_stretches += t.hard_stretches;
                    x.hand_movement += t.hand_movement;
                }
                all.push_back(x);
            }
        }
    }
    std::stable_sort(all.begin(), all.end(), ranks_before);
    return all;
}

// What a player hears of a guitar: each string's open pitch once the capo
// is on, and the octave the music is read in.
using sound = std::pair<std::array<int, guitar_string_count>, octave_choice>;
sound sound_of(const suggestion& x)
{
    std::array<int, guitar_string_count> pitches{};
    for (size_t i = 0; i < guitar_string_count; ++i)
        pitches[i] = x.instrument.open[i] + x.instrument.capo;
    return {pitches, x.octave};
}

size_t tuning_rank(const std::string& name)
{
    const std::vector<std::string>& names = tuning_names();
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The reference with one guitar of each sound: the lowest capo, then the
// tuning named first.
std::vector<suggestion> one_of_each_sound(const std::vector<suggestion>& ranking)
{
    std::map<sound, std::pair<int, size_t>> simplest;
    for (const suggestion& x : ranking) {
        const std::pair<int, size_t> how{x.instrument.capo, tuning_rank(x.instrument.tuning)};
        const auto [at, fresh] = simplest.emplace(sound_of(x), how);
        if (!fresh && how < at->second)
            at->second = how;
    }
    std::vector<suggestion> kept;
    for (const suggestion& x : ranking)
        if (simplest[sound_of(x)] == std::make_pair(x.instrument.capo, tuning_rank(x.instrument.tuning)))
            kept.push_back(x);
    return kept;
}

std::string name_of(const suggestion& x)
{
    return x.instrument.tuning + " capo " + std::to_string(x.instrument.capo) +
           (x.octave == octave_choice::written ? " written" : " sounding");
}

void expect_same(const std::vector<suggestion>& got, const std::vector<suggestion>& want, const std::string& where)
{
    ASSERT_EQ(got.size(), want.size()) << where;
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string at = where + ", place " + std::to_string(i + 1) + ": " + name_of(want[i]);
        EXPECT_EQ(got[i].instrument, want[i].instrument) << at << " got " << name_of(got[i]);
        EXPECT_EQ(got[i].octave, want[i].octave) << at;
        EXPECT_EQ(got[i].cost, want[i].cost) << at;
        EXPECT_EQ(got[i].at_pitch, want[i].at_pitch) << at;
        EXPECT_EQ(got[i].folded, want[i].folded) << at;
        EXPECT_EQ(got[i].dropped, want[i].dropped) << at;
        EXPECT_EQ(got[i].hard_stretches, want[i].hard_stretches) << at;
        EXPECT_EQ(got[i].hand_movement, want[i].hand_movement) << at;
    }
}

std::vector<suggestion> head(std::vector<suggestion> list, size_t keep)
{
    list.resize(std::min(list.size(), keep));
    return list;
}

struct ranking_case {
    std::string what;
    score music;
    std::vector<size_t> tracks;
    arrange_settings base;
};

// Generated music of several shapes, with empty tracks and a drums-only
// track among the ones asked for, and the examples.
std::vector<ranking_case> ranking_cases()
{
    std::vector<ranking_case> cases;
    struct shape {
        uint64_t seed;
        uint32_t tracks;
        uint32_t notes;
        bool small;
        bool fold;
        int transpose;
    };
    const shape shapes[] = {
        {11, 3, 400, false, true, 0},   // chords, notes off the neck folded: few drops known early
        {11, 3, 400, false, false, 0},  // and dropped: many
        {4, 2, 300, false, true, -14},  // moved down: many notes below the neck
        {5, 1, 40, true, true, 0},      // the generator's tiny dense kind
        {23, 4, 150, false, true, 9},
        // Guitars whose figures tie though their bounds differ: the one
        // bounded worse is fingered later and must still rank first when
        // it comes first in the order of trying.
        {10, 2, 30, true, false, 0},
        {79, 2, 30, false, true, 0},
    };
    for (const shape& sh : shapes) {
        generator_options options;
        options.seed = sh.seed;
        options.tracks = sh.tracks;
        options.notes_per_track = sh.notes;
        options.small = sh.small;
        ranking_case c{"seed " + std::to_string(sh.seed) + (sh.fold ? "" : " no fold") + " transpose " +
                           std::to_string(sh.transpose),
                       score_of(generate_midi(options).bytes), {}, {}};
        c.base.fold = sh.fold;
        c.base.transpose = sh.transpose;
        // An empty track between every two, and one of drums alone, which
        // the default channels leave out.
        std::vector<score_track> tracks;
        for (score_track& t : c.music.tracks) {
            tracks.push_back(std::move(t));
            tracks.emplace_back();
        }
        score_track drums;
        drums.notes = {{0, 96, 36, 100, 9}, {96, 96, 38, 100, 9}};
        tracks.push_back(drums);
        c.music.tracks = std::move(tracks);
        for (size_t i = 0; i < c.music.tracks.size() + 1; ++i)  // one past the end too
            c.tracks.push_back(i);
        cases.push_back(std::move(c));
    }
    // Nothing to arrange at all: every guitar ties.
    ranking_case silent{"an empty track and drums", score_of(midi_file_of(1, 96, {end_of_track(),
                         note_on(0, 9, 36, 90) + note_off(96, 9, 36) + end_of_track()})), {0, 1}, {}};
    cases.push_back(std::move(silent));
    for (const char* example : {"blues.mid", "chords.mid", "scale.mid"}) {
        const bytes data = file_bytes(std::string(QUINTARO_SOURCE_DIR) + "/examples/" + example);
        EXPECT_FALSE(data.empty()) << example;
        ranking_case c{example, score_of(data), {}, {}};
        for (size_t i = 0; i < c.music.tracks.size(); ++i)
            c.tracks.push_back(i);
        cases.push_back(std::move(c));
    }
    return cases;
}

// Guitars that are never fingered, tracks that are never arranged and the
// order the guitars are fingered in must change nothing: the list is the
// reference's, one guitar of each sound, figure for figure, at every
// length asked for.
TEST(RankGuitars, TheSameAsFingeringEveryGuitarOnEveryTrack)
{
    for (const ranking_case& c : ranking_cases()) {
        const std::vector<suggestion> reference = reference_ranking(c.music, c.tracks, c.base);
        const std::vector<suggestion> listed = one_of_each_sound(reference);
        expect_same(rank_guitars(c.music, c.tracks, c.base), listed, c.what + ", all");
        for (size_t keep : {size_t{1}, size_t{3}, size_t{20}})
            expect_same(rank_guitars(c.music, c.tracks, c.base, keep), head(listed, keep),
                        c.what + ", keep " + std::to_string(keep));
        EXPECT_TRUE(rank_guitars(c.music, c.tracks, c.base, 0).empty());
    }
}

// Work handed out as a pool would hand it: on several threads at once,
// from the last item down, so that no result can lean on the order of the
// calls.
void on_threads(size_t count, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> left{count};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (size_t k; (k = left.fetch_sub(1)) > 0 && k <= count;)
                work(k - 1);
        });
    for (std::thread& thread : threads)
        thread.join();
}

// The guitars bounded and fingered side by side, a track of a guitar at a
// time, give the reference's list figure for figure (a guitar's cost added
// up in its tracks' order whatever order they were fingered in): a guitar
// one at a time would have given up is fingered further and falls out,
// and ties keep the order of trying.
TEST(RankGuitars, TheSameWhenFingeredSideBySide)
{
    for (const ranking_case& c : ranking_cases()) {
        const std::vector<suggestion> listed = one_of_each_sound(reference_ranking(c.music, c.tracks, c.base));
        for (size_t keep : {size_t{1}, size_t{3}, size_t{40}, listed.size() + 1})
            expect_same(rank_guitars(c.music, c.tracks, c.base, keep, on_threads), head(listed, keep),
                        c.what + ", side by side, keep " + std::to_string(keep));
    }
}

// The guitars the ranking tries, in the order its ties keep.
std::vector<guitar_trial> every_trial(const guitar& base)
{
    std::vector<guitar_trial> trials;
    for (guitar g : ranked_tunings(base))
        for (int capo = 0; capo <= highest_ranked_capo; ++capo) {
            g.capo = capo;
            trials.push_back({g, octave_choice::sounding});
            trials.push_back({g, octave_choice::written});
        }
    return trials;
}

// The best of a caller's own list is the first of the reference that the
// list holds, those that sound alike included: with the capo fixed at 2,
// full-step-down stays a choice though standard sounds the same. Given in
// the reverse order, a tie goes to the one given first.
TEST(RankGuitars, TheBestOfTheGuitarsGivenIsTheReferencesFirst)
{
    struct filter_case {
        const char* what;
        bool (*accept)(const guitar_trial&);
    };
    const filter_case filters[] = {
        {"any", [](const guitar_trial&) { return true; }},
        {"capo 2", [](const guitar_trial& t) { return t.instrument.capo == 2; }},
        {"full-step-down, sounding",
         [](const guitar_trial& t) {
             return t.instrument.tuning == "full-step-down" && t.octave == octave_choice::sounding;
         }},
        {"written, capo 5 or more",
         [](const guitar_trial& t) { return t.instrument.capo >= 5 && t.octave == octave_choice::written; }},
    };
    for (const ranking_case& c : ranking_cases()) {
        const std::vector<suggestion> reference = reference_ranking(c.music, c.tracks, c.base);
        for (const filter_case& f : filters) {
            std::vector<guitar_trial> trials;
            for (const guitar_trial& t : every_trial(c.base.instrument))
                if (f.accept(t))
                    trials.push_back(t);
            const auto allowed = [&](const suggestion& x) { return f.accept({x.instrument, x.octave}); };
            const auto first = std::find_if(reference.begin(), reference.end(), allowed);
            ASSERT_NE(first, reference.end());
            expect_same(rank_trials(c.music, c.tracks, c.base, trials, 1), {*first}, c.what + ", " + f.what);

            // The tie of the reversed list: the last of those equal to the
            // first, in the reference's stable order.
            auto last_tied = first;
            for (auto x = first; x != reference.end(); ++x)
                if (allowed(*x) && !ranks_before(*first, *x))
                    last_tied = x;
            std::reverse(trials.begin(), trials.end());
            expect_same(rank_trials(c.music, c.tracks, c.base, trials, 1), {*last_tied},
                        c.what + ", " + f.what + ", reversed");
        }
    }
    // Nothing given: nothing chosen.
    const ranking_case c = ranking_cases().front();
    EXPECT_TRUE(rank_trials(c.music, c.tracks, c.base, {}, 1).empty());
}

// Standard with no capo, half-step-down at capo 1 and full-step-down at
// capo 2 sound the same: only standard is listed. Open-d at capo 2 is
// open-e with none, and open-g at capo 2 open-a with none: those are the
// simpler, though named later.
TEST(RankGuitars, GuitarsThatSoundAlikeAreListedOnce)
{
    const score s = score_of(midi_file_of(0, 96, {note_on(0, 0, 52, 90) + note_off(96, 0, 52) + end_of_track()}));
    const std::vector<suggestion> listed = rank_guitars(s, {0}, {});
    const auto is_listed = [&](const char* tuning, int capo) {
        return std::any_of(listed.begin(), listed.end(), [&](const suggestion& x) {
            return x.instrument.tuning == tuning && x.instrument.capo == capo && x.octave == octave_choice::sounding;
        });
    };
    struct case_ {
        const char* tuning;
        int capo;
        bool listed;
    };
    const case_ cases[] = {
        {"standard", 0, true},        {"half-step-down", 1, false}, {"full-step-down", 2, false},
        {"standard", 5, true},        {"half-step-down", 6, false}, {"full-step-down", 7, false},
        {"half-step-down", 0, true},  {"full-step-down", 1, false}, {"half-step-down", 7, false},
        {"full-step-down", 0, true},  {"drop-d", 0, true},          {"drop-c", 2, false},
        {"drop-c", 1, true},          {"open-e", 0, true},          {"open-d", 2, false},
        {"open-d", 1, true},          {"open-d", 0, true},          {"open-g", 1, true},
        {"open-g", 2, false},         {"open-a", 0, true},          {"open-g", 3, false},
    };
    for (const case_& c : cases)
        EXPECT_EQ(is_listed(c.tuning, c.capo), c.listed) << c.tuning << " capo " << c.capo;
    std::map<sound, std::string> seen;
    for (const suggestion& x : listed) {
        const auto [at, fresh] = seen.emplace(sound_of(x), name_of(x));
        EXPECT_TRUE(fresh) << name_of(x) << " sounds as " << at->second;
    }
}

}  // namespace
