// The reader's work and memory follow the bytes it is given, not the
// numbers they announce. The heap is counted by replacing the global
// allocation functions of this test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "score/pieces_source.h"
#include "score/score.h"
#include "tests/support/midi_builder.h"

namespace {

size_t heap_bytes = 0;
bool counting = false;

size_t heap_bytes_of_reading(const bytes& file, score_reading& reading)
{
    heap_bytes = 0;
    counting = true;
    reading = read_score(file.data(), file.size());
    counting = false;
    return heap_bytes;
}

}

// Every form that allocates with malloc is replaced, and every form that
// frees: the standard library pairs them in any mix (stable_sort's buffer
// comes from the nothrow form and goes back through the plain delete), and
// a sanitizer's own versions would not pair with ours.
namespace {

void* counted_allocation(size_t size) noexcept
{
    if (counting)
        heap_bytes += size;
    return std::malloc(size == 0 ? 1 : size);
}

}

void* operator new(size_t size)
{
    if (void* p = counted_allocation(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted_allocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(read_score_bounds, announced_sizes_cost_nothing_until_their_bytes_are_there)
{
    struct {
        const char* name;
        bytes file;
        const char* message;
    } cases[] = {
        {"65535 tracks over 22 bytes", header_chunk(1, 65535, 96) + spell("\"MTrk\" u32:0"),
         "the header announces 65535 tracks, the file ends after 1 (at byte 22)"},
        {"a track of 4 GiB over 4 bytes", header_chunk(0, 1, 96) + spell("\"MTrk\" u32:0xFFFFFFFF 00 90 3C 64"),
         "track 1 ends 4294967291 bytes early (its chunk at byte 14 announces 4294967295)"},
        {"a meta event of 256 MiB", midi_file_of(0, 96, {spell("00 FF 01 FF FF FF 7F 00")}),
         "track 1, byte 23: the chunk ends inside a meta event of 268435455 bytes"},
        {"a header chunk of 4 GiB", spell("\"MThd\" u32:0xFFFFFFFF 00 01 FF FF 00 60"),
         "the header chunk announces 4294967295 bytes; the file ends at byte 14"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        score_reading reading;
        EXPECT_LT(heap_bytes_of_reading(c.file, reading), 4096u);
        EXPECT_EQ(reading.grade, score_grade::incomplete);
        EXPECT_EQ(reading.message, c.message);
    }
}

TEST(read_score_bounds, the_most_tracks_a_header_can_announce_are_all_read)
{
    bytes file = header_chunk(1, 65535, 96);
    const bytes empty_track = spell("\"MTrk\" u32:4  00 FF 2F 00");
    for (int t = 0; t < 65535; ++t)
        file.insert(file.end(), empty_track.begin(), empty_track.end());
    const score_reading r = read_score(file.data(), file.size());
    EXPECT_EQ(r.grade, score_grade::complete) << r.message;
    EXPECT_EQ(r.value.tracks.size(), 65535u);
}

// A song of two notes, 50 bytes, and the same song announcing a track
// chunk of 900 MB, which the file holds: zeros after the end of track.
const bytes song_events = meta_text(0, 0x03, "Song") + note_on(0, 0, 60, 100) + note_off(96, 0, 60) +
                          note_on(0, 0, 64, 100) + note_off(96, 0, 64) + end_of_track();
constexpr uint64_t padded_track = 900'000'000;

TEST(read_score_from_bounds, a_huge_input_costs_what_its_events_cost)
{
    const bytes song = header_chunk(0, 1, 96) + track_chunk(song_events);
    const bytes padded_inside = header_chunk(0, 1, 96) + spell("\"MTrk\"") + u32(padded_track) + song_events;
    const uint64_t window = 256 * 1024;
    struct {
        const char* name;
        const bytes& file;
        uint64_t padding;  // zero bytes after the file
        bool seeks;        // a file; else a pipe, passed over by reading
        score_grade grade;
        uint64_t most_read;
    } cases[] = {
        // Refused from its first bytes, as /dev/zero.
        {"endless zeros", bytes{}, uint64_t{1} << 40, false, score_grade::invalid, window},
        // Nothing after the header's count of tracks is read.
        {"a pipe padded after its tracks", song, uint64_t{1} << 40, false, score_grade::complete, window},
        // What follows the end of track is passed over: by seeking in a
        // file, by reading (900 MB, and nothing held) in a pipe.
        {"a file padded inside its track", padded_inside, padded_track - song_events.size(), true,
         score_grade::complete, window},
        {"a pipe padded inside its track", padded_inside, padded_track - song_events.size(), false,
         score_grade::complete, padded_track + 22},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        pieces_source source(c.file.data(), c.file.size(), c.padding, [] { return SIZE_MAX; }, c.seeks);
        heap_bytes = 0;
        counting = true;
        const score_reading r = read_score_from(source);
        counting = false;
        EXPECT_EQ(r.grade, c.grade) << r.message;
        EXPECT_LE(source.bytes_read(), c.most_read);
        // The window, room for the notes its bytes could hold, a block to
        // read dropped bytes into; the padding beyond takes nothing.
        EXPECT_LT(heap_bytes, window + window / 6 * sizeof(score_note) + 128 * 1024);
        if (c.grade == score_grade::complete) {
            EXPECT_EQ(r.value.tracks.at(0).notes.size(), 2u);
        }
    }
}

TEST(read_score_from_bounds, a_long_track_gets_room_only_as_far_as_the_file_goes)
{
    // A track longer than the window announces 4 GiB over a file of 1 MB,
    // and so does the pipe of the same bytes: room follows what the source
    // is known to hold, not the chunk's length.
    const bytes note = note_on(1, 0, 60, 100) + note_off(1, 0, 60);
    bytes events;
    for (int i = 0; i < 100000; ++i)
        events.insert(events.end(), note.begin(), note.end());
    const bytes file = header_chunk(0, 1, 96) + spell("\"MTrk\" u32:0xFFFFFFFF") + events;
    for (bool seeks : {true, false}) {
        SCOPED_TRACE(seeks ? "file" : "pipe");
        pieces_source source(file.data(), file.size(), 0, [] { return SIZE_MAX; }, seeks);
        heap_bytes = 0;
        counting = true;
        const score_reading r = read_score_from(source);
        counting = false;
        EXPECT_EQ(r.value.tracks.at(0).notes.size(), 100000u);
        EXPECT_EQ(r.message, "track 1 ends " + std::to_string(0xFFFFFFFFull - events.size()) +
                                 " bytes early (its chunk at byte 14 announces 4294967295)");
        EXPECT_LT(heap_bytes, 16 * file.size());
    }
}

}
