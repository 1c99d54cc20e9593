// The Option Panel (dialog 112): every click changes `tab_options` at
// once, and the panel closes only through its Close button once both
// values are in range. The next Open converts with the new settings.
#pragma once

#include <cstdint>

#include "windows/platform/platform.h"

extern int16_t panel_open;  // 1 while the panel is open

lresult OPTION_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam l);
// Sets every control from `tab_options`; nothing while the panel is closed.
void fill_option_panel(window_handle dialog);
void open_option_panel();
