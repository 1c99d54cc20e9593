// Inside the Windows API layer of platform.h: handles are the system's own
// (a window_handle is the HWND, a font_handle the HFONT, a dc_handle the
// HDC, ...), and the model's window and dialog procedures run behind two
// bridges that turn the system's messages into the model's few
// conventions: WM_CREATE's create_struct, one wm_ctlcolor for the
// system's WM_CTLCOLOR* family, wm_command with the command or control id
// alone (control notifications other than a click are not passed on),
// and em_setsel with -1 or any value past the end meaning the end.
#pragma once

#include <windows.h>

#include <string>

#include "windows/platform/platform.h"

inline HWND to_hwnd(window_handle window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }
inline window_handle to_handle(HWND window) { return window_handle{reinterpret_cast<uintptr_t>(window)}; }
inline HMENU to_hmenu(menu_handle menu) { return reinterpret_cast<HMENU>(static_cast<uintptr_t>(menu)); }
inline menu_handle to_handle(HMENU menu) { return menu_handle{reinterpret_cast<uintptr_t>(menu)}; }
inline HDC to_hdc(dc_handle dc) { return reinterpret_cast<HDC>(static_cast<uintptr_t>(dc)); }
inline dc_handle to_handle(HDC dc) { return dc_handle{reinterpret_cast<uintptr_t>(dc)}; }

// Whether the system's message belongs to the WM_CTLCOLOR* family.
inline bool is_ctlcolor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// Whether a WM_COMMAND goes on to the model: a menu command, or a click
// of a button (check boxes and radio buttons among them). Edits and lists
// tell of every change; the model reads them when it needs them.
inline bool passes_command(WPARAM w, LPARAM l) { return l == 0 || HIWORD(w) == BN_CLICKED; }

// The menu bar of a window class's menu template.
HMENU build_menu_bar(const menu_template& resource);

// A message for a control of the system (an EDIT, BUTTON, STATIC or
// COMBOBOX): em_setsel as the model means it, the rest as it is.
LRESULT control_message(HWND control, UINT message, WPARAM w, LPARAM l, bool post);

// The whole text of a window.
std::string window_text(HWND window);

// Latin-1 to UTF-16, byte by byte.
std::wstring widen(const char* text);
