// WNDPROC and its command table.
#include <cstdio>
#include <utility>

#include "driver/run.h"
#include "windows/application.h"
#include "windows/chord_dialog.h"
#include "windows/fingering_menu.h"
#include "windows/loading.h"
#include "windows/option_panel.h"
#include "windows/options_file.h"
#include "windows/printing.h"
#include "windows/tab.h"
#include "windows/temp_file.h"

namespace {

// Ends the program from the menu by posting the quit message directly. That does not destroy the
// window, so the temp folder is ended here as well as under wm_destroy.
void quit()
{
    end_temp_folder();  // the file and its folder; none is no error
    free_tab_buffer();
    post_quit_message(0);
}

// The focus moves at once, but the message waits in the queue until the current command has
// returned. Messages posted one after another keep their order, which the clear command relies on.
void focus_and_post(uint32_t message, wparam w = 0, lparam l = 0)
{
    set_focus(edit_window);
    post_message(edit_window, message, w, l);
}

// Selects the whole text, however long it is.
void select_all() { focus_and_post(em_setsel, 0, -1); }

void set_view_font(font_handle font)
{
    // Sent, not posted, so the edit window has taken the font before view_font_changed runs. The
    // final 1 asks it to redraw immediately.
    send_message(edit_window, wm_setfont, static_cast<wparam>(font), 1);
    view_font_changed();
}

// Only marks the window for a later paint, with its background erased. Callers set the new colors,
// and the brush if the background changed, before they call it.
void repaint_in_new_colors()
{
    invalidate_rect(main_window, true);
}

// Fixed ids are handled in the switch and return there. Ids that belong to a range fall through to
// the tests below it, and an id matching neither does nothing.
void run_command(wparam command)
{
    switch (command) {
    case cmd_open_midifile:
        open_midi_file();
        return;
    case cmd_save_tabulature:
        save_tabulature();
        return;
    case cmd_print_tab:
        print_tab_buffer(edit_window);
        return;
    case cmd_print_setup:
        print_setup(edit_window);
        return;
    case cmd_quit:
        quit();
        return;
    case cmd_undo:
        focus_and_post(wm_undo);
        return;
    case cmd_copy:
        post_message(edit_window, wm_copy, 0, 0);
        return;
    case cmd_paste:
        focus_and_post(wm_paste);
        return;
    case cmd_cut:
        set_focus(edit_window);
        // Earlier undo state is dropped ahead of the cut, so a following undo concerns the cut
        // alone.
        post_message(edit_window, em_emptyundobuffer, 0, 0);
        post_message(edit_window, wm_cut, 0, 0);
        return;
    case cmd_select_all:
        select_all();
        return;
    case cmd_clear_buffer:
        // The selection is only posted, so the cut must be posted behind it; sent directly, it
        // would act on the old selection. Being a cut, this also leaves the text on the clipboard.
        select_all();
        post_message(edit_window, wm_cut, 0, 0);
        return;
    case cmd_all_tracks:
        show_all_tracks_in_view();
        return;
    case cmd_font_small:
        set_view_font(font_small);
        return;
    case cmd_font_medium:
        set_view_font(font_medium);
        return;
    case cmd_font_huge:
        set_view_font(font_huge);
        return;
    case cmd_option_panel:
        open_option_panel();
        return;
    case cmd_load_options:
        load_options();
        return;
    case cmd_save_options:
        save_options();
        return;
    case cmd_display_chord:
        display_chord_dialog();
        return;
    case cmd_invert:
        // The swap comes first because the brush is made from the new back_color. A second invert
        // restores both colors.
        std::swap(text_color, back_color);
        set_background_brush(main_window, back_color);
        repaint_in_new_colors();
        return;
    case cmd_help:
        win_help(edit_window, help_file_name, help_index, 0);
        return;
    case cmd_playable_fingering:
        choose_fingering(fingering_method::playable);
        return;
    case cmd_classic_fingering:
        choose_fingering(fingering_method::classic);
        return;
    case cmd_choose_instrument:
        choose_instrument();
        return;
    case cmd_choose_tuning:
        choose_tuning();
        return;
    case cmd_choose_capo:
        choose_capo();
        return;
    case cmd_suggest_guitar:
        suggest_guitar();
        return;
    case cmd_export_musicxml:
        export_musicxml();
        return;
    case cmd_each_track_part:
    case cmd_one_guitar:
        // Both ids share this call: cmd_one_guitar passes true, cmd_each_track_part false.
        choose_one_guitar(command == cmd_one_guitar);
        return;
    default:
        break;
    }
    // The five ids must be consecutive and in the order of menu_colors: cmd_foreground_black + 2
    // picks menu_colors[2].
    if (command >= cmd_foreground_black && command < cmd_foreground_black + 5) {
        text_color = menu_colors[command - cmd_foreground_black];
        repaint_in_new_colors();
    } else if (command >= cmd_background_black && command < cmd_background_black + 5) {
        // Unlike the text color, the background also needs its brush replaced before the repaint.
        back_color = menu_colors[command - cmd_background_black];
        set_background_brush(main_window, back_color);
        repaint_in_new_colors();
    } else if (command >= cmd_first_track && command <= cmd_last_track) {
        // The command id itself is passed on, not an index counted from cmd_first_track.
        show_track_in_view(static_cast<uint32_t>(command));
    }
}

}  // namespace

lresult WNDPROC(window_handle window, uint32_t message, wparam w, lparam l)
{
    switch (message) {
    case wm_create:
        // For wm_create, l points to the creation data, from which the instance is kept for later
        // use.
        app_instance = reinterpret_cast<const create_struct*>(l)->instance;
        set_prop(window, "bkbrush", static_cast<uintptr_t>(create_solid_brush(color_white)));
        return 0;
    // Also reached when the user closes the window, since wm_close goes to def_window_proc, which
    // destroys it.
    case wm_destroy:
        end_temp_folder();
        delete_background_brush(window);
        post_quit_message(0);
        return 0;
    case wm_size:
        // The edit window fills the client area: l = 0x01E00280 gives width 640 and height 480.
        move_window(edit_window, 0, 0, low_word(l), high_word(l), true);
        return 0;
    case wm_setfocus:
        set_focus(edit_window);
        return 0;
    case wm_ctlcolor:
        // The result must be returned as it is, because the system takes the reply to this message
        // as the background brush.
        return answer_ctlcolor(window, w);
    case wm_command:
        run_command(w);
        return 0;
    default:
        return def_window_proc(window, message, w, l);
    }
}
