/*
 * Builds single-track MIDI songs in memory: chord and melody lay out notes in ticks, operator+
 * joins such lists, and song_of merges notes and meters into one track, sorting by tick so callers
 * may pass them in any order.
 */
#include "tests/arranger/songs.h"

#include <algorithm>
#include <functional>

namespace {

struct event {
    uint64_t tick;
    int order;  // at one tick: meters, then note-offs, then note-ons
    // Takes the delta late, since the preceding event is known only after sorting.
    std::function<bytes(uint32_t delta)> spelled;
};

}  // namespace

bytes song_of(const std::vector<timed_note>& notes, const std::vector<timed_meter>& meters, int division, int program)
{
    std::vector<event> events;
    // A negative program writes no program change; otherwise the stable sort keeps it ahead of a
    // meter at tick 0.
    if (program >= 0)
        events.push_back({0, 0, [program](uint32_t d) { return vlq(d) + bytes{0xC0, static_cast<uint8_t>(program)}; }});
    for (const timed_meter& m : meters)
        events.push_back({m.tick, 0, [m](uint32_t d) { return time_signature(d, m.numerator, m.power); }});
    for (const timed_note& n : notes) {
        events.push_back({n.onset + n.length, 1, [n](uint32_t d) { return note_off(d, n.channel, n.key); }});
        events.push_back({n.onset, 2, [n](uint32_t d) { return note_on(d, n.channel, n.key, 90); }});
    }
    // When a key repeats at tick 96, its note-off must precede the new note-on, or it would
    // silence the new note.
    std::stable_sort(events.begin(), events.end(),
                     [](const event& a, const event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
    bytes track;
    uint64_t now = 0;
    for (const event& e : events) {
        track = track + e.spelled(static_cast<uint32_t>(e.tick - now));
        now = e.tick;
    }
    return midi_file_of(0, division, {track + end_of_track()});
}

std::vector<timed_note> chord(uint64_t onset, uint64_t length, const std::vector<int>& keys)
{
    std::vector<timed_note> notes;
    for (int k : keys)
        notes.push_back({onset, length, k});
    return notes;
}

std::vector<timed_note> melody(uint64_t onset, uint64_t length, const std::vector<int>& keys)
{
    std::vector<timed_note> notes;
    for (int k : keys) {
        notes.push_back({onset, length, k});
        // Onsets 0, 96, 192 for length 96, without gaps.
        onset += length;
    }
    return notes;
}

std::vector<timed_note> operator+(std::vector<timed_note> a, const std::vector<timed_note>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
