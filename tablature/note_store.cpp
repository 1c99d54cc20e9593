#include "tablature/note_store.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/platform_file.h"
#include "core/run_state.h"
#include "core/settings.h"

track_record* track_list = nullptr;
track_record* current_track = nullptr;
note_entry* last_note = nullptr;
int16_t lowest_note = 255;
int16_t highest_note = 0;
int32_t store_allocations_left = -1;

namespace {

// The tail of `track_list`, so that appending a record does not walk the list.
track_record* last_track = nullptr;

// The record `find_track` found last, and its index. The run and tab ask
// for the tracks in order; from here each next one is a single link away,
// where walking from the head made a file of many tracks take quadratic time.
track_record* found_track = nullptr;
uint32_t found_index = 0;

// Blocks start small, so that many short tracks waste little, and double up
// to this size, so that long tracks cost one allocation per 64 Ki notes.
constexpr uint32_t first_block_capacity = 16;
constexpr uint32_t largest_block_capacity = 65536;

bool allocation_allowed()
{
    if (store_allocations_left < 0)
        return true;
    if (store_allocations_left == 0)
        return false;
    --store_allocations_left;
    return true;
}

track_record* allocate_record()
{
    if (!allocation_allowed())
        return nullptr;
    void* memory = calloc(1, sizeof(track_record));
    if (memory == nullptr)
        return nullptr;
    return new (memory) track_record{};
}

// Large blocks are carved one after another out of big regions of memory
// given huge pages where the system allows: a long file's notes then cost
// one page fault per 2 MiB instead of one per 4 KiB, which was a quarter of
// the reading time. The regions are given back, all at once, by free_tracks.
// AddressSanitizer watches only what malloc gives, so its builds carve none.
constexpr size_t region_size = size_t{32} << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t smallest_carved_capacity = UINT32_MAX;
#else
constexpr uint32_t smallest_carved_capacity = 4096;
#endif

struct region {
    region* previous;
    size_t used;
};
region* last_region = nullptr;

// A region from the system, and back. The web build's pages come from
// its allocator, which frees a mapping only whole, and a mapping trimmed
// to a huge page boundary is no longer whole: converting file after file
// would keep every region ever taken. There a region is a plain
// allocation, given back whole; WebAssembly's memory has no huge pages.
void* take_region()
{
#if defined(__EMSCRIPTEN__)
    return malloc(region_size);
#else
    constexpr size_t huge_page = size_t{2} << 20;
    return allocate_pages(region_size, huge_page);
#endif
}

void give_back_region(void* memory)
{
#if defined(__EMSCRIPTEN__)
    free(memory);
#else
    release_pages(memory, region_size);
#endif
}

size_t block_size(uint32_t capacity)
{
    return offsetof(note_block, entries) + static_cast<size_t>(capacity) * sizeof(note_entry);
}

void* carve(size_t size)
{
    size = (size + 63) & ~size_t{63};
    if (last_region == nullptr || last_region->used + size > region_size) {
        // Started on a huge page boundary, where the system allows it.
        void* mapped = take_region();
        if (mapped == nullptr)
            return nullptr;
        region* fresh = static_cast<region*>(mapped);
        fresh->previous = last_region;
        fresh->used = 64;  // the header, then the blocks
        last_region = fresh;
    }
    void* memory = reinterpret_cast<char*>(last_region) + last_region->used;
    last_region->used += size;
    return memory;
}

void free_regions()
{
    while (last_region != nullptr) {
        region* previous = last_region->previous;
        give_back_region(last_region);
        last_region = previous;
    }
}

note_block* allocate_block(uint32_t capacity)
{
    if (!allocation_allowed())
        return nullptr;
    const size_t size = block_size(capacity);
    void* memory = capacity >= smallest_carved_capacity ? carve(size) : malloc(size);
    if (memory == nullptr)
        return nullptr;
    note_block* block = static_cast<note_block*>(memory);
    block->next = nullptr;
    block->count = 0;
    block->capacity = capacity;
    return block;
}

// Room for one more note at the end of the list, or null when memory is out.
note_entry* append_slot(note_list& notes)
{
    note_block* block = notes.last;
    if (block == nullptr || block->count == block->capacity) {
        uint32_t capacity = first_block_capacity;
        if (block != nullptr && block->capacity < largest_block_capacity)
            capacity = block->capacity * 2;
        else if (block != nullptr)
            capacity = largest_block_capacity;
        note_block* fresh = allocate_block(capacity);
        if (fresh == nullptr)
            return nullptr;
        if (block == nullptr)
            notes.first = fresh;
        else
            block->next = fresh;
        notes.last = fresh;
        block = fresh;
    }
    ++notes.count;
    return &block->entries[block->count++];
}

void free_texts(track_record& track)
{
    if (track.texts == nullptr)
        return;
    for (int kind = 0; kind < text_kind_count; ++kind)
        free(track.texts[kind]);
    free(track.texts);
    track.texts = nullptr;
}

void free_notes(note_list& notes)
{
    note_block* block = notes.first;
    while (block != nullptr) {
        note_block* next = block->next;
        if (block->capacity < smallest_carved_capacity)
            free(block);
        block = next;
    }
    notes = note_list{};
}

}

void start_track()
{
    pending_ticks = 0;
    last_note = nullptr;

    track_record* previous = current_track;
    track_record* record = allocate_record();
    if (track_list == nullptr) {
        if (record == nullptr) {
            report_error("Memory exhausted!");
            return;
        }
        track_list = record;
    } else {
        if (record == nullptr) {
            report_error("Memory Exhausted!");
            return;
        }
        last_track->next = record;
    }
    last_track = record;
    current_track = record;

    if (previous != nullptr) {
        record->time_sig_numerator = previous->time_sig_numerator;
        record->time_sig_denominator = previous->time_sig_denominator;
    } else {
        record->time_sig_numerator = 4;
        record->time_sig_denominator = 4;
    }
}

const char* track_text(const track_record& track, text_kind kind)
{
    const char* text = track.texts != nullptr ? track.texts[static_cast<int>(kind)] : nullptr;
    return text != nullptr ? text : "";
}

void set_track_text(track_record& track, text_kind kind, const char* text)
{
    const size_t length = strlen(text);
    if (length == 0 && track.texts == nullptr)
        return;
    if (track.texts == nullptr) {
        void* table = allocation_allowed() ? calloc(text_kind_count, sizeof(char*)) : nullptr;
        if (table == nullptr) {
            report_error("Memory Exhausted!");
            return;
        }
        track.texts = static_cast<char**>(table);
    }
    char*& slot = track.texts[static_cast<int>(kind)];
    char* copy = nullptr;
    if (length > 0) {
        copy = allocation_allowed() ? static_cast<char*>(malloc(length + 1)) : nullptr;
        if (copy == nullptr) {
            report_error("Memory Exhausted!");
            return;
        }
        memcpy(copy, text, length + 1);
    }
    free(slot);
    slot = copy;
}

namespace {

// Everything but a note appended to a block with room: the trace, a missing
// track, a new block. Kept out of line so that the common case stays short.
[[gnu::noinline]] void store_note_slowly(int32_t dt, int pitch, int channel)
{
    if (tab_options.debug)
        out_printf("CH = %d.%s", channel, line_end);

    if (current_track == nullptr) {
        report_error("Uninitalized track !!!!");
        return;
    }
    note_entry* entry = append_slot(current_track->notes);
    if (entry == nullptr) {
        report_error("Memory Exhausted!");
        return;
    }
    entry->dt = dt;
    entry->pitch = static_cast<uint8_t>(pitch);
    entry->channel = static_cast<uint8_t>(channel);
    entry->special = ' ';
    last_note = entry;
}

}

void store_note(int32_t dt, int pitch, int channel)
{
    // The range counts every note handed in, even one dropped below.
    const int16_t pitch16 = static_cast<int16_t>(pitch);
    if (pitch16 < lowest_note)
        lowest_note = pitch16;
    if (pitch16 > highest_note)
        highest_note = pitch16;

    note_block* block = current_track != nullptr ? current_track->notes.last : nullptr;
    if (tab_options.debug || block == nullptr || block->count == block->capacity) {
        store_note_slowly(dt, pitch, channel);
        return;
    }
    note_entry* entry = &block->entries[block->count++];
    ++current_track->notes.count;
    entry->dt = dt;
    entry->pitch = static_cast<uint8_t>(pitch);
    entry->channel = static_cast<uint8_t>(channel);
    entry->special = ' ';
    last_note = entry;
}

void mark_last_note(char marker)
{
    if (last_note != nullptr)
        last_note->special = marker;
}

int16_t count_empty_tracks()
{
    // A track the front end left out is not counted: it is not empty, only
    // not shown.
    int16_t empty = 0;
    uint32_t index = 0;
    for (const track_record* track = track_list; track != nullptr; track = track->next, ++index)
        if (track->notes.count == 0 && track_selected(index))
            empty = static_cast<int16_t>(empty + 1);
    return empty;
}

int16_t track_is_empty(int16_t index)
{
    if (index < 0)
        return 1;
    const track_record* track = find_track(static_cast<uint32_t>(index));
    return (track == nullptr || track->notes.count == 0) ? 1 : 0;
}

void free_tracks()
{
    track_record* track = track_list;
    while (track != nullptr) {
        track_record* next = track->next;
        free_notes(track->notes);
        free_texts(*track);
        free(track);
        track = next;
    }
    free_regions();
    track_list = nullptr;
    last_track = nullptr;
    current_track = nullptr;
    last_note = nullptr;
    found_track = nullptr;
}

void reset_note_store()
{
    free_tracks();
    lowest_note = 255;
    highest_note = 0;
}

track_record* find_track(uint32_t index)
{
    track_record* track = track_list;
    uint32_t i = 0;
    if (found_track != nullptr && found_index <= index) {
        track = found_track;
        i = found_index;
    }
    for (; i < index && track != nullptr; ++i)
        track = track->next;
    if (track != nullptr) {
        found_track = track;
        found_index = index;
    }
    return track;
}
