// The register a track is arranged in (arranger/register.h): a table of
// made-up tracks whose right move is known, and a property over generated
// files that a track fitting the neck where it sounds is never moved and
// that no fold puts a column's bass over its melody.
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
        {"a bass line that fits stays where it sounds", {40, 43, 45, 47}, 33, 0},
        {"a bass line below the neck, an octave up", {28, 31, 33, 35, 38}, 32, 1},
        // An octave up loses A4 and saves E1: a bass goes up, a piano stays.
        {"a bass goes up for as many notes", {28, 40, 45, 50, 55, 81}, 33, 1},
        {"a piano does not", {28, 40, 45, 50, 55, 81}, 0, 0},
        // Up an octave D6, E6 and F#6 are off the neck, for A1 saved: the
        // bass stays and A1 folds.
        {"a bass does not go up to lose notes", {33, 40, 45, 74, 76, 78}, 33, 0},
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

// No note folded up from below a column's top note (the highest of the
// file's pitches that sound on a string) sounds above it, and no note
// folded down from above its bottom note sounds below it.
void expect_bass_below_melody(const arranged_track& t, const arrange_settings& settings, const std::string& where)
{
    const int move = settings.transpose + 12 * t.octave_shift;
    for (const arranged_column& column : t.columns) {
        const arranged_note* top = nullptr;
        const arranged_note* bottom = nullptr;
        for (uint32_t i = column.first; i < column.first + column.count; ++i) {
            const arranged_note& n = t.notes[i];
            if (n.string != 0 && (top == nullptr || n.pitch > top->pitch))
                top = &n;
            if (n.string != 0 && (bottom == nullptr || n.pitch < bottom->pitch))
                bottom = &n;
        }
        if (top == nullptr)
            continue;
        if (top->fold < 0) {
            EXPECT_GE(top->sounding, bottom->sounding) << where << ", tick " << column.tick << ": the melody under the bass";
        }
        for (uint32_t i = column.first; i < column.first + column.count; ++i) {
            const arranged_note& n = t.notes[i];
            if (n.fate == note_fate::folded && n.fold > 0 && n.pitch + move < top->pitch + move) {
                EXPECT_LE(n.sounding, top->sounding) << where << ", tick " << column.tick;
            }
        }
    }
}

TEST(Register, OverGeneratedFilesAFittingTrackStaysAndNoFoldCrossesTheMelody)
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
            const arranged_track arranged = arrange_track(r.value, track, settings);
            const int shift = arranged.octave_shift;
            expect_bass_below_melody(arranged, settings, "seed " + std::to_string(seed) + ", track " + std::to_string(track));
            const std::string at = "seed " + std::to_string(seed) + ", track " + std::to_string(track);
            if (family == register_family::guitar) {
                ++guitars;
                EXPECT_EQ(shift, 0) << at << ": a guitar program";
            }
            const fit f = fit_at_pitch(t, settings, neck);
            if (f.notes > 0 && f.off * 100 <= f.notes) {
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
