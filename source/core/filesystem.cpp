// qv::filesystem: file and folder calls on UTF-8 paths through the platform's wide paths.
#include "core/filesystem.h"

#include <filesystem>
#include <system_error>

#include "core/utf.h"
#include "platform/file_paths.h"

namespace qv::filesystem {
namespace fs = std::filesystem;

namespace {

fs::path open_path(const std::string& path) { return platform::native_path(util::path_to_wide(path)); }

[[noreturn]] void fail(const char* operation, const std::string& path, std::error_code ec) {
  throw fs::filesystem_error(operation, fs::path(path), ec);
}

// A folder never opens as a file, as on Windows.
template <typename Stream>
void refuse_folder(Stream& stream, const fs::path& path) {
  std::error_code ec;
  if (stream.is_open() && fs::is_directory(path, ec)) {
    stream.close();
    stream.setstate(std::ios_base::failbit);
  }
}

}  // namespace

ofstream::ofstream(const std::string& path, std::ios_base::openmode mode)
    : std::ofstream(open_path(path), mode | std::ios_base::out) {
  refuse_folder(*this, open_path(path));
}

ifstream::ifstream(const std::string& path, std::ios_base::openmode mode)
    : std::ifstream(open_path(path), mode | std::ios_base::in) {
  refuse_folder(*this, open_path(path));
}

fstream::fstream(const std::string& path) : std::fstream(open_path(path), std::ios_base::in | std::ios_base::binary) {
  refuse_folder(*this, open_path(path));
}

bool exists(const std::string& path) {
  std::error_code ec;
  bool found = fs::exists(open_path(path), ec);
  if (ec) fail("exists", path, ec);
  return found;
}

void create_directories(const std::string& path) {
  if (exists(path)) return;
  std::error_code ec;
  fs::create_directories(open_path(path), ec);
  if (ec) fail("create_directories", path, ec);
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(open_path(path), ec);
  if (ec && status.type() != fs::file_type::not_found) fail("status", path, ec);
  return status.type() == fs::file_type::regular;
}

bool is_directory(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(open_path(path), ec);
  if (ec && status.type() != fs::file_type::not_found) fail("status", path, ec);
  return status.type() == fs::file_type::directory;
}

void rename(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(open_path(from), open_path(to), ec);
  if (ec) throw fs::filesystem_error("rename", fs::path(from), fs::path(to), ec);
}

void resize_file(const std::string& path, std::uintmax_t size) {
  std::error_code ec;
  fs::resize_file(open_path(path), size, ec);
  if (ec) fail("resize_file", path, ec);
}

void remove(const std::string& path) {
  std::error_code ec;
  fs::remove(open_path(path), ec);
  if (ec) fail("remove", path, ec);
}

std::uintmax_t file_size(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(open_path(path), ec);
  if (ec) fail("file_size", path, ec);
  return size;
}

std::string extension(const std::string& path) {
  if (path == "." || path == "..") return {};
  auto dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::vector<std::string> list_directory(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(open_path(path), ec);
  if (ec) fail("directory_iterator::directory_iterator", path, ec);
  std::vector<std::string> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (auto& c : name)
      if (c == '\\') c = '/';
    entries.push_back(path + "/" + name);
  }
  if (ec) fail("directory_iterator::operator++", path, ec);
  return entries;
}

}  // namespace qv::filesystem
