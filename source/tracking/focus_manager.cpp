// FocusManager: the focus session, its service calls on tasks, and what it blocks.
#include "tracking/focus_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/detail/site_address.h"
#include "core/service_urls.h"
#include "core/text_util.h"
#include "network/api_block_list.h"
#include "network/exception.h"
#include "tracking/grabber.h"

namespace API = QVCore::Network::API;
using nlohmann::json;

namespace {

qv::time_point from_epoch_seconds(int seconds) { return qv::seconds(seconds); }

std::optional<qv::time_point> optional_time(const std::optional<int>& seconds) {
  if (!seconds) return std::nullopt;
  return from_epoch_seconds(*seconds);
}

std::string text_of(const std::optional<int>& seconds) { return seconds ? std::to_string(*seconds) : std::string(); }

// The domain under which the service's web host lies: the host of the `url`
// setting without its port, and without a leading "www.".
std::string service_domain() {
  std::string host = qv::detail::read_site_address(config::instance().url.get()).host;
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

bool is_web_scheme(const std::string& scheme) { return scheme.empty() || scheme == "http" || scheme == "https"; }

// The service's own pages and the browsers' new-tab pages are never
// blocked. Decided by scheme and host only: the service's name in a path or
// a query ("?r=<service host>") says nothing about the site shown.
bool never_blocked(const std::string& lower_url, const std::string& domain) {
  const auto site = qv::detail::read_site_address(lower_url);
  if (is_web_scheme(site.scheme)) return qv::detail::host_is_within(site.host, domain);
  return site.host == "newtab";
}

bool blocked_state(int state) { return state == 1 || state == 2; }

}  // namespace

FocusManager& FocusManager::instance() {
  static FocusManager manager;
  return manager;
}

void FocusManager::start_task(task_slot& slot, std::function<void()> work) {
  std::lock_guard lock(slot.mutex);
  slot.waiting.push_back(std::move(work));
  if (slot.running) return;  // the runner takes it after the ones before it
  slot.running = true;
  try {
    // An earlier runner cleared `running` under this lock as its last step:
    // replacing its handle only waits for its thread to return.
    slot.runner = std::async(std::launch::async, [&slot] { run_slot(slot); });
  } catch (const std::exception& e) {
    slot.running = false;
    slot.waiting.pop_back();
    debug_log::write(std::string("[FocusManager] no thread for the task; dropped: ") + e.what(), LOG_ERRORS);
    slot.idle.notify_all();
  }
}

void FocusManager::run_slot(task_slot& slot) {
  std::unique_lock lock(slot.mutex);
  while (!slot.waiting.empty()) {
    std::function<void()> work = std::move(slot.waiting.front());
    slot.waiting.pop_front();
    lock.unlock();
    try {
      work();
    } catch (...) {
      debug_log::write("[FocusManager] a task failed", LOG_ERRORS);
    }
    lock.lock();
  }
  slot.running = false;
  slot.idle.notify_all();
}

void FocusManager::waitForTasks() {
  for (task_slot* slot : {&start_slot_, &stop_slot_, &refresh_slot_}) {
    std::unique_lock lock(slot->mutex);
    slot->idle.wait(lock, [slot] { return !slot->running; });
  }
}

void FocusManager::resetForTests() {
  waitForTasks();
  std::lock_guard lock(mutex);
  block_apps = false;
  start_time.reset();
  end_time.reset();
  state_type = 0;
  is_timer = false;
  strict_focus = false;
  block_list.clear();
  extended_domain_list.clear();
  ++session_generation_;
}

void FocusManager::respondToUGS(QVCore::Network::API::UserGlobalState state) {
  debug_log::write("[FocusManager::respondToUGS] state = " + std::to_string(state.state_type), LOG_USER_INTERFACE);
  const bool running = blocked_state(state.state_type);
  if (running)
    debug_log::write("[FocusManager::respondToUGS] startTimestamp: " + text_of(state.start_time_epoch) +
                         " endTimestamp: " + text_of(state.expiration),
                     LOG_USER_INTERFACE);
  {
    std::lock_guard lock(mutex);
    is_timer = state.is_timer;
    strict_focus = state.strict_focus;
    if (state.state_type == 0) {
      block_list.clear();
      extended_domain_list.clear();
      state_type = 0;
      start_time.reset();
      end_time.reset();
      ++session_generation_;
    } else if (running) {
      state_type = state.state_type;
      // A state without its times keeps none; the display then ends it.
      start_time = optional_time(state.start_time_epoch);
      end_time = optional_time(state.expiration);
    }
  }
  if (!running) return;
  if (state.block_apps_sites)
    refreshBlockList();
  else
    clearBlockLists();
}

void FocusManager::startSession(int seconds, const nlohmann::json& options, session_callback callback) {
  debug_log::write("[FocusManager::startSession] seconds_to_focus: " + std::to_string(seconds), LOG_USER_INTERFACE);
  const qv::time_point now = qv::now();
  std::uint64_t session = 0;
  {
    std::lock_guard lock(mutex);
    start_time = now;
    end_time = now + qv::seconds(seconds);
    if (options.is_object()) {
      if (const auto it = options.find("is_timer"); it != options.end()) {
        if (it->is_boolean())
          is_timer = it->get<bool>();
        else if (it->is_string() && (*it == "true" || *it == "false"))
          is_timer = *it == "true";
      }
    }
    strict_focus = false;
    state_type = 2;
    session = ++session_generation_;
  }
  start_task(start_slot_, [this, seconds, options, callback = std::move(callback), session] {
    startSessionFor(seconds, options, callback, session);
  });
}

void FocusManager::startSessionFor(int seconds, nlohmann::json options, session_callback callback,
                                   std::uint64_t session) {
  try {
    const API::block_list_result reply = API::get_blocked_list(true, seconds / 60, options, false, false);
    {
      std::lock_guard lock(mutex);
      if (session_generation_ != session) {
        debug_log::write("[FocusManager::startSessionFor] The session ended before the service answered; reply dropped",
                         LOG_NETWORK);
        return;
      }
      if (reply.blocking_enabled) {
        block_apps = reply.block_apps;
        block_list = reply.block_list;
        extended_domain_list = reply.extended_domain_list;
      } else {
        // This session blocks nothing: the lists of an earlier one go.
        block_apps = false;
        block_list.clear();
        extended_domain_list.clear();
      }
    }
    const API::UserGlobalState& state = reply.user_global_state;
    if (!state.start_time_epoch || !state.expiration) return;
    {
      std::lock_guard lock(mutex);
      if (session_generation_ != session) return;
    }
    if (callback) callback(state);
    std::lock_guard lock(mutex);
    if (session_generation_ != session) return;
    start_time = from_epoch_seconds(*state.start_time_epoch);
    end_time = from_epoch_seconds(*state.expiration);
    is_timer = state.is_timer;
    strict_focus = state.strict_focus;
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[FocusManager::startSessionFor] Caught QVCore::Network::Exception: " + e.message,
                     LOG_ERRORS | LOG_NETWORK);
  } catch (const std::exception& e) {
    debug_log::write(std::string("[FocusManager::startSessionFor] Caught std::exception: ") + e.what(), LOG_ERRORS);
  }
}

void FocusManager::stopSession() {
  debug_log::write("[FocusManager::stopSession()]", LOG_NETWORK);
  start_task(stop_slot_, [this] { stopSessionTask(); });
  std::lock_guard lock(mutex);
  block_apps = false;
  state_type = 0;
  strict_focus = false;
  block_list.clear();
  extended_domain_list.clear();
  start_time.reset();
  end_time.reset();
  ++session_generation_;
}

void FocusManager::stopSessionTask() {
  try {
    const API::block_list_result reply = API::get_blocked_list(false, 0, json::object(), true, false);
    if (!reply.blocking_enabled)
      debug_log::write("[FocusManager::stopSession()] stopFocusSession() returned false", LOG_ERRORS | LOG_NETWORK);
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[FocusManager::stopSession()] Caught QVCore::Network::Exception: " + e.message,
                     LOG_ERRORS | LOG_NETWORK);
  } catch (const std::exception& e) {
    debug_log::write(std::string("[FocusManager::stopSession()] Caught std::exception: ") + e.what(), LOG_ERRORS);
  }
}

void FocusManager::refreshBlockList() {
  debug_log::write("[FocusManager::refreshBlockList()]", LOG_NETWORK);
  std::uint64_t session = 0;
  {
    std::lock_guard lock(mutex);
    session = session_generation_;
  }
  start_task(refresh_slot_, [this, session] { refreshBlockListTask(session); });
}

void FocusManager::refreshBlockListTask(std::uint64_t session) {
  try {
    const API::block_list_result reply = API::get_blocked_list(false, 0, json::object(), false, true);
    std::lock_guard lock(mutex);
    if (session_generation_ != session) {
      debug_log::write(
          "[FocusManager::refreshBlockList] The session changed before the service answered; lists dropped",
          LOG_NETWORK);
      return;
    }
    block_apps = reply.block_apps;
    block_list = reply.block_list;
    extended_domain_list = reply.extended_domain_list;
  } catch (const QVCore::Network::Exception& e) {
    debug_log::write("[FocusManager::refreshBlockList] Caught QVCore::Network::Exception: " + e.message,
                     LOG_ERRORS | LOG_NETWORK);
  } catch (const std::exception& e) {
    debug_log::write(std::string("[FocusManager::refreshBlockList] Caught std::exception: ") + e.what(), LOG_ERRORS);
  }
}

void FocusManager::clearBlockLists() {
  std::lock_guard lock(mutex);
  block_apps = false;
  block_list.clear();
  extended_domain_list.clear();
}

bool FocusManager::shouldBlockApp(const std::string& name) {
  std::lock_guard lock(mutex);
  return blocked_state(state_type) && block_apps &&
         std::find(block_list.begin(), block_list.end(), name) != block_list.end();
}

bool FocusManager::shouldBlockURL(const std::string& url, std::string& redirect_url) {
  std::vector<std::string> blocked;
  std::vector<std::string> extended;
  {
    std::lock_guard lock(mutex);
    if (!blocked_state(state_type)) return false;
    blocked = block_list;
    extended = extended_domain_list;
  }
  redirect_url.clear();
  const std::string lower_url = util::lower_ascii(url);
  const std::string domain = service_domain();
  debug_log::write("[FocusManager::shouldBlockURL] block list size = " + std::to_string(blocked.size()),
                   LOG_URL_CAPTURING);
  debug_log::write("[FocusManager::shouldBlockURL] searching for " + domain + " in lower_url: " + lower_url,
                   LOG_URL_CAPTURING);
  if (never_blocked(lower_url, domain)) return false;

  std::optional<std::string> key;
  for (const std::string& entry : extended) {
    if (entry == "unlisted") continue;
    if (lower_url.find(entry) != std::string::npos || url.find(entry) != std::string::npos) key = entry;
  }
  if (!key) key = qv::grabber::get_domain(lower_url, true);
  debug_log::write("[FocusManager::shouldBlockURL] searching block list for url = " + *key, LOG_URL_CAPTURING);

  for (const std::string& entry : blocked) {
    if (entry != *key && entry != "www." + *key && *key != "www." + entry) continue;
    debug_log::write("[FocusManager::shouldBlockURL] found match = " + entry, LOG_URL_CAPTURING);
    debug_log::write("[FocusManager::shouldBlockURL] found match = " + *key, LOG_URL_CAPTURING);
    debug_log::write("[FocusManager::shouldBlockURL] active_domain is: " + qv::grabber::get_domain(lower_url, false),
                     LOG_URL_CAPTURING);
    redirect_url = blocked_url_page(url);
    debug_log::write("[FocusManager::shouldBlockURL] redirect_url: " + redirect_url, LOG_URL_CAPTURING);
    return true;
  }
  return false;
}

std::int64_t FocusManager::getSecondsRemaining() {
  std::lock_guard lock(mutex);
  if (!end_time) return 0;
  return (*end_time - qv::now()) / qv::ticks_per_second;
}

std::int64_t FocusManager::getSecondsElapsed() {
  std::lock_guard lock(mutex);
  if (!start_time) return 0;
  return (qv::now() - *start_time) / qv::ticks_per_second;
}

bool FocusManager::isStateTypeOne() {
  std::lock_guard lock(mutex);
  return state_type == 1;
}

std::vector<std::string> FocusManager::getBlockList() {
  std::lock_guard lock(mutex);
  return block_list;
}

FocusManager::session_facts FocusManager::getSessionFacts() {
  std::lock_guard lock(mutex);
  return {state_type, is_timer, strict_focus, start_time, end_time};
}
