#include "platform/trust_store.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/detail/state.h"
#include "platform/driver.h"

namespace {

std::string bundle_path() { return platform::detail::sandbox_root() + "/Certificates/Root/roots.pem"; }

// Where Debian keeps the public roots every machine trusts.
constexpr const char* public_roots = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

namespace platform {

std::optional<std::string> system_ca_bundle() {
  const std::string path = bundle_path();
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return path;
  return std::nullopt;
}

}  // namespace platform

namespace platform::driver {

void trust_root_certificate(const std::string& pem) {
  const std::string path = bundle_path();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const bool fresh = !std::filesystem::exists(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (fresh) {
    std::ifstream roots(public_roots, std::ios::binary);
    out << roots.rdbuf();
    out << "\n";
  }
  out << pem << "\n";
}

}  // namespace platform::driver
