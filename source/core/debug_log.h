// The client's one diagnostic log, "debug_log.txt" in the data folder's log
// folder. Every thread appends through one recursive mutex, always the
// innermost lock.
#pragma once

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/log_level.h"
#include "core/static_lifetime.h"

class debug_log {
  struct passkey {};

 public:
  explicit debug_log(passkey);
  ~debug_log();

  // Creates the log once; later calls do nothing.
  static void init();
  // Appends "<local time>:<level>:<message>\n" when the level is enabled.
  // Control characters of the message are escaped (\r, \n, \u001b, ...),
  // so outside text can never start a line of its own; tabs and the line
  // ends at the message's very end stay as they are. Reports nothing; a line
  // that cannot be written is lost, and the file stays as it was.
  static void write(std::string_view message, log_level level);
  // Whether a line at `level` would be written: lets a caller skip building
  // a line nobody reads on a hot path.
  static bool enabled(log_level level);
  // Empties the file now.
  static void truncate();
  // Removes `sent`, a text that read_all() gave earlier, from the front of
  // the file; lines written since then stay. When the file no longer begins
  // with it (it was emptied meanwhile), everything in it is newer and stays.
  static void remove_sent(std::string_view sent);
  // The whole file, or an empty text when it cannot be read.
  static std::string read_all();
  // Closes the file (process exit). A later write opens it again; only the
  // end of the process's static objects ends the log.
  static void shutdown();

  // Files larger than this are emptied before the next line.
  static constexpr std::streamoff max_size = 10'485'760;

 private:
  friend class qv::detail::log_and_config_keeper;
  // Closes and frees the log; later writes do nothing.
  static void end_of_process();

  void open_locked();
  // Opens the file for appending; never empties it.
  void reopen_locked();
  void truncate_locked();
  // After a failed write: cuts the file back to `size` (no half line stays)
  // and opens it again for appending.
  void undo_write_locked(std::streamoff size);

  std::recursive_mutex mutex_;
  std::unique_ptr<std::ofstream> stream_;
  bool closed_ = false;
};
