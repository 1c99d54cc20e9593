// The resources of tab: the menu bar TABMENU and the dialog templates of
// the Option Panel, Display Chord and the Arrange menu's Tuning, Capo,
// Suggest and Instrument, with their controls in tab order.
#pragma once

#include "windows/platform/platform.h"

extern const menu_template tab_menu;
extern const dialog_template option_panel_dialog;  // 112 "Option Panel"
extern const dialog_template chord_dialog;         // 100 "Display Chord"
extern const dialog_template tuning_dialog;        // 200 "Tuning"
extern const dialog_template capo_dialog;          // 201 "Capo"
extern const dialog_template suggest_dialog;       // 202 "Suggest"
extern const dialog_template instrument_dialog;    // 203 "Instrument"
