// Modal dialogs on the Windows API: from the program's resources where
// they have the template's number (the resource script has dialogs 100
// and 112), else from a template built in memory out of the model's own;
// the model's dialog procedure behind the system's, and the calls on
// dialog items.
#include <cstring>
#include <string>
#include <vector>

#include "windows/platform/platform_rules.h"
#include "windows/platform/win32/win32_control_styles.h"
#include "windows/platform/win32/win32_layer.h"

namespace {

// The window property in which each dialog keeps its own model procedure, so several dialogs can
// be open at once.
constexpr char procedure_property[] = "quintaro_dialog";

dialog_procedure procedure_of(HWND dialog)
{
    return reinterpret_cast<dialog_procedure>(GetPropA(dialog, procedure_property));
}

INT_PTR CALLBACK dialog_bridge(HWND dialog, UINT message, WPARAM w, LPARAM l)
{
    // The procedure arrives as the creation parameter of dialog_box and must be stored before the
    // lookup below. Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no property and
    // get the system's default handling.
    if (message == WM_INITDIALOG)
        SetPropA(dialog, procedure_property, reinterpret_cast<HANDLE>(l));
    dialog_procedure procedure = procedure_of(dialog);
    if (procedure == nullptr)
        return FALSE;
    const window_handle self = to_handle(dialog);
    // The model gets 0 for l, since the system's value is only the procedure pointer that
    // dialog_box passed in.
    if (message == WM_INITDIALOG)
        return procedure(self, wm_initdialog, w, 0);
    if (is_ctlcolor(message))
        return procedure(self, wm_ctlcolor, w, l);
    // An edit's EN_CHANGE has a control in l and 0x0300 in the high word, so it stops here. A
    // click of button 1 arrives as plain 1.
    if (message == WM_COMMAND)
        return passes_command(w, l) ? procedure(self, wm_command, LOWORD(w), 0) : FALSE;
    // The last message a window gets, so the property is removed here and not earlier, while the
    // procedure may still be needed. The model is not told of it.
    if (message == WM_NCDESTROY) {
        RemovePropA(dialog, procedure_property);
        return FALSE;
    }
    return procedure(self, message, w, l);
}

// A DLGTEMPLATE with its items, as the system reads it from a resource.
class template_writer {
public:
    void word(uint16_t value) { bytes.push_back(value); }
    void dword(uint32_t value)
    {
        // Low half first, as a DWORD lies in memory: 0x80C800C0 becomes 0x00C0, then 0x80C8.
        word(static_cast<uint16_t>(value & 0xFFFF));
        word(static_cast<uint16_t>(value >> 16));
    }
    void text(const char* value)
    {
        for (wchar_t c : widen(value))
            word(static_cast<uint16_t>(c));
        word(0);
    }
    void align() // items start on a DWORD
    {
        // The vector counts 16-bit words, so an odd count means the end is off a DWORD boundary:
        // 11 words are padded to 12.
        if (bytes.size() % 2 != 0)
            word(0);
    }
    // Valid only while the writer lives and nothing more is written, as growing the vector can
    // move the words.
    const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes.data()); }

private:
    std::vector<uint16_t> bytes;
};

// Writes the fields in the fixed order the system reads them. There are no field names or offsets
// in the result, so a field left out or swapped shifts the meaning of all that follow.
template_writer build_template(const dialog_template& dialog)
{
    template_writer out;
    out.dword(win32_style::dialog_style(dialog));
    out.dword(0);
    // Must equal the number of items written by the loop below, as the system reads exactly that
    // many.
    out.word(static_cast<uint16_t>(dialog.controls.size()));
    out.word(static_cast<uint16_t>(dialog.x));
    out.word(static_cast<uint16_t>(dialog.y));
    out.word(static_cast<uint16_t>(dialog.width));
    out.word(static_cast<uint16_t>(dialog.height));
    out.word(0);  // no menu
    out.word(0);  // the dialog class
    out.text(dialog.caption);
    // Point size and face are expected here only because dialog_style sets ds_setfont.
    out.word(static_cast<uint16_t>(dialog.font_points));
    out.text(dialog.font_face);
    for (const control_template& item : dialog.controls) {
        // The texts before it vary in length, so each item has to be aligned anew.
        out.align();
        out.dword(win32_style::style_of(item));
        out.dword(0);
        out.word(static_cast<uint16_t>(item.x));
        out.word(static_cast<uint16_t>(item.y));
        out.word(static_cast<uint16_t>(item.width));
        // A drop-down list 12 units high is written as 112, to leave room for its opened list.
        out.word(static_cast<uint16_t>(win32_style::template_height(item)));
        out.word(static_cast<uint16_t>(item.id));
        // Says that a class atom follows instead of a class name, such as 0x0080 for a button.
        out.word(0xFFFF);
        out.word(static_cast<uint16_t>(win32_style::class_of(item.kind)));
        out.text(item.text);
        out.word(0);  // no creation data
    }
    return out;
}

}  // namespace

int dialog_box(instance_handle instance, const dialog_template& dialog, window_handle owner, dialog_procedure procedure)
{
    // The same -1 that a dialog the system fails to create gives. Without a procedure the bridge
    // would ignore every message.
    if (procedure == nullptr)
        return -1;
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(instance));
    if (module == nullptr)
        module = GetModuleHandleA(nullptr);
    const LPARAM model = reinterpret_cast<LPARAM>(procedure);
    INT_PTR result = -1;
    if (FindResourceA(module, MAKEINTRESOURCEA(dialog.id), MAKEINTRESOURCEA(5)) != nullptr) {  // RT_DIALOG
        result = DialogBoxParamA(module, MAKEINTRESOURCEA(dialog.id), to_hwnd(owner), &dialog_bridge, model);
    } else {
        // Has to outlive the call below, which returns only once the dialog is closed.
        template_writer built = build_template(dialog);
        result = DialogBoxIndirectParamA(module, built.data(), to_hwnd(owner), &dialog_bridge, model);
    }
    return static_cast<int>(result);
}

// The result given here becomes the return value of dialog_box.
bool end_dialog(window_handle dialog, int result) { return EndDialog(to_hwnd(dialog), result) != 0; }

window_handle get_dlg_item(window_handle dialog, int id) { return to_handle(GetDlgItem(to_hwnd(dialog), id)); }

// The model's own reading of a number (blanks, sign, 16 bits), not the
// system's, which takes 32-bit values.
int32_t get_dlg_item_int(window_handle dialog, int id, bool* translated, bool is_signed)
{
    HWND control = GetDlgItem(to_hwnd(dialog), id);
    int32_t value = 0;
    // A missing control and text that is no number both give false. As the return value is then 0,
    // only translated tells failure from a real 0.
    bool ok = control != nullptr && parse_dialog_int(window_text(control), is_signed, value);
    if (translated != nullptr)
        *translated = ok;
    return ok ? value : 0;
}

bool set_dlg_item_int(window_handle dialog, int id, int32_t value, bool is_signed)
{
    // Unsigned, -1 is written as "4294967295".
    std::string text = is_signed ? std::to_string(value) : std::to_string(static_cast<uint32_t>(value));
    return SetDlgItemTextA(to_hwnd(dialog), id, text.c_str()) != 0;
}

bool check_dlg_button(window_handle dialog, int id, unsigned check)
{
    // Any nonzero check means checked, so 2 does not give the greyed third state.
    return CheckDlgButton(to_hwnd(dialog), id, check != 0 ? BST_CHECKED : BST_UNCHECKED) != 0;
}

unsigned is_dlg_button_checked(window_handle dialog, int id)
{
    // A greyed third state reads as 0, like an unchecked button.
    return IsDlgButtonChecked(to_hwnd(dialog), id) == BST_CHECKED ? 1 : 0;
}

lresult send_dlg_item_message(window_handle dialog, int id, uint32_t message, wparam w, lparam l)
{
    return send_message(get_dlg_item(dialog, id), message, w, l);
}
