// The resources of tab: the menu bar TABMENU and the dialog templates.
#pragma once

#include "windows/platform/platform.h"

extern const menu_template tab_menu;
