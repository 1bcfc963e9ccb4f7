// The whole client in processes of its own (quorvel_client_child) against
// this test's fake, under this test's root and with the settings the test
// saved: a signed-in user whose pushes and pulls wait an hour, so that only
// start-up, the links and shutdown reach the service.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/time_point.h"
#include "support/child_process.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"
#include "tracking/detail/websocket_port_lock.h"

namespace qv_test {

class client_processes_test : public service_test {
 protected:
  // The clients' extension servers compete for the same candidate ports as
  // every other test that starts one.
  websocket_port_lock ports;
  static constexpr const char* stored_account_key = "acct-of-the-running-client-3c9a51";
  static constexpr const char* stored_data_key = "data-of-the-running-client-81f2d7";

  client_processes_test() : cfg(config::instance()) {
    cfg.debug_log_level.set(LOG_ERRORS | LOG_SCAN_INFORMATION | LOG_USER_INTERFACE | LOG_SERVICE);
    cfg.account_key.set(stored_account_key);
    cfg.data_key.set(stored_data_key);
    cfg.first_time_running.set(false);
    cfg.logging_enabled.set(true);
    cfg.logging_schedule_enabled.set(false);
    cfg.paused_until.set(invalid_time());
    cfg.logging_schedule_override_until.set(invalid_time());
    cfg.idle_activities.set({});
    cfg.mirrored_accounts.set({});
    cfg.check_updates.set(false);
    cfg.debug_log_send_enabled.set(false);
    cfg.backup_log.set(false);
    cfg.strict_focus.set(false);
    cfg.push_initial_interval.set(qv::seconds(3600));
    cfg.pull_initial_interval.set(qv::seconds(3600));
  }
  void TearDown() override { EXPECT_THAT(fake.violations(), testing::IsEmpty()); }

  // The client started with `arguments` after its program's path.
  child_process client(const std::vector<std::string>& arguments = {}) {
    cfg.save();
    std::vector<std::string> command{QV_CLIENT_CHILD, box.root()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return child_process(command);
  }

  // The client on a wall clock that stands still until the test moves it
  // (the child's `wait`).
  child_process client_on_frozen_clock() {
    cfg.save();
    return child_process({QV_CLIENT_CHILD, "--frozen-clock", box.root()});
  }

  // The crash reporter's calls a client printed at its end.
  static std::vector<std::string> crash_reporter_calls(const std::vector<std::string>& printed) {
    std::vector<std::string> calls;
    for (const std::string& line : printed)
      if (line.starts_with("crash-reporter ")) calls.push_back(line.substr(15));
    return calls;
  }
  // What init_crash_reporter calls, in order.
  static std::vector<std::string> crash_reporter_set_up() {
    return {"sentry_options_new",
            "sentry_options_set_dsn",
            "sentry_options_set_release",
            "sentry_options_set_database_pathw",
            "sentry_options_set_handler_pathw",
            "sentry_options_set_auto_session_tracking",
            "sentry_options_set_debug",
            "sentry_options_set_system_crash_reporter_enabled",
            "sentry_init"};
  }

  // The log lines (of every process) that end with `message`.
  static std::size_t lines_ending_with(const std::string& message) {
    std::size_t count = 0;
    for (const std::string& line : log_lines())
      if (line.ends_with(":" + message)) ++count;
    return count;
  }
  // The first line, from `from` on, that ends with `message`; the log's size
  // when none does.
  static std::size_t line_of(const std::vector<std::string>& lines, const std::string& message, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].ends_with(":" + message)) return i;
    return lines.size();
  }
  // The messages, each at the end of a line after the previous one's; the
  // first that is missing from there on, or "" when all are in order.
  static std::string first_out_of_order(const std::vector<std::string>& lines,
                                        const std::vector<std::string>& messages) {
    std::size_t at = 0;
    for (const std::string& message : messages) {
      at = line_of(lines, message, at);
      if (at == lines.size()) return message;
      ++at;
    }
    return "";
  }
  // Shutdown: the loop ended; the three workers ended (each logs its own end
  // as it leaves, in whatever order the three threads get there) before the
  // activity buffer was written (`written_line` ends its line); the exit
  // banner after that. "" when so, else what was out of place.
  static std::string shutdown_out_of_order(const std::vector<std::string>& lines, const std::string& written_line) {
    const std::size_t stopped = line_of(lines, "  Gui Stopped");
    std::size_t written = stopped;
    while (written < lines.size() && !lines[written].ends_with(written_line)) ++written;
    if (written == lines.size()) return "the activity buffer's write after the loop";
    for (const char* worker :
         {"[daemon::continuous_pulling] Thread stopping ", "[daemon:continuous_pushing] Thread stopping ",
          "[daemon::continuous_scanning] Thread stopping "})
      if (line_of(lines, worker, stopped) >= written) return worker;
    if (line_of(lines, "***** Exiting Quorvel *****", written) == lines.size()) return "the exit banner";
    return "";
  }

  config& cfg;
};

}  // namespace qv_test
