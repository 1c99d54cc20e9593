// Menus on Qt: the bar built from the class's menu template, its popups
// under menu handles of their own, and the model's menu calls on them.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "windows/platform/qt/qt_registry.h"

namespace {

// Each record stands for either a bar or a popup, with the other pointer null. The pointers turn
// null when Qt destroys the widget, so a handle can outlive its menu; go through find_menu, which
// checks this.
std::map<uintptr_t, qt_menu> menus;

uintptr_t register_menu(qt_menu record)
{
    uintptr_t handle = new_qt_handle();
    menus[handle] = record;
    return handle;
}

// The action carries its command twice: in its data, where the lookups below read it, and in the
// connection, which sends it to the owner. The connection captures the window's handle and not a
// pointer, so it holds nothing that could dangle.
QAction* add_command(QMenu* menu, const QString& text, uint32_t command, window_handle owner)
{
    QAction* action = menu->addAction(text);
    action->setData(QVariant::fromValue(static_cast<qulonglong>(command)));
    QObject::connect(action, &QAction::triggered, [owner, command] { send_message(owner, wm_command, command, 0); });
    return action;
}

void add_menu_items(QMenu* menu, std::span<const menu_item_template> items, window_handle owner)
{
    for (const auto& item : items) {
        if (!item.popup.empty()) {
            QMenu* popup = menu->addMenu(latin1(item.text));
            // The returned handle is dropped on purpose: handle_of_menu finds it again by the
            // popup's pointer. A popup that is not registered could not be reached through
            // get_sub_menu.
            register_menu({nullptr, popup, owner});
            add_menu_items(popup, item.popup, owner);
        } else {
            add_command(menu, latin1(item.text), item.command, owner);
        }
    }
}

// A menu that closes gives the keys back to the window, as the menus of a
// desktop do: Alt or Alt+letter, then Escape, leaves the bar holding the
// focus in Qt, and the view would take no key until clicked.
void give_focus_back(window_handle owner)
{
    // The zero timer waits until the current event is done, because aboutToHide comes while the
    // popup is still closing. If another popup is open by then, the user has just moved along the
    // bar and the focus stays there.
    QTimer::singleShot(0, [owner] {
        QWidget* focus = QApplication::focusWidget();
        if (QApplication::activePopupWidget() != nullptr)
            return;
        // The focus is taken back only from nothing, the bar or a menu, so a dialog the chosen
        // command opened keeps it. The owner is looked up again because it may have been destroyed
        // before the timer fired.
        if (focus == nullptr || qobject_cast<QMenuBar*>(focus) != nullptr || qobject_cast<QMenu*>(focus) != nullptr)
            if (find_qt_window(owner) != nullptr)
                send_message(owner, wm_setfocus, 0, 0);
    });
}

}  // namespace

QMenuBar* build_menu_bar(const menu_template& resource, window_handle owner, QWidget* parent, menu_handle& handle)
{
    auto* bar = new QMenuBar(parent);
    // This keeps the bar inside the window on desktops that would otherwise move it to a global
    // menu bar.
    bar->setNativeMenuBar(false);
    handle = menu_handle{register_menu({bar, nullptr, owner})};
    for (const auto& item : resource.items) {
        QMenu* popup = bar->addMenu(latin1(item.text));
        register_menu({nullptr, popup, owner});
        add_menu_items(popup, item.popup, owner);
        // Connecting the top-level popups is enough, since leaving a nested popup for good closes
        // the one it hangs from too.
        QObject::connect(popup, &QMenu::aboutToHide, [owner] { give_focus_back(owner); });
    }
    // Alt alone, then Escape: no popup opened, but the bar took the focus.
    QObject::connect(qApp, &QApplication::focusChanged, bar, [bar, owner](QWidget*, QWidget* now) {
        if (now == bar)
            QTimer::singleShot(0, bar, [bar, owner] {
                // The state is checked again once the event is over. A bar the user is walking
                // with the keys has an active action and keeps the focus; one without it merely
                // holds the keys.
                if (QApplication::focusWidget() == bar && QApplication::activePopupWidget() == nullptr &&
                    bar->activeAction() == nullptr)
                    give_focus_back(owner);
            });
    });
    return bar;
}
namespace {

// Returns null for an unknown handle and for one whose widget is gone, so callers can rely on one
// of the two pointers being alive. The result points into the map, where adding other menus does
// not move it.
qt_menu* find_menu(menu_handle menu)
{
    auto it = menus.find(static_cast<uintptr_t>(menu));
    if (it == menus.end() || (it->second.bar.isNull() && it->second.menu.isNull()))
        return nullptr;
    return &it->second;
}

QList<QAction*> actions_of(const qt_menu& menu)
{
    return menu.bar ? menu.bar->actions() : menu.menu->actions();
}

// The popup must not be null: a bar's record has a null menu pointer and would match. get_sub_menu
// checks this before it calls.
menu_handle handle_of_menu(const QMenu* popup)
{
    for (auto& [handle, record] : menus)
        if (record.menu == popup)
            return menu_handle{handle};
    return menu_handle::none;
}

// An action without data reads as command 0, so popups and separators are ruled out first;
// otherwise a search for 0 would find them.
bool is_command(const QAction* action, uint32_t command)
{
    return action->menu() == nullptr && !action->isSeparator() && action->data().toULongLong() == command;
}

// Searches depth first in display order and returns the first match. On success holder is the bar
// or popup that directly contains the action, which may lie below the menu asked; on failure it is
// left untouched.
QAction* find_command(const qt_menu& menu, uint32_t command, QWidget** holder)
{
    QWidget* widget = menu.bar ? static_cast<QWidget*>(menu.bar.data()) : static_cast<QWidget*>(menu.menu.data());
    for (QAction* action : actions_of(menu)) {
        if (is_command(action, command)) {
            *holder = widget;
            return action;
        }
        if (QMenu* popup = action->menu()) {
            // A temporary record, never registered, lets the same function search the popup.
            qt_menu inner{nullptr, popup, menu.owner};
            if (QAction* found = find_command(inner, command, holder))
                return found;
        }
    }
    return nullptr;
}
// The item a call names: by its position in this menu, or by its command
// in this menu or a popup below it.
QAction* named_item(const qt_menu& menu, uint32_t item, uint32_t flags)
{
    if ((flags & mf_byposition) != 0) {
        QList<QAction*> actions = actions_of(menu);
        return item < static_cast<uint32_t>(actions.size()) ? actions[static_cast<int>(item)] : nullptr;
    }
    QWidget* holder = nullptr;
    return find_command(menu, item, &holder);
}

}  // namespace

menu_handle get_menu(window_handle window)
{
    qt_window* record = find_qt_window(window);
    return record == nullptr ? menu_handle::none : record->menu;
}

menu_handle get_sub_menu(menu_handle menu, int position)
{
    qt_menu* record = find_menu(menu);
    if (record == nullptr)
        return menu_handle::none;
    QList<QAction*> actions = actions_of(*record);
    if (position < 0 || position >= actions.size() || actions[position]->menu() == nullptr)
        return menu_handle::none;
    return handle_of_menu(actions[position]->menu());
}

int get_menu_item_count(menu_handle menu)
{
    qt_menu* record = find_menu(menu);
    // A bad handle gives -1, which keeps it apart from an empty menu with 0 items.
    return record == nullptr ? -1 : static_cast<int>(actions_of(*record).size());
}

bool delete_menu(menu_handle menu, uint32_t item, uint32_t flags)
{
    qt_menu* record = find_menu(menu);
    if (record == nullptr)
        return false;
    QAction* action = nullptr;
    QWidget* holder = nullptr;
    // By position the item belongs to this very menu; by command it may sit in a popup further
    // down, so find_command reports the holder.
    if ((flags & mf_byposition) != 0) {
        QList<QAction*> actions = actions_of(*record);
        if (item >= static_cast<uint32_t>(actions.size()))
            return false;
        action = actions[static_cast<int>(item)];
        holder = record->bar ? static_cast<QWidget*>(record->bar.data()) : record->menu.data();
    } else {
        action = find_command(*record, item, &holder);
    }
    if (action == nullptr)
        return false;
    holder->removeAction(action);
    delete action;
    return true;
}

bool append_menu(menu_handle menu, uint32_t, uint32_t command, const char* text)
{
    qt_menu* record = find_menu(menu);
    if (record == nullptr)
        return false;
    // On a popup the new item goes through add_command, so choosing it sends its command just like
    // an item from the template.
    if (record->menu)
        add_command(record->menu, latin1(text), command, record->owner);
    else
        record->bar->addAction(latin1(text))->setData(QVariant::fromValue(static_cast<qulonglong>(command)));
    return true;
}

uint32_t get_menu_item_id(menu_handle menu, int position)
{
    qt_menu* record = find_menu(menu);
    if (record == nullptr)
        return 0xFFFFFFFFu;
    QList<QAction*> actions = actions_of(*record);
    if (position < 0 || position >= actions.size() || actions[position]->menu() != nullptr)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(actions[position]->data().toULongLong());
}

std::string get_menu_string(menu_handle menu, uint32_t item, uint32_t flags)
{
    qt_menu* record = find_menu(menu);
    if (record == nullptr)
        return {};
    QAction* action = named_item(*record, item, flags);
    // The text keeps its ampersand, as in "&Quit", and goes back to Latin-1, matching the way the
    // template's texts came in.
    return action == nullptr ? std::string{} : action->text().toLatin1().toStdString();
}

namespace {

void collect_commands(const QList<QAction*>& actions, uint32_t first, uint32_t last, QList<QAction*>& found)
{
    // Both ends of the range count, and popups are entered, so a group may be spread over several
    // menus.
    for (QAction* action : actions) {
        if (QMenu* popup = action->menu())
            collect_commands(popup->actions(), first, last, found);
        else if (!action->isSeparator() && action->data().toULongLong() >= first &&
                 action->data().toULongLong() <= last)
            found.push_back(action);
    }
}

}  // namespace

bool check_menu_radio_item(menu_handle menu, uint32_t first, uint32_t last, uint32_t check, uint32_t)
{
    qt_menu* record = find_menu(menu);
    // A command outside the range, or one no item has, is refused before a mark changes. For
    // example, with 10 to 12 and check 11, item 11 gets the mark and 10 and 12 lose theirs.
    if (record == nullptr || check < first || check > last)
        return false;
    QWidget* holder = nullptr;
    QAction* chosen = find_command(*record, check, &holder);
    if (chosen == nullptr)
        return false;
    QList<QAction*> group;
    collect_commands(actions_of(*record), first, last, group);
    // An exclusive group only for the round mark: the window procedure
    // sets the marks again after every command.
    QActionGroup* marks = chosen->actionGroup();
    // The group made by an earlier call is used again, so repeated calls don't pile up groups. A
    // new one is owned by the menu that holds the chosen item.
    if (marks == nullptr) {
        marks = new QActionGroup(holder);
        marks->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    for (QAction* action : group) {
        // The items must be checkable before the last loop, because Qt ignores setChecked on an
        // action that is not.
        action->setCheckable(true);
        if (action->actionGroup() != marks)
            marks->addAction(action);
    }
    for (QAction* action : group)
        action->setChecked(action == chosen);
    return true;
}

uint32_t get_menu_state(menu_handle menu, uint32_t item, uint32_t flags)
{
    qt_menu* record = find_menu(menu);
    if (record == nullptr)
        return 0xFFFFFFFFu;
    QAction* action = named_item(*record, item, flags);
    if (action == nullptr)
        return 0xFFFFFFFFu;
    // An item that was never made checkable reads as unchecked, so 0xFFFFFFFF is left to mean that
    // no such item or menu was found.
    return action->isChecked() ? mf_checked : mf_unchecked;
}
