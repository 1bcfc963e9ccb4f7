// Small services over the Windows platform: the user's idle time, the
// temporary and executable folders, typing into the browser's address bar,
// and self-update (self_update.cpp).
#pragma once

#include <atomic>
#include <string>

#include "core/windows/self_update.h"
#include "platform/registry.h"

class windows_system {
 public:
  // Seconds since the session's last input; 0 when the system cannot say.
  static double get_idle_seconds();
  // UTF-8, '/' separators, with the system's trailing '/'; "" on failure.
  static std::string get_temp_directory();
  // UTF-8, '/' separators, no trailing '/'; "" on failure.
  static std::string get_executable_directory();
  // Ctrl+L, the text, Enter, into the window in front. Stops when another
  // window comes to the front before the text or before Enter.
  static void inject_input(const std::string& text);

  // Self-update. The channel the next get_update downloads (0 release, 1
  // beta); each caller sets it just before the call.
  static inline std::atomic<int> update_channel{0};
  // Downloads the channel's installer into a new private folder of the
  // temporary folder, checks that the system trusts its signature and that
  // the signer is the client's publisher (deployment::installer_publisher),
  // and starts that same file, held open against writers from the check to
  // the start, silently in the client's install scope. Every failure is
  // logged and removes the download; only a per-machine installation that
  // the user cannot elevate is told to the user (once a run). Runs on the
  // caller's thread.
  static void get_update(const qv::update_services& services);
  // The installation folder recorded in the installer's uninstall key of one
  // hive and view: "" when the key cannot be opened, "?" when the value is
  // missing, not a string or only separators; else the value without its
  // trailing separators.
  static std::string read_install_path(HKEY hive, REGSAM view);
  // 1 per machine, 0 per user (or no installation recorded), 2 undetermined.
  static int get_install_scope();
};
