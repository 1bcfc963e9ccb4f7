// Writing the buffer's lines as one activity file, through a temporary name.
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/debug_log.h"
#include "core/file_contents.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "tracking/detail/activity_file_writer.h"
#include "tracking/detail/uuid.h"
#include "tracking/logger.h"

namespace {

constexpr std::size_t full_buffer_lines = 10'000;
// Enough fresh random names to get past any leftover file.
constexpr int name_attempts = 8;

const char* const writer = "[logger::write_csv_string_to_qv_activities_file] ";

void remove_quietly(const std::string& path) {
  try {
    qv::filesystem::remove(path);
  } catch (const std::exception&) {
    // The failure that brought us here is the one worth logging.
  }
}

// Writes the content under `temporary`, then renames it to `final_path`; the
// pusher only picks up ".qvg"/".qvc" files, so it never sees a partial one.
void write_then_rename(std::string_view content, const std::string& temporary, const std::string& final_path) {
  {
    qv::filesystem::ofstream file(temporary, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    if (!file) throw std::runtime_error("cannot open " + temporary);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    file.close();
    if (!file) throw std::runtime_error("cannot write " + temporary);
  }
  if (qv::filesystem::exists(final_path)) throw std::runtime_error(final_path + " appeared meanwhile");
  qv::filesystem::rename(temporary, final_path);
}

}  // namespace

namespace qv::detail {

bool write_activity_file(std::string_view text, const std::function<std::string()>& next_name) {
  std::string temporary;
  try {
    // Twice the text is room enough for deflate to finish in one call.
    std::size_t size = text.size() * 2;
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(size);
    const bool compressed = util::compress_string_gzip(text, buffer.get(), size);
    const std::string_view content =
        compressed ? std::string_view(reinterpret_cast<const char*>(buffer.get()), size) : text;
    const char* const extension = compressed ? ".qvg" : ".qvc";

    const std::string folder = activities_directory();
    std::string path;
    for (int attempt = 0; attempt < name_attempts && path.empty(); ++attempt) {
      const std::string uuid = next_name();
      debug_log::write(std::string(writer) + "Generated UUID: " + uuid, LOG_SERVICE);
      const std::string name = uuid + extension;
      debug_log::write(std::string(writer) + "Activity Filename: " + name, LOG_SERVICE);
      std::string candidate = folder + "/" + name;
      debug_log::write(std::string(writer) + "Activity Path: " + candidate, LOG_SERVICE);
      if (qv::filesystem::exists(candidate) || qv::filesystem::exists(candidate + ".tmp")) {
        debug_log::write(std::string(writer) + "File exists already, choosing another name: " + candidate,
                         LOG_WARNINGS);
        continue;
      }
      path = std::move(candidate);
    }
    if (path.empty()) throw std::runtime_error("no free file name in " + folder);

    temporary = path + ".tmp";
    write_then_rename(content, temporary, path);
    return true;
  } catch (const std::exception& error) {
    debug_log::write(std::string(writer) + "Failed to write the activity file: " + error.what(), LOG_ERRORS);
    if (!temporary.empty()) remove_quietly(temporary);
    return false;
  }
}

}  // namespace qv::detail

namespace logger {

void log(qv::activities_manager& manager, std::string line) {
  if (manager.append(std::move(line)) >= full_buffer_lines) {
    debug_log::write("[logger:log] calling write_currenT_log_to_disk because current_log is full.", LOG_SERVICE);
    write_current_log_to_disk(manager);
  }
}

bool write_current_log_to_disk(qv::activities_manager& manager) {
  std::vector<std::string> lines = manager.take_all();
  if (lines.empty()) {
    debug_log::write("[logger:write_current_log_to_disk] Current activity log size is 0. No logs to write.",
                     LOG_SERVICE);
    return true;
  }
  std::size_t length = 0;
  for (const auto& line : lines) length += line.size();
  std::string text;
  text.reserve(length);
  for (const auto& line : lines) text += line;

  if (!write_csv_string_to_qv_activities_file(text)) {
    debug_log::write("[logger:write_current_log_to_disk] The activity file was not written, " +
                         std::to_string(lines.size()) + " lines stay in the buffer.",
                     LOG_ERRORS);
    manager.restore(std::move(lines));
    return false;
  }
  return true;
}

bool write_csv_string_to_qv_activities_file(std::string_view text) {
  return qv::detail::write_activity_file(text, &qv::detail::random_uuid);
}

}  // namespace logger
