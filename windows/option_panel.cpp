/*
 * Runs a dialog that edits `tab_options` in place, with no working copy and so no way to cancel.
 * OPTION_HANDLER gets the messages: wm_initdialog raises panel_open and copies the settings into
 * the controls, and each wm_command goes to panel_command, which stores a clicked box or radio
 * button right away. The two numbers wait until Close, when close_panel reads, stores and checks
 * them and ends the dialog only if both pass.
 */
#include "windows/option_panel.h"

#include "core/settings.h"
#include "windows/application.h"
#include "windows/resources.h"
#include "windows/tab.h"

int16_t panel_open = 0;

namespace {

constexpr lresult handled = 1;
constexpr lresult not_handled = 0;

// The check boxes that show a setting as it is.
struct flag_box {
    int id;
    int16_t tab_options_record::*setting;
};
// Suppress Tab is left out because its box shows the opposite of print_tab; panel_command handles
// it by itself.
constexpr flag_box flag_boxes[] = {
    {id_suggest_transpose, &tab_options_record::analyze},
    {id_debug_output, &tab_options_record::debug},
    {id_force_fit, &tab_options_record::force_fit},
    {id_override_errors, &tab_options_record::override_errors},
    {id_show_special, &tab_options_record::show_special},
    {id_show_channel, &tab_options_record::show_channel},
    {id_show_chords, &tab_options_record::show_chords},
};

// The index is the value stored in `tuning`, which options files also carry, so a new order would
// change what saved files mean.
constexpr int tuning_buttons[4] = {id_tuning_standard, id_tuning_drop_d, id_tuning_open_g, id_tuning_d_modal};

int16_t check_of(window_handle dialog, int id)
{
    // The low two bits carry the check state: 0 is clear, 1 is checked.
    return static_cast<int16_t>(send_dlg_item_message(dialog, id, bm_getcheck, 0, 0) & 3);
}

// Returning without end_dialog keeps the panel open, so the user can correct the field and click
// Close again.
lresult refuse(window_handle dialog, const char* message)
{
    message_box(dialog, message, nullptr, mb_ok | mb_iconhand);
    return not_handled;
}

// Each value is stored as soon as it is read, also when it is then refused.
lresult close_panel(window_handle dialog)
{
    bool translated = false;
    tab_options.transpose = static_cast<int16_t>(get_dlg_item_int(dialog, id_transpose, &translated, true));
    if (!translated)
        return refuse(dialog, "Invalid Transpose value.");
    if (tab_options.transpose < -30 || tab_options.transpose > 30)
        return refuse(dialog, "Transpose value must be between -30 and 30.");
    tab_options.tab_line_count = static_cast<int16_t>(get_dlg_item_int(dialog, id_tab_values, &translated, true));
    if (!translated)
        return refuse(dialog, "Invalid Tab Line Count value.");
    if (tab_options.tab_line_count < 1 || tab_options.tab_line_count > 26)
        return refuse(dialog, "Tab Line Count value must be between 1 and 26.");
    panel_open = 0;
    end_dialog(dialog, 1);
    return handled;
}

lresult panel_command(window_handle dialog, wparam id)
{
    if (id == id_suppress_tab) {
        // Inverted: a checked box stores 0, a clear one stores 1.
        tab_options.print_tab = check_of(dialog, id_suppress_tab) == 0 ? 1 : 0;
        return handled;
    }
    for (const flag_box& box : flag_boxes) {
        if (id == static_cast<wparam>(box.id)) {
            tab_options.*box.setting = check_of(dialog, box.id);
            return handled;
        }
    }
    for (int16_t tuning = 0; tuning < 4; ++tuning) {
        if (id == static_cast<wparam>(tuning_buttons[tuning])) {
            tab_options.tuning = tuning;
            return handled;
        }
    }
    switch (id) {
    case id_tab_values:
    case id_transpose:
        // Edits in the number fields are accepted without being read; close_panel reads them.
        return handled;
    case id_panel_close:
        return close_panel(dialog);
    default:
        return not_handled;  // IDOK and IDCANCEL among them: Enter and Escape do nothing
    }
}

}  // namespace

void fill_option_panel(window_handle dialog)
{
    if (panel_open == 0)
        return;
    check_dlg_button(dialog, id_show_channel, tab_options.show_channel != 0);
    check_dlg_button(dialog, id_show_chords, tab_options.show_chords != 0);
    check_dlg_button(dialog, id_suppress_tab, tab_options.print_tab == 0);
    check_dlg_button(dialog, id_suggest_transpose, tab_options.analyze != 0);
    check_dlg_button(dialog, id_debug_output, tab_options.debug != 0);
    check_dlg_button(dialog, id_force_fit, tab_options.force_fit != 0);
    check_dlg_button(dialog, id_show_special, tab_options.show_special != 0);
    check_dlg_button(dialog, id_override_errors, tab_options.override_errors != 0);
    set_dlg_item_int(dialog, id_transpose, tab_options.transpose, true);
    set_dlg_item_int(dialog, id_tab_values, tab_options.tab_line_count, true);
    // An options file can bring in tunings such as 5 or -1. These would index outside
    // tuning_buttons, so no radio button is checked.
    if (tab_options.tuning >= 0 && tab_options.tuning <= 3)
        send_dlg_item_message(dialog, tuning_buttons[tab_options.tuning], bm_setcheck, 1, 0);
}

lresult OPTION_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam)
{
    switch (message) {
    case wm_initdialog:
        // Must come before fill_option_panel, which returns at once while panel_open is 0.
        panel_open = 1;
        fill_option_panel(dialog);
        set_focus(get_dlg_item(dialog, id_tab_values));
        set_background_brush(dialog, back_color);
        // Not handled: the focus stays in Tab Values/Line rather than going
        // to the first control.
        return not_handled;
    case wm_ctlcolor:
        return answer_ctlcolor(dialog, w);
    case wm_command:
        return panel_command(dialog, w);
    case wm_close:
        return handled;  // only Close ends the panel
    case wm_destroy:
        panel_open = 0;
        // Pairs with set_background_brush in wm_initdialog; without it each opening would leave a
        // brush behind.
        delete_background_brush(dialog);
        return handled;
    default:
        return not_handled;
    }
}

void open_option_panel()
{
    dialog_box(app_instance, option_panel_dialog, main_window, &OPTION_HANDLER);
}
