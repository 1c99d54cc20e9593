// The reader over many generated files, checked against the generator's
// own count of what it wrote: every note-on is one note, every note ends,
// and a file cut anywhere still gives what its bytes hold.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "bench/midi_generator.h"
#include "score/score.h"

namespace {

generator_options small_file(uint64_t seed)
{
    generator_options options;
    options.small = true;
    options.seed = seed;
    splitmix64 shape(seed * 0x9E3779B97F4A7C15ull);
    options.tracks = static_cast<uint32_t>(shape.between(1, 4));
    options.notes_per_track = static_cast<uint32_t>(shape.between(8, 60));
    return options;
}

size_t notes_in(const score& value)
{
    size_t count = 0;
    for (const score_track& track : value.tracks)
        count += track.notes.size();
    return count;
}

void expect_accounted_for(const generated_midi& file)
{
    midi_census census;
    ASSERT_TRUE(take_census(file.bytes.data(), file.bytes.size(), census));
    const score_reading r = read_score(file.bytes.data(), file.bytes.size());
    ASSERT_EQ(r.grade, score_grade::complete) << r.message;
    ASSERT_EQ(r.value.tracks.size(), census.tracks);
    EXPECT_EQ(notes_in(r.value), file.sounding_notes);
    EXPECT_EQ(notes_in(r.value), census.sounding_notes);
    EXPECT_EQ(r.value.tempos.size(), census.meta[0x51]);
    EXPECT_EQ(r.value.meters.size(), census.meta[0x58]);

    // No tick can lie beyond every delta time of the file at its largest.
    const uint64_t last_tick = static_cast<uint64_t>(file.bytes.size()) << 28;
    size_t programs = 0;
    for (const score_track& track : r.value.tracks) {
        programs += track.programs.size();
        // When each channel's key is free again.
        std::array<uint64_t, 16 * 128> free_at{};
        uint64_t previous_onset = 0;
        for (const score_note& note : track.notes) {
            EXPECT_GE(note.onset, previous_onset);
            previous_onset = note.onset;
            ASSERT_LE(note.onset, last_tick);
            ASSERT_LE(note.duration, last_tick - note.onset);
            EXPECT_GT(note.velocity, 0);
            ASSERT_LT(note.channel, 16);
            ASSERT_LT(note.pitch, 128);
            EXPECT_TRUE(track.channels & (1u << note.channel));
            // A key sounds once at a time on a channel.
            uint64_t& free = free_at[note.channel * 128 + note.pitch];
            EXPECT_GE(note.onset, free);
            free = note.onset + note.duration;
        }
    }
    EXPECT_EQ(programs, census.programs);
    for (size_t i = 1; i < r.value.tempos.size(); ++i)
        EXPECT_LE(r.value.tempos[i - 1].tick, r.value.tempos[i].tick);
    for (size_t i = 1; i < r.value.meters.size(); ++i)
        EXPECT_LE(r.value.meters[i - 1].tick, r.value.meters[i].tick);
}

TEST(read_score_property, every_note_on_of_a_generated_file_is_one_note)
{
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        expect_accounted_for(generate_midi(small_file(seed)));
        if (testing::Test::HasFatalFailure())
            return;
    }
    // Long tracks with every feature, in both divisions.
    for (int division : {96, 480}) {
        generator_options options;
        options.tracks = 6;
        options.notes_per_track = 5000;
        options.seed = static_cast<uint64_t>(division);
        options.division = division;
        SCOPED_TRACE(division);
        expect_accounted_for(generate_midi(options));
    }
}

TEST(read_score_property, a_file_cut_anywhere_keeps_the_notes_before_the_cut)
{
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const generated_midi file = generate_midi(small_file(seed));
        size_t previous = 0;
        for (size_t size = 0; size < file.bytes.size(); ++size) {
            const score_reading r = read_score(file.bytes.data(), size);
            ASSERT_EQ(r.grade, size < 4 ? score_grade::invalid : score_grade::incomplete) << size;
            ASSERT_NE(r.message, "") << size;
            // A note is kept from its note-on: more bytes never mean fewer notes.
            const size_t notes = notes_in(r.value);
            ASSERT_GE(notes, previous) << size;
            ASSERT_LE(notes, file.sounding_notes) << size;
            previous = notes;
        }
        EXPECT_EQ(notes_in(read_score(file.bytes.data(), file.bytes.size()).value), file.sounding_notes);
    }
}

}
