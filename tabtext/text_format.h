// The pieces of the playable text that both its writer and its check
// know: note names, string labels, the header's lines, the marks under a
// column and the report of a track. The check reads what these write, so
// a change to one side is a change to the other (docs/tab-format.md).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/arrangement.h"
#include "score/score.h"
#include "writer/playable_request.h"

// A column's frets as the text draws them, string 1 first; `no_fret`
// where a string is silent. The writer and the check start every column
// from the same empty one.
constexpr uint8_t no_fret = 255;
using column_frets = std::array<uint8_t, max_string_count>;
constexpr column_frets empty_column_frets()
{
    column_frets frets{};
    frets.fill(no_fret);
    return frets;
}

// The labels of the string lines, one a string, string 1 first: note
// letters with sharps, the highest-sounding string in lower case when its
// letter is another string's too (a guitar's high e, a banjo's short g),
// all padded on the right to one width.
std::vector<std::string> string_labels(const guitar& g);

// Printable ASCII only: control characters and bytes above 126 become '?'.
std::string ascii_text(std::string_view text);

// Header lines, without their line end.
std::string file_line(const playable_request& request);
std::string track_line(const score& s, size_t track, uint16_t channels);
std::string instrument_line(const guitar& g);    // "Instrument: bass (4 strings)", for a named instrument only
std::string tuning_line(const guitar& g);        // "Tuning: standard (E2 A2 D3 G3 B3 E4)"
std::string diagrams_head(const guitar& g);      // "Chords (strings 6 to 1):"
std::string capo_line(const guitar& g);          // "Capo: none", "Capo: 2"
std::string transpose_line(int transpose);       // "Transpose: +2 semitones"; "" for 0 (no line)
std::string tempo_line(const score& s);          // "Tempo: 120 bpm", "Tempo: 96 bpm, changes"
std::string meter_line(const score& s);          // "Meter: 4/4", "Meter: 6/8, changes"
std::string octave_line(octave_choice choice, int shift);  // "Octave: sounding", "Octave: auto: an octave down"

// The shift an octave line names, and whether it says it was chosen
// automatically (or written pitch); false when the line is not one.
struct octave_reading {
    int shift = 0;
    bool automatic = false;
    bool written = false;
};
bool parse_octave_line(std::string_view line, octave_reading& reading);

// What the marks line says of one column.
constexpr int marks_max_octaves = 30;
struct column_marks {
    std::array<uint32_t, 2 * marks_max_octaves + 1> folds{};  // [k + 30]: notes sounding k octaves from their pitch (k != 0)
    uint32_t dropped = 0;              // 'x': dropped for want of strings or span
    uint32_t out_of_range = 0;         // '?': off the neck, not folded
    bool empty() const;
};
// Appends the column's marks ("^1", "v1*2", "x", "?*3", together as "^1x").
void append_marks(std::string& text, const column_marks& marks);
// Reads a token of the marks line; false when it is not one.
bool parse_marks(std::string_view token, column_marks& marks);

// The report of a track, one line: "Notes: 12 - 10 played, 2 folded (2 by
// 1 octave); 3 drum notes left out". With no notes arranged the line says
// so instead ("No notes on the arranged channels; ...").
std::string report_line(const fate_counts& counts, uint16_t channels);
// The counts a report line gives and the total it states; false when the
// line is not one (what parses must also write back to the same line).
bool parse_report_line(std::string_view line, uint16_t channels, fate_counts& counts, uint64_t& stated_total);

// The line after the report of a track with notes moved as a whole:
// "Moved: the whole track, 120 notes, an octave up". Its notes are every
// note arranged, whatever became of them, since the move comes before any
// fold or drop. "" for an unmoved track or one without notes (no line).
std::string moved_line(const fate_counts& counts, int shift);

inline uint64_t arranged_total(const fate_counts& c) { return c.played + c.folded + c.merged + c.dropped; }

// A note's technique in the tab (arranger/technique.h): a letter before
// its fret for a note reached from the previous one on its string ('h'
// hammer-on, 'p' pull-off, '/' slide up, '\\' slide down), which the text
// writes in the '-' just before the column, so that the fret stays in
// line with the column's others (`5h7`); after the fret, a bend with its
// target fret (`7b9`), release (`7b9r7`), pre-bend (`7pb9`, `7pb9r7`), and
// `~` for vibrato (`7~`, `7b9~`).
char technique_prefix(uint8_t technique);  // 0 for none
bool is_technique_prefix(char c);
// What follows the fret `fret`.
void append_technique_suffix(std::string& text, unsigned fret, uint8_t technique, const note_bend* bend);
// Characters append_technique_suffix writes.
size_t technique_suffix_size(unsigned fret, uint8_t technique, const note_bend* bend);

// A suffix as read back: the kind (none or a bend), its frets, vibrato.
struct technique_suffix {
    technique_kind kind = technique_kind::none;
    unsigned target = 0;   // fret
    unsigned release = 0;  // fret
    bool vibrato = false;
};
// Reads a suffix from the start of `text`: the characters it takes (0 for
// none; nothing is read past a character that cannot continue it).
size_t parse_technique_suffix(std::string_view text, technique_suffix& suffix);
