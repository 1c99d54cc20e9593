// The Qt 6 Widgets layer of platform.h: the real program. A menu item
// calls the window procedure with its command; dialogs are QDialogs built
// from their templates; message boxes, file dialogs, the print dialogs and
// the help viewer are Qt's.
#pragma once

#include "windows/platform/platform.h"

class QWidget;

// Makes the QApplication unless one exists (a test may have made its own).
void start_qt_platform(int& argc, char** argv);

// The widget behind a handle (null when there is none), and back.
QWidget* widget_of(window_handle window);
window_handle handle_of(const QWidget* widget);
