/*
 * Keeps pop-up menus as lists of items in one mutex-guarded state and simulates the user picking
 * from them. A menu is created, filled item by item and then tracked; tracking takes a snapshot of
 * the items, gets a choice from the queue or else from the handler, and resolves it against that
 * snapshot. The outcome is recorded for the driver and then returned or posted to the owner.
 * Submenus are separate entries that a parent item refers to by handle, so reading and destroying
 * a menu both recurse.
 */
#include "platform/menus.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/desktop_windows.h"
#include "platform/detail/message_queues.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"
#include "platform/messages.h"

namespace {

struct item {
  UINT flags;
  // With MF_POPUP in flags this holds the submenu's handle, otherwise the command id. Check the
  // flag before reading it.
  UINT_PTR id;
  std::wstring text;
};

struct menu_state {
  std::mutex mutex;
  std::map<HMENU, std::vector<item>> menus;
  // Never set back by reset_menus, so a handle kept from before a reset does not come to name a
  // newer menu. CreatePopupMenu adds the step first, which makes the first handle 0x30010.
  std::uintptr_t next = 0x30000;
  std::deque<platform::driver::menu_choice> choices;
  // Shared so that TrackPopupMenu can keep its own reference and run the handler unlocked, even if
  // it is replaced or reset meanwhile.
  std::shared_ptr<std::function<platform::driver::menu_choice(const platform::driver::shown_menu&)>> handler;
  std::vector<platform::driver::shown_menu> shown;
};

menu_state& state() {
  static menu_state s;
  return s;
}

using platform::detail::injected;

// Copies the menu and its submenus into a tree that no longer depends on the state. The caller
// must hold the mutex. An unknown handle, such as a submenu destroyed on its own, gives an empty
// list.
std::vector<platform::driver::menu_item> items_of(menu_state& s, HMENU menu) {
  std::vector<platform::driver::menu_item> out;
  auto it = s.menus.find(menu);
  if (it == s.menus.end()) return out;
  for (const auto& i : it->second) {
    platform::driver::menu_item m{};
    m.separator = (i.flags & MF_SEPARATOR) != 0;
    m.popup = (i.flags & MF_POPUP) != 0;
    m.grayed = (i.flags & (MF_GRAYED | MF_DISABLED)) != 0;
    m.checked = (i.flags & MF_CHECKED) != 0;
    m.text = i.text;
    if (m.popup)
      m.submenu = items_of(s, reinterpret_cast<HMENU>(i.id));
    else if (!m.separator)
      m.id = static_cast<UINT>(i.id);
    out.push_back(std::move(m));
  }
  return out;
}

void destroy(menu_state& s, HMENU menu) {
  auto it = s.menus.find(menu);
  if (it == s.menus.end()) return;
  // The items are moved out because erasing the entry would destroy them. Erasing before the
  // recursion also means that a submenu reached twice is simply not found the second time.
  const auto items = std::move(it->second);
  s.menus.erase(it);
  for (const auto& i : items)
    if (i.flags & MF_POPUP) destroy(s, reinterpret_cast<HMENU>(i.id));
}

bool pickable(const platform::driver::menu_item& m) { return !m.separator && !m.popup && !m.grayed; }

// The id the choice picks, or 0 with the reason it cannot be picked.
UINT resolve(const std::vector<platform::driver::menu_item>& items, const platform::driver::menu_choice& choice,
             std::string& refused) {
  // A path takes precedence over a command id. Each step must equal an item's whole text as it was
  // appended.
  if (!choice.path.empty()) {
    const std::vector<platform::driver::menu_item>* level = &items;
    for (std::size_t step = 0; step < choice.path.size(); ++step) {
      const std::wstring text = platform::detail::utf8_to_units(choice.path[step]);
      const platform::driver::menu_item* found = nullptr;
      // The loop does not stop at a match, so among items with the same text the last one counts.
      for (const auto& m : *level)
        if (!m.separator && m.text == text) found = &m;
      if (!found) {
        refused = "no item \"" + choice.path[step] + "\"";
        return 0;
      }
      if (found->grayed) {
        refused = "\"" + choice.path[step] + "\" is greyed";
        return 0;
      }
      const bool last = step + 1 == choice.path.size();
      // Every step but the last must open a submenu, and the last must not. For the path "File",
      // "Exit", "File" has to be a popup and "Exit" a plain item.
      if (last != !found->popup) {
        refused = "\"" + choice.path[step] + (last ? "\" opens a submenu" : "\" has no submenu");
        return 0;
      }
      if (last) return found->id;
      level = &found->submenu;
    }
    return 0;
  }
  // An empty path with command 0 stands for closing the menu: nothing is picked and no refusal is
  // noted.
  if (choice.command == 0) return 0;
  // By id: the item must be reachable through submenus that open.
  std::function<const platform::driver::menu_item*(const std::vector<platform::driver::menu_item>&)> search =
      [&](const std::vector<platform::driver::menu_item>& level) -> const platform::driver::menu_item* {
    for (const auto& m : level) {
      if (m.popup && !m.grayed)
        if (auto* inner = search(m.submenu)) return inner;
      // Greyed items match too, so that the refusal can say "is greyed" instead of "no item". The
      // search is depth-first, and the first match wins.
      if (!m.popup && !m.separator && m.id == choice.command) return &m;
    }
    return nullptr;
  };
  const auto* found = search(items);
  if (!found) {
    refused = "no item " + std::to_string(choice.command) + " that opens";
    return 0;
  }
  if (!pickable(*found)) {
    refused = "item " + std::to_string(choice.command) + " is greyed";
    return 0;
  }
  return found->id;
}

}  // namespace

HMENU CreatePopupMenu() {
  if (injected("CreatePopupMenu")) return nullptr;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.next += 0x10;
  const auto menu = reinterpret_cast<HMENU>(s.next);
  // Indexing inserts the empty item list, and that entry is what makes the handle valid for the
  // other calls.
  s.menus[menu];
  return menu;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  if (injected("AppendMenuW")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  auto it = s.menus.find(menu);
  // A submenu must already exist when it is appended.
  if (it == s.menus.end() || ((flags & MF_POPUP) && !s.menus.count(reinterpret_cast<HMENU>(id)))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (flags & (MF_BITMAP | MF_OWNERDRAW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  it->second.push_back({flags, id, (flags & MF_SEPARATOR) || !text ? std::wstring() : std::wstring(text)});
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (injected("DestroyMenu")) return FALSE;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.menus.count(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  destroy(s, menu);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int /*reserved*/, HWND owner, const RECT* /*rect*/) {
  if (injected("TrackPopupMenu")) return FALSE;
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  platform::driver::shown_menu shown{};
  std::optional<platform::driver::menu_choice> choice;
  std::shared_ptr<std::function<platform::driver::menu_choice(const platform::driver::shown_menu&)>> handler;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.menus.count(menu)) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    shown.owner = owner;
    shown.at = POINT{x, y};
    shown.flags = flags;
    // A snapshot, so the handler may change or destroy menus without affecting how its choice is
    // resolved.
    shown.items = items_of(s, menu);
    if (!s.choices.empty()) {
      // The queued choice is used up even if it turns out to be refused, and the handler is not
      // asked for this menu.
      choice = s.choices.front();
      s.choices.pop_front();
    }
    handler = s.handler;
  }
  shown.owner_in_front = GetForegroundWindow() == owner;
  // The handler plays the user while the menu is open, outside the lock.
  if (!choice && handler) choice = (*handler)(shown);
  // A refused choice leaves chosen at 0 and its reason in the record, so the caller sees the same
  // result as for a closed menu.
  if (choice) shown.chosen = resolve(shown.items, *choice, shown.refused);
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.shown.push_back(shown);
  }
  // TPM_RETURNCMD ends the call here, so no WM_COMMAND is posted even without TPM_NONOTIFY.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(shown.chosen);
  // Only the low 16 bits of the id fit into the message: 0x12345 would arrive as 0x2345.
  if (shown.chosen && !(flags & TPM_NONOTIFY))
    platform::detail::deliver(
        {platform::detail::delivery::how::post, owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(shown.chosen), 0), 0});
  return TRUE;
}

namespace platform::detail {

void reset_menus() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.menus.clear();
  s.choices.clear();
  s.handler.reset();
  s.shown.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<menu_item> menu_items(HMENU menu) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return items_of(s, menu);
}

std::size_t live_menus() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Submenus have entries of their own and count too: a menu with one submenu gives 2.
  return s.menus.size();
}

void choose_menu_item(menu_choice choice) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.choices.push_back(std::move(choice));
}

void set_menu_handler(std::function<menu_choice(const shown_menu& menu)> handler) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // An empty function is stored as null, so TrackPopupMenu's pointer test is enough to avoid
  // calling it, which would throw.
  s.handler = handler ? std::make_shared<std::function<menu_choice(const shown_menu&)>>(std::move(handler)) : nullptr;
}

std::vector<shown_menu> shown_menus() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.shown;
}

}  // namespace platform::driver
