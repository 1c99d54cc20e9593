// The reader over many generated files, checked against the generator's
// own count of what it wrote: every note-on is one note, every note ends,
// and a file cut anywhere still gives what its bytes hold. And the reader
// of a source, over the same files cut and damaged, given out in pieces of
// every size: the same reading as over the whole bytes. And the reading a
// track chunk at a time, the tracks read in any order and joined: the same
// again.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "bench/midi_generator.h"
#include "score/pieces_source.h"
#include "score/score.h"
#include "tests/support/midi_builder.h"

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

// The ways a source may give its bytes: all that is asked for, one byte at
// a time, or pieces of random sizes with now and then a large one (a pipe
// hands out what its writer wrote), each passing over by reading and by
// seeking.
struct source_shape {
    const char* name;
    std::function<size_t(splitmix64&)> piece;
};
const source_shape source_shapes[] = {
    {"single bytes", [](splitmix64&) { return size_t{1}; }},
    {"whole reads", [](splitmix64&) { return SIZE_MAX; }},
    {"random pieces", [](splitmix64& r) { return r.chance(50) ? size_t{1} << r.below(20) : r.below(24); }},
};

// Where two readings part, for a failure's message.
std::string first_difference(const score_reading& a, const score_reading& b)
{
    if (a.grade != b.grade || a.message != b.message)
        return "\"" + a.message + "\" against \"" + b.message + "\"";
    if (a.value.tracks.size() != b.value.tracks.size())
        return std::to_string(a.value.tracks.size()) + " tracks against " + std::to_string(b.value.tracks.size());
    for (size_t t = 0; t < a.value.tracks.size(); ++t) {
        const score_track& x = a.value.tracks[t];
        const score_track& y = b.value.tracks[t];
        if (x.name != y.name)
            return "track " + std::to_string(t + 1) + "'s name";
        if (x.notes.size() != y.notes.size())
            return "track " + std::to_string(t + 1) + ": " + std::to_string(x.notes.size()) + " notes against " +
                   std::to_string(y.notes.size());
        for (size_t n = 0; n < x.notes.size(); ++n)
            if (!(x.notes[n] == y.notes[n]))
                return "track " + std::to_string(t + 1) + ", note " + std::to_string(n);
        if (!(x == y))
            return "track " + std::to_string(t + 1) + "'s programs or channels";
    }
    return "the header, tempos, meters or keys";
}

// `shapes` from the first: single bytes are left out of files much longer
// than the window, where they would only repeat what small files show.
void expect_same_reading_from_sources(const std::vector<uint8_t>& file, uint64_t seed, size_t first_shape = 0)
{
    const score_reading whole = read_score(file.data(), file.size());
    for (const source_shape& shape : std::span(source_shapes).subspan(first_shape)) {
        for (bool seeks : {false, true}) {
            splitmix64 pieces(seed);
            pieces_source source(file.data(), file.size(), 0, [&] { return shape.piece(pieces); }, seeks);
            const score_reading streamed = read_score_from(source);
            ASSERT_TRUE(streamed == whole) << shape.name << (seeks ? ", seeking" : "") << ", "
                                           << file.size() << " bytes: " << first_difference(streamed, whole);
        }
    }
}

// The damage a file meets on its way: a byte changed, a run of bytes gone
// or doubled, a length made huge or small, the file cut.
std::vector<uint8_t> damaged(std::vector<uint8_t> file, splitmix64& r)
{
    const int changes = r.between(1, 4);
    for (int i = 0; i < changes && !file.empty(); ++i) {
        const size_t at = r.below(static_cast<uint32_t>(file.size()));
        switch (r.below(6)) {
        case 0:
            file[at] = static_cast<uint8_t>(r.next());
            break;
        case 1:
            file[at] ^= static_cast<uint8_t>(1u << r.below(8));
            break;
        case 2:
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(file.size(), at + r.below(9))));
            break;
        case 3: {
            const std::vector<uint8_t> copy(file.begin() + static_cast<std::ptrdiff_t>(at),
                                            file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(file.size(), at + r.below(9))));
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
            break;
        }
        case 4: {
            // A chunk or event length: the big-endian or variable-length
            // forms that lie near the start of chunks and events.
            static const uint8_t huge[][4] = {{0xFF, 0xFF, 0xFF, 0xFF}, {0x8F, 0xFF, 0xFF, 0x7F}, {0x00, 0x00, 0x00, 0x00},
                                              {0x7F, 0xFF, 0xFF, 0xF0}};
            const uint8_t* with = huge[r.below(4)];
            for (size_t k = 0; k < 4 && at + k < file.size(); ++k)
                file[at + k] = with[k];
            break;
        }
        default:
            file.resize(at);
            break;
        }
    }
    return file;
}

TEST(read_score_from, gives_the_reading_of_the_whole_bytes_for_cut_and_damaged_files)
{
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        const generated_midi file = generate_midi(small_file(seed));
        for (size_t size = 0; size <= file.bytes.size(); size += 1 + size / 16) {
            expect_same_reading_from_sources({file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(size)},
                                             seed * 1000 + size);
            if (testing::Test::HasFatalFailure())
                return;
        }
        splitmix64 r(seed);
        for (int i = 0; i < 100; ++i) {
            expect_same_reading_from_sources(damaged(file.bytes, r), r.next());
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(read_score_from, gives_the_reading_of_the_whole_bytes_across_its_window)
{
    // Files much longer than the reader's window, so that its refills fall
    // inside every kind of event; one of them with a name and a system
    // exclusive event each longer than the window, and cut inside them.
    generator_options options;
    options.tracks = 2;
    options.notes_per_track = 40000;
    options.seed = 7;
    const std::vector<uint8_t> song = generate_midi(options).bytes;
    ASSERT_GT(song.size(), size_t{2} << 18);
    expect_same_reading_from_sources(song, 1, 1);
    const bytes long_events = header_chunk(0, 1, 96) +
                              track_chunk(meta_text(0, 0x03, std::string(336000, 'n')) + bytes{0x00, 0xF0} +
                                          vlq(300000) + bytes(300000, 0x11) + note_on(0, 0, 60, 64) +
                                          note_off(96, 0, 60) + end_of_track());
    for (size_t size : {long_events.size(), size_t{300000}, size_t{400000}, size_t{636030}, long_events.size() - 5}) {
        SCOPED_TRACE(size);
        expect_same_reading_from_sources({long_events.begin(), long_events.begin() + static_cast<std::ptrdiff_t>(size)}, size, 1);
    }
}

// The file read a track chunk at a time, the last track first, so that a
// track's reading that leaned on one read before it would show.
score_reading read_by_tracks(const std::vector<uint8_t>& file)
{
    score_layout layout = lay_out_score(file.data(), file.size());
    std::vector<score_track_reading> tracks(layout.chunks.size());
    for (size_t k = tracks.size(); k-- > 0;)
        tracks[k] = read_score_track(file.data(), file.size(), layout, k);
    return join_score(std::move(layout), std::move(tracks));
}

void expect_same_reading_by_tracks(const std::vector<uint8_t>& file)
{
    const score_reading whole = read_score(file.data(), file.size());
    const score_reading joined = read_by_tracks(file);
    ASSERT_TRUE(joined == whole) << file.size() << " bytes: " << first_difference(joined, whole);
}

TEST(join_score, gives_the_reading_of_the_whole_bytes_for_generated_cut_and_damaged_files)
{
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const generated_midi file = generate_midi(small_file(seed));
        for (size_t size = 0; size <= file.bytes.size(); ++size) {
            expect_same_reading_by_tracks({file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(size)});
            if (testing::Test::HasFatalFailure())
                return;
        }
        splitmix64 r(seed);
        for (int i = 0; i < 200; ++i) {
            expect_same_reading_by_tracks(damaged(file.bytes, r));
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

bytes ascii(const std::string& text)
{
    return bytes(text.begin(), text.end());
}

TEST(join_score, gives_the_reading_of_the_whole_bytes_for_hostile_layouts)
{
    const bytes song = note_on(0, 0, 60, 64) + note_off(96, 0, 60);
    const bytes tempo = meta(0, 0x51, {0x07, 0xA1, 0x20});
    struct layout_case {
        const char* name;
        bytes file;
    };
    const layout_case cases[] = {
        {"tempos, meters, keys and bend ranges in several tracks at equal ticks",
         header_chunk(1, 3, 96) + track_chunk(tempo + time_signature(0, 3, 2) + bend_range(0, 1, 12) + end_of_track()) +
             track_chunk(meta(0, 0x51, {0x01, 0x00, 0x00}) + meta(0, 0x59, {0xFD, 0x01}) + bend_range(0, 1, 2) +
                         song + end_of_track()) +
             track_chunk(time_signature(0, 6, 3) + bend_range(0, 0, 7, 50) + song + end_of_track())},
        {"more tracks announced than the file holds",
         header_chunk(1, 4, 96) + track_chunk(song + end_of_track()) + track_chunk(tempo + end_of_track())},
        {"a chunk of another type between tracks, and chunks after the last announced track",
         header_chunk(1, 2, 96) + track_chunk(song + end_of_track()) + ascii("XFIH") + u32(3) + bytes{1, 2, 3} +
             track_chunk(tempo + song + end_of_track()) + track_chunk(song + end_of_track())},
        {"a chunk of another type cut short",
         header_chunk(1, 2, 96) + track_chunk(song + end_of_track()) + ascii("XFIH") + u32(3000) + bytes{1, 2, 3}},
        {"a damaged track followed by whole ones, and a track cut short",
         header_chunk(1, 3, 96) + track_chunk(bytes{0x00, 0x40, 0x40} + song) + track_chunk(tempo + song) +
             ascii("MTrk") + u32(900) + song},
        {"a track whose event runs out of its chunk, the chunk also cut short",
         header_chunk(0, 1, 96) + ascii("MTrk") + u32(40) + song + bytes{0x00, 0xFF, 0x01, 0x7F, 'a'}},
        {"bytes after the end of track, and a length past the file",
         header_chunk(1, 2, 96) + track_chunk(song + end_of_track() + bytes(50, 0x90)) + ascii("MTrk") +
             u32(0xFFFFFFFF) + song},
        {"the header cut inside a chunk's header", header_chunk(1, 2, 96) + track_chunk(song) + ascii("MTr")},
        {"a header chunk too short", ascii("MThd") + u32(2) + bytes{0, 1}},
        {"a header chunk longer than six bytes", ascii("MThd") + u32(8) + bytes{0, 1, 0, 1, 0, 96, 9, 9} + track_chunk(song)},
        {"not a MIDI file", ascii("RIFF") + u32(4) + ascii("MThd")},
        {"nothing", bytes{}},
        {"tens of empty tracks", [] {
             bytes file = header_chunk(1, 60, 96);
             for (int i = 0; i < 60; ++i)
                 file = file + track_chunk(i % 7 == 0 ? end_of_track() : bytes{});
             return file;
         }()},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_reading_by_tracks(c.file);
    }
}

}
