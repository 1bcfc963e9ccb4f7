// WebviewCacheManager: writing, refreshing and resetting the cached assistant page.
#include "ui/webview_cache_manager.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "network/api_block_list.h"
#include "network/exception.h"
#include "ui/bundled_assistant_files.h"
#include "ui/ui.h"

namespace {

// Each refresh downloads into a name of its own: two at once (the window's
// first showing and a command) would otherwise write one file together.
std::atomic<unsigned> next_download{0};

// A reset puts the built-in page in place and counts here; a download that
// began before it must not put the page of the account that went back.
// The mutex keeps the check and the rename of a download together against
// a reset's write.
std::mutex page_mutex;
std::uint64_t page_generation = 0;  // under page_mutex

std::string font_path() { return qvx_assets_directory() + "/fa-solid-900.woff2"; }

// Written under a name of its own and renamed over `path` in one step, so a
// failed write leaves the previous file (or none), never a short one.
bool write_whole(const std::string& path, std::span<const unsigned char> bytes) {
  const std::string part = path + ".part" + std::to_string(next_download.fetch_add(1));
  try {
    {
      qv::filesystem::ofstream out(part, std::ios_base::binary | std::ios_base::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw std::runtime_error("write failed");
    }
    qv::filesystem::rename(part, path);
    return true;
  } catch (const std::exception&) {
    // Nothing to report: the next start or reset tries again.
    try {
      qv::filesystem::remove(part);
    } catch (const std::exception&) {
    }
    return false;
  }
}

void write_if_missing(const std::string& path, std::span<const unsigned char> bytes) {
  try {
    if (qv::filesystem::exists(path)) return;
  } catch (const std::exception&) {
    return;
  }
  write_whole(path, bytes);
}

void remove_quietly(const std::string& path) {
  try {
    qv::filesystem::remove(path);
  } catch (const std::exception&) {
  }
}

// Asks the size only: a page is never read into memory here, whatever its size.
bool is_empty_file(const std::string& path) {
  try {
    return qv::filesystem::file_size(path) == 0;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

void WebviewCacheManager::writeBundledAssistantFiles() {
  std::string page;
  try {
    page = qvx_html_path();
  } catch (const std::exception&) {
    return;
  }
  write_if_missing(page, qv::resources::bundled_assistant_page());
  std::string font;
  try {
    font = font_path();
  } catch (const std::exception&) {
    return;
  }
  write_if_missing(font, qv::resources::bundled_assistant_font());
}

bool WebviewCacheManager::refreshLocalAssistantCache() {
  std::string download;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(page_mutex);
    generation = page_generation;
  }
  try {
    const std::string page = qvx_html_path();
    download = page + "_tmp" + std::to_string(next_download.fetch_add(1));
    QVCore::Network::API::cache_qvx_assistant_html(config::instance().data_key.get(), download);
    if (is_empty_file(download)) {
      debug_log::write(
          "[WebviewCacheManager::refreshLocalAssistantCache] the service sent an empty page, "
          "the cached one stays",
          LOG_NETWORK | LOG_ERRORS);
      remove_quietly(download);
      return false;
    }
    {
      std::lock_guard lock(page_mutex);
      if (generation != page_generation) {
        debug_log::write(
            "[WebviewCacheManager::refreshLocalAssistantCache] the cached page was reset meanwhile; the download is "
            "dropped",
            LOG_INTERFACE_NETWORK);
        remove_quietly(download);
        return false;
      }
      // The rename replaces the old page in one step, so a failure leaves it.
      try {
        qv::filesystem::rename(download, page);
      } catch (const std::exception&) {
        writeBundledAssistantFiles();  // never without a page, even on a first run
        throw;
      }
    }
    ui_event reload;
    reload.type = UI_EVENT_RELOAD_ASSISTANT;
    qv::ui::instance()->queue_event(reload);
    debug_log::write("[WebviewCacheManager::refreshLocalAssistantCache] successfully cached qvx webview",
                     LOG_INTERFACE_NETWORK);
    return true;
  } catch (const QVCore::Network::Exception&) {
    debug_log::write("[WebviewCacheManager::refreshLocalAssistantCache] Caught QVCore::Network::Exception",
                     LOG_SERVICE_ERRORS);
  } catch (const std::exception& e) {
    debug_log::write(
        std::string("[WebviewCacheManager::refreshLocalAssistantCache] Caught std::exception: ") + e.what(),
        LOG_ERRORS);
  } catch (...) {
    debug_log::write("[WebviewCacheManager::refreshLocalAssistantCache] Caught unknown exception", LOG_SERVICE_ERRORS);
  }
  if (!download.empty()) remove_quietly(download);
  return false;
}

void WebviewCacheManager::resetAssistantCacheToBundled() {
  debug_log::write(
      "[WebviewCacheManager::resetAssistantCacheToBundled] replacing the cached assistant page with the bundled one",
      LOG_USER_INTERFACE);
  // The built-in page replaces the cached one in one step; should that fail,
  // the signed-in page still goes.
  std::lock_guard lock(page_mutex);
  ++page_generation;
  try {
    const std::string page = qvx_html_path();
    if (!write_whole(page, qv::resources::bundled_assistant_page())) remove_quietly(page);
  } catch (const std::exception&) {
  }
  writeBundledAssistantFiles();
}
