// File access on UTF-8 paths. Each path is converted to UTF-16 first, so a
// path that is not well-formed UTF-8 throws "bad conversion" before the disk
// is touched. System failures throw std::filesystem::filesystem_error named
// after the failed operation; streams that cannot open are left failed.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qv::filesystem {

class ofstream : public std::ofstream {
 public:
  ofstream(const std::string& path, std::ios_base::openmode mode);
};

class ifstream : public std::ifstream {
 public:
  ifstream(const std::string& path, std::ios_base::openmode mode);
};

// Always opened for reading in binary mode.
class fstream : public std::fstream {
 public:
  explicit fstream(const std::string& path);
};

void create_directories(const std::string& path);
bool exists(const std::string& path);
bool is_regular_file(const std::string& path);
// False for a missing path; any other failed query throws ("status").
bool is_directory(const std::string& path);
void rename(const std::string& from, const std::string& to);
// Cuts or extends the file to `size` bytes ("resize_file").
void resize_file(const std::string& path, std::uintmax_t size);
// A missing path is no error; a folder that still holds entries is.
void remove(const std::string& path);
// The size of a file in bytes, asked of the system (nothing is read); throws
// ("file_size") for a missing path or a folder.
std::uintmax_t file_size(const std::string& path);
// From the path's last dot to its end; "" without a dot and for "." and "..".
std::string extension(const std::string& path);
// Full paths: the folder as given, "/", the entry's name.
std::vector<std::string> list_directory(const std::string& path);

}  // namespace qv::filesystem
