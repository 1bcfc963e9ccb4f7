/*
 * Keeps trusted roots under the sandbox in two forms, a PEM bundle and a directory of files named
 * by subject hash. The first trust_root_certificate call creates both and seeds them with the
 * machine's public roots; later calls add to them. Until then the two lookup functions return
 * nothing.
 */
#include "platform/trust_store.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/detail/state.h"
#include "platform/driver.h"

namespace {

std::string store_path() { return platform::detail::sandbox_root() + "/Certificates/Root"; }
std::string bundle_path() { return store_path() + "/roots.pem"; }
std::string directory_path() { return store_path() + "/hashed"; }

// Where Debian keeps the public roots every machine trusts: one bundle, and a
// directory where each root is also linked under its subject hash.
constexpr const char* public_roots = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* public_directory = "/etc/ssl/certs";

// Accepts eight lowercase hex digits, a dot and at least one decimal digit: "0a1b2c3d.0" passes,
// "ca-certificates.crt" does not.
bool is_hash_name(const std::string& name) {
  if (name.size() < 10 || name[8] != '.') return false;
  return name.find_first_not_of("0123456789abcdef") == 8 &&
         name.find_first_not_of("0123456789", 9) == std::string::npos;
}

// Each certificate of `pem` as a file of its own named <subject hash>.<n>,
// the first n not taken.
void add_hashed(const std::string& pem) {
  // The BIO reads straight from the string's memory without a copy, so `pem` has to stay unchanged
  // while it is in use.
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!in) return;
  // Null ends the loop, at the end of the text or at a block that cannot be read.
  while (X509* read = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(read, &X509_free);
    char hash[16];
    // Padded to eight digits, the form is_hash_name expects: 0x1a2b3c becomes 001a2b3c.
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(certificate.get()));
    std::error_code ec;
    std::string path;
    // The empty path forces the first round. Only names are compared, so adding a certificate
    // twice leaves it as both .0 and .1.
    for (int n = 0; path.empty() || std::filesystem::exists(path, ec); ++n)
      path = directory_path() + "/" + hash + "." + std::to_string(n);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(path.c_str(), "wb"), &BIO_free);
    if (out) PEM_write_bio_X509(out.get(), certificate.get());
  }
}

}  // namespace

namespace platform {

std::optional<std::string> system_ca_bundle() {
  const std::string path = bundle_path();
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return path;
  return std::nullopt;
}

std::optional<std::string> system_ca_directory() {
  const std::string path = directory_path();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return path;
  return std::nullopt;
}

}  // namespace platform

namespace platform::driver {

void trust_root_certificate(const std::string& pem) {
  const std::string path = bundle_path();
  std::error_code ec;
  std::filesystem::create_directories(directory_path(), ec);
  // Has to be tested before the stream below opens, as opening creates the file.
  const bool fresh = !std::filesystem::exists(path, ec);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (fresh) {
    std::ifstream roots(public_roots, std::ios::binary);
    out << roots.rdbuf();
    // Keeps the next certificate's header on a line of its own even if the bundle lacks a final
    // newline.
    out << "\n";
    // The public roots, as Debian has hashed them already.
    for (const auto& entry : std::filesystem::directory_iterator(public_directory, ec)) {
      const std::string name = entry.path().filename().string();
      if (!is_hash_name(name)) continue;
      // Resolved to the real file, since a relative link would not hold from the sandbox
      // directory; a dangling one is skipped.
      const auto target = std::filesystem::canonical(entry.path(), ec);
      if (!ec) std::filesystem::create_symlink(target, directory_path() + "/" + name, ec);
    }
  }
  out << pem << "\n";
  // Comes after the public links are in place, so a root with the same subject hash takes the next
  // free number.
  add_hashed(pem);
}

}  // namespace platform::driver
