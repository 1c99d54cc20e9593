// How each kind of control of a dialog template is made on the Windows
// API: its system class and styles. Both the in-memory templates of
// win32_dialogs.cpp and the resource script tab.rc follow it (a test of
// tests/windows reads tab.rc against the model's templates with it), so
// this header spells the system's numbers itself and needs no <windows.h>.
#pragma once

#include <cstdint>

#include "windows/platform/platform.h"

namespace win32_style {

constexpr uint32_t child = 0x40000000, visible = 0x10000000, tab_stop = 0x00010000, group = 0x00020000;
constexpr uint32_t border = 0x00800000, vscroll = 0x00200000, hscroll = 0x00100000;
constexpr uint32_t ss_left = 0x0000, ss_center = 0x0001;
constexpr uint32_t es_left = 0x0000, es_multiline = 0x0004, es_autovscroll = 0x0040, es_autohscroll = 0x0080,
                   es_readonly = 0x0800;
constexpr uint32_t bs_pushbutton = 0x0000, bs_autocheckbox = 0x0003, bs_autoradiobutton = 0x0009;
constexpr uint32_t cbs_dropdownlist = 0x0003;
// Dialogs: DS_SETFONT, DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU,
// and the minimize and maximize boxes.
constexpr uint32_t ds_setfont = 0x0040, ds_modalframe = 0x0080, popup = 0x80000000, caption = 0x00C00000,
                   sysmenu = 0x00080000, minimize_box = 0x00020000, maximize_box = 0x00010000;

// The predefined classes' atoms in a template.
enum class control_class : uint16_t { button = 0x0080, edit = 0x0081, static_text = 0x0082, combo_box = 0x0085 };

constexpr const char* class_name(control_class c)
{
    switch (c) {
    case control_class::button:
        return "BUTTON";
    case control_class::edit:
        return "EDIT";
    case control_class::static_text:
        return "STATIC";
    case control_class::combo_box:
        return "COMBOBOX";
    }
    return "STATIC";
}

constexpr control_class class_of(control_kind kind)
{
    switch (kind) {
    case control_kind::static_text:
    case control_kind::centered_text:
        return control_class::static_text;
    case control_kind::edit:
    case control_kind::multiline_edit:
        return control_class::edit;
    case control_kind::drop_down_list:
        return control_class::combo_box;
    case control_kind::check_box:
    case control_kind::radio_button:
    case control_kind::push_button:
        return control_class::button;
    }
    return control_class::static_text;
}

constexpr bool takes_focus(control_kind kind)
{
    return kind != control_kind::static_text && kind != control_kind::centered_text;
}

// Every control that takes the focus is a tab stop, in the template's
// order; cs_group starts a group (of radio buttons, say).
constexpr uint32_t style_of(const control_template& item)
{
    uint32_t style = child | visible;
    if ((item.flags & cs_group) != 0)
        style |= group;
    if (takes_focus(item.kind))
        style |= tab_stop;
    if ((item.flags & cs_border) != 0)
        style |= border;
    switch (item.kind) {
    case control_kind::static_text:
        return style | ss_left;
    case control_kind::centered_text:
        return style | ss_center;
    case control_kind::edit:
        style |= es_left;
        if ((item.flags & cs_hscroll) != 0)
            style |= es_autohscroll;
        return (item.flags & cs_readonly) != 0 ? style | es_readonly : style;
    case control_kind::multiline_edit:
        style |= es_multiline | es_autovscroll | vscroll;
        if ((item.flags & cs_hscroll) != 0)
            style |= es_autohscroll | hscroll;
        return (item.flags & cs_readonly) != 0 ? style | es_readonly : style;
    case control_kind::check_box:
        return style | bs_autocheckbox;
    case control_kind::radio_button:
        return style | bs_autoradiobutton;
    case control_kind::push_button:
        return style | bs_pushbutton;
    case control_kind::drop_down_list:
        return style | cbs_dropdownlist | vscroll;
    }
    return style;
}

// A drop-down list's height in a template is that of the list it opens.
constexpr int list_height = 100;
constexpr int template_height(const control_template& item)
{
    return item.kind == control_kind::drop_down_list ? item.height + list_height : item.height;
}

constexpr uint32_t dialog_style(const dialog_template& dialog)
{
    uint32_t style = ds_setfont | ds_modalframe | popup | caption | sysmenu;
    if (dialog.minimize_box)
        style |= minimize_box;
    if (dialog.maximize_box)
        style |= maximize_box;
    return style;
}

}  // namespace win32_style
