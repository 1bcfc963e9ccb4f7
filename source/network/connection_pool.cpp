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

connection_pool::connection_pool(connection_settings settings) : settings_(std::move(settings)) {}

connection_pool::~connection_pool() {
  // Every lent handle holds the pool, so all of them are back.
  for (const idle_slot& idle : idle_) close(idle.kept);
}

connection_pool::slot connection_pool::open(CURLSH* share) {
  if (!global_.ready()) return {};
  slot s;
  s.share = share;
  if (!s.share) {
    // Only its handle uses it, never two threads at once (the pool's mutex
    // orders a hand-over), so it needs no lock functions. Without one the
    // handle still keeps its connections and their sessions.
    s.share = curl_share_init();
    if (s.share && (curl_share_setopt(s.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK ||
                    curl_share_setopt(s.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)) {
      curl_share_cleanup(s.share);
      s.share = nullptr;
    }
  }
  s.handle = curl_easy_init();
  if (!s.handle) {
    close(s);
    return {};
  }
  curl_easy_setopt(s.handle, CURLOPT_NOSIGNAL, 1L);
  if (s.share) curl_easy_setopt(s.handle, CURLOPT_SHARE, s.share);
  return s;
}

void connection_pool::close(const slot& s) {
  // The handle first: a share with a handle still on it is not freed.
  if (s.handle) curl_easy_cleanup(s.handle);
  if (s.share) curl_share_cleanup(s.share);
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
  slot found;
  bool reopen = false;
  {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = GetTickCount64();
    // The most recently used; every one below it is older still, so when its
    // connections are too old to reuse, theirs are too: they close, the
    // shares keep the sessions. Under the lock, because closing a handle
    // touches its share, which another request may take next.
    if (!idle_.empty()) {
      found = idle_.back().kept;
      const std::uint64_t since = idle_.back().since_ms;
      idle_.pop_back();
      reopen = now < since || now - since > max_idle_ms;
      if (reopen)
        for (idle_slot& idle : idle_)
          if (idle.kept.handle && (now < idle.since_ms || now - idle.since_ms > max_idle_ms))
            curl_easy_cleanup(std::exchange(idle.kept.handle, nullptr));
    }
  }
  if (found.handle && !reopen) {
    std::lock_guard lock(mutex_);
    lent_.push_back(found);
    return found.handle;
  }
  if (found.handle) curl_easy_cleanup(found.handle);
  slot s = open(found.share);
  if (!s.handle) return nullptr;
  std::lock_guard lock(mutex_);
  lent_.push_back(s);
  return s.handle;
}

void connection_pool::give_back(CURL* handle) {
  if (!handle) return;
  // Every option back to libcurl's default; the connections, the share and
  // the caches stay. Closing a connection later must not touch signals
  // (several threads make requests).
  curl_easy_reset(handle);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  slot back{handle, nullptr};
  {
    std::lock_guard lock(mutex_);
    for (auto it = lent_.begin(); it != lent_.end(); ++it)
      if (it->handle == handle) {
        back = *it;
        lent_.erase(it);
        break;
      }
    if (!retired_ && idle_.size() < max_idle_handles) {
      idle_.push_back({back, GetTickCount64()});
      return;
    }
  }
  close(back);
}

void connection_pool::retire() {
  std::vector<idle_slot> closing;
  {
    std::lock_guard lock(mutex_);
    retired_ = true;
    closing.swap(idle_);
  }
  for (const idle_slot& idle : closing) close(idle.kept);
}

void pooled_handle_return::operator()(CURL* handle) const {
  if (pool)
    pool->give_back(handle);
  else
    curl_easy_cleanup(handle);
}

}  // namespace network
