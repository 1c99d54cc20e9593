// Menus of the headless layer: the bar and popups built from the class's
// menu template as lists of items in the world, and the model's menu calls
// on them.
#include "windows/platform/headless/headless_world.h"

using namespace headless;

namespace {

// The pointer leads into the world's own list, so changes made through it are changes to the menu.
// It must not be used after that menu is destroyed.
std::vector<hl_menu_item>* find_menu(menu_handle menu)
{
    auto& menus = the_world().menus;
    auto it = menus.find(static_cast<uintptr_t>(menu));
    return it == menus.end() ? nullptr : &it->second;
}

}  // namespace

namespace headless {

// Works from the inside out: a popup is built as a menu of its own, and its item keeps only the
// handle. An item whose template has an empty popup list becomes a plain command.
menu_handle build_menu(std::span<const menu_item_template> items)
{
    uintptr_t handle = new_handle();
    std::vector<hl_menu_item> built;
    for (const auto& item : items) {
        menu_handle popup = item.popup.empty() ? menu_handle::none : build_menu(item.popup);
        built.push_back({item.text, item.command, popup});
    }
    the_world().menus[handle] = std::move(built);
    return menu_handle{handle};
}

// Takes the popups below it along, at any depth. An unknown handle does nothing.
void destroy_menu(menu_handle menu)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return;
    // The items are copied because erasing the entry frees the list, and the popup handles in it
    // are still needed for the recursion.
    std::vector<hl_menu_item> copy = *items;
    the_world().menus.erase(static_cast<uintptr_t>(menu));
    for (const auto& item : copy)
        if (item.popup != menu_handle::none)
            destroy_menu(item.popup);
}

}  // namespace headless

menu_handle get_menu(window_handle window)
{
    hl_window* win = find_window(window);
    return win == nullptr ? menu_handle::none : win->menu;
}

// A plain command item gives menu_handle::none, just as a bad menu or position does.
menu_handle get_sub_menu(menu_handle menu, int position)
{
    auto* items = find_menu(menu);
    if (items == nullptr || position < 0 || static_cast<size_t>(position) >= items->size())
        return menu_handle::none;
    return (*items)[static_cast<size_t>(position)].popup;
}

// An unknown menu gives -1, which keeps it apart from an empty one with 0.
int get_menu_item_count(menu_handle menu)
{
    auto* items = find_menu(menu);
    return items == nullptr ? -1 : static_cast<int>(items->size());
}

namespace {

// An item by command, searched through the popups as well.
hl_menu_item* find_item(menu_handle menu, uint32_t command, menu_handle* holder)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return nullptr;
    for (auto& item : *items) {
        // An item that opens a popup is never matched by its own command, only searched through.
        // `holder` receives the menu whose list contains the item, which may be a popup far below
        // the starting menu.
        if (item.popup == menu_handle::none && item.command == command) {
            *holder = menu;
            return &item;
        }
        if (item.popup != menu_handle::none)
            if (hl_menu_item* found = find_item(item.popup, command, holder))
                return found;
    }
    return nullptr;
}

}  // namespace

// A position counts only within `menu` itself, while a command is looked for in its popups too.
bool delete_menu(menu_handle menu, uint32_t item, uint32_t flags)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return false;
    if ((flags & mf_byposition) != 0) {
        if (item >= items->size())
            return false;
        // The popup goes first, since erasing the item loses the only handle the item kept to it.
        destroy_menu((*items)[item].popup);
        items->erase(items->begin() + static_cast<long>(item));
        return true;
    }
    menu_handle holder = menu_handle::none;
    hl_menu_item* found = find_item(menu, item, &holder);
    if (found == nullptr)
        return false;
    auto* list = find_menu(holder);
    // `found` points into this list's storage, so its distance from data() is its index: 2 for the
    // third item.
    list->erase(list->begin() + (found - list->data()));
    return true;
}

// The flags are ignored: what is added is a plain command at the end, with null text taken as
// empty.
bool append_menu(menu_handle menu, uint32_t, uint32_t command, const char* text)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return false;
    items->push_back({text != nullptr ? text : "", command, menu_handle::none});
    return true;
}

// 0xFFFFFFFF stands for a popup as well as for a bad menu or position, so a caller cannot tell
// these apart by the result.
uint32_t get_menu_item_id(menu_handle menu, int position)
{
    auto* items = find_menu(menu);
    if (items == nullptr || position < 0 || static_cast<size_t>(position) >= items->size())
        return 0xFFFFFFFFu;
    const auto& item = (*items)[static_cast<size_t>(position)];
    return item.popup != menu_handle::none ? 0xFFFFFFFFu : item.command;
}

// An item that is not found gives the same empty string as an item without text.
std::string get_menu_string(menu_handle menu, uint32_t item, uint32_t flags)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return {};
    if ((flags & mf_byposition) != 0)
        return item < items->size() ? (*items)[item].text : std::string{};
    menu_handle holder = menu_handle::none;
    hl_menu_item* found = find_item(menu, item, &holder);
    return found == nullptr ? std::string{} : found->text;
}

namespace {

// The items of `menu` and its popups whose commands lie in first..last.
void collect_items(menu_handle menu, uint32_t first, uint32_t last, std::vector<hl_menu_item*>& found)
{
    auto* items = find_menu(menu);
    if (items == nullptr)
        return;
    for (auto& item : *items) {
        // A popup's own command is not compared with the range, even if it would fall inside it.
        // Both ends of the range count.
        if (item.popup != menu_handle::none)
            collect_items(item.popup, first, last, found);
        else if (item.command >= first && item.command <= last)
            found.push_back(&item);
    }
}

}  // namespace

// Everything is checked before anything changes, so a false result leaves the old marks. With
// first 10, last 12 and check 11, items 10 and 12 lose their mark, 11 gets it and 13 is left
// alone.
bool check_menu_radio_item(menu_handle menu, uint32_t first, uint32_t last, uint32_t check, uint32_t)
{
    menu_handle holder = menu_handle::none;
    if (find_item(menu, check, &holder) == nullptr || check < first || check > last)
        return false;
    std::vector<hl_menu_item*> group;
    collect_items(menu, first, last, group);
    // Clearing and setting happen in one pass, and the group may be spread over several popups.
    // Should two items share the checked command, both are marked.
    for (hl_menu_item* item : group)
        item->checked = item->command == check;
    return true;
}

uint32_t get_menu_state(menu_handle menu, uint32_t item, uint32_t flags)
{
    const hl_menu_item* found = nullptr;
    if ((flags & mf_byposition) != 0) {
        auto* items = find_menu(menu);
        if (items != nullptr && item < items->size())
            found = &(*items)[item];
    } else {
        menu_handle holder = menu_handle::none;
        found = find_item(menu, item, &holder);
    }
    // The failure value differs from both states, so a missing item is not mistaken for an
    // unchecked one.
    if (found == nullptr)
        return 0xFFFFFFFFu;
    return found->checked ? mf_checked : mf_unchecked;
}
