// Lifting block-list entries by the service's "Quorvel Unblock" window titles.
#include "tracking/common_grabber.h"

#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/detail/site_address.h"
#include "core/text_util.h"
#include "tracking/focus_manager.h"

namespace common_grabber {
namespace {

constexpr char marker[] = "Quorvel Unblock: ";
constexpr char prefix[] = "[common_grabber:unblock_by_window_title] ";

void log_url(const std::string& message) { debug_log::write(message, LOG_URL_CAPTURING); }

using util::lower_ascii;

bool in_session(FocusManager& focus) {
  std::lock_guard lock(focus.mutex);
  return (focus.state_type == 2 || focus.state_type == 1) && !focus.block_list.empty();
}

// The block list without the entries the unblock address names; logs each.
std::vector<std::string> filtered(const std::vector<std::string>& list, const std::string& unblock_url) {
  std::vector<std::string> kept;
  for (const std::string& entry : list) {
    log_url(std::string(prefix) + "checking \"" + entry + "\"");
    if (entry.empty() || unblock_url.find(entry) != std::string::npos) {
      log_url(std::string(prefix) + "removing \"" + entry + "\" from blocked list.");
      continue;
    }
    kept.push_back(entry);
  }
  return kept;
}

}  // namespace

bool is_service_page(const std::string& page_address) {
  const std::string service = qv::detail::site_domain(config::instance().url.get());
  if (service.empty()) return false;
  const auto page = qv::detail::read_site_address(page_address);
  if (!page.scheme.empty() && page.scheme != "https" && page.scheme != "http") return false;
  return qv::detail::host_is_within(page.host, service);
}

void unblock_by_window_title(const std::string& title, const std::string& page_address) {
  FocusManager& focus = FocusManager::instance();
  if (!in_session(focus)) return;

  log_url(std::string(prefix) + "checking " + title + " for unblock.");
  const auto found = title.find(marker);
  if (found == std::string::npos) return;
  const std::string unblock_url = lower_ascii(title.substr(found + sizeof(marker) - 1));
  log_url(std::string(prefix) + "found unblock string, unblock_url: " + unblock_url);

  if (!is_service_page(page_address)) {
    log_url(std::string(prefix) + "ignored: the title is not shown by a page of " + config::instance().url.get());
    return;
  }

  if (unblock_url == "all") {
    focus.clearBlockLists();
    return;
  }

  // Filtered outside the lock; written back only over the list it was made
  // from, so a list that arrived meanwhile is filtered afresh, not replaced.
  for (;;) {
    std::vector<std::string> copy;
    {
      std::lock_guard lock(focus.mutex);
      if (!(focus.state_type == 2 || focus.state_type == 1) || focus.block_list.empty()) return;
      copy = focus.block_list;
    }
    std::vector<std::string> kept = filtered(copy, unblock_url);
    std::lock_guard lock(focus.mutex);
    if (focus.block_list == copy) {
      focus.block_list = std::move(kept);
      return;
    }
  }
}

}  // namespace common_grabber
