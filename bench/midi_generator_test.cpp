// The generator of large MIDI files: same seed, same bytes; the notes it
// promises are there; and the file is what the benchmarks claim it is.
#include <gtest/gtest.h>

#include <cstring>

#include "bench/midi_generator.h"

namespace {

// Puts the four bytes together with the highest first, as MIDI chunk lengths are stored: 00 00 01
// 02 gives 258. Each of the upper three bytes is widened before its shift, because a plain byte
// would be promoted to a signed int, and 0x80 or more shifted by 24 does not fit there. The caller
// must have four readable bytes at p.
uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Leaves every feature on and the division at 0, so a test changes only what it is about. 16
// tracks of 3000 give 48000 sounding notes.
generator_options medium(uint64_t seed)
{
    generator_options o;
    o.tracks = 16;
    o.notes_per_track = 3000;
    o.seed = seed;
    return o;
}

TEST(midi_generator, same_seed_gives_same_bytes_and_other_seeds_differ)
{
    generated_midi a = generate_midi(medium(1));
    generated_midi b = generate_midi(medium(1));
    generated_midi c = generate_midi(medium(2));
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);
}

TEST(midi_generator, holds_exactly_the_notes_asked_for_in_well_formed_chunks)
{
    generated_midi file = generate_midi(medium(5));
    ASSERT_EQ(file.sounding_notes, 16u * 3000u);
    EXPECT_EQ(count_sounding_notes(file.bytes.data(), file.bytes.size()), 16 * 3000);

    const std::vector<uint8_t>& b = file.bytes;
    // Read as big-endian fields: a header length of 6, format 1, 16 tracks (0x10) and 96 ticks per
    // quarter note (0x60), the default for a file that is not small. The size is passed because
    // the text holds zero bytes.
    ASSERT_EQ(std::memcmp(b.data(), "MThd\0\0\0\6\0\1\0\x10\0\x60", 14), 0);
    size_t position = 14;
    int tracks = 0;
    while (position < b.size()) {
        ASSERT_EQ(std::memcmp(b.data() + position, "MTrk", 4), 0);
        uint32_t length = be32(b.data() + position + 4);
        // The stored length leaves out the 8 bytes of tag and length, so a length of 100 moves on
        // by 108. The position is then just past the track, which is why the check below looks 3
        // bytes back.
        position += 8 + length;
        // Every track ends with its end-of-track event.
        ASSERT_EQ(std::memcmp(b.data() + position - 3, "\xFF\x2F\x00", 3), 0);
        ++tracks;
    }
    // The loop also ends when a length runs past the end, so only equality shows that the chunks
    // fill the file exactly.
    EXPECT_EQ(position, b.size());
    EXPECT_EQ(tracks, 16);
}

TEST(midi_generator, is_dense_and_mostly_in_guitar_range)
{
    generated_midi file = generate_midi(medium(1));
    double bytes_per_note = static_cast<double>(file.bytes.size()) / static_cast<double>(file.sounding_notes);
    EXPECT_GT(bytes_per_note, 5.5);
    EXPECT_LT(bytes_per_note, 8.5);
    // For 48000 notes this asks for more than 40800 in range; the strict upper bound below needs
    // at least one note outside it.
    EXPECT_GT(file.pitches_in_guitar_range, file.sounding_notes * 85 / 100);
    EXPECT_LT(file.pitches_in_guitar_range, file.sounding_notes);

    generator_options in_range = medium(1);
    in_range.outside_range = false;
    generated_midi inside = generate_midi(in_range);
    EXPECT_EQ(inside.pitches_in_guitar_range, inside.sounding_notes);
}

TEST(midi_generator, features_can_be_turned_off)
{
    // outside_range stays on, since it changes pitches and not which kinds of event appear.
    generator_options plain = medium(3);
    plain.running_status = false;
    plain.controllers = false;
    plain.system_exclusive = false;
    plain.texts = false;
    plain.time_signatures = false;
    plain.tempo = false;
    plain.note_off_events = false;
    plain.chords = false;
    generated_midi file = generate_midi(plain);
    midi_census census;
    ASSERT_TRUE(take_census(file.bytes.data(), file.bytes.size(), census));
    EXPECT_EQ(census.sounding_notes, 16u * 3000u);
    // With note-off events turned off, each note must end in a velocity-0 note-on, so there are as
    // many silent ones as sounding ones.
    EXPECT_EQ(census.silent_note_ons, 16u * 3000u);
    EXPECT_EQ(census.note_offs + census.aftertouch + census.controllers + census.programs + census.pressure +
                  census.pitch_wheel + census.system_exclusive + census.running_status_events,
              0u);
    EXPECT_EQ(census.meta[0x58] + census.meta[0x51] + census.meta[0x03] + census.meta[0x05], 0u);
    // The end-of-track event has no option: one for each of the 16 tracks remains even in the
    // plainest file.
    EXPECT_EQ(census.meta[0x2F], 16u);

    midi_census full;
    generated_midi rich = generate_midi(medium(3));
    ASSERT_TRUE(take_census(rich.bytes.data(), rich.bytes.size(), full));
    // Every kind of event is there when nothing is turned off, and most
    // notes start or end without a status byte of their own.
    for (uint64_t count : {full.note_offs, full.aftertouch, full.controllers, full.programs, full.pressure,
                           full.pitch_wheel, full.system_exclusive, full.meta[0x01], full.meta[0x02], full.meta[0x03],
                           full.meta[0x04], full.meta[0x05], full.meta[0x51], full.meta[0x58]})
        EXPECT_GT(count, 0u);
    EXPECT_GT(full.meta[0x58], 16u * 10u);
    EXPECT_GT(full.running_status_events, full.sounding_notes);

    // Without running status the same events each carry their status byte.
    generator_options spelled_out = medium(3);
    spelled_out.running_status = false;
    generated_midi spelled = generate_midi(spelled_out);
    midi_census spelled_census;
    ASSERT_TRUE(take_census(spelled.bytes.data(), spelled.bytes.size(), spelled_census));
    EXPECT_EQ(spelled_census.running_status_events, 0u);
    // Each event that had left out its status byte grows by exactly one byte. This holds only
    // while the option leaves the random draws alone, so that both files carry the same events and
    // delta times.
    EXPECT_EQ(spelled.bytes.size(), rich.bytes.size() + full.running_status_events);
}

TEST(midi_generator, small_files_are_tiny_and_vary_with_the_seed)
{
    generator_options o;
    o.small = true;
    o.tracks = 2;
    o.notes_per_track = 20;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        o.seed = seed;
        generated_midi file = generate_midi(o);
        EXPECT_LT(file.bytes.size(), 2000u);
        // 2 tracks of 20 notes; a damaged file would give -1 and fail here too.
        EXPECT_EQ(count_sounding_notes(file.bytes.data(), file.bytes.size()), 40);
    }
    o.seed = 1;
    generated_midi one = generate_midi(o);
    o.seed = 2;
    EXPECT_NE(one.bytes, generate_midi(o).bytes);
}

TEST(midi_generator, counter_rejects_damaged_files)
{
    generated_midi file = generate_midi(medium(1));
    // The last track's stored length now claims one byte more than there is. The next call cuts
    // inside the 14-byte header instead.
    EXPECT_EQ(count_sounding_notes(file.bytes.data(), file.bytes.size() - 1), -1);
    EXPECT_EQ(count_sounding_notes(file.bytes.data(), 10), -1);
    std::vector<uint8_t> renamed = file.bytes;
    renamed[0] = 'X';
    EXPECT_EQ(count_sounding_notes(renamed.data(), renamed.size()), -1);
}

}
