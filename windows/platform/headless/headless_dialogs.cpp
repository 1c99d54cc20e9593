// Dialog boxes and their controls, message boxes, the file dialogs and
// help requests of the headless layer.
#include <algorithm>
#include <optional>
#include <utility>

#include "windows/platform/headless/headless.h"
#include "windows/platform/headless/headless_world.h"
#include "windows/platform/platform_rules.h"

using namespace headless;

namespace {

// Goes through get_dlg_item, which yields window_handle::none for an unknown dialog or id, so
// callers test the result for null before they use it.
hl_window* find_control(window_handle dialog, int id)
{
    return find_window(get_dlg_item(dialog, id));
}

// Serves both the open and the save dialog. The dialog is recorded before the answer queue is
// looked at, so one that is cancelled or has no answer waiting still appears in file_dialogs().
bool file_dialog(open_file_name& ofn, bool save)
{
    world& world = the_world();
    // Copies the fields as they stand on opening: `proposed` must be taken before the answer
    // overwrites ofn.file below.
    shown_file_dialog shown{save,
                            ofn.file,
                            ofn.owner,
                            ofn.title != nullptr ? ofn.title : "",
                            {ofn.filters.begin(), ofn.filters.end()},
                            ofn.filter_index,
                            ofn.flags,
                            ofn.default_extension != nullptr ? ofn.default_extension : ""};
    world.file_dialogs.push_back(shown);
    if (world.file_answers.empty())
        return false;
    std::optional<std::string> answer = world.file_answers.front();
    world.file_answers.pop_front();
    // A queued cancel is used up like an answer, but leaves ofn.file with the name it had.
    if (!answer)
        return false;
    ofn.file = *answer;
    return true;
}

}  // namespace

// ---- the test interface --------------------------------------------------

void answer_file_dialog(const std::string& path) { the_world().file_answers.emplace_back(path); }
// The cancel takes a place in the same queue as the paths, so answers and cancels are met in the
// order the test gave them.
void cancel_file_dialog() { the_world().file_answers.emplace_back(std::nullopt); }

void answer_dialog(std::function<void(window_handle)> session)
{
    the_world().dialog_sessions.push_back(std::move(session));
}

// False, with nothing sent, when the dialog or control is missing or the dialog has already ended.
// The check state changes before WM_COMMAND goes out, so the dialog procedure reads the new state.
// True says that the click was delivered, not what the procedure made of it.
bool click_control(window_handle dialog, int id)
{
    hl_window* control = find_control(dialog, id);
    hl_window* box = find_window(dialog);
    if (control == nullptr || box == nullptr || box->ended)
        return false;
    if (control->kind == control_kind::check_box) {
        control->check = control->check != 0 ? 0 : 1;
    } else if (control->kind == control_kind::radio_button) {
        // The group runs from the last control that starts one up to the next.
        auto& controls = box->controls;
        // The id was found among these controls above, so `at` is never the end and `at + 1` is a
        // valid place to start from.
        auto at = std::find(controls.begin(), controls.end(), get_dlg_item(dialog, id));
        auto first = at;
        // For controls A (cs_group), B, C (cs_group), a click on B moves `first` back to A and
        // stops `last` at C, so C keeps its check. With no cs_group before it, the run starts at
        // the first control.
        while (first != controls.begin() && (find_window(*first)->flags & cs_group) == 0)
            --first;
        auto last = at + 1;
        while (last != controls.end() && (find_window(*last)->flags & cs_group) == 0)
            ++last;
        // Other kinds of control inside the run keep their state. The clicked button is cleared
        // here too, which is why its own check is set after the loop.
        for (auto it = first; it != last; ++it)
            if (find_window(*it)->kind == control_kind::radio_button)
                find_window(*it)->check = 0;
        control->check = 1;
    }
    // Text labels cannot take the focus, so a click on one leaves it where it was.
    if (control->kind != control_kind::static_text && control->kind != control_kind::centered_text)
        the_world().focus = get_dlg_item(dialog, id);
    send_message(dialog, wm_command, static_cast<wparam>(id), 0);
    after_user_action();
    return true;
}

// Replaces the whole text and puts an empty selection at its end: "12" leaves both ends at 2. No
// message is sent, so the dialog learns of the text only when it reads the field. Read-only fields
// and controls that are not edits are refused.
bool type_into_field(window_handle dialog, int id, const std::string& text)
{
    hl_window* control = find_control(dialog, id);
    if (control == nullptr || !control->is_edit || control->read_only)
        return false;
    control->text = text;
    control->sel_start = control->sel_end = text.size();
    return true;
}

// The negative test comes before the cast to size_t, which would turn -1 into a huge index. The
// choice and the focus change without a WM_COMMAND to the dialog.
bool choose_list_entry(window_handle dialog, int id, int index)
{
    hl_window* control = find_control(dialog, id);
    if (control == nullptr || control->kind != control_kind::drop_down_list || index < 0 ||
        static_cast<size_t>(index) >= control->entries.size())
        return false;
    control->selected = index;
    the_world().focus = get_dlg_item(dialog, id);
    return true;
}

std::vector<std::string> list_entries(window_handle dialog, int id)
{
    hl_window* control = find_control(dialog, id);
    return control == nullptr ? std::vector<std::string>{} : control->entries;
}

// Sends IDOK straight to the dialog without looking for a button of that id, so it also works
// where the dialog has none.
void press_enter(window_handle dialog)
{
    send_message(dialog, wm_command, idok, 0);
    after_user_action();
}

void press_escape(window_handle dialog)
{
    send_message(dialog, wm_command, idcancel, 0);
    after_user_action();
}

const std::vector<shown_message_box>& message_boxes() { return the_world().boxes; }
void clear_message_boxes() { the_world().boxes.clear(); }
const std::vector<shown_file_dialog>& file_dialogs() { return the_world().file_dialogs; }
const std::vector<shown_dialog>& dialogs_shown() { return the_world().dialogs; }
const std::vector<help_request>& help_requests() { return the_world().help; }

std::vector<window_handle> controls_of(window_handle dialog)
{
    const hl_window* win = find_window(dialog);
    return win == nullptr ? std::vector<window_handle>{} : win->controls;
}

// ---- platform.h ------------------------------------------------------------

int dialog_box(instance_handle, const dialog_template& dialog, window_handle owner, dialog_procedure procedure)
{
    world& world = the_world();
    hl_window box;
    box.class_name = "#32770";
    box.text = dialog.caption;
    box.x = dialog.x;
    box.y = dialog.y;
    box.width = dialog.width;
    box.height = dialog.height;
    box.parent = owner;
    box.id = dialog.id;
    box.is_dialog = true;
    box.visible = true;
    box.dialog_proc = procedure;
    // An index is kept rather than a reference, because a dialog opened from within this one
    // appends to the same vector and may move its elements.
    size_t record_index = world.dialogs.size();
    box.record = record_index;
    world.dialogs.push_back({dialog.id, dialog.caption, owner, -1, false});
    uintptr_t handle = new_handle();
    window_handle self{handle};
    world.windows[handle] = std::move(box);
    for (const control_template& item : dialog.controls) {
        hl_window control;
        control.class_name = "CONTROL";
        control.text = item.text != nullptr ? item.text : "";
        control.x = item.x;
        control.y = item.y;
        control.width = control.client_width = item.width;
        control.height = control.client_height = item.height;
        control.parent = self;
        control.id = item.id;
        control.is_control = true;
        control.visible = true;
        control.kind = item.kind;
        control.flags = item.flags;
        control.is_edit = item.kind == control_kind::edit || item.kind == control_kind::multiline_edit;
        control.read_only = (item.flags & cs_readonly) != 0;
        uintptr_t control_handle = new_handle();
        world.windows[control_handle] = std::move(control);
        // Controls are added in template order. That order is the tab order, and both the search
        // for the first stop and the radio groups in click_control depend on it.
        world.windows[handle].controls.push_back(window_handle{control_handle});
    }
    std::vector<window_handle> controls = world.windows[handle].controls;
    window_handle first_stop = window_handle::none;
    for (window_handle control : controls) {
        control_kind kind = find_window(control)->kind;
        if (kind != control_kind::static_text && kind != control_kind::centered_text) {
            first_stop = control;
            break;
        }
    }
    // The procedure is told which control would get the focus; a result of 0 leaves world.focus as
    // the procedure set it.
    if (procedure(self, wm_initdialog, static_cast<wparam>(first_stop), 0) != 0)
        world.focus = first_stop;
    mark_dirty(self);
    after_user_action();
    if (!world.dialog_sessions.empty() && find_window(self) != nullptr) {
        // The session leaves the queue before it runs, so a dialog that it opens takes the next
        // session and not this one again.
        auto session = std::move(world.dialog_sessions.front());
        world.dialog_sessions.pop_front();
        session(self);
    }
    // The window may be gone by now; record_index then still leads to the dialog's entry.
    size_t index = world.windows.count(handle) != 0 ? world.windows[handle].record : record_index;
    if (hl_window* still = find_window(self); still != nullptr) {
        // A dialog closed through end_dialog has its result in the record already; one left open
        // gets -1 and the forced mark.
        if (!still->ended) {
            world.dialogs[index].closed_by_force = true;
            world.dialogs[index].result = -1;
        }
        destroy_window(self);
    }
    if (owner != window_handle::none)
        set_focus(owner);
    drain_messages();
    // Read from the record, since the window has been destroyed by this point.
    return world.dialogs[index].result;
}

// Only marks the dialog as ended and stores the result. The window is not destroyed here, so the
// procedure can still read its controls after this call. A second call replaces the first result.
bool end_dialog(window_handle dialog, int result)
{
    hl_window* box = find_window(dialog);
    if (box == nullptr || !box->is_dialog)
        return false;
    box->ended = true;
    box->result = result;
    the_world().dialogs[box->record].result = result;
    return true;
}

// With duplicate ids the first control in tab order wins; handles whose window no longer exists
// are passed over.
window_handle get_dlg_item(window_handle dialog, int id)
{
    hl_window* box = find_window(dialog);
    if (box == nullptr)
        return window_handle::none;
    for (window_handle control : box->controls)
        if (hl_window* win = find_window(control); win != nullptr && win->id == id)
            return control;
    return window_handle::none;
}

// Text that does not parse and a missing control both give 0, so only `translated` tells them from
// a real 0. It may be null when the caller does not care.
int32_t get_dlg_item_int(window_handle dialog, int id, bool* translated, bool is_signed)
{
    hl_window* control = find_control(dialog, id);
    int32_t value = 0;
    bool ok = control != nullptr && parse_dialog_int(control->text, is_signed, value);
    if (translated != nullptr)
        *translated = ok;
    return ok ? value : 0;
}

// The sign matters for negative values: -1 is written as "-1" when signed and as "4294967295" when
// not.
bool set_dlg_item_int(window_handle dialog, int id, int32_t value, bool is_signed)
{
    std::string text = is_signed ? std::to_string(value) : std::to_string(static_cast<uint32_t>(value));
    return set_dlg_item_text(dialog, id, text.c_str());
}

// Sets just this control and sends no message. Unlike click_control, it does not clear the other
// radio buttons of the group.
bool check_dlg_button(window_handle dialog, int id, unsigned check)
{
    hl_window* control = find_control(dialog, id);
    if (control == nullptr)
        return false;
    control->check = check;
    return true;
}

unsigned is_dlg_button_checked(window_handle dialog, int id)
{
    hl_window* control = find_control(dialog, id);
    return control == nullptr ? 0 : control->check;
}

lresult send_dlg_item_message(window_handle dialog, int id, uint32_t message, wparam w, lparam l)
{
    return send_message(get_dlg_item(dialog, id), message, w, l);
}

// Every box is recorded, but only an mb_okcancel box takes a queued answer. An answer therefore
// waits through plain notes until a box that asks comes up. The type is masked out first because
// `flags` also carries the icon.
int message_box(window_handle owner, const char* text, const char* caption, uint32_t flags)
{
    world& world = the_world();
    world.boxes.push_back({owner, text != nullptr ? text : "", shown_caption(caption), flags});
    if ((flags & mb_typemask) != mb_okcancel || world.box_answers.empty())
        return idok;
    int answer = world.box_answers.front();
    world.box_answers.pop_front();
    return answer;
}

void answer_message_box(int answer) { the_world().box_answers.push_back(answer); }

bool get_open_file_name(open_file_name& ofn) { return file_dialog(ofn, false); }
bool get_save_file_name(open_file_name& ofn) { return file_dialog(ofn, true); }

bool win_help(window_handle window, const char* help_file, uint32_t command, uintptr_t data)
{
    the_world().help.push_back({window, help_file != nullptr ? help_file : "", command, data});
    return true;
}

