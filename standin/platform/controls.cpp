// The controls of the system's classes: buttons keep their check state and
// report clicks to their parent; edits and static texts keep their text
// through the default procedure.
#include <utility>
#include <vector>

#include "platform/desktop_windows.h"
#include "platform/detail/controls.h"
#include "platform/detail/message_queues.h"
#include "platform/dialogs.h"
#include "platform/window_state.h"

namespace platform::detail {
namespace {

bool checkable(DWORD type) {
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON:
      return true;
    default:
      return false;
  }
}

// A click as the button takes it: automatic boxes and radio buttons change
// their state first (a radio button clears the others of its group).
// Returns the parent and id to tell, or a null parent when nothing happens.
std::pair<HWND, LONG_PTR> click(HWND button) {
  auto& d = the_desktop();
  std::lock_guard lock(d.mutex);
  auto* w = find_window(d, button);
  if (!w || !w->own || !w->enabled) return {nullptr, 0};
  own_window& own = *w->own;
  switch (own.style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
      own.check = own.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      break;
    case BS_AUTO3STATE:
      own.check = (own.check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON: {
      own.check = BST_CHECKED;
      auto* parent = find_window(d, w->parent);
      if (!parent) break;
      const auto& siblings = parent->children;
      // The group runs from the last WS_GROUP at or before the button to
      // the next WS_GROUP after it.
      std::size_t at = 0;
      while (siblings[at] != button) ++at;
      std::size_t start = at;
      while (start > 0 && !(find_own(d, siblings[start])->style & WS_GROUP)) --start;
      for (std::size_t i = start; i < siblings.size(); ++i) {
        own_window* other = find_own(d, siblings[i]);
        if (i > at && (other->style & WS_GROUP)) break;
        if (siblings[i] != button && (other->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) other->check = BST_UNCHECKED;
      }
      break;
    }
    default:
      break;
  }
  return {w->parent, own.id};
}

}  // namespace

LRESULT button_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case BM_GETCHECK: {
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      own_window* own = find_own(d, window);
      return own ? static_cast<LRESULT>(own->check) : 0;
    }
    case BM_SETCHECK: {
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      if (own_window* own = find_own(d, window); own && checkable(own->style & BS_TYPEMASK)) own->check = wparam;
      return 0;
    }
    case BM_SETSTYLE: {
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      if (own_window* own = find_own(d, window))
        own->style = (own->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wparam) & BS_TYPEMASK);
      return 0;
    }
    case BM_CLICK: {
      const auto [parent, id] = click(window);
      if (parent)
        system_send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                    reinterpret_cast<LPARAM>(window));
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT edit_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT static_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case STM_SETICON: {
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      own_window* own = find_own(d, window);
      return own ? reinterpret_cast<LRESULT>(std::exchange(own->image, reinterpret_cast<HICON>(wparam))) : 0;
    }
    case STM_GETICON: {
      auto& d = the_desktop();
      std::lock_guard lock(d.mutex);
      own_window* own = find_own(d, window);
      return own ? reinterpret_cast<LRESULT>(own->image) : 0;
    }
    case BM_CLICK: {
      // The user's click (the driver's): a notifying static tells its parent.
      HWND parent = nullptr;
      LONG_PTR id = 0;
      {
        auto& d = the_desktop();
        std::lock_guard lock(d.mutex);
        auto* w = find_window(d, window);
        if (!w || !w->own || !w->enabled || !(w->own->style & SS_NOTIFY)) return 0;
        parent = w->parent;
        id = w->own->id;
      }
      if (parent)
        system_send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), STN_CLICKED),
                    reinterpret_cast<LPARAM>(window));
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT progress_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != PBM_SETMARQUEE) return DefWindowProcW(window, message, wparam, lparam);
  auto& d = the_desktop();
  std::lock_guard lock(d.mutex);
  if (own_window* own = find_own(d, window)) own->marquee = wparam != 0;
  return TRUE;
}

}  // namespace platform::detail
