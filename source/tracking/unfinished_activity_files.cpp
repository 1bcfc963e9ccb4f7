// A write-out that the process did not live to finish leaves "<name>.tmp" in
// the activities folder. Its lines were already out of the buffer, so a whole
// file is finished now instead of lost; a cut-off one is removed.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/debug_log.h"
#include "core/file_contents.h"
#include "core/filesystem.h"
#include "core/gzip_member.h"
#include "core/paths.h"
#include "tracking/logger.h"

namespace {

constexpr std::string_view temporary_suffix = ".tmp";
const char* const recovery = "[logger::recover_unfinished_activity_files] ";

bool ends_with_line_end(std::string_view text) { return text.ends_with("\r\n"); }

// One gzip member, nothing after it, whose text ends on a line end.
bool whole_gzip_file(const std::vector<char>& bytes) {
  std::string last_two;
  const bool whole = util::read_gzip_member(std::string_view(bytes.data(), bytes.size()), [&](std::string_view piece) {
    last_two += piece.substr(piece.size() >= 2 ? piece.size() - 2 : 0);
    if (last_two.size() > 2) last_two.erase(0, last_two.size() - 2);
  });
  return whole && ends_with_line_end(last_two);
}

bool whole_file(const std::string& final_path, const std::vector<char>& bytes) {
  if (final_path.ends_with(".qvg")) return whole_gzip_file(bytes);
  return ends_with_line_end(std::string_view(bytes.data(), bytes.size()));
}

void recover(const std::string& temporary) {
  const std::string final_path = temporary.substr(0, temporary.size() - temporary_suffix.size());
  if (!final_path.ends_with(".qvg") && !final_path.ends_with(".qvc")) return;
  if (qv::filesystem::exists(final_path)) {
    debug_log::write(std::string(recovery) + "Kept, its name is taken: " + temporary, LOG_WARNINGS);
    return;
  }
  std::vector<char> bytes;
  if (qv::load_raw_contents(temporary, bytes) && whole_file(final_path, bytes)) {
    qv::filesystem::rename(temporary, final_path);
    debug_log::write(std::string(recovery) + "Finished a whole file: " + final_path, LOG_WARNINGS);
  } else {
    qv::filesystem::remove(temporary);
    debug_log::write(std::string(recovery) + "Removed a cut-off file: " + temporary, LOG_WARNINGS);
  }
}

}  // namespace

namespace logger {

void recover_unfinished_activity_files() {
  try {
    for (const std::string& path : qv::filesystem::list_directory(activities_directory())) {
      if (!path.ends_with(temporary_suffix) || !qv::filesystem::is_regular_file(path)) continue;
      try {
        recover(path);
      } catch (const std::exception& e) {
        debug_log::write(std::string(recovery) + "Left " + path + ": " + e.what(), LOG_ERRORS);
      }
    }
  } catch (const std::exception& e) {
    debug_log::write(std::string(recovery) + "The activities folder could not be read: " + e.what(), LOG_ERRORS);
  }
}

}  // namespace logger
