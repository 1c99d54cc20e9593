// Loading and the track views: File > Open Midifile converts the chosen
// file into the temporary file, shows its text and rebuilds the Tracks
// menu; Tracks > All Tracks and the track items show the whole text or one
// track's; File > Save Tabulature writes the view's (edited) text. This is
// the classic fingering; under Arrange > Playable fingering the Arrange
// menu's model (fingering_menu.h) shows the arranger's text instead.
//
// `tab_buffer` holds the text last put on view, zero-terminated; Print
// Tab prints it. It is owned here: allocated by Open, freed by Quit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "windows/platform/platform.h"

extern char* tab_buffer;            // null until the first Open
extern uint32_t tab_buffer_size;    // what tab_buffer was allocated with

// The most text that the view is given from the temporary file.
constexpr uint32_t tab_view_limit = 50000;

// Fills tab_buffer from the file (allocating it anew when `allocate` is
// 1) and shows it; 1 when shown, 0 otherwise. A text past the view's
// limit is cut there with the "Tabulature truncated" box, unless
// `truncation_told` is set (an Arrange change showing again a file whose
// cut was told already); `text_was_truncated` says whether the last was
// cut.
extern bool truncation_told;
extern bool text_was_truncated;
int16_t load_tab_file(window_handle owner, window_handle view, const char* file_name, int16_t allocate);
// The same from a file already open, which it closes (null: 0).
int16_t load_tab_text(window_handle owner, window_handle view, FILE* file, int16_t allocate);
// Shows the text of track `track` (from 1): what follows its separator up
// to the next. 1 when shown, 0 otherwise.
int16_t show_track(window_handle view, const char* file_name, int16_t track);
int16_t show_track_text(window_handle view, FILE* file, int16_t track);
// The Tracks popup: "&All Tracks", then one item per track ("Track 2",
// "Track 3 (e)" for an empty one): by the classic run's tracks, or by
// what `is_empty` says of each (0-based).
void build_tracks_menu(window_handle window, int32_t count);
void fill_tracks_menu(window_handle window, int32_t count, const std::function<bool(int32_t)>& is_empty);
// Converts midi_file_name with the classic engine, shows the text and
// rebuilds the Tracks menu; with `announce`, the "N tracks read in." note
// first. False (after the engine's or our message) when nothing was shown;
// a run that failed leaves no temporary file behind, and the view and the
// Tracks menu as they were.
bool show_classic_conversion(bool announce);

// The records of the Open Midifile and Save Tabulature dialogs. Each is
// filled once and reused from one use to the next, so it still holds the
// file chosen last; the reset makes both as they were at the start.
extern open_file_name open_midi_dialog;
extern open_file_name save_tab_dialog;
void reset_loading_dialogs();

void open_midi_file();
// What Open Midifile does with the chosen name (also `tab song.mid`): a
// FIFO, device or folder is refused with the run's "Can't open MIDI file"
// message and changes nothing; anything else is opened with the
// fingering in force.
void open_named_midi_file(const std::string& path);
void save_tabulature();
void show_all_tracks();
void show_track_item(uint32_t command);
void free_tab_buffer();
