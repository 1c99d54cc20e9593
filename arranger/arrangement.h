// The arranger's settings and the arrangement of one track of a score for
// a guitar: what the arranger returns (arranger/arrange.h) and every writer
// (text, JSON, MusicXML, the desktop view) reads. Every note of the track
// on an arranged channel appears exactly once in `notes`, with its fate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/guitar.h"
#include "arranger/technique.h"
#include "harmony/note_names.h"
#include "score/score.h"

enum class octave_choice : uint8_t {
    automatic,  // per track, the whole-octave move that brings the most notes onto the neck
    sounding,   // the file's pitches sound as written in the file
    written,    // the file holds guitar music at written pitch: it sounds an octave lower
};

enum class fingering_method : uint8_t {
    playable,   // optimised over the whole track
    classic,    // the classic program's placement, as data (for JSON and MusicXML)
};

// How the playable fingering weighs open strings and power-chord shapes
// (the prices are in arranger/fingering_board.h).
enum class fingering_style : uint8_t {
    automatic,  // by the track's program: position for overdriven and distorted guitars, open for the rest
    open,       // open strings preferred
    position,   // runs in position, power chords as movable shapes
};

struct arrange_settings {
    guitar instrument;
    fingering_method method = fingering_method::playable;
    fingering_style style = fingering_style::automatic;
    octave_choice octave = octave_choice::automatic;
    int transpose = 0;            // semitones added to every note first, taken within -127..127
    int64_t strum = -1;           // ticks: onsets within this of a column's first onset join it; negative: a 64th note (division / 16, 0 for SMPTE)
    int span = 4;                 // frets a hand covers: the fretted notes of a column lie within `span` frets (max - min + 1)
    bool fold = true;             // fold notes off the neck by the fewest whole octaves (a tie: up); false: drop them as out of range
    uint16_t channels = 0xFDFF;   // bit c: MIDI channel c + 1 is arranged; channel 10 (drums) left out by default
    bool techniques = true;       // bends, vibrato, hammer-ons, pull-offs and slides read from the MIDI (arranger/technique.h)
    // Each track on the instrument its program names (instrument_for_program),
    // `instrument` giving only the capo; settings_for_track resolves it.
    bool instrument_auto = false;
};

// The strum in ticks that `settings` give at `division` (the file's ticks
// a quarter note; zero or negative for SMPTE time). Every reader of the
// setting takes it from here, since the arranger's columns, the text's
// check and JSON's "strum" must agree on it to the tick. The default, a
// 64th note, is 0 under SMPTE time, where a tick is no fraction of a beat.
inline uint64_t strum_ticks(const arrange_settings& settings, int division)
{
    if (settings.strum >= 0)
        return static_cast<uint64_t>(settings.strum);
    return division > 0 ? static_cast<uint64_t>(division / 16) : 0;
}

enum class note_fate : uint8_t {
    played,   // on a string at its pitch
    folded,   // on a string, moved by `fold` octaves
    merged,   // the same sounding pitch as another note of its column, which plays for both: a unison,
              // or an octave doubling of a note the fingering found no room for (moved by `fold` octaves)
    dropped,  // not played; `reason` says why
};

enum class drop_reason : uint8_t {
    none,
    out_of_range,      // off the neck and folding is off
    too_many_pitches,  // the column has more distinct pitches than strings
    outside_span,      // no voicing of the column's pitches lies within the span
    collision,         // classic method only: another note of the column took its string
};

struct arranged_note {
    uint32_t source;       // index in the score track's notes
    uint8_t pitch;         // the file's key
    uint8_t sounding;      // what the guitar sounds (or would): key + transpose + 12 x (octave_shift + fold),
                           // kept within 0..127 for a dropped note that lies outside
    int8_t fold;           // octaves moved by folding, + up; 0 unless folded or merged (a merged note: the octaves
                           // between its own pitch and the one it shares)
    note_fate fate;
    drop_reason reason;    // none unless dropped
    uint8_t string;        // 1 (highest) to 6 when played or folded; 0 otherwise
    uint8_t fret;          // counted from the capo, when on a string
    uint8_t technique = 0; // how it is played (arranger/technique.h): a technique_kind, and vibrato_bit
};
static_assert(sizeof(arranged_note) == 12, "a track of millions of notes must stay small");

struct arranged_column {
    uint64_t tick;         // onset of its earliest note
    uint64_t bar;          // 0-based bar of that tick
    uint32_t first;        // its first note in arranged_track::notes
    uint32_t count;        // its notes, of every fate: those on strings first (string 1 first), then merged, then dropped
    int32_t chord = -1;    // index in arranged_track::chord_names; -1: no name
};

// From `tick` on, chord names take `spelling`.
struct spelling_change {
    uint64_t tick;
    accidentals spelling;
    bool operator==(const spelling_change&) const = default;
};

// The accidentals of track `track`'s chord names as `settings` arrange it,
// the first change at tick 0, then one at each key signature that changes
// them. A key signature with flats gives flats, one with sharps sharps; one
// of C major or A minor (what sequencers write when nobody chose a key),
// and no key signature at all, defer to the key estimated from the track's
// notes on the arranged channels (harmony/key.h; each note counts its
// duration, up to a whole note of 4/4, after the transposition), whose
// flats or sharps then hold. Under a transposition that is not whole
// octaves the file's key signatures no longer say the key, and only the
// estimate counts. The text's check computes the same from the MIDI file.
std::vector<spelling_change> chord_spellings(const score& s, size_t track, const arrange_settings& settings);

struct fate_counts {
    uint64_t played = 0;
    uint64_t folded = 0;
    uint64_t merged = 0;
    uint64_t merged_octaves = 0;           // of `merged`: sounding whole octaves from their own pitch (fold != 0)
    uint64_t dropped = 0;
    std::array<uint64_t, 11> folded_by{};  // [k]: folded by k octaves either way (k >= 10 counted at 10)
    std::array<uint64_t, 5> dropped_by{};  // by drop_reason
    uint64_t left_out = 0;                 // notes on channels not arranged (drums): not in `notes`
};

struct arranged_track {
    size_t index = 0;                          // 0-based track of the score
    int octave_shift = 0;                      // octaves the whole track moved (from --octave), + up
    std::vector<arranged_note> notes;          // column after column
    std::vector<arranged_column> columns;      // in tick order
    std::vector<std::string> chord_names;      // distinct names, in order of first use
    std::vector<note_bend> bends;              // the amounts of every bent note, in note order (arranger/technique.h)
    fate_counts counts;
    // Figures of the fingering, for reports and --suggest.
    double cost = 0;                           // the optimiser's total (lower is better)
    uint64_t hand_movement = 0;                // sum of hand shifts in frets
    uint64_t long_shifts = 0;                  // hand shifts of more than 5 frets
    uint64_t hard_stretches = 0;               // columns whose fretted notes span more than 4 frets
};
