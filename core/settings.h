// Settings and output of the conversion core.
//
// One process-wide settings record (`tab_options`) filled by the front ends
// and read by the core; the guitar tunings and the six open strings of the
// current run; the output sink `out_stream`, to which every text of the core
// goes; and the two shared texts `midi_file_name` and `error_text`.
//
// Ownership: `out_stream` is opened by the front end (tabcli) or by the run
// (tab) and closed by the run through `close_output`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// Open-string MIDI notes, string 1 (the highest) first.
extern const int16_t standard_tuning[6];
extern const int16_t tuning_table[4][6];
extern int16_t open_strings[6];

// Copies `standard_tuning`, lowers strings as `tuning` says, subtracts `transpose`.
void build_open_strings();

// The line end every line of the converted text carries.
extern const char line_end[];

// The stream that receives all text of the core; null between runs of tab.
extern FILE* out_stream;
void close_output();

// Formatted write to `out_stream`; nothing happens while it is empty.
void out_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raw bytes to `out_stream` (the hot path of the tab lines).
void out_write(const char* data, size_t size);

// The MIDI file to convert. Kept whole whatever its length.
extern std::string midi_file_name;

// Messages that carry values are formatted here before they go to
// `report_error`; it grows to fit, so long file names are never cut.
extern std::string error_text;
const char* format_error_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
