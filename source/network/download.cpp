// Downloads into files: their limits, their encoding and removing what a failed one left.
#include "network/download.h"

#include <exception>

#include "core/debug_log.h"
#include "core/filesystem.h"
#include "network/transfer_settings.h"

namespace network {

download_options installer_download() { return {transfer_settings::instance().max_installer_bytes.get(), false}; }

download_options page_download() { return {transfer_settings::instance().max_page_bytes.get(), true}; }

void discard_download(const std::string& output_path) {
  try {
    // Only a file: a folder of that name was never opened for the download.
    if (qv::filesystem::is_regular_file(output_path)) qv::filesystem::remove(output_path);
  } catch (const std::exception& e) {
    debug_log::write(std::string("[network::discard_download] could not remove a failed download: ") + e.what(),
                     LOG_ERRORS | LOG_NETWORK);
  }
}

}  // namespace network
