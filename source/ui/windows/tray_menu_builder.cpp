// Building and showing the tray menu from its model.
#include <string>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/utf.h"
#include "ui/tray_menu.h"
#include "ui/windows/windows_ui.h"

namespace qv {
namespace {

// A menu not yet handed on: destroyed with its submenus unless released.
class owned_menu {
 public:
  owned_menu() : menu_(CreatePopupMenu()) {}
  // Takes over a menu made elsewhere, such as the handle build_tray_menu() returns, and destroys
  // it at the end of the scope.
  explicit owned_menu(HMENU adopted) : menu_(adopted) {}
  // A copy would hold the same handle, and both destructors would destroy it.
  owned_menu(const owned_menu&) = delete;
  owned_menu& operator=(const owned_menu&) = delete;
  ~owned_menu() {
    if (menu_) DestroyMenu(menu_);
  }
  HMENU get() const { return menu_; }
  // Leaves null behind, so the destructor does nothing and the caller owns the handle.
  HMENU release() { return std::exchange(menu_, nullptr); }

  void item(const wchar_t* text, int id, bool enabled = true) {
    AppendMenuW(menu_, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(id), text);
  }
  void separator() { AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr); }
  // The submenu becomes part of this menu (and is destroyed with it).
  void submenu(owned_menu& items, const wchar_t* text, bool enabled = true) {
    // `items` gives up its handle only once the append has succeeded. After a failure it still
    // owns the submenu and destroys it, so the menu neither leaks nor is destroyed twice.
    if (AppendMenuW(menu_, MF_POPUP | (enabled ? MF_ENABLED : MF_GRAYED), reinterpret_cast<UINT_PTR>(items.get()),
                    text))
      items.release();
  }

 private:
  HMENU menu_;
};

}  // namespace

// Turns the configuration's current facts into a model and the model into menu items, anew at each
// call, so that labels and greyed items match the moment of opening. The caller owns the returned
// handle and must destroy it.
HMENU windows_ui::build_tray_menu() {
  focus_snapshot facts = focus_snapshot_of(*cfg);
  // Set before the model is made, since the model is worked out from these facts alone.
  facts.signing_out = sign_out_under_way();
  const tray_menu_model model = tray_menu_model_of(facts);
  owned_menu menu;
  if (model.show_log_in) {
    menu.item(L"Log In", tray_command::log_in);
    menu.separator();
  }
  if (!model.status_line.empty()) {
    // Id 0 and greyed: the line only informs and can't be chosen.
    menu.item(util::utf8_to_wide(model.status_line).c_str(), 0, false);
    menu.separator();
  }
  if (model.show_dashboard) menu.item(L"Go to Dashboard", tray_command::go_to_dashboard);
  if (model.show_open_assistant) menu.item(L"Open Assistant", tray_command::open_assistant);
  // Only when the group above has an item; otherwise two separators could stand together.
  if (model.show_dashboard || model.show_open_assistant) menu.separator();
  if (model.show_start_focus_session) {
    owned_menu lengths;
    lengths.item(L"For 15 minutes", tray_command::focus_15_minutes);
    lengths.item(L"For 30 minutes", tray_command::focus_30_minutes);
    lengths.item(L"For 1 hour", tray_command::focus_1_hour);
    lengths.item(L"For 2 hours", tray_command::focus_2_hours);
    lengths.item(L"Custom...", tray_command::focus_custom);
    // The lengths now belong to `menu`, and the local object goes out of scope empty. When
    // disabled, the whole submenu is greyed, not its single items.
    menu.submenu(lengths, L"Start Focus Session", model.start_focus_session_enabled);
  }
  if (model.show_stop_focus_session)
    menu.item(L"Stop Focus Session", tray_command::stop_focus_session, model.stop_focus_session_enabled);
  if (model.show_start_timer) menu.item(L"Start Timer", tray_command::start_timer, model.start_timer_enabled);
  if (model.show_stop_timer) menu.item(L"Stop Timer", tray_command::stop_timer, model.stop_timer_enabled);
  if (model.show_pause) {
    owned_menu lengths;
    lengths.item(L"For 15 minutes", tray_command::pause_15_minutes);
    lengths.item(L"For 1 hour", tray_command::pause_1_hour);
    lengths.item(L"Until tomorrow", tray_command::pause_until_tomorrow);
    menu.submenu(lengths, L"Pause", model.pause_enabled);
  }
  if (model.show_unpause) menu.item(L"Unpause", tray_command::unpause);
  if (model.show_strict_focus) {
    // Both labels send the same id; the text alone tells which way the switch will go.
    menu.item(model.strict_focus_on ? L"Disable Strict Focus" : L"Enable Strict Focus", tray_command::strict_focus,
              model.strict_focus_enabled);
    menu.separator();
  }
  owned_menu help;
  help.item(L"Help Center", tray_command::help_center);
  help.item(L"Open Troubleshooting", tray_command::open_troubleshooting);
  help.item(L"Refresh Assistant", tray_command::refresh_assistant);
  help.separator();
  help.item(L"Check for Updates...", tray_command::check_for_updates);
  menu.submenu(help, L"Help");
  if (model.show_log_out)
    menu.item(model.log_out_under_way ? L"Logging Out..." : L"Log Out", tray_command::log_out, model.log_out_enabled);
  menu.item(L"Quit", tray_command::quit, model.quit_enabled);
  // Released only here: if a step above throws, such as the conversion of the status line, `menu`
  // still destroys what was built.
  return menu.release();
}

void windows_ui::show_tray_menu(HWND window) {
  POINT at{};
  GetCursorPos(&at);
  // Must outlive TrackPopupMenu, which returns only after the menu has closed; the destructor then
  // frees it with its submenus.
  const owned_menu menu(build_tray_menu());
  // In front, so that the menu closes when the user clicks elsewhere.
  SetForegroundWindow(window);
  // The choice comes back to the window as WM_COMMAND.
  TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr);
}

void windows_ui::on_tray_click(HWND window) {
  // A minimized window is restored whatever the hover measurement says. The message is posted, so
  // the restore happens after this handler returns.
  if (minimized) {
    PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  }
  // Decides only when there is no hover measurement; otherwise it just goes into the log.
  const bool in_use_now = assistant_in_use();
  // The click has already made the taskbar the foreground window, so the
  // measurement on the pointer's way to the icon decides when there is one.
  const bool hide = tray_hover_valid ? tray_hover_in_use : in_use_now;
  const char* before = !tray_hover_valid ? "unknown" : tray_hover_in_use ? "in use" : "not in use";
  debug_log::write(std::string("[windows_ui:assistant]tray click: before press ") + before + ", now " +
                       (in_use_now ? "in use" : "not in use") + " -> " + (hide ? "hide" : "show"),
                   LOG_USER_INTERFACE);
  if (hide)
    hide_assistant_window();
  else
    show_assistant_window();
  // Records what this click did, so a second click without a new measurement does the opposite:
  // after a hide the value is false, and the next click shows the window.
  tray_hover_in_use = !hide;
  tray_hover_valid = true;
}

}  // namespace qv
