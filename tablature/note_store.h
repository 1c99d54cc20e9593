// The store of tracks and notes of one run.
//
// One `track_record` per track chunk, in file order, each owning its notes in
// the order of their note-on events. Notes live in compact blocks per track
// (`note_list`), not one heap node each. The store owns everything; readers
// walk it and never change it. `free_tracks` empties it; the run calls it at
// its start, so tab can ask `track_is_empty` after the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/settings.h"

struct note_entry {
    int32_t dt;       // ticks since the previous stored note of the track
    uint8_t pitch;    // as read, untransposed
    uint8_t channel;  // 0 to 15
    char special;     // ' ' or the marker of a later event: A, C, P, V, W
};

// A block of notes; blocks of one track form a list.
struct note_block {
    note_block* next;
    uint32_t count;
    uint32_t capacity;
    note_entry entries[1];  // `capacity` entries are allocated
};

struct note_list {
    note_block* first = nullptr;
    note_block* last = nullptr;
    size_t count = 0;
};

// The texts a track's meta events carry, one of each kind: the last one
// read of its kind, at most 99 bytes.
enum class text_kind : uint8_t { text, copyright, track_name, instrument, lyric, marker, cue_point, misc_text };
constexpr int text_kind_count = 8;

struct track_record {
    // Null until the track's first text arrives, then one entry per kind,
    // each null or its text, allocated to its length: a file of a million
    // empty tracks costs no 800 bytes of text room for each.
    char** texts;
    int16_t time_sig_numerator;
    int16_t time_sig_denominator;
    note_list notes;
    track_record* next;
};

extern track_record* track_list;
extern track_record* current_track;
extern note_entry* last_note;
extern int16_t lowest_note;
extern int16_t highest_note;

void start_track();
// The track's text of a kind; "" while none arrived.
const char* track_text(const track_record& track, text_kind kind);
// Keeps `text` as the track's text of its kind, in place of the one before
// (an empty text leaves none). When memory is out, reports it and keeps the
// one before.
void set_track_text(track_record& track, text_kind kind, const char* text);
void store_note(int32_t dt, int pitch, int channel);
void mark_last_note(char marker);
// Tracks without notes, among those the run was to show.
int16_t count_empty_tracks();
int16_t track_is_empty(int16_t index);
void free_tracks();
// Everything a run starts from: no tracks, and a range of pitches that the
// first note sets (lowest 255, highest 0).
void reset_note_store();

// The record at a 0-based index, or null past the end of the list.
track_record* find_track(uint32_t index);

// For tests: while 0 or more, how many further allocations the store may
// make before they fail as they would when memory runs out; -1 for no limit.
extern int32_t store_allocations_left;

// Appending in the event decoder's loop. While it runs, the loop appends to
// the current track's last block by itself: it fills `entries` from `count`
// up to `capacity` and sets the `special` of the entry before `count`, as
// `store_note` and `mark_last_note` would; `end_appending` then counts the
// new notes into the store and its range of pitches. `begin_appending`
// refuses (and begins nothing) with the trace on, without a track or a
// block, with the block full, or while no marker may reach its last note.
struct note_appender {
    note_entry* entries;  // of the current track's last block
    uint32_t first_count;
    uint32_t count;
    uint32_t capacity;
};

// Inline: the decoder's loop runs between meta events, often for a few
// notes only, and a call each way cost more than the appending itself.
inline bool begin_appending(note_appender& appender)
{
    note_block* block = current_track != nullptr ? current_track->notes.last : nullptr;
    if (tab_options.debug || block == nullptr || block->count == 0 || block->count == block->capacity)
        return false;
    // After a track record could not be made, the notes go on into the
    // previous track, but no marker reaches its last note.
    if (last_note != &block->entries[block->count - 1])
        return false;
    appender = {block->entries, block->count, block->count, block->capacity};
    return true;
}

inline void end_appending(const note_appender& appender)
{
    note_block* block = current_track->notes.last;
    // Every note appended was handed in and stored: the range is theirs.
    int16_t lowest = lowest_note;
    int16_t highest = highest_note;
    for (uint32_t i = appender.first_count; i < appender.count; ++i) {
        const int16_t pitch = block->entries[i].pitch;
        lowest = pitch < lowest ? pitch : lowest;
        highest = pitch > highest ? pitch : highest;
    }
    lowest_note = lowest;
    highest_note = highest;
    block->count = appender.count;
    current_track->notes.count += appender.count - appender.first_count;
    last_note = &block->entries[appender.count - 1];
}

// Calls `visit(const note_entry&)` for every note of the track, in order.
template <typename Visit>
void for_each_note(const track_record& track, Visit&& visit)
{
    for (const note_block* block = track.notes.first; block != nullptr; block = block->next)
        for (uint32_t i = 0; i < block->count; ++i)
            visit(block->entries[i]);
}
