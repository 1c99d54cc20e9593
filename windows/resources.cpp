/*
 * Describes the program's menu bar and dialogs as constant tables. A menu entry has a caption, a
 * command and a table of further entries; one that opens a submenu has command 0. A control has an
 * id, a kind and a text, then x, y, width and height within its dialog, and a style. The innermost
 * tables come first, since a table can only name what stands above it, and tab_menu and the dialog
 * records tie them together. The commands and ids are the link to the code that acts on them.
 */
#include "windows/resources.h"

#include "windows/tab.h"

namespace {

constexpr menu_item_template file_items[] = {
    {"&Open Midifile", cmd_open_midifile, {}},
    {"&Save Tabulature", cmd_save_tabulature, {}},
    {"&Print Tab", cmd_print_tab, {}},
    {"Print &Setup", cmd_print_setup, {}},
    {"&Quit", cmd_quit, {}},
};

constexpr menu_item_template edit_items[] = {
    {"&Undo", cmd_undo, {}},
    {"&Copy", cmd_copy, {}},
    {"&Paste", cmd_paste, {}},
    {"Cu&t", cmd_cut, {}},
    {"&Select All", cmd_select_all, {}},
    {"Clear &Buffer", cmd_clear_buffer, {}},
};

constexpr menu_item_template tracks_items[] = {
    {"&All Tracks", cmd_all_tracks, {}},
};

constexpr menu_item_template display_items[] = {
    {"&Small", cmd_font_small, {}},
    {"&Medium", cmd_font_medium, {}},
    {"&Huge", cmd_font_huge, {}},
};

constexpr menu_item_template options_items[] = {
    {"&Option Panel", cmd_option_panel, {}},
    {"&Load Options", cmd_load_options, {}},
    {"&Save Options", cmd_save_options, {}},
};

constexpr menu_item_template chords_items[] = {
    {"&Display Chord", cmd_display_chord, {}},
};

// Each command is the first one plus the place of the colour, so Wheat is cmd_foreground_black +
// 3. The five numbers have to stay free for these entries, and the background menu keeps the same
// order, so that an offset means the same colour in both.
constexpr menu_item_template foreground_items[] = {
    {"&Black", cmd_foreground_black + 0, {}},
    {"&White", cmd_foreground_black + 1, {}},
    {"&Cyan", cmd_foreground_black + 2, {}},
    {"W&heat", cmd_foreground_black + 3, {}},
    {"&Yellow", cmd_foreground_black + 4, {}},
};

constexpr menu_item_template background_items[] = {
    {"&Black", cmd_background_black + 0, {}},
    {"&White", cmd_background_black + 1, {}},
    {"&Cyan", cmd_background_black + 2, {}},
    {"W&heat", cmd_background_black + 3, {}},
    {"&Yellow", cmd_background_black + 4, {}},
};

constexpr menu_item_template colors_items[] = {
    {"&Foreground", 0, foreground_items},
    {"&Background", 0, background_items},
    {"&Invert", cmd_invert, {}},
};

constexpr menu_item_template help_items[] = {
    {"&QUINTARO", cmd_help, {}},
};

// The letter after & picks an entry by key. P, C, I, T, A, S, E, R and O are taken here, which is
// why Capo, after Classic, answers to a; a new entry needs another letter.
constexpr menu_item_template arrange_items[] = {
    {"&Playable fingering", cmd_playable_fingering, {}},
    {"&Classic fingering", cmd_classic_fingering, {}},
    {"&Instrument...", cmd_choose_instrument, {}},
    {"&Tuning...", cmd_choose_tuning, {}},
    {"C&apo...", cmd_choose_capo, {}},
    {"&Suggest...", cmd_suggest_guitar, {}},
    {"&Export MusicXML...", cmd_export_musicxml, {}},
    {"Each track a pa&rt", cmd_each_track_part, {}},
    {"&One guitar (all tracks)", cmd_one_guitar, {}},
};

constexpr menu_item_template menu_bar[] = {
    {"&File", 0, file_items},
    {"&Edit", 0, edit_items},
    {"&Tracks", 0, tracks_items},
    {"&Display", 0, display_items},
    {"&Options", 0, options_items},
    {"&Chords", 0, chords_items},
    {"Co&lors", 0, colors_items},
    {"&Help", 0, help_items},
    {"&Arrange", 0, arrange_items},
};

}  // namespace

const menu_template tab_menu = {"TABMENU", menu_bar};

namespace {

// A group runs from an entry with cs_group up to the next one that has it, in the order of the
// table, so moving an entry can put it into another group. The four tunings share one group, which
// makes them alternatives; a fifth has to follow them directly. The flags stand in rows 10 apart
// at x 10, the values and tunings from x 130.
constexpr control_template option_panel_controls[] = {
    {id_flags_heading, control_kind::centered_text, "Flags:", 10, 10, 100, 10, 0},
    {id_show_channel, control_kind::check_box, "Show Channel", 10, 20, 85, 10, cs_group},
    {id_suppress_tab, control_kind::check_box, "Suppress Tab Output", 10, 30, 91, 10, 0},
    {id_debug_output, control_kind::check_box, "Debug Output", 10, 40, 61, 10, 0},
    {id_force_fit, control_kind::check_box, "Force Fit Notes", 10, 50, 73, 10, 0},
    {id_show_special, control_kind::check_box, "Show Special Parameters", 10, 60, 110, 10, 0},
    {id_suggest_transpose, control_kind::check_box, "Suggest Transpose Values", 10, 70, 110, 10, 0},
    {id_override_errors, control_kind::check_box, "Override Errors", 10, 80, 60, 10, 0},
    {id_show_chords, control_kind::check_box, "Show Chords", 10, 90, 70, 10, 0},
    {id_tab_values, control_kind::edit, "", 200, 30, 32, 12, cs_group | cs_hscroll | cs_border},
    {id_tab_values_label, control_kind::static_text, "Tab Values/Line:", 130, 30, 60, 10, 0},
    {id_transpose_label, control_kind::static_text, "Transpose Steps:", 130, 50, 80, 20, 0},
    {id_transpose, control_kind::edit, "", 200, 50, 32, 12, cs_hscroll | cs_border},
    {id_values_heading, control_kind::centered_text, "Values:", 130, 10, 100, 10, 0},
    {id_tunings_heading, control_kind::centered_text, "Tunings:", 130, 70, 100, 10, 0},
    {id_tuning_standard, control_kind::radio_button, "Standard Tuning", 130, 80, 100, 10, cs_group},
    {id_tuning_drop_d, control_kind::radio_button, "Drop D", 130, 90, 100, 10, 0},
    {id_tuning_open_g, control_kind::radio_button, "Open G", 130, 100, 100, 10, 0},
    {id_tuning_d_modal, control_kind::radio_button, "D Modal", 130, 110, 100, 10, 0},
    {id_panel_close, control_kind::push_button, "Close", 100, 130, 40, 14, 0},
};

// The diagram field is wide and tall enough for a whole diagram in the
// Huge font (nine characters, eleven lines); the dialog grows with it.
constexpr control_template chord_controls[] = {
    {id_chord_name, control_kind::edit, "", 60, 10, 40, 12, cs_border},
    {id_chord_diagram, control_kind::multiline_edit, "", 20, 50, 120, 180, cs_readonly | cs_hscroll | cs_border},
    {id_chord_close, control_kind::push_button, "Close", 60, 240, 40, 14, 0},
    {id_chord_display, control_kind::push_button, "Display", 60, 30, 40, 14, 0},
    {id_chord_prompt, control_kind::centered_text, "Enter Chord.  Use '#' for sharp, and '-' for flat:", 0, 0, 160, 10,
     0},
};

// The octave buttons form one group, from cs_group on Automatic up to cs_group on OK, apart from
// the tuning list. OK and Cancel are centred together: 60 is free to the left of OK, and Cancel
// ends at 125 + 45 = 170, 60 short of the dialog's 230.
constexpr control_template tuning_controls[] = {
    {id_tuning_label, control_kind::static_text, "Tuning:", 10, 12, 40, 10, 0},
    {id_tuning_list, control_kind::drop_down_list, "", 55, 10, 160, 14, cs_group},
    {id_octave_heading, control_kind::static_text, "Octave of the file's notes:", 10, 34, 200, 10, 0},
    {id_octave_auto, control_kind::radio_button, "&Automatic: the octave that fits the neck", 20, 46, 200, 10, cs_group},
    {id_octave_sounding, control_kind::radio_button, "&Sounding: as the file sounds", 20, 58, 200, 10, 0},
    {id_octave_written, control_kind::radio_button, "&Written: guitar music, sounding an octave lower", 20, 70, 200, 10,
     0},
    {idok, control_kind::push_button, "OK", 60, 92, 45, 14, cs_group},
    {idcancel, control_kind::push_button, "Cancel", 125, 92, 45, 14, 0},
};

constexpr control_template instrument_controls[] = {
    {id_instrument_label, control_kind::static_text, "Instrument:", 10, 12, 44, 10, 0},
    {id_instrument_list, control_kind::drop_down_list, "", 55, 10, 120, 14, cs_group},
    {idok, control_kind::push_button, "OK", 40, 36, 45, 14, cs_group},
    {idcancel, control_kind::push_button, "Cancel", 105, 36, 45, 14, 0},
};

// The range stands only in the label; nothing in this table limits what can be typed, so the code
// that reads the field has to check it. The label ends at 10 + 120 = 130, just short of the field
// at 132.
constexpr control_template capo_controls[] = {
    {id_capo_label, control_kind::static_text, "Capo at fret (0 to 12, 0 for none):", 10, 12, 120, 10, 0},
    {id_capo_fret, control_kind::edit, "", 132, 10, 24, 12, cs_border},
    {idok, control_kind::push_button, "OK", 30, 36, 45, 14, cs_group},
    {idcancel, control_kind::push_button, "Cancel", 95, 36, 45, 14, 0},
};

// A suggestion is a radio button with its figures 11 below, and the suggestions are 28 apart, at
// 24, 52 and 80. The number added to both ids pairs a button with its figures. Only the first
// button has cs_group, so the three stay one group in spite of the texts between them. A fourth
// would start at 108 and run into Apply and Cancel at 112, so those would have to move and the
// dialog grow.
constexpr control_template suggest_controls[] = {
    // The costs of the list may rise: fewer notes lost outranks an easier
    // hand, and the heading says so.
    {id_suggest_heading, control_kind::centered_text,
     "Best first: fewest notes dropped, most at their pitch, fewest stretches, then cost:", 10, 8, 340, 10, 0},
    {id_suggest_choice + 0, control_kind::radio_button, "", 10, 24, 340, 10, cs_group},
    {id_suggest_figures + 0, control_kind::static_text, "", 24, 35, 326, 10, 0},
    {id_suggest_choice + 1, control_kind::radio_button, "", 10, 52, 340, 10, 0},
    {id_suggest_figures + 1, control_kind::static_text, "", 24, 63, 326, 10, 0},
    {id_suggest_choice + 2, control_kind::radio_button, "", 10, 80, 340, 10, 0},
    {id_suggest_figures + 2, control_kind::static_text, "", 24, 91, 326, 10, 0},
    {idok, control_kind::push_button, "&Apply", 115, 112, 50, 14, cs_group},
    {idcancel, control_kind::push_button, "Cancel", 195, 112, 50, 14, 0},
};

}  // namespace

const dialog_template option_panel_dialog = {
    dlg_option_panel, "Option Panel", "MS Sans Serif", 8, 70, 60, 240, 150, true, true, option_panel_controls};

// The diagram sets the height: it ends at 50 + 180 = 230, Close follows at 240 and ends at 254,
// and 260 leaves a margin of 6. A taller diagram has to move Close and this height with it.
const dialog_template chord_dialog = {
    dlg_display_chord, "Display Chord", "MS Sans Serif", 8, 90, 70, 160, 260, false, false, chord_controls};

const dialog_template tuning_dialog = {
    dlg_tuning, "Tuning", "MS Sans Serif", 8, 80, 60, 230, 114, false, false, tuning_controls};

const dialog_template capo_dialog = {
    dlg_capo, "Capo", "MS Sans Serif", 8, 80, 60, 170, 58, false, false, capo_controls};

const dialog_template instrument_dialog = {
    dlg_instrument, "Instrument", "MS Sans Serif", 8, 80, 60, 190, 58, false, false, instrument_controls};

// The height follows from the rows: Apply and Cancel end at 112 + 14 = 126, and a margin of 8
// makes 134.
const dialog_template suggest_dialog = {
    dlg_suggest, "Suggest", "MS Sans Serif", 8, 40, 50, 360, 134, false, false, suggest_controls};
