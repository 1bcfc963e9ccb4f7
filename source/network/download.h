// Downloads into files: how much a file may hold and whether the reply may be
// compressed, by kind, and the removal of what a failed download left.
#pragma once

#include <cstddef>
#include <string>

namespace network {

struct download_options {
  // The most the file may hold, counted after decoding.
  std::size_t max_bytes = 0;
  // Ask for (and decode) content encodings. Off for binaries, which gain
  // nothing from them and are kept exactly as sent.
  bool compressed = false;
};

// The installer: a binary, bound by transfer_settings::max_installer_bytes.
download_options installer_download();
// The assistant page: compression welcome, bound by max_page_bytes.
download_options page_download();

// Removes the file of a failed download (a missing one is fine); a file that
// cannot be removed is logged.
void discard_download(const std::string& output_path);

}  // namespace network
