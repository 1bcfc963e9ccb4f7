// Turns the foreground window into activity entries. One pass per scan
// interval on the scanning thread decides whether the open entry ends (focus
// change, 4-hour cut, clock jump, logging not allowed, the user idle, a
// partial split) and whether a new one starts; each finished entry becomes one
// line of the shared activity buffer. Used by the scanning thread only.
#pragma once

#include <memory>
#include <string>

#include "core/time_point.h"
#include "tracking/activities_manager.h"
#include "tracking/activity_entry.h"
#include "tracking/grabber.h"

class config;

class scanner {
 public:
  // With the Windows grabber.
  explicit scanner(std::shared_ptr<qv::activities_manager> activities);
  // With the given grabber (tests observe what the scanner asks it).
  scanner(std::shared_ptr<qv::activities_manager> activities, std::unique_ptr<qv::grabber> grabber);
  ~scanner();
  scanner(const scanner&) = delete;
  scanner& operator=(const scanner&) = delete;

  // One pass. Exceptions leave it to the scanning thread.
  void scan();
  // Quit or the end of the session, once the scanning thread has ended: the
  // open entry ends now (where the last pass left it when that pass is more
  // than a clock jump ago) and becomes a line of the buffer.
  void end_open_entry();

  // The open entry (closed while its process name is empty).
  const qv::activity_entry& entry() const { return entry_; }
  bool start_pending() const { return start_pending_; }

 private:
  enum class run { finished, restart };

  void complete_record(bool reset);
  void start_record();
  run start_record_once();
  bool focus_changed();
  bool process_changed();
  void record_line();

  config* config_;
  std::shared_ptr<qv::activities_manager> activities_;
  std::unique_ptr<qv::grabber> grabber_;
  qv::time_point last_scan_ = 0;
  qv::activity_entry entry_;
  std::string current_process_id_;
  std::string last_window_title_;
  std::string current_application_name_;
  std::string last_extended_info_;
  bool start_pending_ = true;
  bool display_on_ = true;
};
