// Settings of the classic engine.
//
// One process-wide settings record (`tab_options`) filled by the front ends
// and read by the engine; what a front end may leave out of a run
// (`run_selection`); the guitar tunings and the six open strings of the
// current run; and the two shared texts `midi_file_name` and `error_text`.
// The output sink is in core/out_stream.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct tab_options_record {
    int16_t debug = 0;
    int16_t analyze = 0;
    int16_t raw_track = 0;
    int16_t show_version = 0;
    int16_t print_tab = 1;
    int16_t force_fit = 0;
    int16_t override_errors = 0;
    int16_t show_channel = 0;
    int16_t show_special = 0;
    int16_t show_chords = 0;
    int16_t tuning = 0;
    int16_t tab_line_count = 26;
    int16_t midi_file_given = 0;
    int16_t wait_return = 0;
    int16_t transpose = 0;
};

extern tab_options_record tab_options;

// What quintaro can leave out of a run; tabcli and tab keep the defaults,
// which leave nothing out. Not part of the options file.
struct run_selection_record {
    // Bit c set: channel c (0-based) is read. The notes and event markers of
    // a cleared channel are not stored, their time passes on to the next
    // stored note, and they are not in the analysis.
    uint16_t channel_mask = 0xFFFF;
    // Empty: every track. Else track t (0-based) is stored and printed only
    // when t < tracks.size() and tracks[t]; a track left out prints nothing
    // at all and is not in the analysis.
    std::vector<bool> tracks;
    // With tab_options.show_chords: the chord line under each tab line, and
    // the diagram block after the tablature.
    bool chord_line = true;
    bool chord_diagrams = true;
    // When not empty, the run opens this in place of midi_file_name, which
    // is still the name it prints ("/dev/stdin" for a standard input "-").
    std::string open_path;
};

extern run_selection_record run_selection;

// Whether the run stores the notes of the track at a 0-based index.
inline bool track_selected(uint32_t index)
{
    const std::vector<bool>& tracks = run_selection.tracks;
    return tracks.empty() || (index < tracks.size() && tracks[index]);
}

// Open-string MIDI notes, string 1 (the highest) first.
extern const int16_t standard_tuning[6];
extern const int16_t tuning_table[4][6];
extern int16_t open_strings[6];

// Sets `open_strings` for the run: the row of `tuning_table` that `tuning`
// names (row 0, standard tuning, for a value outside 1 to 3) with
// `transpose` subtracted from every string.
void build_open_strings();

// The MIDI file to convert. Kept whole whatever its length.
extern std::string midi_file_name;

// Messages that carry values are formatted here before they go to
// `report_error`; it grows to fit, so long file names are never cut.
extern std::string error_text;
const char* format_error_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
