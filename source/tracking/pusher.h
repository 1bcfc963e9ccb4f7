// The sending half of the service client. One shove() is one push pass:
// sign in again when the machine's identity changed, report a time-zone
// change, send the client events, write the activity buffer out, upload
// every waiting activity file (to the account and its mirrors), move or
// delete what was sent, and send the debug log when that setting is on.
//
// The pushing thread and sign-out both call shove(); one lock keeps them
// apart, so a file is never uploaded twice by overlapping passes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "network/api_push.h"
#include "tracking/activities_manager.h"

class config;

namespace qv {

class pusher {
 public:
  pusher(std::shared_ptr<activities_manager> activities, config& settings);
  virtual ~pusher();
  pusher(const pusher&) = delete;
  pusher& operator=(const pusher&) = delete;

  // One push pass. Service failures are handled inside; other exceptions
  // (a folder that cannot be read) leave it and count as a failed pass.
  // Once `running` (stop_when_cleared) is false it ends before its next
  // request: the files not yet sent wait on disk for the next run.
  void shove();
  // The daemon's running flag; it outlives the pusher.
  void stop_when_cleared(const std::atomic<bool>& running) { running_ = &running; }
  // A pass that failed outside its uploads shows as a failed upload does:
  // its text in the status, the error flag after 24 hours without a send.
  void report_failed_pass(const std::string& text);
  // Sends the time zone when its name changed or the last attempt failed.
  void post_system_timezone();
  // Uploads one activity file to the account, then to each mirror; throws
  // the account's failure, a mirror's is logged and swallowed.
  void send_log(const std::string& path);
  // True when the debug log was non-empty, accepted, and what was sent has
  // been removed from it.
  bool send_debug_log();

 private:
  void push_activity_files();
  // The buffered lines could not become a file: the user sees it in the status.
  void report_unwritten_activity();
  // Moves a sent file to the backups or deletes it; false (logged) when the
  // file system refused.
  bool put_away(const std::string& path);

  bool stopping() const { return running_ && !running_->load(); }

  std::shared_ptr<activities_manager> activities_;
  config* config_;
  const std::atomic<bool>* running_ = nullptr;
  QVCore::Network::API::timezone_event timezone_event_;
  bool timezone_synced_ = false;

  // Held for a whole pass.
  std::mutex shove_mutex_;
  // Held for one debug-log upload: the dialog's button and a pass may both
  // send it.
  std::mutex debug_log_mutex_;
  // Files the service accepted that could not be moved or deleted: never
  // sent again in this run, only put away again on later passes.
  std::set<std::string> sent_not_put_away_;
};

}  // namespace qv
