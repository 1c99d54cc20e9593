/*
 * Looks up chord names in a modal dialog that stays open for one name after another until it is
 * closed. CHORD_HANDLER passes the Display button to display(), which reads the name, asks
 * chord_diagram_text for the drawing and puts it into the diagram control. Nothing is handed back
 * to the caller.
 */
#include "windows/chord_dialog.h"

#include "chords/chords.h"
#include "windows/application.h"
#include "windows/resources.h"
#include "windows/tab.h"

namespace {

constexpr lresult handled = 1;
constexpr lresult not_handled = 0;

lresult display(window_handle dialog)
{
    char name[100];
    // A length of 0 means an empty field. The buffer holds 99 characters and the closing null.
    if (get_dlg_item_text(dialog, id_chord_name, name, sizeof name) == 0) {
        message_box(dialog, "Did you enter a CHORD ?", nullptr, mb_ok | mb_iconhand);
        return not_handled;
    }
    char diagram[1000] = {};
    bool found = chord_diagram_text(name, diagram) != 0;
    // The field is emptied whether or not the chord was found, ready for the next name; the lookup
    // has already used its own copy.
    set_dlg_item_text(dialog, id_chord_name, "");
    if (!found) {
        message_box(dialog, "Unknown CHORD name.", nullptr, mb_ok | mb_iconhand);
        return not_handled;  // the diagram shown before stays
    }
    set_dlg_item_text(dialog, id_chord_diagram, diagram);
    return handled;
}

}  // namespace

lresult CHORD_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam)
{
    switch (message) {
    case wm_initdialog:
        // Sets the font on the diagram control alone; the font belongs to the program and is not
        // deleted with the dialog.
        send_dlg_item_message(dialog, id_chord_diagram, wm_setfont, static_cast<wparam>(font_huge), 0);
        set_background_brush(dialog, back_color);
        return handled;
    case wm_ctlcolor:
        return answer_ctlcolor(dialog, w);
    case wm_command:
        if (w == id_chord_close) {
            end_dialog(dialog, 1);
            return handled;
        }
        if (w == id_chord_display)
            return display(dialog);
        return not_handled;  // IDOK and IDCANCEL among them
    case wm_close:
        end_dialog(dialog, 1);
        return handled;
    case wm_destroy:
        delete_background_brush(dialog);
        return handled;
    default:
        return not_handled;
    }
}

void display_chord_dialog()
{
    dialog_box(app_instance, chord_dialog, main_window, &CHORD_HANDLER);
}
