// Techniques a guitarist plays a note with, read from the MIDI: bends
// from the pitch wheel, vibrato from the modulation wheel or small
// periodic bends, hammer-ons and pull-offs from legato on one string,
// slides. They are data on the arrangement that every writer reads, and
// never change which notes are played, their strings or their frets: a
// technique costs no note, and the fret a writer prints is the note's own
// pitch, which `--check` still proves.
//
// Where they live:
// - arranged_note::technique, one byte: the low four bits a
//   `technique_kind`, bit 4 (`vibrato_bit`) vibrato on top of any kind.
// - arranged_track::bends, one `note_bend` per note whose kind is a bend
//   (bend, bend_release, pre_bend, pre_bend_release), in note order, so a
//   writer finds a note's amounts by walking both vectors together or with
//   `find_bend`.
//
// The connecting kinds (hammer_on, pull_off, slide_up, slide_down) sit on
// the second note of the pair: the note that is reached from the previous
// note on its string (the one before it in column order on the same
// string, which still sounds or has just ended). The first note of the pair
// carries nothing for it. A writer that marks a start and a stop (a slur,
// a slide line) finds the start as that previous note on the same string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "score/score.h"

enum class technique_kind : uint8_t {
    none = 0,
    bend = 1,              // struck at its fret, then bent up to `note_bend::target` semitones
    bend_release = 2,      // bent up to `target`, then let down to `release` semitones (0: its own fret)
    pre_bend = 3,          // bent up to `target` before it is struck, and held there
    pre_bend_release = 4,  // bent up before it is struck, then let down to `release`
    hammer_on = 5,         // reached by hammering on from a lower fret of the previous note on its string
    pull_off = 6,          // reached by pulling off from a higher fret of the previous note on its string
    slide_up = 7,          // slid into from a lower fret of the previous note on its string
    slide_down = 8,        // slid into from a higher fret of the previous note on its string
};
constexpr uint8_t technique_kind_mask = 0x0F;
constexpr uint8_t vibrato_bit = 0x10;

constexpr technique_kind kind_of(uint8_t technique) { return static_cast<technique_kind>(technique & technique_kind_mask); }
constexpr bool has_vibrato(uint8_t technique) { return (technique & vibrato_bit) != 0; }
constexpr bool is_bend(technique_kind k) { return k >= technique_kind::bend && k <= technique_kind::pre_bend_release; }
constexpr bool has_release(technique_kind k) { return k == technique_kind::bend_release || k == technique_kind::pre_bend_release; }
constexpr uint8_t make_technique(technique_kind k, bool vibrato)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(k) | (vibrato ? vibrato_bit : 0));
}

// The amounts of one bent note, in whole semitones above the note's own
// pitch (its fret): the target fret a tab writes is fret + target.
struct note_bend {
    uint32_t note;    // index in arranged_track::notes
    uint8_t target;   // 1..24: the bend's peak (a pre-bend: where it stands when struck)
    uint8_t release;  // with a release: where it is let down to, 0..target-1; else 0
    bool operator==(const note_bend&) const = default;
};
static_assert(sizeof(note_bend) == 8);

// The bend of note `note` in `bends` (sorted by note), or nullptr.
const note_bend* find_bend(const std::vector<note_bend>& bends, uint32_t note);

// What the wheels do to one note of the score, by the rules every writer
// and the text's check share:
// - the pitch wheel is read in cents through its channel's bend range in
//   force at each wheel event (the bend-range changes of every track on
//   that channel; 2 semitones where none is set), and rounded to whole
//   semitones; a wheel event at the note's onset counts as before it;
// - bent when struck by a semitone or more: a pre-bend to that amount,
//   with a release when the wheel later falls a semitone or more below it;
// - else bent up by a semitone or more during the note: a bend to its
//   peak, with a release when it falls a semitone or more after the peak;
// - a bend down (the wheel below its centre) is no guitar bend and is not
//   written; amounts above 24 semitones are written as 24;
// - vibrato when the modulation wheel stands above 0 at the onset or
//   rises above 0 during the note, or when the pitch wheel turns back three
//   times or more within a semitone of the centre;
// - only the first `wheel_events_read` wheel events after the onset are
//   read, so that a note held over millions of events costs a bounded time.
struct note_shape {
    technique_kind kind = technique_kind::none;  // none or one of the bends
    uint8_t target = 0;
    uint8_t release = 0;
    bool vibrato = false;
    int lowest = 0;   // the wheel's lowest point during the note, semitones (negative: below the note)
    int highest = 0;  // its highest point, the onset's value included
};
constexpr size_t wheel_events_read = 4096;

// Where a reader's walk through a track's notes in onset order stands in
// each channel's wheel events, so that the next note's are found by
// stepping on rather than searching.
struct technique_cursor {
    std::array<size_t, 16> wheel{};
    std::array<size_t, 16> modulation{};
};

class technique_reader {
public:
    technique_reader(const score& s, size_t track);
    // With a cursor, notes asked for in onset order cost what their own
    // events cost; any order still gives the same shapes.
    note_shape shape_of(const score_note& note, technique_cursor* cursor = nullptr) const;

private:
    // The track's wheel events by channel, as indices into its controls (a
    // track's events come in tick order), 4 bytes each.
    const score* score_ = nullptr;
    const score_track* track_ = nullptr;
    std::vector<std::vector<uint32_t>> wheel_;
    std::vector<std::vector<uint32_t>> modulation_;
    int cents_of(const score_control& c) const;
};
