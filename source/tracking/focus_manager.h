// The user's focus session (or timer) as the client knows it, its block
// lists, and the decisions of what it blocks. One process-wide object; every
// read and write of its members takes `mutex`, never across a service call or
// a callback.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/time_point.h"
#include "core/user_global_state.h"

class FocusManager {
 public:
  using session_callback = std::function<void(QVCore::Network::API::UserGlobalState)>;

  static FocusManager& instance();

  void respondToUGS(QVCore::Network::API::UserGlobalState state);
  void startSession(int seconds, const nlohmann::json& options, session_callback callback);
  void stopSession();
  void refreshBlockList();
  void clearBlockLists();

  // `name` is lower-cased by the caller.
  bool shouldBlockApp(const std::string& name);
  // On a block, `redirect_url` is the service's blocked-site page for it.
  bool shouldBlockURL(const std::string& url, std::string& redirect_url);

  std::int64_t getSecondsRemaining();
  std::int64_t getSecondsElapsed();
  bool isStateTypeOne();
  std::vector<std::string> getBlockList();

  // The facts the interface shows of the session, read together under one
  // lock, so one tick never mixes two sessions.
  struct session_facts {
    int state_type = 0;
    bool is_timer = false;
    bool strict_focus = false;
    std::optional<qv::time_point> start_time;
    std::optional<qv::time_point> end_time;
  };
  session_facts getSessionFacts();

  // Waits until no task of any kind runs or waits (tests, shutdown).
  void waitForTasks();
  // Waits for the tasks, then puts every member back to its initial value.
  void resetForTests();

  // Members in order; read and written under `mutex`.
  bool block_apps = false;
  std::optional<qv::time_point> start_time;
  std::optional<qv::time_point> end_time;
  int state_type = 0;
  bool is_timer = false;
  bool strict_focus = false;
  std::mutex mutex;
  std::vector<std::string> block_list;
  std::vector<std::string> extended_domain_list;

 private:
  // The tasks of one kind, run in the order they were started, each after
  // the previous one ended, by one runner that the slot starts when work
  // arrives and that ends when none waits. The caller never waits for a
  // task: it only queues it.
  struct task_slot {
    std::mutex mutex;
    std::condition_variable idle;               // notified when the runner ends
    std::deque<std::function<void()>> waiting;  // under mutex
    bool running = false;                       // under mutex: the runner is on its way
    std::future<void> runner;
  };

  FocusManager() = default;

  void start_task(task_slot& slot, std::function<void()> work);
  static void run_slot(task_slot& slot);
  void startSessionFor(int seconds, nlohmann::json options, session_callback callback, std::uint64_t session);
  void stopSessionTask();
  void refreshBlockListTask(std::uint64_t session);

  // Counts the session changes (start, stop, a reported end); under `mutex`.
  // A reply started under an older count belongs to a session that is gone.
  std::uint64_t session_generation_ = 0;

  // Last members: destroyed first, so the tasks end before the state goes.
  task_slot start_slot_;
  task_slot stop_slot_;
  task_slot refresh_slot_;
};
