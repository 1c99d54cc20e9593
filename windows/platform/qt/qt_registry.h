// Inside the Qt layer: the handles and what stands behind them.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "windows/platform/platform.h"
#include "windows/platform/platform_rules.h"

class QMenu;
class QMenuBar;
class QPrinter;
class QPainter;

struct qt_window {
    QPointer<QWidget> widget;
    QPointer<QWidget> client;  // a top-level window's client area
    std::string class_name;
    window_procedure procedure = nullptr;
    dialog_procedure dialog_proc = nullptr;
    window_handle parent = window_handle::none;
    int id = 0;
    control_kind kind = control_kind::static_text;
    uint32_t flags = 0;
    bool is_control = false;
    window_properties props;
    menu_handle menu = menu_handle::none;
    std::vector<window_handle> controls;
};

struct qt_menu {
    QPointer<QMenuBar> bar;
    QPointer<QMenu> menu;
    window_handle owner = window_handle::none;
};

struct qt_dc {
    color_ref text = 0x000000;
    color_ref background = 0xFFFFFF;
    QPrinter* printer = nullptr;   // owned by the dc when `owns_printer`
    bool owns_printer = false;
    QPainter* painter = nullptr;   // owned; from STARTDOC to ENDDOC
    QFont font;
    std::string device;
    bool page_started = false;
    // A job into a PDF file is written under a temporary name beside it and
    // takes the file's name only once it proved whole.
    std::string pdf_target;
    std::string pdf_temporary;
};

uintptr_t new_qt_handle();
qt_window* find_qt_window(window_handle window);
std::map<uintptr_t, qt_window>& qt_windows();
window_handle register_qt_window(QWidget* widget, qt_window record);
void forget_qt_window(window_handle window);
qt_dc* find_qt_dc(dc_handle dc);
std::map<uintptr_t, qt_dc>& qt_dcs();

// Text of the core (8-bit, CR LF line ends) to and from Qt's: each byte
// is the Latin-1 character of its value (a lone CR or LF one of the
// private use area), so every byte comes back as it was; a character no
// byte stands for comes back as '?', counted in `unheld`.
QString view_text_to_qt(const char* text);
std::string view_text_from_qt(const QString& text, size_t* unheld = nullptr);
class QPlainTextEdit;
QString raw_view_text(const QPlainTextEdit& view);
// Messages and file names as the file system spells them (UTF-8), or as
// Latin-1 when they are no UTF-8.
QString file_name_text(const char* text);
QString latin1(const char* text);

// Asks the window's colour owner (its parent, or a dialog itself) for the
// colours through wm_ctlcolor and paints the widget in them.
void apply_window_colors(window_handle window);
// The same for a window and all its children.
void apply_colors_deep(window_handle window);

// The menu bar of a window class's menu template, for the frame `owner`:
// its commands go to the owner's procedure, and `handle` is the bar's.
QMenuBar* build_menu_bar(const menu_template& resource, window_handle owner, QWidget* parent, menu_handle& handle);

QWidget* parent_widget_for(window_handle owner);
lresult qt_control_message(qt_window& control, uint32_t message, wparam w, lparam l);
QFont font_for(font_handle font);
