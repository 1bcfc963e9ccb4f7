// qv::grabber: the address through its chain of grabbers, the data allow list, a site's domain.
#include "tracking/grabber.h"

#include <exception>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/text_util.h"
#include "tracking/current_foreground.h"
#include "tracking/null_extended_info_grabber.h"

namespace qv {
namespace {

void log_url(const std::string& message) { debug_log::write(message, LOG_URL_CAPTURING); }

using util::lower_ascii;

struct chain_result {
  std::string address;
  std::string outcome;
};

// Asks each grabber of the chain in turn; the first non-empty answer wins.
chain_result walk(extended_info_grabber& head) {
  chain_result result;
  std::string failed;
  // The null grabber is no chain: nothing applies to this application, so
  // neither the outcome nor the last browser seen changes.
  extended_info_grabber* current = dynamic_cast<null_extended_info_grabber*>(&head) ? nullptr : &head;
  bool found = false;
  for (; current; current = current->next()) {
    std::string answer = current->grab();
    if (!answer.empty()) {
      log_url("Found url using: [" + current->path_id() + "]");
      result.address = std::move(answer);
      result.outcome = current->path_id();
      found = true;
      break;
    }
    log_url("Failed to get url using: [" + current->path_id() + "]");
    if (!current->path_id().empty()) {
      if (!failed.empty()) failed += ", ";
      failed += current->path_id();
    }
  }
  if (!found) {
    log_url("No further grabbers to try");
    result.outcome = failed.empty() ? "" : "none";
  }
  if (!failed.empty()) result.outcome += " (" + failed + " failed)";
  return result;
}

}  // namespace

grabber::grabber(std::unique_ptr<extended_info_grabber_factory> factory)
    : config_(&config::instance()), factory_(std::move(factory)) {
  debug_log::write("[grabber]ctor", LOG_CDTOR);
}

// The factory, a member, goes after this line with its cached chains.
grabber::~grabber() { debug_log::write("[grabber]dtor", LOG_CDTOR); }

std::optional<std::string> grabber::get_extended_info() {
  log_url("[grabber]get_extended_info");
  const std::string application = current_foreground::application();

  chain_result result;
  try {
    extended_info_grabber& head = factory_->get_extended_info_grabber(get_process_id(), application);
    result = walk(head);
  } catch (const std::exception& e) {
    debug_log::write("[grabber:get_extended_info] Caught std::exception for process [" + application + "]: " + e.what(),
                     LOG_ERRORS);
    result = {"", "none (error)"};
  } catch (...) {
    debug_log::write(
        "[grabber:get_extended_info] Caught unknown exception for process [" + application + "], error not available ",
        LOG_ERRORS);
    result = {"", "none (error)"};
  }

  config_->url_grabber_outcome.set(result.outcome);
  if (!result.outcome.empty()) config_->url_source.set(application + ": " + result.outcome);
  last_page_address_ = result.address;

  std::string address = std::move(result.address);
  if (!config_->full_urls_enabled.get()) address = get_domain(address, false);
  if (is_data_whitelisted(address)) {
    log_url("[grabber]data is whitelisted ");
    return address;
  }
  return std::string("non-whitelisted website");
}

bool grabber::is_data_whitelisted(const std::string& address) {
  config& settings = config::instance();
  if (!settings.whitelist_enabled.get()) return true;
  log_url("[grabber]is_data_whitelisted ");
  const std::string lower = lower_ascii(address);
  for (const std::string& entry : settings.whitelist.get()) {
    if (entry.size() > lower.size()) continue;
    if (entry.empty() || lower.find(entry) != std::string::npos) return true;
  }
  return false;
}

std::string grabber::get_domain(const std::string& address, bool host_only) {
  log_url("[grabber]get_domain ");
  std::size_t marker = std::string::npos;
  std::size_t host_start = 0;
  if (address.size() >= 4) {
    marker = address.find(":///");
    if (marker != std::string::npos) host_start = marker + 4;
  }
  if (marker == std::string::npos) {
    marker = address.find("://");
    if (marker != std::string::npos) host_start = marker + 3;
  }
  const bool has_marker = marker != std::string::npos;
  if (!has_marker) marker = 0;
  log_url("[grabber:get_domain] position1 = " + std::to_string(host_start));

  std::size_t host_end = address.size();
  if (host_start < address.size()) {
    const std::size_t slash = address.find('/', host_start);
    if (slash != std::string::npos) host_end = slash;
  }
  log_url("[grabber:get_domain] position2 = " + std::to_string(host_end));

  if (address.empty()) return "";
  if (host_only && has_marker && marker > 0) return address.substr(host_start, host_end - host_start);
  return address.substr(0, host_end);
}

}  // namespace qv
