// Writing a file only the user may read, replaced whole or not at all.
#include "core/private_file.h"

#include <filesystem>
#include <stdexcept>

#include "core/filesystem.h"
#include "core/utf.h"
#include "platform/file_paths.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

void restrict_to_owner(const std::string& path, fs::perms perms) {
  fs::permissions(platform::native_path(util::path_to_wide(path)), perms, fs::perm_options::replace);
}

}  // namespace

void make_private_directory(const std::string& path) {
  qv::filesystem::create_directories(path);
  restrict_to_owner(path, fs::perms::owner_all);
}

void replace_private_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  {
    qv::filesystem::ofstream out(temporary, std::ios_base::binary | std::ios_base::trunc);
    if (!out) throw std::runtime_error("cannot open " + temporary + " for writing");
    try {
      // Before any byte is in it.
      restrict_to_owner(temporary, fs::perms::owner_read | fs::perms::owner_write);
    } catch (...) {
      out.close();
      qv::filesystem::remove(temporary);
      throw;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    if (!out) {
      qv::filesystem::remove(temporary);
      throw std::runtime_error("cannot write " + temporary);
    }
  }
  if (auto hook = detail::before_private_file_rename.load()) hook();
  try {
    qv::filesystem::rename(temporary, path);
  } catch (...) {
    // A folder in the file's place refuses every save: no temporary file
    // may be left behind by each.
    try {
      qv::filesystem::remove(temporary);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace qv
