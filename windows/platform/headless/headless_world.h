// Inside the headless layer: the one world that the layer's files share.
// It holds every window, control, menu, brush, font and device context
// handed out, the messages posted, the answers a test queued and the
// records of what the user saw; headless_reset replaces it with a fresh one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "windows/platform/headless/headless.h"
#include "windows/platform/platform.h"
#include "windows/platform/platform_rules.h"

namespace headless {

struct hl_window {
    std::string class_name;
    std::string text;
    uint32_t style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int client_width = 0, client_height = 0;
    window_handle parent = window_handle::none;
    int id = 0;
    window_procedure procedure = nullptr;
    dialog_procedure dialog_proc = nullptr;
    bool is_dialog = false;
    bool is_control = false;
    bool visible = false;
    window_properties props;
    menu_handle menu = menu_handle::none;
    font_handle font = font_handle::none;
    // text views and edit fields
    bool is_edit = false;
    bool read_only = false;
    size_t sel_start = 0, sel_end = 0;
    std::string undo_text;
    bool has_undo = false;
    size_t unheld = 0;  // characters typed that read as '?'

    // dialog controls
    control_kind kind = control_kind::static_text;
    uint32_t flags = 0;
    unsigned check = 0;
    std::vector<std::string> entries;  // a drop-down list's
    int selected = -1;
    // dialogs
    bool ended = false;
    int result = 0;
    size_t record = 0;
    std::vector<window_handle> controls;
    // painting
    bool dirty = false;
    painted_colors colors{};
};

struct hl_menu_item {
    std::string text;
    uint32_t command;
    menu_handle popup;
    bool checked = false;
};

struct hl_dc {
    color_ref text = 0x000000;
    color_ref background = 0xFFFFFF;
    bool printer = false;
    std::string device;
    headless_printer info;
    std::optional<size_t> job;
    int text_outs = 0;
};

struct posted_message {
    window_handle window;
    uint32_t message;
    wparam w;
    lparam l;
};

struct print_answer {
    bool ok;
    device_names printer;
    uint32_t error;
};

struct world {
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
    std::deque<int> box_answers;
    std::deque<std::optional<std::string>> file_answers;
    std::vector<shown_file_dialog> file_dialogs;
    std::deque<std::function<void(window_handle)>> dialog_sessions;
    std::vector<shown_dialog> dialogs;
    std::vector<help_request> help;
    std::string clipboard;
    std::vector<cursor_handle> cursors;
    cursor_handle cursor = cursor_handle{idc_arrow};
    int busy_works = 0;
    bool busy = false;
    bool cancel_next_work = false;  // Escape "pressed" as the next cancellable work starts
    bool quit = false;
    int quit_code = 0;
    std::deque<std::function<void()>> user_actions;
    bool fail_register = false;
    std::string fail_create;
    std::string profile_device;
    std::map<std::string, headless_printer> drivers;
    std::set<int> failing_escapes;
    int failing_text_out = 0;
    bool fail_dc = false;
    std::deque<print_answer> print_answers;
    uint32_t extended_error = 0;
    std::vector<print_job> jobs;
    std::vector<std::string> device_modes;
};

world& the_world();
uintptr_t new_handle();
hl_window* find_window(window_handle window);
// Window classes, driver files and profile keys are named without regard to case.
bool same_name(std::string_view a, std::string_view b);
// The window and its children are painted again at the next drain.
void mark_dirty(window_handle window);
// What follows every step a test plays: ended dialogs go, then the posted
// messages and repaints run.
void after_user_action();
// A menu of the world built from a template's items, its popups with it;
// and its removal, popups and all (none: nothing).
menu_handle build_menu(std::span<const menu_item_template> items);
void destroy_menu(menu_handle menu);

}  // namespace headless
