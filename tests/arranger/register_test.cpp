// The register a track is arranged in (arranger/register.h): a table of
// made-up tracks whose right move is known, and a property over generated
// files that a track fitting the neck where it sounds is never moved.
#include <gtest/gtest.h>

#include "arranger/arrange.h"
#include "arranger/neck.h"
#include "arranger/register.h"
#include "bench/midi_generator.h"

namespace {

// One track of `keys`, a quarter apart, on channel 1 after `program`
// (-1: none).
score track_of(const std::vector<int>& keys, int program)
{
    score s;
    s.tracks.resize(1);
    score_track& t = s.tracks[0];
    if (program >= 0)
        t.programs.push_back({0, 0, static_cast<uint8_t>(program)});
    for (size_t i = 0; i < keys.size(); ++i)
        t.notes.push_back({96 * i, 96, static_cast<uint8_t>(keys[i]), 90, 0});
    return s;
}

std::vector<int> repeated(std::vector<int> keys, int times)
{
    std::vector<int> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

std::vector<int> with_first(std::vector<int> keys, int key)
{
    keys[0] = key;
    return keys;
}

TEST(Register, MovesATrackOnlyWhenTheMoveSavesNotesOrItIsABassLine)
{
    struct case_ {
        const char* what;
        std::vector<int> keys;
        int program;
        int shift;
    };
    // Standard tuning, 21 frets: the neck sounds 40 (E2) to 85 (C#6).
    const std::vector<int> high_run = {72, 76, 79, 84, 88, 91, 96};  // four of seven above the neck
    const case_ cases[] = {
        {"a guitar above the neck stays where it sounds", high_run, 25, 0},
        {"the same part on a piano moves down", high_run, 0, -1},
        {"the same part with no program moves down", high_run, -1, -1},
        // 1 note in 100 off the neck: it folds and the track stays.
        {"a hundredth off the neck is still a fit", with_first(repeated({60, 64, 67, 72}, 25), 88), 0, 0},
        {"a bass line that fits sounds an octave up", {40, 43, 45, 47}, 33, 1},
        {"a bass line below the neck, an octave up", {28, 31, 33, 35, 38}, 32, 1},
        // Up an octave most of it would be off the neck; where it sounds
        // it fits: a bass solo stays.
        {"a high bass solo is not moved past the neck", {60, 67, 72, 76, 79, 84}, 33, 0},
        {"no notes, no move, even on a bass", {}, 33, 0},
    };
    for (const case_& c : cases) {
        const score s = track_of(c.keys, c.program);
        EXPECT_EQ(arrange_track(s, 0, arrange_settings{}).octave_shift, c.shift) << c.what;
    }
    // One note in 99 off the neck is more than a hundredth: the move saves it.
    std::vector<int> almost = repeated({48, 52, 55}, 33);
    almost[0] = 36;  // C2 under the neck; C3 to G4 fit an octave up too
    EXPECT_EQ(arrange_track(track_of(almost, 0), 0, arrange_settings{}).octave_shift, 1);
    almost.push_back(48);  // 1 in 100: a fit
    EXPECT_EQ(arrange_track(track_of(almost, 0), 0, arrange_settings{}).octave_shift, 0);
}

TEST(Register, TheFirstProgramOnAnArrangedChannelNamesTheFamily)
{
    score_track t;
    t.programs = {{0, 9, 33}, {0, 1, 26}, {10, 1, 33}};
    EXPECT_EQ(track_register_family(t, 0xFDFF), register_family::guitar) << "channel 10 is not arranged";
    EXPECT_EQ(track_register_family(t, 0xFFFF), register_family::bass);
    EXPECT_EQ(track_register_family(t, 0x0001), register_family::other) << "no program on channel 1";
}

// Notes of the track on the arranged channels, and those off the neck
// where they sound.
struct fit {
    uint64_t notes = 0, off = 0;
};
fit fit_at_pitch(const score_track& t, const arrange_settings& settings, const neck_map& neck)
{
    fit f;
    for (const score_note& n : t.notes) {
        if (!((settings.channels >> n.channel) & 1u))
            continue;
        ++f.notes;
        f.off += !neck.on_neck(n.pitch);
    }
    return f;
}

TEST(Register, ATrackThatFitsTheNeckWhereItSoundsIsNeverMoved)
{
    uint64_t fitting = 0, guitars = 0;
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        generator_options options;
        options.seed = seed;
        options.small = seed % 2 == 0;
        options.tracks = 1 + static_cast<uint32_t>(seed % 6);
        options.notes_per_track = static_cast<uint32_t>(50 + (seed * 53) % 700);
        // Every fourth file's notes lie within 40-88: most of its tracks fit.
        options.outside_range = seed % 4 != 0;
        const generated_midi file = generate_midi(options);
        const score_reading r = read_score(file.bytes.data(), file.bytes.size());
        ASSERT_NE(r.grade, score_grade::invalid) << "seed " << seed;
        const arrange_settings settings;
        const neck_map neck = make_neck(settings.instrument);
        for (size_t track = 0; track < r.value.tracks.size(); ++track) {
            const score_track& t = r.value.tracks[track];
            const register_family family = track_register_family(t, settings.channels);
            const int shift = arrange_track(r.value, track, settings).octave_shift;
            const std::string at = "seed " + std::to_string(seed) + ", track " + std::to_string(track);
            if (family == register_family::guitar) {
                ++guitars;
                EXPECT_EQ(shift, 0) << at << ": a guitar program";
            }
            const fit f = fit_at_pitch(t, settings, neck);
            if (family != register_family::bass && f.notes > 0 && f.off * 100 <= f.notes) {
                ++fitting;
                EXPECT_EQ(shift, 0) << at << ": " << f.off << " of " << f.notes << " off the neck";
            }
        }
    }
    // The generator gives both kinds, or the property proves nothing.
    EXPECT_GT(fitting, 20u);
    EXPECT_GT(guitars, 5u);
}

}  // namespace
