// Making a private, unguessable folder for one download.
#include "core/windows/private_download_folder.h"

#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/utf.h"
#include "platform/windows.h"

namespace qv {
namespace {

// A protected list with one entry: full control for the folder's owner, for
// it and everything made in it; nobody else inherits a right.
constexpr const wchar_t* owner_only = L"D:P(A;OICI;FA;;;OW)";

void log_folder(const std::string& text) { debug_log::write("[private_download_folder] " + text, LOG_ERRORS); }

std::string random_hex() {
  std::random_device source;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    text += part;
  }
  return text;
}

// The full form of a path, '\' separators; "" when the system cannot say.
std::wstring full_path_of(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed);
  const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  return std::wstring(buffer.data(), length);
}

class local_memory {
 public:
  explicit local_memory(void* memory) : memory_(memory) {}
  ~local_memory() { LocalFree(memory_); }
  local_memory(const local_memory&) = delete;
  local_memory& operator=(const local_memory&) = delete;

 private:
  void* memory_;
};

}  // namespace

std::optional<private_download_folder> private_download_folder::create(const std::string& parent,
                                                                       const std::string& prefix) {
  std::wstring base;
  try {
    base = full_path_of(util::utf8_to_wide(parent));
  } catch (const std::range_error&) {
  }
  if (base.empty()) {
    log_folder("the folder " + parent + " has no full path; no download folder made.");
    return std::nullopt;
  }
  if (base.back() != L'\\') base += L'\\';

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(owner_only, SDDL_REVISION_1, &descriptor, nullptr)) {
    log_folder("no owner-only descriptor: " + std::to_string(GetLastError()));
    return std::nullopt;
  }
  const local_memory owned(descriptor);
  SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
  // A name that exists is never used: whoever made it could have prepared it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::wstring folder = base + util::utf8_to_wide(prefix + random_hex());
    if (CreateDirectoryW(folder.c_str(), &security)) {
      std::string path = util::wide_to_utf8(folder);
      for (char& c : path)
        if (c == '\\') c = '/';
      return private_download_folder(std::move(path));
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      log_folder("cannot create a folder in " + parent + ": " + std::to_string(GetLastError()));
      return std::nullopt;
    }
  }
  log_folder("every folder name tried in " + parent + " was taken.");
  return std::nullopt;
}

private_download_folder::private_download_folder(private_download_folder&& other) noexcept
    : path_(std::move(other.path_)), kept_(std::exchange(other.kept_, true)) {}

private_download_folder::~private_download_folder() {
  if (kept_ || path_.empty()) return;
  try {
    for (const std::string& entry : qv::filesystem::list_directory(path_)) qv::filesystem::remove(entry);
    qv::filesystem::remove(path_);
  } catch (const std::exception& e) {
    log_folder(std::string("could not remove a download folder: ") + e.what());
  }
}

}  // namespace qv
