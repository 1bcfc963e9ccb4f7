// Bounds of every transfer and the address of the connectivity probe. Tests
// shorten the bounds here; the client keeps the defaults.
#pragma once

#include <cstddef>
#include <string>

#include "core/setting.h"

namespace network {

struct transfer_settings {
  qv::setting<long> total_timeout_ms{10'000};
  qv::setting<long> connect_timeout_ms{3'000};
  // A plain-http page of a public web site that is expected to answer.
  qv::setting<std::string> connectivity_probe_url{"http://www.quorvel.app/"};
  // The probe only explains a failure; it must not hold a thread for long.
  qv::setting<long> probe_timeout_ms{5'000};
  qv::setting<long> max_redirects{5};
  // The most a reply read into memory may hold (after decompression); the
  // service's largest replies are a few MB.
  qv::setting<std::size_t> max_reply_bytes{std::size_t{32} << 20};
  // The most a download into a file may hold (after decompression): the
  // installer is tens of MB and the assistant page under 1 MB, so these
  // only stop a reply that would fill the disk.
  qv::setting<std::size_t> max_installer_bytes{std::size_t{512} << 20};
  qv::setting<std::size_t> max_page_bytes{std::size_t{64} << 20};

  static transfer_settings& instance();
};

}  // namespace network
