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

constexpr menu_item_template menu_bar[] = {
    {"&File", 0, file_items},
    {"&Edit", 0, edit_items},
    {"&Tracks", 0, tracks_items},
    {"&Display", 0, display_items},
    {"&Options", 0, options_items},
    {"&Chords", 0, chords_items},
    {"Co&lors", 0, colors_items},
    {"&Help", 0, help_items},
};

}  // namespace

const menu_template tab_menu = {"TABMENU", menu_bar};
