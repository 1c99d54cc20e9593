// Menus on the Windows API: the bar built from the class's menu template,
// and the model's menu calls on the system's own menus.
#include "windows/platform/win32/win32_layer.h"

namespace {

void append_items(HMENU menu, std::span<const menu_item_template> items)
{
    for (const menu_item_template& item : items) {
        // An item with a popup of its own opens that popup, and its command is not used.
        if (!item.popup.empty()) {
            HMENU popup = CreatePopupMenu();
            append_items(popup, item.popup);
            // From here on the popup belongs to the menu above it and is destroyed along with it.
            AppendMenuA(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), item.text);
        } else {
            AppendMenuA(menu, MF_STRING, item.command, item.text);
        }
    }
}

// The popup (this menu or one below it) that holds the command.
HMENU holder_of(HMENU menu, UINT command)
{
    // The count is -1 for a handle that is no menu, so the loop does not run and the result is
    // null.
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Popups are searched in depth and in order, so the first match wins. They are told apart
        // first because GetMenuItemID gives them no command of their own.
        if (HMENU popup = GetSubMenu(menu, i); popup != nullptr) {
            if (HMENU found = holder_of(popup, command); found != nullptr)
                return found;
        } else if (GetMenuItemID(menu, i) == command) {
            return menu;
        }
    }
    return nullptr;
}

// Visits every item below the menu, so a group may be spread over several popups. With first 10,
// last 12 and check 11, items 10 and 12 lose their mark, 11 gets it, and other commands are left
// alone.
void mark_group(HMENU menu, UINT first, UINT last, UINT check)
{
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU popup = GetSubMenu(menu, i); popup != nullptr) {
            mark_group(popup, first, last, check);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id < first || id > last)
            continue;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE;
        // Reads type and state first, so that writing them back keeps the other bits, such as a
        // greyed state.
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        info.fType |= MFT_RADIOCHECK;
        info.fState = (info.fState & ~static_cast<UINT>(MFS_CHECKED)) | (id == check ? MFS_CHECKED : 0u);
        SetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    }
}

// The bar of a window is redrawn after a change; a popup is drawn when it opens.
BOOL CALLBACK redraw_if_bar(HWND window, LPARAM menu)
{
    // Only a window whose bar is this very menu matches; for the handle of a popup nothing is
    // redrawn.
    if (GetMenu(window) == reinterpret_cast<HMENU>(menu))
        DrawMenuBar(window);
    // TRUE goes on to the next window, as more than one can be looked at.
    return TRUE;
}

void redraw_bar_of(HMENU menu)
{
    // Reaches only top-level windows of the calling thread, so menu changes must be made on the
    // thread that owns the window.
    EnumThreadWindows(GetCurrentThreadId(), &redraw_if_bar, reinterpret_cast<LPARAM>(menu));
}

}  // namespace

HMENU build_menu_bar(const menu_template& resource)
{
    HMENU bar = CreateMenu();
    append_items(bar, resource.items);
    return bar;
}

menu_handle get_menu(window_handle window) { return to_handle(GetMenu(to_hwnd(window))); }

menu_handle get_sub_menu(menu_handle menu, int position) { return to_handle(GetSubMenu(to_hmenu(menu), position)); }

int get_menu_item_count(menu_handle menu) { return GetMenuItemCount(to_hmenu(menu)); }

bool delete_menu(menu_handle menu, uint32_t item, uint32_t flags)
{
    HMENU native = to_hmenu(menu);
    // A position counts within the given menu alone, while a command may lie deeper, so native
    // moves to the popup that holds it.
    if ((flags & mf_byposition) == 0) {
        // By command, wherever it is below this menu.
        native = holder_of(native, item);
        if (native == nullptr)
            return false;
    }
    bool deleted = DeleteMenu(native, item, (flags & mf_byposition) != 0 ? MF_BYPOSITION : MF_BYCOMMAND) != 0;
    // Takes the menu as given, not native: when a command is deleted from a popup, the bar is
    // still the menu the window knows.
    redraw_bar_of(to_hmenu(menu));
    return deleted;
}

bool append_menu(menu_handle menu, uint32_t flags, uint32_t command, const char* text)
{
    // MF_POPUP is masked out because with it the system would take the command number for a menu
    // handle.
    bool appended = AppendMenuA(to_hmenu(menu), flags & ~static_cast<uint32_t>(MF_POPUP), command, text) != 0;
    redraw_bar_of(to_hmenu(menu));
    return appended;
}

uint32_t get_menu_item_id(menu_handle menu, int position) { return GetMenuItemID(to_hmenu(menu), position); }

std::string get_menu_string(menu_handle menu, uint32_t item, uint32_t flags)
{
    HMENU native = to_hmenu(menu);
    UINT by = (flags & mf_byposition) != 0 ? MF_BYPOSITION : MF_BYCOMMAND;
    // With no buffer the call only returns the length. MF_BYCOMMAND looks into popups by itself,
    // so holder_of is not needed here.
    int length = GetMenuStringA(native, item, nullptr, 0, by);
    if (length <= 0)
        return {};
    // One more for the closing zero, which the resize below drops again: "&Open" needs 6
    // characters and ends as 5.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    length = GetMenuStringA(native, item, text.data(), length + 1, by);
    text.resize(static_cast<size_t>(length > 0 ? length : 0));
    return text;
}

bool check_menu_radio_item(menu_handle menu, uint32_t first, uint32_t last, uint32_t check, uint32_t)
{
    HMENU native = to_hmenu(menu);
    // Checked before anything is changed: marking with a command that is out of range or absent
    // would clear the whole group and leave no item chosen.
    if (check < first || check > last || holder_of(native, check) == nullptr)
        return false;
    mark_group(native, first, last, check);
    return true;
}

uint32_t get_menu_state(menu_handle menu, uint32_t item, uint32_t flags)
{
    HMENU native = to_hmenu(menu);
    if ((flags & mf_byposition) == 0)
        native = holder_of(native, item);
    // Either the command was not found or the menu itself was null; the answer is the system's own
    // value for a missing item.
    if (native == nullptr)
        return 0xFFFFFFFFu;
    UINT state = GetMenuState(native, item, (flags & mf_byposition) != 0 ? MF_BYPOSITION : MF_BYCOMMAND);
    if (state == 0xFFFFFFFFu)
        return state;
    // Only the check mark is reported; greyed and other state bits are dropped.
    return (state & MF_CHECKED) != 0 ? mf_checked : mf_unchecked;
}
