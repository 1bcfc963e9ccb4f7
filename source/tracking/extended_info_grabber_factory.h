// Turns the browser-support table's entry for the foreground application into
// a chain of address grabbers and keeps the chains it built: at most ten,
// the oldest inserted evicted first. Used by the scanning thread alone.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "tracking/extended_info_grabber.h"
#include "tracking/null_extended_info_grabber.h"

class DynamicStructure;

namespace qv {

class extended_info_grabber_factory {
 public:
  static constexpr std::size_t max_cached_chains = 10;

  extended_info_grabber_factory();
  virtual ~extended_info_grabber_factory();
  extended_info_grabber_factory(const extended_info_grabber_factory&) = delete;
  extended_info_grabber_factory& operator=(const extended_info_grabber_factory&) = delete;

  // The head of the chain for the process (decimal pid) and application:
  // a cached chain or the null grabber. It stays the factory's; it is valid
  // until the next call into the factory.
  extended_info_grabber& get_extended_info_grabber(const std::string& pid, const std::string& application);

  // The cached head for the key, or the null grabber.
  extended_info_grabber& fetch(const std::string& key);
  // Takes the chain, caches it under the key, evicts beyond the limit and
  // answers the head now cached under the key.
  extended_info_grabber& insert(const std::string& key, std::unique_ptr<extended_info_grabber> chain);
  void clear_cache();

  // A new grabber for one path entry of the table, or null when the entry
  // cannot be served.
  virtual std::unique_ptr<extended_info_grabber> extended_info_grabber_for_path_dynstr(
      const std::string& application, const std::string& browser_key, const std::string& path_id,
      const DynamicStructure& path) = 0;
  // The table member for the application.
  virtual std::string browser_key(const std::string& pid, const std::string& application);

  // Keys cached now, oldest first.
  const std::deque<std::string>& cache_keys() const { return cache_keys_; }

 private:
  null_extended_info_grabber null_grabber_;
  std::map<std::string, std::unique_ptr<extended_info_grabber>> cache_;
  std::deque<std::string> cache_keys_;
};

}  // namespace qv
