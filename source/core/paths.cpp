// The data folder and its subfolders, made on demand.
#include "core/paths.h"

#include <algorithm>

#include "core/filesystem.h"
#include "core/utf.h"
#include "platform/windows.h"

namespace {

std::string created(std::string path) {
  qv::filesystem::create_directories(path);
  return path;
}

}  // namespace

std::string data_directory() {
  PWSTR folder = nullptr;
  std::string base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder)
    base = util::wide_to_utf8(folder);
  CoTaskMemFree(folder);
  std::replace(base.begin(), base.end(), '\\', '/');
  return base + "/QuorvelData";
}

std::string activities_directory() { return created(data_directory() + "/activities"); }

std::string activities_backup_directory() { return created(data_directory() + "/activities_backup"); }

std::string debug_log_file_path() { return data_directory() + "/log" + "/debug_log.txt"; }

std::string qvx_directory() { return created(data_directory() + "/qvx"); }

std::string qvx_assets_directory() { return created(qvx_directory() + "/assets"); }

std::string qvx_html_path() { return qvx_directory() + "/qvx.html"; }
