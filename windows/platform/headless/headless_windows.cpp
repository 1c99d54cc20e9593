// Windows, the text view and controls, messages and the loop, properties,
// brushes, fonts, cursors and icons of the headless layer, and the world
// they all live in; the menus are in headless_menus.cpp.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "windows/platform/headless/headless.h"
#include "windows/platform/headless/headless_world.h"
#include "windows/platform/platform_rules.h"

using namespace headless;

namespace {

// The frame a top-level window keeps around its client area: borders,
// caption and menu bar.
constexpr int frame_width = 8;
constexpr int frame_height = 46;

// The window that answers WM_CTLCOLOR for a control: its parent, or a
// dialog itself for its own background.
window_handle colour_owner(window_handle control, const hl_window& win)
{
    return win.is_dialog ? control : win.parent;
}

// Drawing is reduced to its one visible effect here: the owner is asked for a brush through
// wm_ctlcolor, and the colours it left in a temporary device context are kept for colors_of. A
// plain top-level window just loses its dirty mark.
void paint(window_handle handle)
{
    hl_window* win = find_window(handle);
    if (win == nullptr)
        return;
    // Cleared before the message goes out, so a handler that marks this window again gets another
    // pass at the next paint.
    win->dirty = false;
    if (!win->is_control && !win->is_dialog)
        return;
    window_handle owner = colour_owner(handle, *win);
    uintptr_t dc = new_handle();
    the_world().dcs[dc] = hl_dc{};
    lresult brush = send_message(owner, wm_ctlcolor, dc, static_cast<lparam>(handle));
    // The handler may have destroyed the window, which would leave the old pointer dangling, so it
    // is looked up afresh.
    win = find_window(handle);
    if (win != nullptr) {
        const hl_dc& used = the_world().dcs[dc];
        auto& brushes = the_world().brushes;
        auto it = brushes.find(static_cast<uintptr_t>(brush));
        // A result that is no live brush, 0 included, is recorded as 0xFFFFFFFF, which cannot be
        // mistaken for a 0x00BBGGRR colour.
        win->colors = {true, used.text, used.background, it != brushes.end() ? it->second : 0xFFFFFFFFu};
    }
    the_world().dcs.erase(dc);
}

// The handles are gathered first because painting runs window procedures, which may create or
// destroy windows while the map would still be walked. A hidden window keeps its dirty mark until
// it is shown.
void paint_dirty()
{
    std::vector<window_handle> dirty;
    for (auto& [handle, win] : the_world().windows)
        if (win.dirty && win.visible)
            dirty.push_back(window_handle{handle});
    for (window_handle handle : dirty)
        paint(handle);
}

// destroy_window erases from the map, so the ended dialogs are listed before the first one goes.
// One that already went with its parent is simply not found.
void destroy_ended_dialogs()
{
    std::vector<window_handle> ended;
    for (auto& [handle, win] : the_world().windows)
        if (win.is_dialog && win.ended)
            ended.push_back(window_handle{handle});
    for (window_handle dialog : ended)
        destroy_window(dialog);
}

// Replaces the selection, or inserts at the caret when it is empty, after saving the whole text as
// the single undo step. With "hello" selected from 1 to 3, putting in "XY" gives "hXYlo" and
// leaves the caret at 3.
void replace_selection(hl_window& view, const std::string& text)
{
    view.undo_text = view.text;
    view.has_undo = true;
    size_t start = std::min(view.sel_start, view.text.size());
    // An end before the start counts as the start, so the length below cannot wrap round.
    size_t end = std::min(std::max(view.sel_end, start), view.text.size());
    view.text.replace(start, end - start, text);
    view.sel_start = view.sel_end = start + text.size();
}

// Works on the record directly, without looking at the window's kind. list_message,
// control_message and get_window_text rely on that to share its text copying.
lresult edit_message(hl_window& view, uint32_t message, wparam w, lparam l)
{
    switch (message) {
    case wm_setfont:
        view.font = font_handle{w};
        if (l != 0)
            view.dirty = true;
        return 0;
    // Accepted without effect: the text here grows without a limit.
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
        // A swap rather than a copy, so the text undone becomes the next undo text and a second
        // undo brings it back. The old selection may not fit the other text, so it goes to the
        // start.
        std::swap(view.text, view.undo_text);
        view.sel_start = view.sel_end = 0;
        return 1;
    case wm_copy:
        // An empty selection leaves the clipboard as it was. Copying works in a read-only view
        // too, while cut, paste and undo do not.
        if (view.sel_end > view.sel_start)
            the_world().clipboard = view.text.substr(view.sel_start, view.sel_end - view.sel_start);
        return 0;
    case wm_cut:
        if (view.sel_end > view.sel_start && !view.read_only) {
            the_world().clipboard = view.text.substr(view.sel_start, view.sel_end - view.sel_start);
            replace_selection(view, "");
        }
        return 0;
    case wm_paste:
        if (!view.read_only)
            replace_selection(view, the_world().clipboard);
        return 0;
    case wm_gettext: {
        if (w == 0 || l == 0)
            return 0;
        // w counts the terminator: a buffer of 4 receives "hel" from "hello" and the result is 3.
        // The check for 0 above keeps w - 1 from wrapping to a huge count.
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

// Keeps one rule: selected is -1 or the index of an existing entry. Entries are only added at the
// end or cleared together, so a chosen index stays good in between.
lresult list_message(hl_window& list, uint32_t message, wparam w, lparam l)
{
    auto& entries = list.entries;
    // Gives null for an index out of range. A wparam is unsigned, so -1 arrives as the largest
    // value and falls out of range as well.
    auto entry = [&entries](wparam index) -> const std::string* {
        return index < entries.size() ? &entries[index] : nullptr;
    };
    switch (message) {
    case cb_addstring:
        entries.emplace_back(l != 0 ? reinterpret_cast<const char*>(l) : "");
        return static_cast<lresult>(entries.size() - 1);
    case cb_getcount:
        return static_cast<lresult>(entries.size());
    case cb_getcursel:
        return list.selected;
    case cb_getlbtextlen:
        return entry(w) != nullptr ? static_cast<lresult>(entry(w)->size()) : cb_err;
    case cb_getlbtext:
        if (entry(w) == nullptr || l == 0)
            return cb_err;
        // Copies the terminator too, though the returned length leaves it out. The caller's buffer
        // needs one byte more than cb_getlbtextlen reports.
        std::memcpy(reinterpret_cast<char*>(l), entry(w)->c_str(), entry(w)->size() + 1);
        return static_cast<lresult>(entry(w)->size());
    case cb_resetcontent:
        entries.clear();
        // Without this, wm_gettext would index an entry that is gone.
        list.selected = -1;
        return 0;
    case cb_setcursel:
        // This also serves -1, the request to clear the choice, which therefore answers cb_err
        // although it took effect.
        if (entry(w) == nullptr) {
            list.selected = -1;
            return cb_err;
        }
        list.selected = static_cast<int>(w);
        return list.selected;
    case wm_gettext:
    case wm_gettextlength: {
        // The text of a list is its chosen entry, or nothing. A temporary record carries it so
        // that edit_message applies the same cutting and terminating rules.
        hl_window shown;
        shown.text = list.selected >= 0 ? entries[static_cast<size_t>(list.selected)] : "";
        return edit_message(shown, message, w, l);
    }
    default:
        return 0;
    }
}

// The end of the route for windows without a procedure, such as edit fields, lists, buttons and
// labels. Edit fields are tested first.
lresult control_message(hl_window& control, uint32_t message, wparam w, lparam l)
{
    if (control.is_edit)
        return edit_message(control, message, w, l);
    // wm_setfont is kept back from list_message, which would drop it, so that the code below
    // stores the font.
    if (control.kind == control_kind::drop_down_list && message != wm_setfont)
        return list_message(control, message, w, l);
    switch (message) {
    case bm_getcheck:
        return control.check;
    case bm_setcheck:
        // Stored as given; other radio buttons of the group are not touched by this message.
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

}  // namespace

namespace headless {

// Built at the first call, so code that runs during static initialization can already use it.
world& the_world()
{
    static world instance;
    return instance;
}

// Windows, brushes, fonts and device contexts draw from one counter, so their numbers do not
// collide and 0 stays free for none. A fresh world counts from 100 again.
uintptr_t new_handle() { return the_world().next_handle++; }

// The pointer leads into a std::map, so it survives the coming and going of other windows but not
// of its own. After anything that runs a procedure, look the window up again before using it.
hl_window* find_window(window_handle window)
{
    auto& windows = the_world().windows;
    auto it = windows.find(static_cast<uintptr_t>(window));
    return it == windows.end() ? nullptr : &it->second;
}

bool same_name(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads b without knowing its
    // end. The casts are needed since toupper is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// Reaches direct children only, and hidden windows as well: theirs is painted once they show.
void mark_dirty(window_handle window)
{
    for (auto& [handle, win] : the_world().windows)
        if (handle == static_cast<uintptr_t>(window) || win.parent == window)
            win.dirty = true;
}

// Dialogs go first because their wm_destroy handlers may post messages, which the drain then still
// delivers within the same step.
void after_user_action()
{
    destroy_ended_dialogs();
    drain_messages();
}

}  // namespace headless

// ---- the test interface --------------------------------------------------

void headless_reset() { the_world() = world{}; }

void choose_command(window_handle window, uint32_t command)
{
    send_message(window, wm_command, command, 0);
    after_user_action();
}

// Runs until the queue is empty, so messages posted by the handlers are delivered in the same
// drain. Painting comes last and sees the settled state; what is posted while painting waits for
// the next drain.
void drain_messages()
{
    auto& posted = the_world().posted;
    while (!posted.empty()) {
        // Copied and removed before it is sent, since its handler may post more or start a drain
        // of its own.
        posted_message message = posted.front();
        posted.pop_front();
        send_message(message.window, message.message, message.w, message.l);
    }
    paint_dirty();
}

// Changes the text directly, without telling the parent. Unknown windows, other kinds of control
// and read-only views ignore it.
void type_into_view(window_handle view, const std::string& text)
{
    if (hl_window* win = find_window(view); win != nullptr && win->is_edit && !win->read_only)
        replace_selection(*win, text);
}

void type_unheld_into_view(window_handle view, size_t count)
{
    if (hl_window* win = find_window(view); win != nullptr && win->is_edit && !win->read_only) {
        replace_selection(*win, std::string(count, '?'));
        win->unheld += count;
    }
}

int count_unheld_characters(window_handle window)
{
    hl_window* win = find_window(window);
    return win == nullptr ? 0 : static_cast<int>(win->unheld);
}

// Only asks: a window procedure may refuse, def_window_proc destroys the window, and a dialog that
// leaves the message alone receives idcancel.
void close_window(window_handle window)
{
    send_message(window, wm_close, 0, 0);
    after_user_action();
}

// Works from the client area outwards, so 600 by 400 makes a window of 608 by 446. The sizes are
// stored before wm_size so that its handler reads the new ones.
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

// Actions wait here until run_message_loop takes them, one for each round in which the queue of
// messages has run dry.
void queue_user_action(std::function<void()> action) { the_world().user_actions.push_back(std::move(action)); }
void fail_next_register_class() { the_world().fail_register = true; }
// Stays armed until a window of that class is asked for; creations of other classes pass in the
// meantime.
void fail_next_create_window(const std::string& class_name) { the_world().fail_create = class_name; }

window_state state_of(window_handle window)
{
    const hl_window* win = find_window(window);
    if (win == nullptr)
        return {};
    return {true, win->class_name, win->text, win->style, win->x, win->y, win->width, win->height,
            win->client_width, win->client_height, win->parent, win->id, win->visible};
}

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
// load_cursor hands out the cursor's id as its handle, so the two compare directly.
bool is_wait_cursor(cursor_handle cursor) { return static_cast<uintptr_t>(cursor) == idc_wait; }
int busy_work_count() { return the_world().busy_works; }
bool busy_work_running() { return the_world().busy; }
void cancel_next_busy_work() { the_world().cancel_next_work = true; }
bool quit_posted() { return the_world().quit; }
int quit_code() { return the_world().quit_code; }
// Brushes belong to their creator, so a count above what a test expects shows one that was not
// deleted.
int live_brush_count() { return static_cast<int>(the_world().brushes.size()); }
bool brush_is_live(brush_handle brush) { return the_world().brushes.count(static_cast<uintptr_t>(brush)) != 0; }

color_ref brush_color(brush_handle brush)
{
    auto& brushes = the_world().brushes;
    auto it = brushes.find(static_cast<uintptr_t>(brush));
    return it == brushes.end() ? 0xFFFFFFFFu : it->second;
}

// ---- platform.h ------------------------------------------------------------

bool register_class(const window_class& wc)
{
    if (the_world().fail_register) {
        the_world().fail_register = false;
        return false;
    }
    // A second registration of a name replaces the first, while existing windows keep the
    // procedure they copied. The menu template is kept as a pointer and read at each creation, so
    // it must outlive the class.
    the_world().classes[wc.class_name] = wc;
    return true;
}

// Two routes: "EDIT" is built in and gets neither a procedure nor wm_create, while a registered
// class brings its procedure and menu and may refuse the creation.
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
    if (same_name(class_name, "EDIT")) {
        win.is_control = true;
        win.is_edit = true;
        win.kind = (style & es_multiline) != 0 ? control_kind::multiline_edit : control_kind::edit;
        win.read_only = (style & es_readonly) != 0;
        // An edit field has no frame here, so its client area is the whole window.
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
    // A window 600 wide keeps 592 for its client area; one narrower than the frame gets 0 instead
    // of a negative width.
    win.client_width = std::max(0, width - frame_width);
    win.client_height = std::max(0, height - frame_height);
    if (it->second.menu != nullptr)
        win.menu = build_menu(it->second.menu->items);
    uintptr_t handle = new_handle();
    // The record goes into the world before wm_create, because the handler may already set
    // properties on the handle or create children under it.
    world.windows[handle] = std::move(win);
    create_struct creation{instance, parent, title};
    // The creation record lives on this stack frame, so a handler must copy what it wants to keep.
    // An answer of -1 undoes everything, children made so far included, and the window still
    // receives wm_destroy.
    if (send_message(window_handle{handle}, wm_create, 0, reinterpret_cast<lparam>(&creation)) == -1) {
        destroy_window(window_handle{handle});
        return window_handle::none;
    }
    return window_handle{handle};
}

// The order matters: wm_destroy runs while the window, its properties and its children still
// exist, then the children go by recursion, then the menu and the record.
bool destroy_window(window_handle window)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    // Controls have neither procedure, so they go without a message.
    if (win->procedure != nullptr)
        win->procedure(window, wm_destroy, 0, 0);
    else if (win->dialog_proc != nullptr)
        win->dialog_proc(window, wm_destroy, 0, 0);
    std::vector<window_handle> children;
    for (auto& [handle, child] : the_world().windows)
        if (child.parent == window)
            children.push_back(window_handle{handle});
    for (window_handle child : children)
        destroy_window(child);
    // The handlers just run may have removed this window already, so the old pointer is not
    // trusted.
    win = find_window(window);
    if (win != nullptr) {
        destroy_menu(win->menu);
        the_world().windows.erase(static_cast<uintptr_t>(window));
    }
    if (the_world().focus == window)
        the_world().focus = window_handle::none;
    return true;
}

// Returns whether the window was visible before, not success. The change from hidden to visible
// sends wm_size, which create_window does not, so this is where a window first learns its client
// size.
bool show_window(window_handle window, int show)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return false;
    bool was_visible = win->visible;
    win->visible = show != 0;
    if (win->visible && !was_visible && win->procedure != nullptr)
        send_message(window, wm_size, 0, make_size_lparam(win->client_width, win->client_height));
    mark_dirty(window);
    return was_visible;
}

bool update_window(window_handle window)
{
    if (find_window(window) == nullptr)
        return false;
    // Paints every visible dirty window of the world, not just this one.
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
    // Controls have no frame and get no wm_size. Other windows get it on every move, even when the
    // size stays the same.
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

// Passing none clears the focus; an unknown handle leaves it alone. Only a window with a procedure
// is told, and the window losing the focus hears nothing.
window_handle set_focus(window_handle window)
{
    window_handle previous = the_world().focus;
    hl_window* win = find_window(window);
    if (window != window_handle::none && win == nullptr)
        return previous;
    // Set before wm_setfocus is sent, so a handler that passes the focus on to a child has the
    // last word.
    the_world().focus = window;
    if (win != nullptr && win->procedure != nullptr)
        send_message(window, wm_setfocus, static_cast<wparam>(previous), 0);
    return previous;
}

window_handle get_focus() { return the_world().focus; }

bool invalidate_rect(window_handle window, bool)
{
    if (find_window(window) == nullptr)
        return false;
    mark_dirty(window);
    return true;
}

// Calls straight through, by kind: dialog procedure, window procedure, or built-in control. The
// record is not touched after a procedure returns, as the call may have destroyed the window.
lresult send_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    hl_window* win = find_window(window);
    if (win == nullptr)
        return 0;
    if (win->is_dialog) {
        lresult handled = win->dialog_proc(window, message, w, l);
        // An unhandled Close turns into the Cancel command, so a dialog procedure that handles
        // idcancel needs no case for wm_close.
        if (handled == 0 && message == wm_close)
            return send_message(window, wm_command, idcancel, 0);
        return handled;
    }
    if (win->procedure != nullptr)
        return win->procedure(window, message, w, l);
    return control_message(*win, message, w, l);
}

bool post_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    if (find_window(window) == nullptr)
        return false;
    // If the window is destroyed before the drain, send_message no longer finds it and the message
    // is dropped.
    the_world().posted.push_back({window, message, w, l});
    return true;
}

lresult def_window_proc(window_handle window, uint32_t message, wparam, lparam)
{
    if (message == wm_close)
        destroy_window(window);
    return 0;
}

// Sets a flag and queues no wm_quit. The loop looks at it after a drain, so messages already
// posted are still delivered.
void post_quit_message(int exit_code)
{
    the_world().quit = true;
    the_world().quit_code = exit_code;
}

// Each round settles all messages and painting, then checks for quit, then plays one action.
// Actions still queued at quit are not run.
int run_message_loop()
{
    world& world = the_world();
    for (;;) {
        drain_messages();
        if (world.quit)
            return world.quit_code;
        if (world.user_actions.empty())
            return -1;  // no more input: a real loop would wait for ever
        // Taken off the queue before it runs, because an action may queue others or enter a loop
        // of its own.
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
    // The selection, the undo text and the count belonged to the old text; kept, an undo would
    // bring back what the caller has replaced.
    win->sel_start = win->sel_end = 0;
    win->unheld = 0;
    win->has_undo = false;
    win->undo_text.clear();
    return true;
}

int get_window_text(window_handle window, char* buffer, int size)
{
    hl_window* win = find_window(window);
    if (win == nullptr || size <= 0) {
        // An unknown window still yields an empty string when there is room for the terminator.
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

uintptr_t get_prop(window_handle window, const char* name)
{
    hl_window* win = find_window(window);
    return win == nullptr ? 0 : property_value(win->props, name);
}

uintptr_t remove_prop(window_handle window, const char* name)
{
    hl_window* win = find_window(window);
    return win == nullptr ? 0 : take_property(win->props, name);
}

brush_handle create_solid_brush(color_ref color)
{
    uintptr_t handle = new_handle();
    the_world().brushes[handle] = color;
    return brush_handle{handle};
}

bool delete_object(brush_handle brush) { return the_world().brushes.erase(static_cast<uintptr_t>(brush)) != 0; }

// An unknown device context answers 0xFFFFFFFF. During wm_ctlcolor, what is set here and in
// set_bk_color is what paint records for the control.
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

cursor_handle load_cursor(instance_handle, uintptr_t id)
{
    // The id doubles as the handle, so loading the same cursor twice gives equal handles.
    return (id == idc_arrow || id == idc_wait) ? cursor_handle{id} : cursor_handle::none;
}

cursor_handle set_cursor(cursor_handle cursor)
{
    // Each call is recorded, even one that sets the same cursor again, so one busy work adds two
    // entries: the wait cursor and the one restored.
    the_world().cursors.push_back(cursor);
    return std::exchange(the_world().cursor, cursor);
}

int visible_columns(window_handle view)
{
    const hl_window* win = find_window(view);
    if (win == nullptr || !win->is_edit)
        return 0;
    auto font = the_world().fonts.find(static_cast<uintptr_t>(win->font));
    // A negative height is a character height, so only its size counts; a view without a known
    // font is measured as 14 high.
    int height = font == the_world().fonts.end() ? 14 : std::abs(font->second.height);
    // A character is taken as four sevenths of the height, rounded up: 14 gives (56 + 6) / 7 = 8,
    // so a client width of 656 shows (656 - 16) / 8 = 80 columns. The minimum of 1 prevents a
    // division by zero for a font of height 0.
    int character = std::max(1, (height * 4 + 6) / 7);
    return std::max(0, win->client_width - 16) / character;
}

void run_busy_work(const std::function<void()>& work)
{
    world& w = the_world();
    ++w.busy_works;
    cursor_handle before = set_cursor(cursor_handle{idc_wait});
    w.busy = true;
    // A thread of its own, as on the real layers, so that the sanitizers
    // see work that would touch the windows' state from it.
    std::thread worker(work);
    // Joined at once, so no message or paint runs meanwhile, and whatever the work wrote is
    // visible to the caller without a lock. An exception leaving the work would end the program,
    // as in any std::thread.
    worker.join();
    w.busy = false;
    set_cursor(before);
}

bool run_cancellable_work(const std::function<void(const std::atomic<bool>& cancelled)>& work)
{
    world& w = the_world();
    // The work finds the flag already set when it starts, which makes a cancelled run repeatable.
    // The request is cleared next so that it serves one run only.
    std::atomic<bool> cancelled{w.cancel_next_work};
    w.cancel_next_work = false;
    run_busy_work([&] { work(cancelled); });
    return cancelled;
}

icon_handle load_icon(instance_handle, const char* name)
{
    // The null test must come first, as strcmp may not be given a null pointer.
    return name != nullptr && std::strcmp(name, "TABICON") == 0 ? icon_handle{1} : icon_handle::none;
}
