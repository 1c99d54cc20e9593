/*
 * Models a small window system in memory: windows, menus, dialogs, brushes, printing and the
 * clipboard are plain records in one shared world, found through numeric handles. A test queues
 * its answers and user actions beforehand, runs the program against the platform calls, and then
 * reads what was recorded. Sent messages reach their procedure at once, while posted ones wait for
 * drain_messages, which empties the queue and then paints the visible windows marked dirty. A
 * dialog runs from start to finish inside dialog_box, driven by the next queued session.
 * Procedures and sessions can create or destroy windows, so pointers to records are looked up
 * again after most such calls.
 */
#include "windows/platform/headless/headless.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "windows/platform/platform_rules.h"

namespace {

// The frame a top-level window keeps around its client area: borders,
// caption and menu bar.
constexpr int frame_width = 8;
// Both sizes are totals for the two sides together. An outer size of 640 by 480 leaves a client
// area of 632 by 434, and resize_client adds the same amounts back.
constexpr int frame_height = 46;

// One record serves class windows, dialogs and controls alike. send_message picks the handler from
// it: dialog_proc when is_dialog is set, otherwise procedure when there is one, otherwise the
// built-in control behaviour.
struct hl_window {
    std::string class_name;
    std::string text;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int client_width = 0, client_height = 0;
    // For a dialog this holds its owner. destroy_window follows this link, so closing an owner
    // takes its dialogs and controls with it.
    window_handle parent = window_handle::none;
    int id = 0;
    window_procedure procedure = nullptr;
    dialog_procedure dialog_proc = nullptr;
    bool is_dialog = false;
    bool is_control = false;
    bool visible = false;
    std::map<std::string, uintptr_t> props;
    menu_handle menu = menu_handle::none;
    font_handle font = font_handle::none;
    // text views and edit fields
    bool is_edit = false;
    // Blocks typing, cut, paste and undo. set_window_text does not look at it, so the program can
    // still fill a read-only view.
    bool read_only = false;
    // Byte offsets into text, with the end exclusive. Equal values mean a caret without a
    // selection.
    size_t sel_start = 0, sel_end = 0;
    // The whole text as it was before the last edit, meaningful only while has_undo is set.
    std::string undo_text;
    bool has_undo = false;
    // dialog controls
    control_kind kind = control_kind::static_text;
    // cs_group in here marks the control that begins a group, which click_control uses to find the
    // extent of a radio group.
    uint32_t flags = 0;
    unsigned check = 0;
    // dialogs
    bool ended = false;
    int result = 0;
    // Index into world.dialogs. The result is written there as well as here, because the entry
    // there outlives the window.
    size_t record = 0;
    // Kept in template order. The radio groups and the search by id both depend on that order.
    std::vector<window_handle> controls;
    // painting
    bool dirty = false;
    // What the last paint recorded, not what a paint now would give.
    painted_colors colors{};
};

// A popup of none makes this a command item. Otherwise popup names a menu of its own in
// world.menus, and searches by command skip this item's own command value.
struct hl_menu_item {
    std::string text;
    uint32_t command;
    menu_handle popup;
};

// Serves both the short-lived contexts that paint makes and the printer contexts from create_dc.
// The printer flag tells them apart.
struct hl_dc {
    // Black text on white is what a paint records when the wm_ctlcolor handler sets no colours.
    color_ref text = 0x000000;
    color_ref background = 0xFFFFFF;
    bool printer = false;
    std::string device;
    headless_printer info;
    // Index into world.jobs, empty until startdoc. Page and text output fail while it is empty.
    std::optional<size_t> job;
    // Counts attempts on this context, including the one that is made to fail.
    int text_outs = 0;
};

struct posted_message {
    window_handle window;
    uint32_t message;
    wparam w;
    lparam l;
};

// With ok false, an error of 0 means the user cancelled and any other value means the dialog
// itself failed.
struct print_answer {
    bool ok;
    device_names printer;
    uint32_t error;
};

// Windows, menus and contexts live in std::map, so a pointer to one entry stays valid while others
// are added or erased. It dies only with its own entry, or when headless_reset replaces the world.
struct world {
    // One counter numbers every kind of object, so a window and a brush never share a handle
    // value. Starting at 100 also keeps new modules clear of the value 2 that load_library returns
    // on failure.
    uintptr_t next_handle = 100;
    std::map<std::string, window_class> classes;
    std::map<uintptr_t, hl_window> windows;
    std::map<uintptr_t, std::vector<hl_menu_item>> menus;
    std::map<uintptr_t, color_ref> brushes;
    std::map<uintptr_t, font_info> fonts;
    std::map<uintptr_t, hl_dc> dcs;
    std::map<uintptr_t, std::string> modules;
    std::deque<posted_message> posted;
    window_handle focus = window_handle::none;
    std::vector<shown_message_box> boxes;
    // An entry without a string stands for a cancelled dialog.
    std::deque<std::optional<std::string>> file_answers;
    std::vector<shown_file_dialog> file_dialogs;
    std::deque<std::function<void(window_handle)>> dialog_sessions;
    std::vector<shown_dialog> dialogs;
    std::vector<help_request> help;
    std::string clipboard;
    std::vector<cursor_handle> cursors;
    cursor_handle cursor = cursor_handle{idc_arrow};
    bool quit = false;
    int quit_code = 0;
    std::deque<std::function<void()>> user_actions;
    bool fail_register = false;
    // An empty name means that no failure is waiting.
    std::string fail_create;
    std::string profile_device;
    std::map<std::string, headless_printer> drivers;
    std::set<int> failing_escapes;
    // Zero means no failure is waiting. The attempt counter is raised before it is compared, so
    // its first value is 1 and it cannot match by accident.
    int failing_text_out = 0;
    bool fail_dc = false;
    std::deque<print_answer> print_answers;
    uint32_t extended_error = 0;
    std::vector<print_job> jobs;
    std::vector<std::string> device_modes;
};

// Built on first use and kept for the life of the process. headless_reset assigns over this same
// object, so references to the world itself stay valid, but those to its entries do not.
world& the_world()
{
    static world instance;
    return instance;
}

uintptr_t new_handle() { return the_world().next_handle++; }

// The pointer is good until that window is destroyed. Code that has called a window procedure must
// look the handle up again before using it.
hl_window* find_window(window_handle window)
{
    auto& windows = the_world().windows;
    auto it = windows.find(static_cast<uintptr_t>(window));
    return it == windows.end() ? nullptr : &it->second;
}

std::vector<hl_menu_item>* find_menu(menu_handle menu)
{
    auto& menus = the_world().menus;
    auto it = menus.find(static_cast<uintptr_t>(menu));
    return it == menus.end() ? nullptr : &it->second;
}

// Compares without regard to case. The lengths are checked first so that std::equal cannot read
// past the end of the second name, and the casts are needed because toupper is undefined for
// negative char values.
bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Builds the popups first by recursion, each stored under its own handle, and stores the finished
// outer list last. The items are copied, so later edits to a window's menu leave the class
// template alone.
menu_handle build_menu(std::span<const menu_item_template> items)
{
    uintptr_t handle = new_handle();
    std::vector<hl_menu_item> built;
    for (const auto& item : items) {
        menu_handle popup = item.popup.empty() ? menu_handle::none : build_menu(item.popup);
        built.push_back({item.text, item.command, popup});
    }
    the_world().menus[handle] = std::move(built);
    return menu_handle{handle};
}

// Takes the popups down too. The list is copied before its entry is erased, since the erase ends
// the life of what items points to while the popup handles are still needed. An unknown handle is
// ignored.
void destroy_menu(menu_handle menu)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return;
    std::vector<hl_menu_item> copy = *items;
    the_world().menus.erase(static_cast<uintptr_t>(menu));
    for (const auto& item : copy)
        if (item.popup != menu_handle::none)
            destroy_menu(item.popup);
}

// Reaches the window and its direct children, but not their children. Nothing is painted until
// paint_dirty runs.
void mark_dirty(window_handle window)
{
    for (auto& [handle, win] : the_world().windows)
        if (handle == static_cast<uintptr_t>(window) || win.parent == window)
            win.dirty = true;
}

// The window that answers WM_CTLCOLOR for a control: its parent, or a
// dialog itself for its own background.
window_handle colour_owner(window_handle control, const hl_window& win)
{
    return win.is_dialog ? control : win.parent;
}

// A paint here means asking for colours: the owner gets wm_ctlcolor with a temporary context, and
// the colours left in that context are stored for colors_of. Class windows only lose their dirty
// mark.
void paint(window_handle handle)
{
    hl_window* win = find_window(handle);
    if (win == nullptr)
        return;
    // Cleared before the message goes out, so a handler that invalidates the window again leaves
    // it marked for the next round.
    win->dirty = false;
    if (!win->is_control && !win->is_dialog)
        return;
    window_handle owner = colour_owner(handle, *win);
    uintptr_t dc = new_handle();
    the_world().dcs[dc] = hl_dc{};
    lresult brush = send_message(owner, wm_ctlcolor, dc, static_cast<lparam>(handle));
    // The handler may have destroyed the window, in which case the result is dropped but the
    // context below is still erased.
    win = find_window(handle);
    if (win != nullptr) {
        const hl_dc& used = the_world().dcs[dc];
        auto& brushes = the_world().brushes;
        auto it = brushes.find(static_cast<uintptr_t>(brush));
        // 0xFFFFFFFF lies outside the 24-bit colours and records that the handler returned no live
        // brush.
        win->colors = {true, used.text, used.background, it != brushes.end() ? it->second : 0xFFFFFFFFu};
    }
    the_world().dcs.erase(dc);
}

// Handles are gathered before any painting, because painting calls window procedures that may
// change the map being walked. Hidden windows keep their mark and are painted once they are shown.
void paint_dirty()
{
    std::vector<window_handle> dirty;
    for (auto& [handle, win] : the_world().windows)
        if (win.dirty && win.visible)
            dirty.push_back(window_handle{handle});
    for (window_handle handle : dirty)
        paint(handle);
}

// end_dialog only sets a mark, so that a dialog procedure can return before its window goes. The
// marked dialogs are collected first because destroying one erases entries from the map.
void destroy_ended_dialogs()
{
    std::vector<window_handle> ended;
    for (auto& [handle, win] : the_world().windows)
        if (win.is_dialog && win.ended)
            ended.push_back(window_handle{handle});
    for (window_handle dialog : ended)
        destroy_window(dialog);
}

// Ended dialogs go first, so a message still queued for one of them finds no window and is dropped
// by send_message.
void after_user_action()
{
    destroy_ended_dialogs();
    drain_messages();
}

hl_window* find_control(window_handle dialog, int id)
{
    return find_window(get_dlg_item(dialog, id));
}

// Saves the whole text for undo, then swaps the selected part for the new text and leaves the
// caret behind it. Offsets beyond the text are pulled back to its end. With "abcdef", a selection
// from 2 to 4 and the text "X", the result is "abXef" with the caret at 3.
void replace_selection(hl_window& view, const std::string& text)
{
    view.undo_text = view.text;
    view.has_undo = true;
    size_t start = std::min(view.sel_start, view.text.size());
    size_t end = std::min(std::max(view.sel_end, start), view.text.size());
    view.text.replace(start, end - start, text);
    view.sel_start = view.sel_end = start + text.size();
}

// The behaviour of an edit field. The two text queries at the end are also used for other controls
// and by get_window_text, so they may rely only on the text.
lresult edit_message(hl_window& view, uint32_t message, wparam w, lparam l)
{
    switch (message) {
    case wm_setfont:
        view.font = font_handle{w};
        if (l != 0)
            view.dirty = true;
        return 0;
    case em_limittext:
        return 0;
    case em_setsel: {
        text_selection selection = clamp_selection(w, l, view.text.size());
        view.sel_start = selection.start;
        view.sel_end = selection.end;
        return 0;
    }
    case em_emptyundobuffer:
        view.has_undo = false;
        view.undo_text.clear();
        return 0;
    case wm_undo:
        if (!view.has_undo || view.read_only)
            return 0;
        // The current text becomes the undo text, so a second undo brings the edit back.
        std::swap(view.text, view.undo_text);
        view.sel_start = view.sel_end = 0;
        return 1;
    case wm_copy:
        // An empty selection leaves the clipboard as it was.
        if (view.sel_end > view.sel_start)
            the_world().clipboard = view.text.substr(view.sel_start, view.sel_end - view.sel_start);
        return 0;
    case wm_cut:
        if (view.sel_end > view.sel_start && !view.read_only) {
            the_world().clipboard = view.text.substr(view.sel_start, view.sel_end - view.sel_start);
            // Must follow the copy to the clipboard, because it removes the selected text and
            // collapses the selection.
            replace_selection(view, "");
        }
        return 0;
    case wm_paste:
        if (!view.read_only)
            replace_selection(view, the_world().clipboard);
        return 0;
    case wm_gettext: {
        // w counts the terminating zero, so a size of 0 has no room even for that, and the
        // subtraction below would wrap round. With w at 4, "hello" is copied as "hel" and 3 is
        // returned.
        if (w == 0 || l == 0)
            return 0;
        size_t count = std::min(view.text.size(), static_cast<size_t>(w) - 1);
        char* buffer = reinterpret_cast<char*>(l);
        std::memcpy(buffer, view.text.data(), count);
        buffer[count] = 0;
        return static_cast<lresult>(count);
    }
    case wm_gettextlength:
        return static_cast<lresult>(view.text.size());
    default:
        return 0;
    }
}

// Handles messages for controls, which have no procedure of their own. Edit fields go to
// edit_message entirely, the others only for reading their text.
lresult control_message(hl_window& control, uint32_t message, wparam w, lparam l)
{
    if (control.is_edit)
        return edit_message(control, message, w, l);
    switch (message) {
    case bm_getcheck:
        return control.check;
    case bm_setcheck:
        control.check = static_cast<unsigned>(w);
        return 0;
    case wm_setfont:
        control.font = font_handle{w};
        return 0;
    case wm_gettext:
    case wm_gettextlength:
        return edit_message(control, message, w, l);
    default:
        return 0;
    }
}

// Stands in for the driver's setup dialog. get_proc_address hands out its address, and a call only
// notes the device name.
void headless_device_mode(window_handle, module_handle, const char* device, const char*)
{
    the_world().device_modes.emplace_back(device != nullptr ? device : "");
}

}  // namespace

// ---- the test interface --------------------------------------------------

void headless_reset() { the_world() = world{}; }

// Acts as if the user picked the menu item. The command has been handled, its posted messages
// delivered and the windows repainted by the time this returns.
void choose_command(window_handle window, uint32_t command)
{
    send_message(window, wm_command, command, 0);
    after_user_action();
}

// Delivers messages in the order they were posted, including those that handlers post meanwhile,
// and paints only once the queue is empty.
void drain_messages()
{
    auto& posted = the_world().posted;
    while (!posted.empty()) {
        posted_message message = posted.front();
        // Removed before it is sent, since the handler may open a dialog that drains this same
        // queue and would otherwise deliver the message twice.
        posted.pop_front();
        send_message(message.window, message.message, message.w, message.l);
    }
    paint_dirty();
}

// Answers are used up in order, one for each file dialog. A dialog that finds none waiting counts
// as cancelled.
void answer_file_dialog(const std::string& path) { the_world().file_answers.emplace_back(path); }
void cancel_file_dialog() { the_world().file_answers.emplace_back(std::nullopt); }

// The session runs inside dialog_box, after wm_initdialog, and plays the user with calls such as
// click_control. One session is used for each dialog that is still open by then.
void answer_dialog(std::function<void(window_handle)> session)
{
    the_world().dialog_sessions.push_back(std::move(session));
}

// Changes the control's own state first and then sends wm_command, so the dialog procedure already
// sees the new check mark. Returns false, sending nothing, if the control is missing or the dialog
// has already ended.
bool click_control(window_handle dialog, int id)
{
    hl_window* control = find_control(dialog, id);
    hl_window* box = find_window(dialog);
    if (control == nullptr || box == nullptr || box->ended)
        return false;
    if (control->kind == control_kind::check_box) {
        // Any non-zero state, not only 1, is cleared by a click.
        control->check = control->check != 0 ? 0 : 1;
    } else if (control->kind == control_kind::radio_button) {
        // The group runs from the last control that starts one up to the next.
        auto& controls = box->controls;
        auto at = std::find(controls.begin(), controls.end(), get_dlg_item(dialog, id));
        auto first = at;
        // Walks back to the control that starts the group, or to the top of the list if none does.
        while (first != controls.begin() && (find_window(*first)->flags & cs_group) == 0)
            --first;
        // Starts behind the clicked control, so that its own cs_group flag does not end the run at
        // once. With radio buttons A, B and C, where A starts a group and an OK button starts the
        // next, a click on C gives the run A to C.
        auto last = at + 1;
        while (last != controls.end() && (find_window(*last)->flags & cs_group) == 0)
            ++last;
        for (auto it = first; it != last; ++it)
            if (find_window(*it)->kind == control_kind::radio_button)
                find_window(*it)->check = 0;
        // Set after the loop, which clears the clicked button along with its neighbours.
        control->check = 1;
    }
    // Labels do not take the focus. It is set directly, without a wm_setfocus message.
    if (control->kind != control_kind::static_text && control->kind != control_kind::centered_text)
        the_world().focus = get_dlg_item(dialog, id);
    send_message(dialog, wm_command, static_cast<wparam>(id), 0);
    // May destroy the dialog and its controls, so neither control nor box may be used after this.
    after_user_action();
    return true;
}

// Replaces the whole content and puts the caret at the end. Unlike type_into_view it leaves the
// undo text alone, and it sends the dialog no message.
bool type_into_field(window_handle dialog, int id, const std::string& text)
{
    hl_window* control = find_control(dialog, id);
    if (control == nullptr || !control->is_edit || control->read_only)
        return false;
    control->text = text;
    control->sel_start = control->sel_end = text.size();
    return true;
}

// Sends idok whichever control has the focus.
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

// Works like typing at the caret: a selection is replaced and the old text can be undone.
// Read-only views and other windows are left unchanged.
void type_into_view(window_handle view, const std::string& text)
{
    if (hl_window* win = find_window(view); win != nullptr && win->is_edit && !win->read_only)
        replace_selection(*win, text);
}

// Goes through wm_close rather than destroying the window, so its procedure can keep it open.
void close_window(window_handle window)
{
    send_message(window, wm_close, 0, 0);
    after_user_action();
}

// Works from the client size outwards: 640 by 480 gives an outer size of 648 by 526. The sizes are
// stored before wm_size is sent, so a handler that asks for them gets the new ones.
void resize_client(window_handle window, int width, int height)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return;
    win->client_width = width;
    win->client_height = height;
    win->width = width + frame_width;
    win->height = height + frame_height;
    send_message(window, wm_size, 0, make_size_lparam(width, height));
    after_user_action();
}

// run_message_loop takes one action each time the message queue has been emptied.
void queue_user_action(std::function<void()> action) { the_world().user_actions.push_back(std::move(action)); }
// Fails one registration and then clears itself.
void fail_next_register_class() { the_world().fail_register = true; }
void fail_next_create_window(const std::string& class_name) { the_world().fail_create = class_name; }

const std::vector<shown_message_box>& message_boxes() { return the_world().boxes; }
void clear_message_boxes() { the_world().boxes.clear(); }
const std::vector<shown_file_dialog>& file_dialogs() { return the_world().file_dialogs; }
const std::vector<shown_dialog>& dialogs_shown() { return the_world().dialogs; }
const std::vector<help_request>& help_requests() { return the_world().help; }

window_state state_of(window_handle window)
{
    const hl_window* win = find_window(window);
    if (win == nullptr)
        return {};
    return {true, win->class_name, win->text, win->style, win->x, win->y, win->width, win->height,
            win->client_width, win->client_height, win->parent, win->id, win->visible};
}

std::vector<window_handle> controls_of(window_handle dialog)
{
    const hl_window* win = find_window(dialog);
    return win == nullptr ? std::vector<window_handle>{} : win->controls;
}

// Reports the colours of the last paint, so pending changes show only after the messages have been
// drained or update_window was called.
painted_colors colors_of(window_handle control)
{
    const hl_window* win = find_window(control);
    return win == nullptr ? painted_colors{} : win->colors;
}

font_info font_info_of(font_handle font)
{
    auto& fonts = the_world().fonts;
    auto it = fonts.find(static_cast<uintptr_t>(font));
    return it == fonts.end() ? font_info{} : it->second;
}

font_handle font_of(window_handle control)
{
    const hl_window* win = find_window(control);
    return win == nullptr ? font_handle::none : win->font;
}

view_selection selection_of(window_handle view)
{
    const hl_window* win = find_window(view);
    return win == nullptr ? view_selection{0, 0} : view_selection{win->sel_start, win->sel_end};
}

std::string clipboard_text() { return the_world().clipboard; }
void set_clipboard_text(const std::string& text) { the_world().clipboard = text; }
const std::vector<cursor_handle>& cursor_history() { return the_world().cursors; }
bool is_wait_cursor(cursor_handle cursor) { return static_cast<uintptr_t>(cursor) == idc_wait; }
bool quit_posted() { return the_world().quit; }
int quit_code() { return the_world().quit_code; }
int live_brush_count() { return static_cast<int>(the_world().brushes.size()); }
bool brush_is_live(brush_handle brush) { return the_world().brushes.count(static_cast<uintptr_t>(brush)) != 0; }

color_ref brush_color(brush_handle brush)
{
    auto& brushes = the_world().brushes;
    auto it = brushes.find(static_cast<uintptr_t>(brush));
    return it == brushes.end() ? 0xFFFFFFFFu : it->second;
}

// The entry is what get_profile_string returns for the device key. An empty one leaves the
// caller's default in force.
void set_default_printer(const std::string& device_entry) { the_world().profile_device = device_entry; }

// load_library strips a ".DRV" ending before it looks here, so a driver it should find needs the
// name without the ending, in matching case.
void set_printer_driver(const std::string& driver_name, const headless_printer& printer)
{
    the_world().drivers[driver_name] = printer;
}

void fail_escape(int escape_number) { the_world().failing_escapes.insert(escape_number); }
// The count is taken on each printer context from its first text_out, so calls already made on a
// context are included.
void fail_text_out(int nth) { the_world().failing_text_out = nth; }
void fail_create_dc() { the_world().fail_dc = true; }
// Print dialogs take these answers in the order they were queued, together with the cancelled and
// failed ones below.
void answer_print_dialog(const device_names& printer) { the_world().print_answers.push_back({true, printer, 0}); }
void cancel_print_dialog() { the_world().print_answers.push_back({false, {}, 0}); }
void fail_print_dialog(uint32_t error_code) { the_world().print_answers.push_back({false, {}, error_code}); }
const std::vector<print_job>& print_jobs() { return the_world().jobs; }
const std::vector<std::string>& device_mode_dialogs() { return the_world().device_modes; }

// Leaves out the painting contexts, so a non-zero count means that printer contexts are still
// waiting for delete_dc.
int live_dc_count()
{
    return static_cast<int>(std::count_if(the_world().dcs.begin(), the_world().dcs.end(),
                                          [](const auto& entry) { return entry.second.printer; }));
}

int loaded_library_count() { return static_cast<int>(the_world().modules.size()); }

// ---- platform.h ------------------------------------------------------------

bool register_class(const window_class& wc)
{
    if (the_world().fail_register) {
        the_world().fail_register = false;
        return false;
    }
    // A second registration under the same name replaces the first. Windows already created keep
    // the procedure they copied at creation.
    the_world().classes[wc.class_name] = wc;
    return true;
}

// Creates either a built-in edit control or a window of a registered class. Only the latter gets a
// frame, a menu and wm_create. Returns none if the class is unknown, a failure was requested or
// the procedure refuses.
window_handle create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                            int height, window_handle parent, int child_id, instance_handle instance)
{
    world& world = the_world();
    if (!world.fail_create.empty() && same_name(world.fail_create, class_name)) {
        world.fail_create.clear();
        return window_handle::none;
    }
    hl_window win;
    win.class_name = class_name;
    win.text = title != nullptr ? title : "";
    win.style = style;
    win.x = x;
    win.y = y;
    win.width = width;
    win.height = height;
    win.parent = parent;
    win.id = child_id;
    win.visible = (style & ws_visible) != 0;
    // The edit class needs no registration. Its client area is its full size, since it has no
    // frame here.
    if (same_name(class_name, "EDIT")) {
        win.is_control = true;
        win.is_edit = true;
        win.kind = (style & es_multiline) != 0 ? control_kind::multiline_edit : control_kind::edit;
        win.read_only = (style & es_readonly) != 0;
        win.client_width = width;
        win.client_height = height;
        uintptr_t handle = new_handle();
        world.windows[handle] = std::move(win);
        return window_handle{handle};
    }
    auto it = world.classes.find(class_name);
    if (it == world.classes.end())
        return window_handle::none;
    win.procedure = it->second.procedure;
    // Clamped so that a window smaller than its frame has an empty client area: a width of 5 gives
    // 0, not -3.
    win.client_width = std::max(0, width - frame_width);
    win.client_height = std::max(0, height - frame_height);
    if (it->second.menu != nullptr)
        win.menu = build_menu(it->second.menu->items);
    uintptr_t handle = new_handle();
    // Stored before wm_create is sent, because the procedure may already use the handle, for
    // instance to set properties or create children.
    world.windows[handle] = std::move(win);
    // Lives on the stack, so the procedure may read it only while it handles wm_create.
    create_struct creation{instance, parent, title};
    // An answer of -1 refuses the creation. The window is then destroyed in the usual way, so the
    // procedure also receives wm_destroy.
    if (send_message(window_handle{handle}, wm_create, 0, reinterpret_cast<lparam>(&creation)) == -1) {
        destroy_window(window_handle{handle});
        return window_handle::none;
    }
    return window_handle{handle};
}

// The window hears wm_destroy while it and its children still exist, so the handler can read
// controls and remove properties. The children follow, and the window's menu and record go last.
bool destroy_window(window_handle window)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    if (win->procedure != nullptr)
        win->procedure(window, wm_destroy, 0, 0);
    else if (win->dialog_proc != nullptr)
        win->dialog_proc(window, wm_destroy, 0, 0);
    // Collected beforehand, because each recursive call erases entries from the map that this loop
    // walks.
    std::vector<window_handle> children;
    for (auto& [handle, child] : the_world().windows)
        if (child.parent == window)
            children.push_back(window_handle{handle});
    for (window_handle child : children)
        destroy_window(child);
    // The handlers called above may already have removed this window.
    win = find_window(window);
    if (win != nullptr) {
        destroy_menu(win->menu);
        the_world().windows.erase(static_cast<uintptr_t>(window));
    }
    // The focus is cleared, not passed on. dialog_box gives it back to the owner itself.
    if (the_world().focus == window)
        the_world().focus = window_handle::none;
    return true;
}

// Returns whether the window was visible before, not whether the call worked.
bool show_window(window_handle window, int show)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    bool was_visible = win->visible;
    win->visible = show != 0;
    // A class window gets its size when it first appears or reappears, so that it can lay out its
    // children. Showing a visible window again sends nothing.
    if (win->visible && !was_visible && win->procedure != nullptr)
        send_message(window, wm_size, 0, make_size_lparam(win->client_width, win->client_height));
    mark_dirty(window);
    return was_visible;
}

bool update_window(window_handle window)
{
    if (find_window(window) == nullptr)
        return false;
    // Paints every visible dirty window, not just the one named.
    paint_dirty();
    return true;
}

bool move_window(window_handle window, int x, int y, int width, int height, bool repaint)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    win->x = x;
    win->y = y;
    win->width = width;
    win->height = height;
    // Controls have no frame and get no wm_size. For the others, an outer size of 800 by 600 means
    // a client area of 792 by 554.
    if (win->is_control) {
        win->client_width = width;
        win->client_height = height;
    } else {
        win->client_width = std::max(0, width - frame_width);
        win->client_height = std::max(0, height - frame_height);
        send_message(window, wm_size, 0, make_size_lparam(win->client_width, win->client_height));
    }
    if (repaint)
        mark_dirty(window);
    return true;
}

// Returns the earlier holder. A handle of none clears the focus, while an unknown one leaves it
// where it was.
window_handle set_focus(window_handle window)
{
    window_handle previous = the_world().focus;
    hl_window* win = find_window(window);
    if (window != window_handle::none && win == nullptr)
        return previous;
    // Set before wm_setfocus, so a handler that passes the focus on to a child has the last word.
    the_world().focus = window;
    if (win != nullptr && win->procedure != nullptr)
        send_message(window, wm_setfocus, static_cast<wparam>(previous), 0);
    return previous;
}

window_handle get_focus() { return the_world().focus; }

// Only marks the window and its children. The paint comes with the next drain or update_window.
bool invalidate_rect(window_handle window, bool)
{
    if (find_window(window) == nullptr)
        return false;
    mark_dirty(window);
    return true;
}

// Calls the handler directly and returns its answer. A handle without a window gives 0, so
// messages to destroyed windows do no harm.
lresult send_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return 0;
    if (win->is_dialog) {
        lresult handled = win->dialog_proc(window, message, w, l);
        // A dialog that leaves wm_close unanswered gets it again as a press of Cancel.
        if (handled == 0 && message == wm_close)
            return send_message(window, wm_command, idcancel, 0);
        return handled;
    }
    if (win->procedure != nullptr)
        return win->procedure(window, message, w, l);
    return control_message(*win, message, w, l);
}

// Checks only that the window exists now. If it is gone by the time of delivery, send_message
// drops the message.
bool post_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    if (find_window(window) == nullptr)
        return false;
    the_world().posted.push_back({window, message, w, l});
    return true;
}

lresult def_window_proc(window_handle window, uint32_t message, wparam, lparam)
{
    // The default for wm_close is to destroy the window. A procedure that wants to stay open must
    // not pass the message on.
    if (message == wm_close)
        destroy_window(window);
    return 0;
}

// Only sets a flag. The loop still delivers what is queued before it looks at the flag.
void post_quit_message(int exit_code)
{
    the_world().quit = true;
    the_world().quit_code = exit_code;
}

// Alternates between emptying the message queue and running one user action, until a quit was
// posted or no action is left.
int run_message_loop()
{
    world& world = the_world();
    for (;;) {
        drain_messages();
        if (world.quit)
            return world.quit_code;
        if (world.user_actions.empty())
            return -1;  // no more input: a real loop would wait for ever
        // Taken off the queue before it runs, since the action may itself queue more.
        auto action = std::move(world.user_actions.front());
        world.user_actions.pop_front();
        action();
    }
}

bool set_window_text(window_handle window, const char* text)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    win->text = text != nullptr ? text : "";
    // New text makes the old offsets and undo text meaningless, so both are dropped and an undo
    // cannot bring back the earlier document.
    win->sel_start = win->sel_end = 0;
    win->has_undo = false;
    win->undo_text.clear();
    return true;
}

int get_window_text(window_handle window, char* buffer, int size)
{
    hl_window* win = find_window(window);
    // The buffer still becomes an empty string when the window is missing, provided it has room
    // for the zero. Otherwise it is not touched.
    if (win == nullptr || size <= 0) {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<int>(edit_message(*win, wm_gettext, static_cast<wparam>(size), reinterpret_cast<lparam>(buffer)));
}

int get_window_text_length(window_handle window)
{
    hl_window* win = find_window(window);
    return win == nullptr ? 0 : static_cast<int>(win->text.size());
}

bool set_prop(window_handle window, const char* name, uintptr_t value)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    win->props[name] = value;
    return true;
}

// A missing property and a stored 0 look the same to the caller.
uintptr_t get_prop(window_handle window, const char* name)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return 0;
    auto it = win->props.find(name);
    return it == win->props.end() ? 0 : it->second;
}

uintptr_t remove_prop(window_handle window, const char* name)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return 0;
    auto it = win->props.find(name);
    if (it == win->props.end())
        return 0;
    uintptr_t value = it->second;
    win->props.erase(it);
    return value;
}

// Stays live, and counted by live_brush_count, until delete_object is called.
brush_handle create_solid_brush(color_ref color)
{
    uintptr_t handle = new_handle();
    the_world().brushes[handle] = color;
    return brush_handle{handle};
}

bool delete_object(brush_handle brush) { return the_world().brushes.erase(static_cast<uintptr_t>(brush)) != 0; }

// During wm_ctlcolor the context belongs to paint, which reads the colour back after the handler
// returns. The result is the earlier colour, or 0xFFFFFFFF for an unknown context.
color_ref set_text_color(dc_handle dc, color_ref color)
{
    auto& dcs = the_world().dcs;
    auto it = dcs.find(static_cast<uintptr_t>(dc));
    if (it == dcs.end())
        return 0xFFFFFFFFu;
    return std::exchange(it->second.text, color);
}

color_ref set_bk_color(dc_handle dc, color_ref color)
{
    auto& dcs = the_world().dcs;
    auto it = dcs.find(static_cast<uintptr_t>(dc));
    if (it == dcs.end())
        return 0xFFFFFFFFu;
    return std::exchange(it->second.background, color);
}

font_handle create_font(int height, const char* face)
{
    uintptr_t handle = new_handle();
    the_world().fonts[handle] = {true, face != nullptr ? face : "", height};
    return font_handle{handle};
}

// The handle carries the id itself, which is what lets is_wait_cursor recognise it.
cursor_handle load_cursor(instance_handle, uintptr_t id)
{
    return (id == idc_arrow || id == idc_wait) ? cursor_handle{id} : cursor_handle::none;
}

cursor_handle set_cursor(cursor_handle cursor)
{
    // Every call is noted, even one that sets the same cursor again.
    the_world().cursors.push_back(cursor);
    return std::exchange(the_world().cursor, cursor);
}

icon_handle load_icon(instance_handle, const char* name)
{
    return name != nullptr && std::strcmp(name, "TABICON") == 0 ? icon_handle{1} : icon_handle::none;
}

menu_handle get_menu(window_handle window)
{
    hl_window* win = find_window(window);
    return win == nullptr ? menu_handle::none : win->menu;
}

menu_handle get_sub_menu(menu_handle menu, int position)
{
    auto* items = find_menu(menu);
    if (items == nullptr || position < 0 || static_cast<size_t>(position) >= items->size())
        return menu_handle::none;
    return (*items)[static_cast<size_t>(position)].popup;
}

int get_menu_item_count(menu_handle menu)
{
    auto* items = find_menu(menu);
    return items == nullptr ? -1 : static_cast<int>(items->size());
}

namespace {

// An item by command, searched through the popups as well.
hl_menu_item* find_item(menu_handle menu, uint32_t command, menu_handle* holder)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return nullptr;
    for (auto& item : *items) {
        if (item.popup == menu_handle::none && item.command == command) {
            *holder = menu;
            return &item;
        }
        if (item.popup != menu_handle::none)
            if (hl_menu_item* found = find_item(item.popup, command, holder))
                return found;
    }
    return nullptr;
}

}  // namespace

// By position only this menu's own items count. By command the popups are searched as well, and
// the item is removed from whichever menu holds it.
bool delete_menu(menu_handle menu, uint32_t item, uint32_t flags)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return false;
    if ((flags & mf_byposition) != 0) {
        if (item >= items->size())
            return false;
        // Must come before the erase, which loses the popup's handle. For a plain command item
        // there is nothing to destroy.
        destroy_menu((*items)[item].popup);
        items->erase(items->begin() + static_cast<long>(item));
        return true;
    }
    menu_handle holder = menu_handle::none;
    hl_menu_item* found = find_item(menu, item, &holder);
    if (found == nullptr)
        return false;
    auto* list = find_menu(holder);
    // found points into this same list, so the difference of the two pointers is the item's index.
    list->erase(list->begin() + (found - list->data()));
    return true;
}

bool append_menu(menu_handle menu, uint32_t, uint32_t command, const char* text)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return false;
    items->push_back({text != nullptr ? text : "", command, menu_handle::none});
    return true;
}

uint32_t get_menu_item_id(menu_handle menu, int position)
{
    auto* items = find_menu(menu);
    if (items == nullptr || position < 0 || static_cast<size_t>(position) >= items->size())
        return 0xFFFFFFFFu;
    const auto& item = (*items)[static_cast<size_t>(position)];
    // A popup gives the same value as a position out of range, since it has no command to report.
    return item.popup != menu_handle::none ? 0xFFFFFFFFu : item.command;
}

std::string get_menu_string(menu_handle menu, uint32_t item, uint32_t flags)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return {};
    if ((flags & mf_byposition) != 0)
        return item < items->size() ? (*items)[item].text : std::string{};
    menu_handle holder = menu_handle::none;
    hl_menu_item* found = find_item(menu, item, &holder);
    return found == nullptr ? std::string{} : found->text;
}

// Runs a dialog to its end before returning. It builds the window and controls, sends
// wm_initdialog, delivers pending messages, lets one queued session play the user, then destroys
// the dialog and returns focus to the owner. The result comes from world.dialogs, because the
// window is gone by then.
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
    // The index the new entry will get. Dialogs opened from within this one add theirs behind it,
    // so the number stays right.
    size_t record_index = world.dialogs.size();
    box.record = record_index;
    // Starts with a result of -1, which stands until end_dialog sets another.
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
        world.windows[handle].controls.push_back(window_handle{control_handle});
    }
    std::vector<window_handle> controls = world.windows[handle].controls;
    // The first control that is not a label is offered as the starting focus.
    window_handle first_stop = window_handle::none;
    for (window_handle control : controls) {
        control_kind kind = find_window(control)->kind;
        if (kind != control_kind::static_text && kind != control_kind::centered_text) {
            first_stop = control;
            break;
        }
    }
    // A non-zero answer accepts the offered control. With 0 the focus stays where the procedure
    // put it.
    if (procedure(self, wm_initdialog, static_cast<wparam>(first_stop), 0) != 0)
        world.focus = first_stop;
    mark_dirty(self);
    // If the procedure ended the dialog during wm_initdialog, this destroys it. The session below
    // is then skipped and stays queued for a later dialog.
    after_user_action();
    if (!world.dialog_sessions.empty() && find_window(self) != nullptr) {
        // Taken off the queue first, so that a dialog opened from within the session gets the next
        // one and not this one again.
        auto session = std::move(world.dialog_sessions.front());
        world.dialog_sessions.pop_front();
        session(self);
    }
    // The session has often closed the window already, and then the index saved at the start is
    // used.
    size_t index = world.windows.count(handle) != 0 ? world.windows[handle].record : record_index;
    if (hl_window* still = find_window(self); still != nullptr) {
        // Nobody ended the dialog, either because no session was queued or because the session
        // left it open. It is closed here so that the caller is not kept waiting, and the record
        // says so.
        if (!still->ended) {
            world.dialogs[index].closed_by_force = true;
            world.dialogs[index].result = -1;
        }
        destroy_window(self);
    }
    if (owner != window_handle::none)
        set_focus(owner);
    drain_messages();
    return world.dialogs[index].result;
}

// Marks the dialog and stores the result, leaving the window in place so that the running
// procedure can still use its controls. A later call before the window goes overwrites the result.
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

// Returns the first control with the id in template order, so a later one with the same id is out
// of reach.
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

int32_t get_dlg_item_int(window_handle dialog, int id, bool* translated, bool is_signed)
{
    hl_window* control = find_control(dialog, id);
    int32_t value = 0;
    bool ok = control != nullptr && parse_dialog_int(control->text, is_signed, value);
    // Tells a typed 0 from text that is not a number, as both return 0.
    if (translated != nullptr)
        *translated = ok;
    return ok ? value : 0;
}

bool set_dlg_item_int(window_handle dialog, int id, int32_t value, bool is_signed)
{
    // Unsigned fields show the same bits as a positive number, so -1 becomes "4294967295".
    std::string text = is_signed ? std::to_string(value) : std::to_string(static_cast<uint32_t>(value));
    return set_dlg_item_text(dialog, id, text.c_str());
}

// Sets this one control only. Clearing the other buttons of a radio group is left to the caller,
// unlike in click_control.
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

int message_box(window_handle owner, const char* text, const char* caption, uint32_t flags)
{
    // Recorded and answered with idok at once, whichever buttons the flags ask for.
    the_world().boxes.push_back({owner, text != nullptr ? text : "", shown_caption(caption), flags});
    return idok;
}

namespace {

// The request is noted before the answer is looked up, so cancelled dialogs show up in the record
// too. ofn.file changes only when a path was given.
bool file_dialog(open_file_name& ofn, bool save)
{
    world& world = the_world();
    shown_file_dialog shown{save,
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
    if (!answer)
        return false;
    ofn.file = *answer;
    return true;
}

}  // namespace

bool get_open_file_name(open_file_name& ofn) { return file_dialog(ofn, false); }
bool get_save_file_name(open_file_name& ofn) { return file_dialog(ofn, true); }

bool win_help(window_handle window, const char* help_file, uint32_t command, uintptr_t data)
{
    the_world().help.push_back({window, help_file != nullptr ? help_file : "", command, data});
    return true;
}

// Knows only the device key of the windows section. Any other pair gives the default. The size
// includes the closing zero, so a longer value is cut to size - 1 characters, and the count
// returned leaves the zero out.
int get_profile_string(const char* section, const char* key, const char* default_value, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    std::string value = default_value != nullptr ? default_value : "";
    if (same_name(section, "windows") && same_name(key, "device") && !the_world().profile_device.empty())
        value = the_world().profile_device;
    size_t count = std::min(value.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, value.data(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

// An unknown driver still gives a context, with the default printer data. The caller owns it and
// must pass it to delete_dc.
dc_handle create_dc(const char* driver, const char* device, const char*, const void*)
{
    world& world = the_world();
    if (world.fail_dc) {
        world.fail_dc = false;
        return dc_handle::none;
    }
    hl_dc dc;
    dc.printer = true;
    dc.device = device != nullptr ? device : "";
    auto it = world.drivers.find(driver != nullptr ? driver : "");
    if (it != world.drivers.end())
        dc.info = it->second;
    uintptr_t handle = new_handle();
    world.dcs[handle] = dc;
    return dc_handle{handle};
}

bool delete_dc(dc_handle dc) { return the_world().dcs.erase(static_cast<uintptr_t>(dc)) != 0; }

module_handle load_library(const char* file)
{
    std::string name = file != nullptr ? file : "";
    // "ABC.DRV" and "abc.drv" lose their ending but keep their case. A name that is nothing but
    // the ending is left as it is.
    if (name.size() > 4 && same_name(name.substr(name.size() - 4), ".DRV"))
        name.resize(name.size() - 4);
    auto it = the_world().drivers.find(name);
    if (it == the_world().drivers.end() || !it->second.loads)
        return module_handle{2};  // file not found
    uintptr_t handle = new_handle();
    the_world().modules[handle] = name;
    return module_handle{handle};
}

bool free_library(module_handle module) { return the_world().modules.erase(static_cast<uintptr_t>(module)) != 0; }

far_procedure get_proc_address(module_handle module, const char* name)
{
    auto it = the_world().modules.find(static_cast<uintptr_t>(module));
    // DEVICEMODE is the one procedure a driver offers, and only drivers set up with
    // has_device_mode have it.
    if (it == the_world().modules.end() || name == nullptr || std::strcmp(name, "DEVICEMODE") != 0)
        return nullptr;
    if (!the_world().drivers[it->second].has_device_mode)
        return nullptr;
    // The caller must cast this back to the signature of headless_device_mode before calling it.
    return reinterpret_cast<far_procedure>(&headless_device_mode);
}

// Returns 1 on success, -1 on failure or for a context that is not a printer, and 0 for an escape
// it does not know.
int escape(dc_handle dc, int escape_number, int, const void* in_data, void* out_data)
{
    world& world = the_world();
    auto it = world.dcs.find(static_cast<uintptr_t>(dc));
    if (it == world.dcs.end() || !it->second.printer)
        return -1;
    // erase reports whether the number was in the set, so a requested failure is tested and used
    // up in one step.
    if (world.failing_escapes.erase(escape_number) != 0)
        return -1;
    hl_dc& printer = it->second;
    switch (escape_number) {
    case startdoc:
        // The size before the push is the index of the job added next.
        printer.job = world.jobs.size();
        world.jobs.push_back({in_data != nullptr ? static_cast<const char*>(in_data) : "", printer.device, {}, 0, false});
        return 1;
    case getphyspagesize:
        if (out_data != nullptr)
            *static_cast<page_point*>(out_data) = {printer.info.page_width, printer.info.page_height};
        return 1;
    case newframe:
        if (!printer.job)
            return -1;
        // Closes the current page. Text written after this is recorded on the following one.
        ++world.jobs[*printer.job].pages_finished;
        return 1;
    case enddoc:
        if (!printer.job)
            return -1;
        world.jobs[*printer.job].ended = true;
        return 1;
    default:
        return 0;
    }
}

bool get_text_metrics(dc_handle dc, text_metric& metrics)
{
    auto it = the_world().dcs.find(static_cast<uintptr_t>(dc));
    if (it == the_world().dcs.end())
        return false;
    metrics = it->second.info.font;
    return true;
}

// Needs a job begun with startdoc. Each line is stored in that job with its page and position.
bool text_out(dc_handle dc, int x, int y, const char* text, int length)
{
    world& world = the_world();
    auto it = world.dcs.find(static_cast<uintptr_t>(dc));
    if (it == world.dcs.end() || !it->second.job)
        return false;
    hl_dc& printer = it->second;
    // After fail_text_out(3), the first context to reach its third attempt fails there and stores
    // no line. The request is then cleared.
    if (++printer.text_outs == world.failing_text_out) {
        world.failing_text_out = 0;
        return false;
    }
    print_job& job = world.jobs[*printer.job];
    // Pages count from 1: before the first newframe pages_finished is 0, so the line belongs to
    // page 1. A negative length stores an empty line.
    job.lines.push_back({job.pages_finished + 1, x, y, std::string(text, static_cast<size_t>(std::max(length, 0)))});
    return true;
}

// Takes the next queued answer. Without one it acts as a cancelled dialog, with an extended error
// of 0.
bool print_dialog(print_dlg_record& record)
{
    world& world = the_world();
    if (world.print_answers.empty()) {
        world.extended_error = 0;
        return false;
    }
    print_answer answer = world.print_answers.front();
    world.print_answers.pop_front();
    // Set on success as well, so an error from an earlier dialog does not linger.
    world.extended_error = answer.error;
    if (!answer.ok)
        return false;
    record.names = answer.printer;
    // The caller owns this context and has to delete it.
    if ((record.flags & pd_returndc) != 0)
        record.dc = create_dc(answer.printer.driver.c_str(), answer.printer.device.c_str(), answer.printer.port.c_str(),
                              nullptr);
    return true;
}

uint32_t comm_dlg_extended_error() { return the_world().extended_error; }
