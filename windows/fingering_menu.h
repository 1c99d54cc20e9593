// The Arrange menu: which fingering the view shows, the instrument and the
// guitar it is arranged for, suggestions of a guitar and the MusicXML
// export. Another instrument than the guitar (Instrument...) takes its
// first tuning, and Tuning and Suggest then offer its own.
//
// Classic fingering (the default) is the program as it always was: Open
// converts with the classic engine through the temporary file. Playable
// fingering shows the arranger's text of the loaded file for the chosen
// tuning, capo and octave, as wide as the view shows (at most 80
// characters; see view_width), all tracks or the one chosen in the Tracks
// menu, within the view's limit. Every change of the choice is kept in
// the user's configuration (user_config.h) and, when a file is loaded and
// the change alters what the view shows, reconverts the view at once,
// keeping the track on view. The box that tells of a text cut at the
// view's limit comes once for each view of an opened file, not again at
// each change. The arranging, Suggest's ranking and Export's writing run
// as busy work (platform.h: off the windows' thread, busy cursor).
//
// Export proposes the MIDI file's name with ".musicxml" beside it and
// writes the tracks on view in the fingering in force; under Classic
// fingering for the guitar the classic view shows (the Option Panel's
// tuning and transposition, no capo). The document goes to disk under a
// temporary name that SIGTERM, SIGINT and SIGHUP remove, and takes the
// chosen name once whole and synced.
#pragma once

#include <cstdint>
#include <string>

#include "windows/platform/platform.h"
#include "windows/user_config.h"

extern arranger_choice arranger_view;  // the choice in force

// At start-up: the kept choice (the defaults when there is none), nothing
// loaded, and the menu's marks.
void start_arrange_menu();

// The Open of midi_file_name, after its dialog, with the fingering in force.
void open_chosen_file();
// Tracks > All Tracks and a track item (1000 + the 0-based track).
void show_all_tracks_in_view();
void show_track_in_view(uint32_t command);

void choose_fingering(fingering_method method);
// Each track a part, or the All Tracks view as one guitar part (every
// track with notes merged, arranger/solo.h); under Playable fingering.
// A track chosen in the Tracks menu is still shown alone.
void choose_one_guitar(bool one);
void choose_instrument();
void choose_tuning();
void choose_capo();
void suggest_guitar();
void export_musicxml();
// The view's font changed: a playable view is laid out again at its new
// width.
void view_font_changed();

// The record of the Export MusicXML dialog, kept from one use to the next
// like the other file dialogs; the reset makes it as it was at the start.
extern open_file_name export_musicxml_dialog;
void reset_export_dialog();

// The Tracks menu's track on view: -1 for all tracks.
int track_on_view();
// The file the view was last converted from; "" before the first Open.
const std::string& loaded_midi_file();
