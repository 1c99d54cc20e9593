// One conversion run: reads the whole MIDI file named by `midi_file_name`
// into the note store, then writes the banner, the file summary, every
// track, the chord block and the analysis report to `out_stream`.
//
// Returns 1 when the output is complete (or the run stopped at the header),
// 0 when it stopped at an error it has reported.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// tab only: the byte written before each track's text.
constexpr unsigned char track_separator = 0xFA;

// tab only: where the run writes its output ("zarvoxx.tmp" unless the
// front end chooses a fixed place for it).
extern std::string temp_tab_file;
// tab only: how the run opens that file for writing; null (the default)
// opens it by name with "wb". tab opens it through a folder it holds open.
extern FILE* (*open_temp_tab_output)();

// The version the banner and the version line name, and its date.
extern const char* const quintaro_version;
extern const char* const quintaro_completed;

int16_t convert_file();

// Everything a run starts from, as convert_file sets it at its start: the
// run state, the note store, the layout, the chords used and the open
// strings of the current settings. Tests call it in place of resetting
// globals one by one; a module's new global goes into that module's reset.
void reset_engine_state();

void print_banner();
void center_line(const char* text);
