// The pool of easy handles and its share object, per set of connection settings.
#include "network/connection_pool.h"

#include <atomic>
#include <utility>

#include "core/config.h"
#include "platform/trust_store.h"
#include "platform/windows.h"

namespace network {
namespace {

// Set when the holder below has gone with the process's static objects;
// requests made later get no pool.
constinit std::atomic<bool> holder_gone{false};

struct current_pool {
  std::mutex mutex;
  std::shared_ptr<connection_pool> pool;

  current_pool() = default;
  current_pool(const current_pool&) = delete;
  current_pool& operator=(const current_pool&) = delete;
  ~current_pool() {
    holder_gone.store(true);
    std::shared_ptr<connection_pool> last;
    std::lock_guard lock(mutex);
    last.swap(pool);
  }
};

current_pool& holder() {
  static current_pool current;
  return current;
}

void close_all(const std::vector<CURL*>& handles) {
  for (CURL* handle : handles) curl_easy_cleanup(handle);
}

}  // namespace

connection_settings connection_settings::current() {
  config& c = config::instance();
  connection_settings s;
  s.web_host = c.url.get();
  s.api_host = c.api_url.get();
  s.proxy = proxy_settings::configured();
  s.no_revoke = c.corporate_network_workaround.get();
  s.ca_directory = platform::system_ca_directory().value_or("");
  return s;
}

connection_pool::connection_pool(connection_settings settings) : settings_(std::move(settings)) {
  if (!global_.ready()) return;
  share_ = curl_share_init();
  if (!share_) return;
  // Connections themselves stay in their handles: libcurl does not support a
  // shared connection cache between threads.
  if (curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &connection_pool::lock) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &connection_pool::unlock) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
    curl_share_cleanup(share_);
    share_ = nullptr;
  }
}

connection_pool::~connection_pool() {
  // Every lent handle holds the pool, so all of them are back: the share has
  // no more users once the idle ones are closed.
  std::vector<CURL*> handles;
  for (const idle_handle& idle : idle_) handles.push_back(idle.handle);
  close_all(handles);
  if (share_) curl_share_cleanup(share_);
}

void connection_pool::lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<connection_pool*>(user)->share_locks_[static_cast<std::size_t>(data)].lock();
}

void connection_pool::unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<connection_pool*>(user)->share_locks_[static_cast<std::size_t>(data)].unlock();
}

std::shared_ptr<connection_pool> connection_pool::for_settings(const connection_settings& settings) {
  if (holder_gone.load()) return nullptr;
  current_pool& current = holder();
  std::shared_ptr<connection_pool> replaced;
  std::shared_ptr<connection_pool> pool;
  {
    std::lock_guard lock(current.mutex);
    if (current.pool && current.pool->settings_ == settings) return current.pool;
    pool = std::make_shared<connection_pool>(settings);
    replaced = std::exchange(current.pool, pool);
  }
  // Its connections were made under other settings: none is used again.
  if (replaced) replaced->retire();
  return pool;
}

CURL* connection_pool::take() {
  std::vector<CURL*> stale;
  CURL* found = nullptr;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = GetTickCount64();
    // The most recently used first; every one below it is older still.
    while (!idle_.empty() && !found) {
      const idle_handle last = idle_.back();
      idle_.pop_back();
      if (now < last.since_ms || now - last.since_ms > max_idle_ms)
        stale.push_back(last.handle);
      else
        found = last.handle;
    }
  }
  close_all(stale);
  if (found) return found;
  CURL* handle = curl_easy_init();
  if (!handle) return nullptr;
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (share_) curl_easy_setopt(handle, CURLOPT_SHARE, share_);
  return handle;
}

void connection_pool::give_back(CURL* handle) {
  if (!handle) return;
  // Every option back to libcurl's default; the connections, the share and
  // the caches stay. Closing a connection later must not touch signals
  // (several threads make requests).
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  {
    std::lock_guard lock(mutex_);
    if (!retired_ && idle_.size() < max_idle_handles) {
      idle_.push_back({handle, GetTickCount64()});
      return;
    }
  }
  curl_easy_cleanup(handle);
}

void connection_pool::retire() {
  std::vector<CURL*> handles;
  {
    std::lock_guard lock(mutex_);
    retired_ = true;
    for (const idle_handle& idle : idle_) handles.push_back(idle.handle);
    idle_.clear();
  }
  close_all(handles);
}

void pooled_handle_return::operator()(CURL* handle) const {
  if (pool)
    pool->give_back(handle);
  else
    curl_easy_cleanup(handle);
}

}  // namespace network
