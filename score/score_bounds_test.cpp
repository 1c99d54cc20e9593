// The reader's work and memory follow the bytes it is given, not the
// numbers they announce. The heap is counted by replacing the global
// allocation functions of this test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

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

}
