// The headless window system: a deterministic implementation of
// platform.h for tests. A test plays the user (picks a menu command,
// answers the next file dialog, works a modal dialog, clicks a control,
// types into a field or the view) and reads back what the user would see
// (message boxes, menus, the view's text, colours and font, the clipboard,
// help requests, printed pages).
//
// Modal things never block: a message box is recorded and answered with
// OK; a file dialog takes the next answer queued by the test (none queued:
// the user cancels); a dialog box runs the next session queued by the test
// and is closed by force if the session leaves it open.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "windows/platform/platform.h"

// Forgets every window, menu, brush, answer and record.
void headless_reset();

// ---- playing the user --------------------------------------------------
// Picks a menu command of the window (WM_COMMAND), then lets the posted
// messages and repaints run, as the message loop would.
void choose_command(window_handle window, uint32_t command);
// Runs posted messages and repaints until none are left.
void drain_messages();
// The answers of the next file dialogs, in order.
void answer_file_dialog(const std::string& path);
void cancel_file_dialog();
// The session of the next dialog box; it gets the dialog's handle.
void answer_dialog(std::function<void(window_handle dialog)> session);
// A click on a dialog control: check boxes toggle, radio buttons take the
// check from their group, then the dialog gets WM_COMMAND with the id.
bool click_control(window_handle dialog, int id);
// Replaces the text of a dialog field, as typing into it would.
bool type_into_field(window_handle dialog, int id, const std::string& text);
// Chooses entry `index` of a drop-down list, as the user picking it would.
bool choose_list_entry(window_handle dialog, int id, int index);
// Enter and Escape in a dialog: IDOK and IDCANCEL, as no button has the focus.
void press_enter(window_handle dialog);
void press_escape(window_handle dialog);
// Types into a text view: replaces its selection, undoable.
void type_into_view(window_handle view, const std::string& text);
// Types `count` characters that the view's 8-bit text cannot hold (a euro
// sign, say): they read as '?' and count_unheld_characters counts them.
void type_unheld_into_view(window_handle view, size_t count);
// The answer of the next message boxes that ask (mb_okcancel), in order;
// none queued: OK.
void answer_message_box(int answer);
// The Close of the window's system menu.
void close_window(window_handle window);
// The user resizes the window's client area.
void resize_client(window_handle window, int width, int height);
// What run_message_loop does, in order, once the posted messages are done.
void queue_user_action(std::function<void()> action);
// Makes the next register_class or the next create_window of a class fail.
void fail_next_register_class();
void fail_next_create_window(const std::string& class_name);

// ---- what the user sees ------------------------------------------------
struct shown_message_box {
    window_handle owner;
    std::string text;
    std::string caption;  // as shown: "Error" when none was given
    uint32_t flags;
    uint32_t icon() const { return flags & mb_iconmask; }
};
const std::vector<shown_message_box>& message_boxes();
void clear_message_boxes();

struct shown_file_dialog {
    bool save;
    std::string proposed;  // the name the dialog opened with
    window_handle owner;
    std::string title;
    std::vector<file_filter> filters;
    int filter_index;
    uint32_t flags;
    std::string default_extension;
};
const std::vector<shown_file_dialog>& file_dialogs();

struct shown_dialog {
    int id;
    std::string caption;
    window_handle owner;
    int result;
    bool closed_by_force;  // the session left it open
};
const std::vector<shown_dialog>& dialogs_shown();

struct help_request {
    window_handle window;
    std::string file;
    uint32_t command;
    uintptr_t data;
};
const std::vector<help_request>& help_requests();

struct window_state {
    bool exists;
    std::string class_name;
    std::string title;  // a top-level window's title, a control's text
    uint32_t style;
    int x, y, width, height;
    int client_width, client_height;
    window_handle parent;
    int id;  // of a child or a dialog control
    bool visible;
};
// The controls of a dialog, in their tab order.
std::vector<window_handle> controls_of(window_handle dialog);
// The entries of a drop-down list, in order.
std::vector<std::string> list_entries(window_handle dialog, int id);
window_state state_of(window_handle window);

// The colours a control was last painted with: its text, the background
// of the text cells and the brush behind them.
struct painted_colors {
    bool painted;
    color_ref text;
    color_ref text_background;
    color_ref brush;
};
painted_colors colors_of(window_handle control);

struct font_info {
    bool exists;
    std::string face;
    int height;
};
font_info font_info_of(font_handle font);
// A view's visible_columns: its client width less a 16-pixel scroll bar,
// in characters 4/7 of the font's height wide, rounded up (8 pixels for
// the 14 of the small font: 80 columns in the default window).
font_handle font_of(window_handle control);

struct view_selection {
    size_t start;
    size_t end;
};
view_selection selection_of(window_handle view);

std::string clipboard_text();
void set_clipboard_text(const std::string& text);

// Every cursor set, in order, and the one showing now. Busy work shows
// the wait cursor through set_cursor, so it is among them.
const std::vector<cursor_handle>& cursor_history();
bool is_wait_cursor(cursor_handle cursor);
// How many pieces of work run_busy_work has run (on a thread of their own,
// each joined before it returns), and whether one is running now.
int busy_work_count();
bool busy_work_running();
// Escape pressed as the next cancellable work begins (run_cancellable_work).
void cancel_next_busy_work();

bool quit_posted();
int quit_code();

// Brushes created and not yet deleted.
int live_brush_count();
// Whether a brush handle was deleted (or never existed).
bool brush_is_live(brush_handle brush);
color_ref brush_color(brush_handle brush);

// ---- the printer -------------------------------------------------------
// The profile entry "device" of section "windows"; empty: none.
void set_default_printer(const std::string& device_entry);
// The driver library a device entry names: whether it loads, whether it
// exports DEVICEMODE, and the page and font its contexts report.
struct headless_printer {
    bool loads = true;
    bool has_device_mode = true;
    int16_t page_width = 2400;
    int16_t page_height = 3300;
    text_metric font = {50, 40, 10, 0, 0, 30};
};
void set_printer_driver(const std::string& driver_name, const headless_printer& printer);
// Makes the next call of an escape (startdoc, newframe, enddoc,
// getphyspagesize) or the text_out number `nth` (from 1) of a job fail.
void fail_escape(int escape_number);
void fail_text_out(int nth);
void fail_create_dc();
// The answer of the next print dialog: a printer chosen (OK), cancelled,
// or failed with an error code.
void answer_print_dialog(const device_names& printer);
void cancel_print_dialog();
void fail_print_dialog(uint32_t error_code);

struct printed_line {
    int page;  // from 1
    int x, y;
    std::string text;
};
struct print_job {
    std::string document;
    std::string device;
    std::vector<printed_line> lines;
    int pages_finished = 0;  // NEWFRAMEs sent
    bool ended = false;      // ENDDOC sent
};
const std::vector<print_job>& print_jobs();
// DEVICEMODE calls: the device each set-up dialog was shown for.
const std::vector<std::string>& device_mode_dialogs();
int live_dc_count();
int loaded_library_count();
