// Window classes and windows, the model's window procedure behind the
// system's, messages and the loop, properties, brushes, colours, fonts,
// cursors and icons on the Windows API.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "windows/platform/platform_rules.h"
#include "windows/platform/win32/win32_layer.h"

namespace {

// Puts the model's windows on top of the system's. register_class gives the model's classes one
// system procedure, class_bridge, and keeps the model's own procedure in a map by class name; the
// bridge copies it into each window as that is made and then hands it the messages in the model's
// terms. A class of the model's must therefore be registered before create_window names it.
// Messages from the model go straight to its own windows and dialogs, but through control_message
// to the system's controls. Long work runs on a second thread while wait_for_work keeps the
// windows painting.
struct class_record {
    window_procedure procedure = nullptr;
    // Not owned: the template has to outlive the class, since create_window reads it anew for each
    // window.
    const menu_template* menu = nullptr;
};

// By class name, as the model registered it (names compare without case,
// as the system's do).
std::map<std::string, class_record>& classes()
{
    static std::map<std::string, class_record> records;
    return records;
}

std::string lowered(const char* text)
{
    std::string name = text != nullptr ? text : "";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The pointer stays good while more classes are added, because a std::map does not move its
// entries. Null means that the model did not register the class.
const class_record* class_of(const char* name)
{
    auto it = classes().find(lowered(name));
    return it == classes().end() ? nullptr : &it->second;
}

// What stands in a window's user data is called as a procedure, so nothing else may be stored
// there for these classes. Until class_bridge fills it the slot is zero, which comes back as null.
window_procedure procedure_of(HWND window)
{
    return reinterpret_cast<window_procedure>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// The system's window procedure of every class the model registers.
LRESULT CALLBACK class_bridge(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // WM_NCCREATE comes before WM_CREATE, so the procedure is in place when the model hears of the
    // creation. What the system sends earlier still, such as WM_GETMINMAXINFO, finds none and
    // takes the default path below. Later messages need no look-up by name.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
        char name[256] = {};
        GetClassNameA(window, name, sizeof name);
        if (const class_record* record = class_of(name); record != nullptr)
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record->procedure));
        (void)create;
        return DefWindowProcA(window, message, w, l);
    }
    window_procedure procedure = procedure_of(window);
    if (procedure == nullptr)
        return DefWindowProcA(window, message, w, l);
    const window_handle self = to_handle(window);
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(l);
        // Lives on this stack frame, so the model may use it only during wm_create. The
        // procedure's result goes back to the system, where -1 ends the creation and
        // CreateWindowExA returns null.
        create_struct model{instance_handle{reinterpret_cast<uintptr_t>(create->hInstance)},
                            to_handle(create->hwndParent), create->lpszName};
        return procedure(self, wm_create, 0, reinterpret_cast<lparam>(&model));
    }
    if (is_ctlcolor(message)) {
        // w is still the device context and l the control. A result of 0 means that the model has
        // no brush for it and the system's colours are used; another value must be a brush that
        // lives on while the control paints.
        lresult brush = procedure(self, wm_ctlcolor, w, l);
        return brush != 0 ? brush : DefWindowProcA(window, message, w, l);
    }
    if (message == WM_COMMAND) {
        if (!passes_command(w, l))
            return DefWindowProcA(window, message, w, l);
        // Only the low word, the id, is handed on; the notification code in the high word and the
        // control's handle in l end here. For w = 0x00010065 the model sees 0x65.
        return procedure(self, wm_command, LOWORD(w), 0);
    }
    // The last message a window gets. With the slot emptied, is_model_window no longer holds for
    // it, while the copy in `procedure` still delivers this message.
    if (message == WM_NCDESTROY)
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return procedure(self, message, w, l);
}

bool is_model_window(HWND window) { return procedure_of(window) != nullptr; }

// The dialogs' bridge keeps the model's procedure in this property.
bool is_model_dialog(HWND window) { return GetPropA(window, "quintaro_dialog") != nullptr; }

const char* system_face(const char* face)
{
    // The raster Courier of Windows has three sizes; its TrueType
    // namesake has them all.
    if (face == nullptr || lowered(face) == "courier")
        return "Courier New";
    return face;
}

}  // namespace

// Each byte becomes the code unit of the same number, whatever the system's code page. The step
// through unsigned char matters above 127: 0xE9 gives 0x00E9, where a signed char would widen to
// 0xFFE9.
std::wstring widen(const char* text)
{
    std::wstring wide;
    for (const char* p = text != nullptr ? text : ""; *p != 0; ++p)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return wide;
}

std::string window_text(HWND window)
{
    int length = GetWindowTextLengthA(window);
    // One more than the length, for the terminator: "abc" needs 4 places, of which 3 are kept. The
    // reported length may exceed the text, so the count really copied sets the final size.
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    int got = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

// The selection is clamped to the text the control has now; a posted one may meet another text on
// arrival. When sent, the result is the control's answer; when posted, only whether the message
// was queued.
LRESULT control_message(HWND control, UINT message, WPARAM w, LPARAM l, bool post)
{
    if (message == em_setsel) {
        text_selection selection =
            clamp_selection(w, l, static_cast<size_t>(std::max(GetWindowTextLengthA(control), 0)));
        w = static_cast<WPARAM>(selection.start);
        l = static_cast<LPARAM>(selection.end);
    }
    if (post)
        return PostMessageA(control, message, w, l);
    return SendMessageA(control, message, w, l);
}

bool register_class(const window_class& wc)
{
    if (wc.class_name == nullptr || wc.procedure == nullptr)
        return false;
    WNDCLASSA native{};
    native.style = wc.style;
    native.lpfnWndProc = &class_bridge;
    native.hInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(wc.instance));
    native.hIcon = reinterpret_cast<HICON>(static_cast<uintptr_t>(wc.icon));
    native.hCursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(wc.cursor));
    native.hbrBackground = reinterpret_cast<HBRUSH>(wc.background);
    native.lpszClassName = wc.class_name;
    if (RegisterClassA(&native) == 0)
        return false;
    // Entered only once the system has taken the class, so a refused registration, such as a name
    // already in use, leaves the earlier record alone.
    classes()[lowered(wc.class_name)] = {wc.procedure, wc.menu};
    return true;
}

window_handle create_window(const char* class_name, const char* title, uint32_t style, int x, int y, int width,
                            int height, window_handle parent, int child_id, instance_handle instance)
{
    // The system has one argument for two things, a child's id or a top-level window's menu. So
    // child_id counts only with ws_child, and a child does not get its class's menu.
    HMENU menu = nullptr;
    const class_record* record = class_of(class_name);
    if ((style & ws_child) != 0)
        menu = reinterpret_cast<HMENU>(static_cast<intptr_t>(child_id));
    else if (record != nullptr && record->menu != nullptr)
        menu = build_menu_bar(*record->menu);
    // The text view has the sunken edge of the system's own editors.
    DWORD extended = record == nullptr && lowered(class_name) == "edit" ? WS_EX_CLIENTEDGE : 0;
    HWND window = CreateWindowExA(extended, class_name, title, style, x, y, width, height, to_hwnd(parent), menu,
                                  reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(instance)), nullptr);
    // A window destroys its own menu, but with no window made the menu is still ours. A child's
    // value is only an id and must not reach DestroyMenu.
    if (window == nullptr && menu != nullptr && (style & ws_child) == 0)
        DestroyMenu(menu);
    return to_handle(window);
}

bool destroy_window(window_handle window) { return DestroyWindow(to_hwnd(window)) != 0; }

bool show_window(window_handle window, int show)
{
    // ShowWindow tells whether the window was visible before, not whether the call worked, so the
    // result comes from this check.
    if (!IsWindow(to_hwnd(window)))
        return false;
    ShowWindow(to_hwnd(window), show);
    return true;
}

bool update_window(window_handle window) { return UpdateWindow(to_hwnd(window)) != 0; }

bool move_window(window_handle window, int x, int y, int width, int height, bool repaint)
{
    return MoveWindow(to_hwnd(window), x, y, width, height, repaint) != 0;
}

window_handle set_focus(window_handle window) { return to_handle(SetFocus(to_hwnd(window))); }

window_handle get_focus() { return to_handle(GetFocus()); }

bool invalidate_rect(window_handle window, bool erase)
{
    // The children too: their colours come from this window's wm_ctlcolor.
    UINT flags = RDW_INVALIDATE | RDW_ALLCHILDREN | (erase ? RDW_ERASE : 0u);
    return RedrawWindow(to_hwnd(window), nullptr, nullptr, flags) != 0;
}

lresult send_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    HWND target = to_hwnd(window);
    if (!IsWindow(target))
        return 0;
    if (is_model_window(target) || is_model_dialog(target))
        return SendMessageA(target, message, w, l);
    return control_message(target, message, w, l, false);
}

bool post_message(window_handle window, uint32_t message, wparam w, lparam l)
{
    HWND target = to_hwnd(window);
    if (!IsWindow(target))
        return false;
    if (is_model_window(target) || is_model_dialog(target))
        return PostMessageA(target, message, w, l) != 0;
    return control_message(target, message, w, l, true) != 0;
}

lresult def_window_proc(window_handle window, uint32_t message, wparam w, lparam l)
{
    return DefWindowProcA(to_hwnd(window), message, w, l);
}

void post_quit_message(int exit_code) { PostQuitMessage(exit_code); }

int run_message_loop()
{
    MSG message{};
    int got = 0;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error, and both end the loop. After a quit,
    // `message` still holds it, with the exit code in wParam.
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return got < 0 ? -1 : static_cast<int>(message.wParam);
}

bool set_window_text(window_handle window, const char* text)
{
    return SetWindowTextA(to_hwnd(window), text != nullptr ? text : "") != 0;
}

int get_window_text(window_handle window, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = 0;
    return GetWindowTextA(to_hwnd(window), buffer, size);
}

int get_window_text_length(window_handle window) { return GetWindowTextLengthA(to_hwnd(window)); }

// The window's text is kept in the system's ANSI code page: a character
// typed into it that the code page has no byte for reads as '?'.
int count_unheld_characters(window_handle window)
{
    HWND native = to_hwnd(window);
    int length = GetWindowTextLengthW(native);
    if (length <= 0)
        return 0;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(std::max(GetWindowTextW(native, text.data(), length + 1), 0)));
    int unheld = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character.
        int units = IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]) ? 2 : 1;
        char bytes[8];
        BOOL defaulted = FALSE;
        // WC_NO_BEST_FIT_CHARS keeps the system from quietly putting in a look-alike, which would
        // count as held. One character goes in at a time because `defaulted` does not tell how
        // many had no byte.
        int got = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data() + i, units, bytes, sizeof bytes,
                                      nullptr, &defaulted);
        if (got <= 0 || defaulted)
            ++unheld;
        i += static_cast<size_t>(units - 1);
    }
    return unheld;
}

bool set_prop(window_handle window, const char* name, uintptr_t value)
{
    return SetPropA(to_hwnd(window), name, reinterpret_cast<HANDLE>(value)) != 0;
}

uintptr_t get_prop(window_handle window, const char* name)
{
    return reinterpret_cast<uintptr_t>(GetPropA(to_hwnd(window), name));
}

uintptr_t remove_prop(window_handle window, const char* name)
{
    return reinterpret_cast<uintptr_t>(RemovePropA(to_hwnd(window), name));
}

brush_handle create_solid_brush(color_ref color)
{
    return brush_handle{reinterpret_cast<uintptr_t>(CreateSolidBrush(color))};
}

bool delete_object(brush_handle brush)
{
    return DeleteObject(reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(brush))) != 0;
}

color_ref set_text_color(dc_handle dc, color_ref color) { return SetTextColor(to_hdc(dc), color); }

color_ref set_bk_color(dc_handle dc, color_ref color) { return SetBkColor(to_hdc(dc), color); }

font_handle create_font(int height, const char* face)
{
    // A height of 0 would leave the size to the system, so -12 is used; a negative height measures
    // the characters, a positive one the whole cell. The fixed pitch keeps columns of text under
    // each other.
    HFONT font = CreateFontA(height != 0 ? height : -12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                             system_face(face));
    return font_handle{reinterpret_cast<uintptr_t>(font)};
}

cursor_handle load_cursor(instance_handle instance, uintptr_t id)
{
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(instance));
    HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(id));
    return cursor_handle{reinterpret_cast<uintptr_t>(cursor)};
}

cursor_handle set_cursor(cursor_handle cursor)
{
    HCURSOR previous = SetCursor(reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(cursor)));
    return cursor_handle{reinterpret_cast<uintptr_t>(previous)};
}

int visible_columns(window_handle view)
{
    HWND native = to_hwnd(view);
    RECT area{};
    if (!GetClientRect(native, &area))
        return 0;
    HDC dc = GetDC(native);
    if (dc == nullptr)
        return 0;
    // A fresh device context has the system font, so the control's own is selected before
    // measuring and the old one put back before the release.
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(native, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    bool measured = GetTextMetricsA(dc, &metrics) != 0;
    SelectObject(dc, before);
    ReleaseDC(native, dc);
    if (!measured || metrics.tmAveCharWidth <= 0)
        return 0;
    // The client area leaves out the scroll bars already; the margins
    // are the control's own.
    LRESULT margins = SendMessageA(native, EM_GETMARGINS, 0, 0);
    // The left margin is in the low word, the right one in the high word. An area 600 wide with
    // margins of 4 and 4 and characters of 8 gives (600 - 8) / 8 = 74 columns. A view narrower
    // than its margins gives 0, as a failure does, and view_width turns that into 80.
    int width = (area.right - area.left) - LOWORD(margins) - HIWORD(margins);
    return std::max(0, width) / metrics.tmAveCharWidth;
}

namespace {

// Shared by the waiting thread and the working one. It lives in wait_for_work's stack frame, so
// that frame has to last until the thread is done; the flag is atomic because one thread sets it
// while the other reads it.
struct busy_work {
    const std::function<void(const std::atomic<bool>&)>* work;
    std::atomic<bool> cancelled{false};
};

DWORD WINAPI run_busy(void* argument)
{
    auto* w = static_cast<busy_work*>(argument);
    (*w->work)(w->cancelled);
    return 0;
}

// What a busy window may still do: paint, and hear from the system. Keys,
// clicks (in the frame too, so no Close) and menu choices are dropped.
bool is_input(const MSG& message)
{
    // Only posted messages come to this test. What is sent goes to the window procedure inside
    // PeekMessageA itself.
    UINT m = message.message;
    return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) || m == WM_COMMAND || m == WM_SYSCOMMAND;
}

// `work` on a thread of its own under the wait cursor, the window painting
// meanwhile; with `escape_cancels`, Escape sets the flag the work watches.
// Whether it was cancelled.
bool wait_for_work(const std::function<void(const std::atomic<bool>&)>& work, bool escape_cancels)
{
    HCURSOR wait = LoadCursorA(nullptr, MAKEINTRESOURCEA(idc_wait));
    HCURSOR before = SetCursor(wait);
    busy_work w{&work};
    HANDLE thread = CreateThread(nullptr, 0, &run_busy, &w, 0, nullptr);
    if (thread == nullptr) {
        // Without a second thread the work runs here: no Escape is seen meanwhile, so the result
        // is false.
        work(w.cancelled);
    } else {
        // A quit that arrives meanwhile is posted again for the loop that
        // called us.
        bool quit = false;
        WPARAM quit_code = 0;
        // WAIT_OBJECT_0 + 1 means that messages are waiting, and the thread's end gives
        // WAIT_OBJECT_0 and leaves the loop. QS_ALLINPUT covers sent messages too, so the work can
        // send to a window of this thread without both waiting for each other.
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
            MSG message{};
            // The queue is emptied before the next wait, since messages that a peek has already
            // looked over do not wake it.
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quit = true;
                    quit_code = message.wParam;
                } else if (escape_cancels && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
                    // Only asks the work to stop; the wait goes on until it returns. The result
                    // thus tells that Escape was pressed, even if the work finished all the same.
                    w.cancelled = true;
                } else if (!is_input(message)) {
                    DispatchMessageA(&message);
                }
                SetCursor(wait);
            }
        }
        CloseHandle(thread);
        if (quit)
            PostQuitMessage(static_cast<int>(quit_code));
    }
    SetCursor(before);
    return w.cancelled;
}

}  // namespace

void run_busy_work(const std::function<void()>& work)
{
    wait_for_work([&work](const std::atomic<bool>&) { work(); }, false);
}

bool run_cancellable_work(const std::function<void(const std::atomic<bool>& cancelled)>& work)
{
    return wait_for_work(work, true);
}

icon_handle load_icon(instance_handle instance, const char* name)
{
    HICON icon = LoadIconA(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(instance)), name);
    return icon_handle{reinterpret_cast<uintptr_t>(icon)};
}
