// Building and caching the chains of address grabbers from the browser-support table.
#include "tracking/extended_info_grabber_factory.h"

#include "QVCore/qv_dynamic_structure.h"
#include "core/config.h"
#include "core/debug_log.h"

namespace qv {
namespace {

constexpr const char* lookup = "extended_info_grabber_factory::get_extended_info_grabber() - ";

void log_url(const std::string& message) { debug_log::write(message, LOG_URL_CAPTURING); }

}  // namespace

extended_info_grabber_factory::extended_info_grabber_factory() = default;

extended_info_grabber_factory::~extended_info_grabber_factory() { clear_cache(); }

extended_info_grabber& extended_info_grabber_factory::get_extended_info_grabber(const std::string& pid,
                                                                                const std::string& application) {
  config& settings = config::instance();
  const std::string key = pid + ":" + application;

  // The flag is cleared before the table is read, and a writer stores the
  // table before it raises the flag: no chain is cached from a table older
  // than the last change seen here.
  if (settings.browser_support_changed.get()) {
    settings.browser_support_changed.set(false);
    clear_cache();
  }

  extended_info_grabber& cached = fetch(key);
  if (&cached != &null_grabber_) return cached;

  const DynamicStructure table = settings.browser_support.get();
  if (table.GetType() != DynamicStructure::StructureType) {
    log_url(std::string(lookup) + "expected browser_support to be a structure ");
    return null_grabber_;
  }
  const std::string member = browser_key(pid, application);
  log_url(std::string(lookup) + "Finding grabber for: " + member);
  const DynamicStructure& browser = table.GetMemberOrNil(member);
  if (browser.GetType() != DynamicStructure::StructureType) {
    log_url(std::string(lookup) + "expected `browser` to be a non-nill structure");
    return null_grabber_;
  }
  const DynamicStructure& paths = browser.GetMemberOrNil("paths");
  if (paths.GetType() != DynamicStructure::ArrayType) {
    log_url(std::string(lookup) + "expected `paths` to be an array");
    return null_grabber_;
  }

  std::unique_ptr<extended_info_grabber> head;
  extended_info_grabber* tail = nullptr;
  for (std::size_t i = 0; i < paths.Size(); ++i) {
    const DynamicStructure& path = paths.GetElement(i);
    if (path.GetType() != DynamicStructure::StructureType ||
        path.GetMemberOrNil("id").GetType() != DynamicStructure::StringType) {
      log_url(std::string(lookup) + "expected `paths.id` to be a string");
      continue;
    }
    const std::string id = path.GetMemberOrNil("id").AsString();
    log_url(
        "extended_info_grabber_factory::extended_info_grabber_for_path_dynstr() Attempting to create grabber for: " +
        id);
    std::unique_ptr<extended_info_grabber> made = extended_info_grabber_for_path_dynstr(application, member, id, path);
    if (!made) continue;
    extended_info_grabber* added = made.get();
    if (tail)
      tail->set_next(std::move(made));
    else
      head = std::move(made);
    tail = added;
  }
  if (!head) return null_grabber_;
  return insert(key, std::move(head));
}

extended_info_grabber& extended_info_grabber_factory::fetch(const std::string& key) {
  log_url("[extended_info_grabber_factory]fetch = " + key);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    log_url("[extended_info_grabber_factory]key not found");
    return null_grabber_;
  }
  log_url("[extended_info_grabber_factory]key found with path " + it->second->path_id());
  return *it->second;
}

extended_info_grabber& extended_info_grabber_factory::insert(const std::string& key,
                                                             std::unique_ptr<extended_info_grabber> chain) {
  if (!chain) {
    auto it = cache_.find(key);
    return it == cache_.end() ? static_cast<extended_info_grabber&>(null_grabber_) : *it->second;
  }
  // A key already there keeps its chain; the new one goes.
  auto [it, added] = cache_.try_emplace(key, std::move(chain));
  if (!added) return *it->second;
  cache_keys_.push_back(key);
  if (cache_.size() > max_cached_chains) {
    const std::string oldest = cache_keys_.front();
    cache_keys_.pop_front();
    cache_.erase(oldest);
  }
  return *cache_.at(key);
}

void extended_info_grabber_factory::clear_cache() {
  // Oldest first, as eviction would have taken them.
  for (const std::string& key : cache_keys_) cache_.erase(key);
  cache_.clear();
  cache_keys_.clear();
}

std::string extended_info_grabber_factory::browser_key(const std::string& /*pid*/, const std::string& application) {
  return application;
}

}  // namespace qv
