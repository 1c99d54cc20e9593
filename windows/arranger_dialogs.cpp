/*
 * Runs the modal dialogs in which the user picks an instrument, a tuning with its octave, a capo
 * fret or a suggested guitar. Each ask function loads file-level state (`editing`, or `offered`
 * for suggestions) before it opens its dialog, because the dialog procedure reads that state when
 * it fills the controls. On OK the matching take function checks the controls, stores the answer
 * and ends the dialog with a positive result. The caller's choice is written only after that
 * result, so a cancelled dialog changes nothing. Since the state is shared, these dialogs must not
 * be nested or run from two threads.
 */
#include "windows/arranger_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "arranger/guitar.h"
#include "windows/application.h"
#include "windows/resources.h"
#include "windows/tab.h"

namespace {

// What the procedures return: 1 for a message dealt with, 0 to leave it to the dialog's default
// processing.
constexpr lresult handled = 1;
constexpr lresult not_handled = 0;

// What the open dialog works on: its procedure has no other way in.
arranger_choice editing;
// Borrowed from the caller of ask_suggestion and non-null only while that dialog runs.
const std::vector<suggestion>* offered = nullptr;

// Button and value share an index in these two arrays, so their orders must change together.
constexpr int octave_buttons[3] = {id_octave_auto, id_octave_sounding, id_octave_written};
constexpr octave_choice octave_values[3] = {octave_choice::automatic, octave_choice::sounding, octave_choice::written};

// Equality without regard to case: "Drop-D" matches "drop-d", but a differing space or length does
// not.
bool same_words(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Text of one drop-down entry, or an empty string when the control reports an error for the index.
std::string list_entry(window_handle dialog, int id, lresult index)
{
    lresult length = send_dlg_item_message(dialog, id, cb_getlbtextlen, static_cast<wparam>(index), 0);
    if (length < 0)
        return {};
    // The length excludes the terminating zero the control also writes, hence one byte more here
    // and the resize afterwards.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    send_dlg_item_message(dialog, id, cb_getlbtext, static_cast<wparam>(index), reinterpret_cast<lparam>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// The common part of the three procedures: colours, brush, Cancel.
lresult common_message(window_handle dialog, uint32_t message, wparam w)
{
    switch (message) {
    case wm_ctlcolor:
        return answer_ctlcolor(dialog, w);
    // Ends with 0, which the ask functions read as no choice, just as Cancel does.
    case wm_close:
        end_dialog(dialog, 0);
        return handled;
    case wm_destroy:
        delete_background_brush(dialog);
        return handled;
    case wm_command:
        if (w == idcancel) {
            end_dialog(dialog, 0);
            return handled;
        }
        return not_handled;
    default:
        return not_handled;
    }
}

void fill_tuning_dialog(window_handle dialog)
{
    int chosen = -1;
    const std::vector<std::string>& names = tuning_names(editing.instrument);
    bool known = false;
    for (const std::string& name : names)
        known = known || same_words(name, editing.tuning);
    // A tuning of six notes, from a configuration written by hand, leads.
    if (!known)
        send_dlg_item_message(dialog, id_tuning_list, cb_addstring, 0, reinterpret_cast<lparam>(editing.tuning.c_str()));
    for (const std::string& name : names)
        send_dlg_item_message(dialog, id_tuning_list, cb_addstring, 0, reinterpret_cast<lparam>(name.c_str()));
    // The selection is looked up in the control itself, not in `names`, so its index stays right
    // with an extra leading entry or another order of the list.
    lresult count = send_dlg_item_message(dialog, id_tuning_list, cb_getcount, 0, 0);
    for (lresult i = 0; i < count && chosen < 0; ++i)
        if (same_words(list_entry(dialog, id_tuning_list, i), editing.tuning))
            chosen = static_cast<int>(i);
    send_dlg_item_message(dialog, id_tuning_list, cb_setcursel, static_cast<wparam>(chosen < 0 ? 0 : chosen), 0);
    for (int i = 0; i < 3; ++i)
        check_dlg_button(dialog, octave_buttons[i], editing.octave == octave_values[i] ? 1 : 0);
}

// Stores tuning and octave in `editing` and ends the dialog with 1; a rejected tuning leaves the
// dialog open and `editing` untouched.
lresult take_tuning(window_handle dialog)
{
    lresult index = send_dlg_item_message(dialog, id_tuning_list, cb_getcursel, 0, 0);
    std::string tuning = index < 0 ? std::string{} : list_entry(dialog, id_tuning_list, index);
    // `checked` only serves to test the entry: it takes the instrument first, then the tuning is
    // parsed into it, and just the name is kept.
    guitar checked;
    std::string error;
    instrument_of(editing.instrument, checked, error);
    if (!parse_tuning(tuning, checked, error)) {
        message_box(dialog, "Choose a tuning from the list.", nullptr, mb_ok | mb_iconhand);
        return not_handled;
    }
    editing.tuning = tuning;
    for (int i = 0; i < 3; ++i)
        if (is_dlg_button_checked(dialog, octave_buttons[i]) != 0)
            editing.octave = octave_values[i];
    end_dialog(dialog, 1);
    return handled;
}

void fill_instrument_dialog(window_handle dialog)
{
    const std::vector<std::string>& names = instrument_names();
    // An instrument that is not in the list falls back to the first entry. The index in `names` is
    // used as the list's index, so the drop-down must keep the order of insertion.
    size_t chosen = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        send_dlg_item_message(dialog, id_instrument_list, cb_addstring, 0, reinterpret_cast<lparam>(names[i].c_str()));
        if (names[i] == editing.instrument)
            chosen = i;
    }
    send_dlg_item_message(dialog, id_instrument_list, cb_setcursel, static_cast<wparam>(chosen), 0);
}

lresult take_instrument(window_handle dialog)
{
    lresult index = send_dlg_item_message(dialog, id_instrument_list, cb_getcursel, 0, 0);
    guitar chosen;
    std::string error;
    if (index < 0 || !instrument_of(list_entry(dialog, id_instrument_list, index), chosen, error)) {
        message_box(dialog, "Choose an instrument from the list.", nullptr, mb_ok | mb_iconhand);
        return not_handled;
    }
    // Another instrument brings its own first tuning, as the old one may not fit it; picking the
    // same instrument again keeps the tuning already set.
    if (chosen.instrument != editing.instrument) {
        editing.instrument = chosen.instrument;
        editing.tuning = tuning_names(chosen.instrument).front();
    }
    end_dialog(dialog, 1);
    return handled;
}

lresult take_capo(window_handle dialog)
{
    // Tells an entry that is no number from a typed 0, which is a valid answer meaning no capo.
    bool translated = false;
    int32_t fret = get_dlg_item_int(dialog, id_capo_fret, &translated, false);
    if (!translated || fret < 0 || fret > max_capo) {
        // The limit is spelled out in this text, so a change of max_capo must change it too.
        message_box(dialog, "The capo goes on a fret from 0 to 12 (0: no capo).", nullptr, mb_ok | mb_iconhand);
        return not_handled;
    }
    editing.capo = static_cast<int>(fret);
    end_dialog(dialog, 1);
    return handled;
}

// Entries that can be both shown and applied: 0 without a list, otherwise at most
// suggestions_shown.
size_t offered_count() { return offered == nullptr ? 0 : std::min<size_t>(offered->size(), suggestions_shown); }

void fill_suggest_dialog(window_handle dialog)
{
    for (int i = 0; i < suggestions_shown; ++i) {
        bool there = static_cast<size_t>(i) < offered_count();
        // The ampersand makes the digit the button's access key; rows past the offered ones read
        // "(none)".
        std::string title = there ? "&" + std::to_string(i + 1) + "  " + suggestion_title((*offered)[static_cast<size_t>(i)])
                                  : "(none)";
        std::string figures = there ? suggestion_figures((*offered)[static_cast<size_t>(i)]) : "";
        set_dlg_item_text(dialog, id_suggest_choice + i, title.c_str());
        set_dlg_item_text(dialog, id_suggest_figures + i, figures.c_str());
        check_dlg_button(dialog, id_suggest_choice + i, i == 0 ? 1 : 0);
    }
}

lresult take_suggestion(window_handle dialog)
{
    for (int i = 0; i < suggestions_shown; ++i) {
        if (is_dlg_button_checked(dialog, id_suggest_choice + i) != 0) {
            // A "(none)" row can't be applied: with two suggestions, the third button has i = 2,
            // and OK leaves the dialog open.
            if (static_cast<size_t>(i) >= offered_count())
                return not_handled;
            // Shifted by one because 0 means cancelled; ask_suggestion shifts it back.
            end_dialog(dialog, 1 + i);
            return handled;
        }
    }
    return not_handled;
}

}  // namespace

std::string suggestion_title(const suggestion& s)
{
    std::string title = s.instrument.tuning + ", capo " + std::to_string(s.instrument.capo) + ", ";
    title += octave_word(s.octave);
    return title;
}

std::string suggestion_figures(const suggestion& s)
{
    char text[200];
    // The casts match %llu whatever the width of the counters, and snprintf cuts the text at the
    // buffer's size.
    std::snprintf(text, sizeof text, "cost %.1f: %llu played, %llu folded, %llu dropped, %llu %s, %llu frets moved",
                  s.cost, static_cast<unsigned long long>(s.at_pitch), static_cast<unsigned long long>(s.folded),
                  static_cast<unsigned long long>(s.dropped), static_cast<unsigned long long>(s.hard_stretches),
                  s.hard_stretches == 1 ? "stretch" : "stretches", static_cast<unsigned long long>(s.hand_movement));
    return text;
}

lresult TUNING_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam)
{
    if (message == wm_initdialog) {
        fill_tuning_dialog(dialog);
        set_background_brush(dialog, back_color);
        return handled;
    }
    // OK is taken here, before the shared handling, which knows only Cancel.
    if (message == wm_command && w == idok)
        return take_tuning(dialog);
    return common_message(dialog, message, w);
}

lresult INSTRUMENT_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam)
{
    if (message == wm_initdialog) {
        fill_instrument_dialog(dialog);
        set_background_brush(dialog, back_color);
        return handled;
    }
    if (message == wm_command && w == idok)
        return take_instrument(dialog);
    return common_message(dialog, message, w);
}

lresult CAPO_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam)
{
    if (message == wm_initdialog) {
        set_dlg_item_int(dialog, id_capo_fret, editing.capo, false);
        // Selects the whole number, so that typing replaces it.
        send_dlg_item_message(dialog, id_capo_fret, em_setsel, 0, -1);
        set_background_brush(dialog, back_color);
        return handled;
    }
    if (message == wm_command && w == idok)
        return take_capo(dialog);
    return common_message(dialog, message, w);
}

lresult SUGGEST_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam)
{
    if (message == wm_initdialog) {
        fill_suggest_dialog(dialog);
        set_background_brush(dialog, back_color);
        return handled;
    }
    if (message == wm_command && w == idok)
        return take_suggestion(dialog);
    return common_message(dialog, message, w);
}

bool ask_tuning(arranger_choice& choice)
{
    editing = choice;
    // Any result but 1, a cancel included, leaves `choice` as it was.
    if (dialog_box(app_instance, tuning_dialog, main_window, &TUNING_HANDLER) != 1)
        return false;
    choice.tuning = editing.tuning;
    choice.octave = editing.octave;
    return true;
}

bool ask_instrument(arranger_choice& choice)
{
    editing = choice;
    if (dialog_box(app_instance, instrument_dialog, main_window, &INSTRUMENT_HANDLER) != 1)
        return false;
    choice.instrument = editing.instrument;
    // The tuning goes back with the instrument because take_instrument may have replaced it.
    choice.tuning = editing.tuning;
    return true;
}

bool ask_capo(arranger_choice& choice)
{
    editing = choice;
    if (dialog_box(app_instance, capo_dialog, main_window, &CAPO_HANDLER) != 1)
        return false;
    choice.capo = editing.capo;
    return true;
}

int ask_suggestion(const std::vector<suggestion>& best)
{
    offered = &best;
    int result = dialog_box(app_instance, suggest_dialog, main_window, &SUGGEST_HANDLER);
    offered = nullptr;
    // Turns results 1, 2, 3 into indices 0, 1, 2 and anything outside the offered range into -1,
    // so the caller can index `best` directly.
    return result >= 1 && static_cast<size_t>(result) <= std::min<size_t>(best.size(), suggestions_shown) ? result - 1 : -1;
}
