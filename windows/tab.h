// The numbers of tab: menu commands, dialogs and their controls, and the
// first command of the track items. The menu and dialog resources that use
// them are in resources.h.
#pragma once

#include <cstdint>

// File
constexpr uint16_t cmd_open_midifile = 500;
constexpr uint16_t cmd_print_tab = 501;
constexpr uint16_t cmd_copy = 502;
constexpr uint16_t cmd_quit = 503;
constexpr uint16_t cmd_option_panel = 504;
constexpr uint16_t cmd_save_options = 505;
constexpr uint16_t cmd_load_options = 506;
constexpr uint16_t cmd_paste = 507;
constexpr uint16_t cmd_cut = 508;
constexpr uint16_t cmd_select_all = 509;
constexpr uint16_t cmd_clear_buffer = 510;
constexpr uint16_t cmd_undo = 511;
constexpr uint16_t cmd_save_tabulature = 512;
constexpr uint16_t cmd_print_setup = 513;
constexpr uint16_t cmd_all_tracks = 515;
constexpr uint16_t cmd_font_small = 516;
constexpr uint16_t cmd_font_medium = 517;
constexpr uint16_t cmd_font_huge = 518;
constexpr uint16_t cmd_display_chord = 519;
constexpr uint16_t cmd_foreground_black = 520;  // to 524: Black, White, Cyan, Wheat, Yellow
constexpr uint16_t cmd_background_black = 525;  // to 529, in the same order
constexpr uint16_t cmd_invert = 530;
constexpr uint16_t cmd_help = 531;

// Track items: 1000 + the 0-based track index; the window acts on 1000 to 1999.
constexpr uint32_t cmd_first_track = 1000;
constexpr uint32_t cmd_last_track = 1999;

// Arrange: above every other command, the track items among them. The
// Tracks menu of a file with more than a thousand tracks numbers its items
// on past 1999 (up to 1000 + 32766 for the classic run's most tracks),
// which the window ignores; these lie beyond them all.
constexpr uint16_t cmd_playable_fingering = 40000;
constexpr uint16_t cmd_classic_fingering = 40001;
constexpr uint16_t cmd_choose_tuning = 40002;
constexpr uint16_t cmd_choose_capo = 40003;
constexpr uint16_t cmd_suggest_guitar = 40004;
constexpr uint16_t cmd_export_musicxml = 40005;
constexpr uint16_t cmd_each_track_part = 40006;  // a radio pair with the next
constexpr uint16_t cmd_one_guitar = 40007;
constexpr uint16_t cmd_choose_instrument = 40008;

// The Tracks popup's place in the menu bar, and the Arrange popup's, last.
constexpr int tracks_popup_position = 2;
constexpr int arrange_popup_position = 8;

// Dialog 100, Display Chord
constexpr int dlg_display_chord = 100;
constexpr int id_chord_name = 131;
constexpr int id_chord_diagram = 133;
constexpr int id_chord_close = 134;
constexpr int id_chord_display = 135;
constexpr int id_chord_prompt = 136;

// Dialog 112, Option Panel
constexpr int dlg_option_panel = 112;
constexpr int id_suppress_tab = 103;
constexpr int id_suggest_transpose = 104;
constexpr int id_debug_output = 105;
constexpr int id_force_fit = 106;
constexpr int id_override_errors = 107;
constexpr int id_show_special = 108;
constexpr int id_show_channel = 109;
constexpr int id_show_chords = 110;
constexpr int id_tab_values = 113;
constexpr int id_tab_values_label = 114;
constexpr int id_transpose = 115;
constexpr int id_transpose_label = 116;
constexpr int id_tuning_drop_d = 121;
constexpr int id_tuning_open_g = 122;
constexpr int id_tuning_d_modal = 123;
constexpr int id_tuning_standard = 124;
constexpr int id_panel_close = 125;
constexpr int id_flags_heading = 308;
constexpr int id_values_heading = 309;
constexpr int id_tunings_heading = 311;

// Dialog 200, Tuning
constexpr int dlg_tuning = 200;
constexpr int id_tuning_label = 401;
constexpr int id_tuning_list = 402;
constexpr int id_octave_heading = 403;
constexpr int id_octave_auto = 404;
constexpr int id_octave_sounding = 405;
constexpr int id_octave_written = 406;

// Dialog 201, Capo
constexpr int dlg_capo = 201;
constexpr int id_capo_label = 411;
constexpr int id_capo_fret = 412;

// Dialog 202, Suggest: a choice and its figures for each of the best three.
constexpr int dlg_suggest = 202;
constexpr int id_suggest_heading = 421;
constexpr int id_suggest_choice = 422;   // to 424
constexpr int id_suggest_figures = 425;  // to 427
constexpr int suggestions_shown = 3;

// Dialog 203, Instrument
constexpr int dlg_instrument = 203;
constexpr int id_instrument_label = 431;
constexpr int id_instrument_list = 432;
