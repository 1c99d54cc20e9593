// The main window of tab: start-up, the window procedure WNDPROC with its
// command table, the three display fonts, the colour scheme and the
// cursors. Runs on either window-system layer.
//
// A window or dialog owns the brush kept in its "bkbrush" property and
// deletes it when it is destroyed or the brush is replaced.
#pragma once

#include <cstdint>

#include "windows/platform/platform.h"

extern window_handle main_window;
extern window_handle edit_window;  // also the owner of report_error's boxes
extern instance_handle app_instance;
extern font_handle font_small, font_medium, font_huge;
extern color_ref text_color, back_color;
extern cursor_handle wait_cursor, arrow_cursor;

// The colours of the Colors menu, in its order.
constexpr color_ref color_black = 0x000000;
constexpr color_ref color_white = 0xFFFFFF;
constexpr color_ref color_cyan = 0xFFFF00;
constexpr color_ref color_wheat = 0xB3DEF5;
constexpr color_ref color_yellow = 0x00FFFF;
extern const color_ref menu_colors[5];

constexpr const char main_window_title[] = "QUINTARO for Windows v1.9";
constexpr const char help_file_name[] = "ZARVO.HLP";

// The most text a run may write into the temporary file.
constexpr uint64_t tab_output_limit = uint64_t{1} << 30;

// Everything up to the message loop (the temporary folder, the run's
// output limit, the window); 1 when the window is up, 0 when start-up
// failed.
int16_t init_application(instance_handle instance, int show);
// The whole program: start-up, the file named on the command line (null
// or "" for none) opened as Open Midifile opens it, then the message loop;
// its exit value. The temporary folder goes when the loop ends.
int tab_main(instance_handle instance, int show, const char* file = nullptr);

lresult WNDPROC(window_handle window, uint32_t message, wparam w, lparam l);

// The brush discipline shared by the main window and the dialogs.
void set_background_brush(window_handle window, color_ref color);  // replaces and deletes the old one
void delete_background_brush(window_handle window);
lresult answer_ctlcolor(window_handle window, wparam dc);
