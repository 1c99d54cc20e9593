// Our own window-system layer: what tab needs of a 16-bit Windows system,
// as free functions over small handles. Windows run by a window procedure,
// the multi-line text view and its clipboard messages, menus (with radio
// marks), modal dialogs and their controls (drop-down lists among them),
// window properties, brushes, fonts and cursors,
// message boxes, the file dialogs, the printer (profile entry, driver,
// device context and escapes, print dialog) and help.
//
// Two implementations: headless/ (deterministic and scripted, for tests)
// and qt/ (the real program on Qt 6 Widgets). The application model is
// written against this header only.
//
// Ownership: the layer owns every window, control, menu and font it hands
// out. The caller owns the brushes it creates (delete_object), the device
// contexts (delete_dc) and the modules it loads (free_library).
//
// Message numbers are the familiar ones, with two choices of our own:
// em_setsel takes the start in wparam and the end in lparam (-1: the end
// of the text), and wm_ctlcolor carries the control in lparam.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

enum class window_handle : uintptr_t { none = 0 };
enum class menu_handle : uintptr_t { none = 0 };
enum class font_handle : uintptr_t { none = 0 };
enum class brush_handle : uintptr_t { none = 0 };
enum class cursor_handle : uintptr_t { none = 0 };
enum class icon_handle : uintptr_t { none = 0 };
enum class dc_handle : uintptr_t { none = 0 };
enum class module_handle : uintptr_t { none = 0 };
enum class instance_handle : uintptr_t { none = 0 };

using color_ref = uint32_t;  // 0x00BBGGRR
using wparam = uintptr_t;
using lparam = intptr_t;
using lresult = intptr_t;

constexpr color_ref rgb(unsigned red, unsigned green, unsigned blue)
{
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}
constexpr unsigned red_of(color_ref c) { return c & 0xFFu; }
constexpr unsigned green_of(color_ref c) { return (c >> 8) & 0xFFu; }
constexpr unsigned blue_of(color_ref c) { return (c >> 16) & 0xFFu; }

// ---- messages ----------------------------------------------------------
constexpr uint32_t wm_create = 0x0001;
constexpr uint32_t wm_destroy = 0x0002;
constexpr uint32_t wm_size = 0x0005;
constexpr uint32_t wm_setfocus = 0x0007;
constexpr uint32_t wm_gettext = 0x000D;          // wparam: buffer size, lparam: char*
constexpr uint32_t wm_gettextlength = 0x000E;
constexpr uint32_t wm_close = 0x0010;
constexpr uint32_t wm_quit = 0x0012;
constexpr uint32_t wm_ctlcolor = 0x0019;         // wparam: dc, lparam: control
constexpr uint32_t wm_setfont = 0x0030;          // wparam: font, lparam: redraw
constexpr uint32_t wm_initdialog = 0x0110;
constexpr uint32_t wm_command = 0x0111;          // wparam: command or control id
constexpr uint32_t wm_cut = 0x0300;
constexpr uint32_t wm_copy = 0x0301;
constexpr uint32_t wm_paste = 0x0302;
constexpr uint32_t wm_undo = 0x0304;
constexpr uint32_t em_setsel = 0x00B1;
constexpr uint32_t em_limittext = 0x00C5;
constexpr uint32_t em_emptyundobuffer = 0x00CD;
constexpr uint32_t bm_getcheck = 0x00F0;
constexpr uint32_t bm_setcheck = 0x00F1;
// A drop-down list (control_kind::drop_down_list). Indexes count from 0.
constexpr uint32_t cb_addstring = 0x0143;     // lparam: const char*; returns the new entry's index
constexpr uint32_t cb_getcount = 0x0146;
constexpr uint32_t cb_getcursel = 0x0147;     // the chosen entry, cb_err for none
constexpr uint32_t cb_getlbtext = 0x0148;     // wparam: index, lparam: char* with room for the text and a 0
constexpr uint32_t cb_getlbtextlen = 0x0149;  // wparam: index; cb_err when there is no such entry
constexpr uint32_t cb_resetcontent = 0x014B;
constexpr uint32_t cb_setcursel = 0x014E;     // wparam: index (-1 clears); cb_err when out of range
constexpr lresult cb_err = -1;

constexpr int idok = 1;
constexpr int idcancel = 2;

// WM_CREATE's lparam points at this.
struct create_struct {
    instance_handle instance;
    window_handle parent;
    const char* title;
};

// wm_size's lparam: the client width in the low word, the height in the high word.
constexpr lparam make_size_lparam(int width, int height)
{
    return static_cast<lparam>((static_cast<uint32_t>(height & 0xFFFF) << 16) | static_cast<uint32_t>(width & 0xFFFF));
}
constexpr int low_word(lparam value) { return static_cast<int>(static_cast<uint32_t>(value) & 0xFFFF); }
constexpr int high_word(lparam value) { return static_cast<int>((static_cast<uint32_t>(value) >> 16) & 0xFFFF); }

// ---- window classes and windows ----------------------------------------
using window_procedure = lresult (*)(window_handle window, uint32_t message, wparam w, lparam l);

// A menu resource: popups carry items, commands carry a number.
struct menu_item_template {
    const char* text;  // with '&' before the mnemonic
    uint16_t command;  // 0 for a popup
    std::span<const menu_item_template> popup;
};

struct menu_template {
    const char* name;
    std::span<const menu_item_template> items;
};

constexpr uint16_t cs_vredraw = 0x0001;
constexpr uint16_t cs_hredraw = 0x0002;
constexpr uintptr_t color_window = 5;

struct window_class {
    const char* class_name;
    uint16_t style;
    window_procedure procedure;
    instance_handle instance;
    icon_handle icon;
    cursor_handle cursor;
    uintptr_t background;  // a brush, or a system colour index + 1
    const menu_template* menu;
};

constexpr uint32_t ws_overlappedwindow = 0x00CF0000;
constexpr uint32_t ws_child = 0x40000000;
constexpr uint32_t ws_visible = 0x10000000;
constexpr uint32_t ws_border = 0x00800000;
constexpr uint32_t ws_vscroll = 0x00200000;
constexpr uint32_t ws_hscroll = 0x00100000;
constexpr uint32_t es_multiline = 0x0004;
constexpr uint32_t es_autovscroll = 0x0040;
constexpr uint32_t es_autohscroll = 0x0080;
constexpr uint32_t es_readonly = 0x0800;

constexpr int sw_shownormal = 1;

// The class "EDIT" is built in: a text view whose lines end at CR LF.
bool register_class(const window_class& wc);
window_handle create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                            int height, window_handle parent, int child_id, instance_handle instance);
bool destroy_window(window_handle window);
bool show_window(window_handle window, int show);
bool update_window(window_handle window);
bool move_window(window_handle window, int x, int y, int width, int height, bool repaint);
window_handle set_focus(window_handle window);  // returns the window that had the focus
window_handle get_focus();
bool invalidate_rect(window_handle window, bool erase);  // the whole client area

lresult send_message(window_handle window, uint32_t message, wparam w, lparam l);
bool post_message(window_handle window, uint32_t message, wparam w, lparam l);
lresult def_window_proc(window_handle window, uint32_t message, wparam w, lparam l);
void post_quit_message(int exit_code);
// Runs until post_quit_message; returns its code.
int run_message_loop();

// A text view's text is 8-bit (Latin-1): every byte it was given comes
// back as it was, and a character typed into it that no byte stands for
// (a euro sign, CJK) reads as '?'.
bool set_window_text(window_handle window, const char* text);
// Copies at most size - 1 characters and a terminator; returns the count.
int get_window_text(window_handle window, char* buffer, int size);
int get_window_text_length(window_handle window);
// How many characters of the window's text read as '?' for want of a byte.
int count_unheld_characters(window_handle window);
// How many characters of the view's font a line of the view shows whole,
// with room kept for its vertical scroll bar; 0 when it cannot tell.
int visible_columns(window_handle view);

// ---- long work ----------------------------------------------------------
// Runs `work` off the windows' thread and returns once it is done.
// Meanwhile the busy cursor shows and the windows keep painting but take
// no input: no keys, clicks, menu choices or Close. `work` must not call
// this layer; what it finds is shown after the return.
void run_busy_work(const std::function<void()>& work);
// The same for work the user may give up: Escape pressed meanwhile sets
// `cancelled`, which the work reads to stop early (the other input is
// still ignored). True when Escape was pressed; what the work found is then
// the caller's to drop.
bool run_cancellable_work(const std::function<void(const std::atomic<bool>& cancelled)>& work);

// ---- properties, brushes, colours, fonts, cursors, icons ---------------
bool set_prop(window_handle window, const char* name, uintptr_t value);
uintptr_t get_prop(window_handle window, const char* name);  // 0 when absent
uintptr_t remove_prop(window_handle window, const char* name);

brush_handle create_solid_brush(color_ref color);
bool delete_object(brush_handle brush);
color_ref set_text_color(dc_handle dc, color_ref color);  // return the previous colour
color_ref set_bk_color(dc_handle dc, color_ref color);

// A font of the given height in logical units (negative: character height).
font_handle create_font(int height, const char* face);

constexpr uintptr_t idc_arrow = 0x7F00;
constexpr uintptr_t idc_wait = 0x7F02;
cursor_handle load_cursor(instance_handle instance, uintptr_t id);
cursor_handle set_cursor(cursor_handle cursor);  // returns the previous one
icon_handle load_icon(instance_handle instance, const char* name);

// ---- menus -------------------------------------------------------------
constexpr uint32_t mf_string = 0x0000;
constexpr uint32_t mf_bycommand = 0x0000;
constexpr uint32_t mf_byposition = 0x0400;
constexpr uint32_t mf_unchecked = 0x0000;
constexpr uint32_t mf_checked = 0x0008;

menu_handle get_menu(window_handle window);
menu_handle get_sub_menu(menu_handle menu, int position);  // none when not a popup
int get_menu_item_count(menu_handle menu);                 // -1 for no menu
bool delete_menu(menu_handle menu, uint32_t item, uint32_t flags);
bool append_menu(menu_handle menu, uint32_t flags, uint32_t command, const char* text);
// The item's command, or 0xFFFFFFFF for a popup or no item.
uint32_t get_menu_item_id(menu_handle menu, int position);
std::string get_menu_string(menu_handle menu, uint32_t item, uint32_t flags);
// The commands first..last of the menu (searched through its popups) form
// a radio group: `check` shows the round mark, the others none. False when
// `check` is not one of the menu's commands. By command only.
bool check_menu_radio_item(menu_handle menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags);
// mf_checked when the item shows a mark, mf_unchecked when not, 0xFFFFFFFF
// when there is no such item.
uint32_t get_menu_state(menu_handle menu, uint32_t item, uint32_t flags);

// ---- dialogs -----------------------------------------------------------
// TRUE (1) when the message was handled, FALSE (0) otherwise; the brush
// for wm_ctlcolor.
using dialog_procedure = lresult (*)(window_handle dialog, uint32_t message, wparam w, lparam l);

enum class control_kind : uint8_t {
    static_text,     // left-aligned
    centered_text,
    edit,            // single line
    multiline_edit,
    check_box,       // automatic
    radio_button,    // automatic, exclusive within its group
    push_button,
    drop_down_list,  // one entry chosen from a list (cb_ messages); no typing
};

constexpr uint32_t cs_group = 0x0001;        // starts a group (radio buttons, tab stops)
constexpr uint32_t cs_readonly = 0x0002;
constexpr uint32_t cs_hscroll = 0x0004;      // scrolls horizontally
constexpr uint32_t cs_border = 0x0008;

// Positions and sizes in dialog units.
struct control_template {
    int id;
    control_kind kind;
    const char* text;
    int x, y, width, height;
    uint32_t flags;
};

struct dialog_template {
    int id;
    const char* caption;
    const char* font_face;
    int font_points;
    int x, y, width, height;
    bool minimize_box, maximize_box;
    std::span<const control_template> controls;  // in tab order
};

// Modal: returns the value given to end_dialog, -1 on failure.
int dialog_box(instance_handle instance, const dialog_template& dialog, window_handle owner, dialog_procedure procedure);
bool end_dialog(window_handle dialog, int result);
window_handle get_dlg_item(window_handle dialog, int id);
int get_dlg_item_text(window_handle dialog, int id, char* buffer, int size);
bool set_dlg_item_text(window_handle dialog, int id, const char* text);
// A 16-bit number: *translated is false when the text is not one (the
// result is then 0), also when it is beyond -32768..32767 (signed) or
// 0..65535 (unsigned).
int32_t get_dlg_item_int(window_handle dialog, int id, bool* translated, bool is_signed);
bool set_dlg_item_int(window_handle dialog, int id, int32_t value, bool is_signed);
bool check_dlg_button(window_handle dialog, int id, unsigned check);
unsigned is_dlg_button_checked(window_handle dialog, int id);
lresult send_dlg_item_message(window_handle dialog, int id, uint32_t message, wparam w, lparam l);

// ---- message boxes -----------------------------------------------------
constexpr uint32_t mb_ok = 0x0000;
constexpr uint32_t mb_okcancel = 0x0001;  // returns idok or idcancel
constexpr uint32_t mb_typemask = 0x000F;
constexpr uint32_t mb_iconhand = 0x0010;
constexpr uint32_t mb_iconquestion = 0x0020;
constexpr uint32_t mb_iconexclamation = 0x0030;
constexpr uint32_t mb_iconasterisk = 0x0040;
constexpr uint32_t mb_iconmask = 0x00F0;

// A null caption shows the system's default caption, "Error".
int message_box(window_handle owner, const char* text, const char* caption, uint32_t flags);

// ---- file dialogs ------------------------------------------------------
constexpr uint32_t ofn_overwriteprompt = 0x0002;
constexpr uint32_t ofn_pathmustexist = 0x0800;

struct file_filter {
    const char* description;
    const char* pattern;
};

struct open_file_name {
    window_handle owner = window_handle::none;
    std::span<const file_filter> filters;
    int filter_index = 1;
    std::string file;  // in: the name proposed ("" none); out: the chosen path, whole
    const char* title = nullptr;
    uint32_t flags = 0;
    const char* default_extension = nullptr;
};

// True with ofn.file set when the user chose a file; false when cancelled.
bool get_open_file_name(open_file_name& ofn);
bool get_save_file_name(open_file_name& ofn);

// ---- help --------------------------------------------------------------
constexpr uint32_t help_index = 3;
bool win_help(window_handle window, const char* help_file, uint32_t command, uintptr_t data);

// ---- printing ----------------------------------------------------------
// The profile: section "windows", key "device" names the default printer
// as "device,driver,port".
int get_profile_string(const char* section, const char* key, const char* default_value, char* buffer, int size);

dc_handle create_dc(const char* driver, const char* device, const char* port, const void* init_data);
bool delete_dc(dc_handle dc);

// A value below 32 is an error code.
module_handle load_library(const char* file);
bool free_library(module_handle module);
using far_procedure = void (*)();
far_procedure get_proc_address(module_handle module, const char* name);
// The driver's exported "DEVICEMODE": its own set-up dialog.
using device_mode_procedure = void (*)(window_handle window, module_handle driver, const char* device, const char* port);

constexpr int newframe = 1;
constexpr int startdoc = 10;
constexpr int enddoc = 11;
constexpr int getphyspagesize = 12;

struct page_point {
    int16_t x, y;
};

// A negative result is a failure.
int escape(dc_handle dc, int escape_number, int in_count, const void* in_data, void* out_data);

struct text_metric {
    int16_t height;
    int16_t ascent;
    int16_t descent;
    int16_t internal_leading;
    int16_t external_leading;
    int16_t ave_char_width;
};
bool get_text_metrics(dc_handle dc, text_metric& metrics);
bool text_out(dc_handle dc, int x, int y, const char* text, int length);

constexpr uint32_t pd_returndc = 0x0100;
constexpr uint32_t pd_printsetup = 0x0040;
constexpr uint32_t pd_nopagenums = 0x0008;
constexpr uint32_t pd_noselection = 0x0004;

// The printer a dialog chose, as the profile entry would name it.
struct device_names {
    std::string driver;
    std::string device;
    std::string port;
};

struct print_dlg_record {
    uint32_t struct_size = 0;
    window_handle owner = window_handle::none;
    device_names names;       // filled by the dialog
    dc_handle dc = dc_handle::none;
    uint32_t flags = 0;
};

// True when the user chose OK; otherwise comm_dlg_extended_error tells
// why (0: cancelled).
bool print_dialog(print_dlg_record& record);
uint32_t comm_dlg_extended_error();
