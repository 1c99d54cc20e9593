// The resources of tab: the menu bar TABMENU and the dialog templates of
// the Option Panel and Display Chord, with their controls in tab order.
#pragma once

#include "windows/platform/platform.h"

extern const menu_template tab_menu;
extern const dialog_template option_panel_dialog;  // 112 "Option Panel"
extern const dialog_template chord_dialog;         // 100 "Display Chord"
