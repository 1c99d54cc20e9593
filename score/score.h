// The score of a Standard MIDI File, read into plain values.
//
// `read_score` takes the bytes of a file, which stay the caller's, and
// returns a `score_reading` that owns everything in it: no state is kept
// between calls and nothing is printed, so several readings may run at once
// on different threads. It never stops the process: a damaged file gives
// what could be read before the damage, graded and with a message saying
// what is wrong and at which byte.
//
// Rules of reading:
// - A note-on with velocity 0 is a note-off. A note-on on a key that is
//   already sounding on the same channel ends the earlier note first; a note
//   still sounding at the end of its track ends there. A note-off with no
//   note sounding is dropped, as it ends nothing.
// - The pitch wheel and controller 1 are kept per track as `score_control`
//   changes, and the pitch-bend range for the file by channel. The parameter that data entry sets
//   is the one controllers 101 and 100 last chose on that channel in that
//   track (none at the track's start; 127 and 127, or controllers 99 or
//   98, choose none), and only parameter 0 is kept.
// - Running status is kept across meta and system exclusive events too:
//   some writers rely on that, and a well-formed file never notices.
// - The header's count of tracks governs: chunks after the last announced
//   track are not read, and chunks of other types than MTrk are skipped
//   (they do not count as tracks).
// - After damage inside a track chunk whose length is intact, reading goes
//   on with the next chunk; the message names the first damage met.
// - Work and memory grow with the size of the input only, never with the
//   numbers it announces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 16 bytes, so that a file of millions of notes stays small in memory.
struct score_note {
    uint64_t onset;     // ticks from the start of the track
    uint32_t duration;  // ticks; a longer note is kept as 4294967295 ticks
    uint8_t pitch;      // MIDI key, 60 = middle C
    uint8_t velocity;   // of the note-on, 1-127
    uint8_t channel;    // 0-15
    bool operator==(const score_note&) const = default;
};
static_assert(sizeof(score_note) == 16);

struct score_program_change {
    uint64_t tick;
    uint8_t channel;
    uint8_t program;
    bool operator==(const score_program_change&) const = default;
};

// What the techniques of a note are read from: the pitch wheel and the
// modulation wheel (controller 1). 8 bytes each, and only a change is
// kept: an event that repeats its channel's last value of its kind is
// passed over, so a file of millions of wheel events costs what its
// changes cost, never more than its bytes. Events later than tick
// 2^42 - 1 are not kept (their notes are).
enum class score_control_kind : uint8_t {
    pitch_wheel = 0,  // value 0..16383, 8192 the centre
    modulation = 1,   // value 0..127
};
struct score_control {
    uint64_t tick : 42;
    uint64_t kind : 2;     // a score_control_kind
    uint64_t channel : 4;  // 0-15
    uint64_t value : 16;
    bool operator==(const score_control&) const = default;
};
static_assert(sizeof(score_control) == 8);
constexpr uint64_t control_tick_limit = (uint64_t{1} << 42) - 1;

// A channel's pitch-bend range from `tick` on, as registered parameter 0
// sets it (controllers 101 and 100 at 0, then data entry: controller 6 in
// semitones, 38 in cents). A channel is the file's, whichever track sets
// it, so the ranges are kept for the whole file.
struct score_bend_range {
    uint64_t tick;
    uint16_t cents;   // semitones x 100 + cents (cents above 99 read as 99)
    uint8_t channel;  // 0-15
    bool operator==(const score_bend_range&) const = default;
};
constexpr int default_bend_range = 200;  // cents, where a channel sets none

struct score_tempo {
    uint64_t tick;
    uint32_t microseconds_per_quarter;
    bool operator==(const score_tempo&) const = default;
};

struct score_meter {
    uint64_t tick;
    uint8_t numerator;
    uint8_t denominator_power;  // the denominator is 2 to this power
    bool operator==(const score_meter&) const = default;
};

struct score_key {
    uint64_t tick;
    int8_t fifths;  // -7 (seven flats) to 7 (seven sharps), as in the file
    bool minor;
    bool operator==(const score_key&) const = default;
};

struct score_track {
    std::string name;                            // the first track-name meta event, control characters blanked; empty if none
    std::vector<score_note> notes;               // in onset order (stable for equal onsets: note-on order)
    std::vector<score_program_change> programs;  // in file order
    std::vector<score_control> controls;         // pitch wheel and modulation: in file order, changes only
    uint16_t channels = 0;                       // bit c: the track has a channel event on channel c (0-based)
    bool operator==(const score_track&) const = default;
};

struct score {
    int format = 0;                   // 0, 1, 2 (other values are read as given)
    int division = 96;                // ticks per quarter note as in the header (negative: SMPTE, kept as given)
    std::vector<score_track> tracks;  // one per MTrk chunk, in file order
    std::vector<score_tempo> tempos;  // from all tracks, by tick (equal ticks: track order, then file order)
    std::vector<score_meter> meters;  // from all tracks, by tick (likewise)
    std::vector<score_key> keys;      // key signatures from all tracks, by tick (likewise)
    std::vector<score_bend_range> bend_ranges;  // from all tracks, by channel, then by tick (likewise)
    bool operator==(const score&) const = default;
};

enum class score_grade { complete, incomplete, invalid };

struct score_reading {
    // complete: read to the end; incomplete: cut short or damaged, `value`
    // holds what was read before the damage; invalid: not a MIDI file at all
    // (it does not begin with a header chunk).
    score_grade grade = score_grade::invalid;
    score value;
    // Empty when complete; otherwise one plain sentence, without a final
    // full stop, saying what is wrong and where (a byte offset from the
    // start of the file, counted from 0).
    std::string message;
    bool operator==(const score_reading&) const = default;
};

score_reading read_score(const uint8_t* data, size_t size);

// The same reading in three steps, for a caller with threads: the chunks
// are found by their lengths alone, each track chunk is read on its own
// (on any thread, in any order: a reading shares nothing with another),
// and the tracks are joined in file order. join_score(layout, every
// track's reading) equals read_score over the same bytes, whatever the
// bytes; the bytes stay the caller's and must outlive the track readings.
struct score_chunk {
    uint64_t at;      // the chunk's header, a byte offset from the start of the file
    uint64_t begin;   // its first event
    uint32_t length;  // as announced (the file may hold fewer)
};
struct score_layout {
    // The header's values, one empty track per track chunk, and the grade
    // and message of the reading as far as the tracks' own bytes leave it:
    // they are told first, in join_score.
    score_reading frame;
    std::vector<score_chunk> chunks;  // one per track, in file order
    uint64_t size = 0;                // the file's bytes
};
score_layout lay_out_score(const uint8_t* data, size_t size);

struct score_track_reading {
    score_track track;
    // The tempos, meters, keys and bend ranges of this track, in file
    // order (only those four lists are used).
    score events;
    std::string message;  // the track's first damage, as read_score tells it; empty if none
};
// The k-th track chunk of `layout`, laid out over the same `data`.
score_track_reading read_score_track(const uint8_t* data, size_t size, const score_layout& layout, size_t k);
// `tracks` holds one reading per chunk of `layout`, in its order.
score_reading join_score(score_layout layout, std::vector<score_track_reading> tracks);

// Where `read_score_from` takes a file's bytes, in order, from wherever the
// source stands. A source that fails (a read error, a limit of its own)
// keeps the cause for its caller and from then on gives nothing: to the
// reader it is a file that ends there.
class score_source {
public:
    virtual ~score_source() = default;
    // Up to `size` next bytes into `into`: how many; 0 only at the end.
    virtual size_t read(uint8_t* into, size_t size) = 0;
    // Passes over up to `size` next bytes: how many there were (fewer only
    // at the end). The default reads and drops them; a source that can
    // seek does better.
    virtual uint64_t skip(uint64_t size);
    // How many bytes are left at most, where the source can tell (a regular
    // file); then a long track gets room for its notes at once instead of
    // growing into it. By default it cannot tell.
    static constexpr uint64_t unknown_size = UINT64_MAX;
    virtual uint64_t size_left() { return unknown_size; }
};

// The reading `read_score` gives for all the bytes of the source, read a
// chunk at a time so that a huge input costs what its events cost, not
// its size:
// - a source that does not begin with "MThd" is refused after its first
//   bytes;
// - nothing after the header's count of tracks is read;
// - chunks of other types, and what follows the end of track event in a
//   track chunk, are passed over with `skip` (only to learn whether the
//   file holds them, which the messages tell);
// - an announced length is never taken as room to make beyond what the
//   source says it holds: the reader holds a window of 256 KiB of bytes
//   and what the reading keeps.
score_reading read_score_from(score_source& source);

// General MIDI level 1 instrument name for program 0-127 ("Acoustic Grand
// Piano" ... "Gunshot"); "" outside. The strings are static.
const char* general_midi_name(int program);

// What a track plays, as a listing names it: "Drums" when it plays channel
// 10 alone, else the General MIDI name of its first program change off
// channel 10; nullptr when it has none. The strings are static.
const char* track_instrument(const score_track& track);
