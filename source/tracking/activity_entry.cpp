// An activity entry and its comma-separated line.
#include "tracking/activity_entry.h"

#include <stdexcept>
#include <string_view>

#include "core/debug_log.h"
#include "core/text_util.h"
#include "core/utf.h"

namespace qv {
namespace {

// The one always-empty text the trailing field is copied from.
const std::string& empty_trailing_text() {
  static const std::string text;
  return text;
}

// A CR or LF from a window title or an address would split the line and could
// forge further activity lines, so each becomes a blank before quoting.
std::string field(std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\r' || c == '\n') c = ' ';
  return util::csv_escape(flat);
}

bool survives_utf16_round_trip(const std::string& line) {
  try {
    return util::wide_to_utf8(util::utf8_to_wide(line)) == line;
  } catch (const std::range_error&) {
    return false;
  }
}

}  // namespace

activity_entry::activity_entry() : trailing_field(empty_trailing_text()), start(invalid_time()), end(invalid_time()) {}

activity_entry::~activity_entry() = default;

void activity_entry::clear() {
  application_name.clear();
  computer_name.clear();
  extended_info.clear();
  user_name.clear();
  process_name.clear();
  reserved_field.clear();
  application_version.clear();
  window_title.clear();
  start = invalid_time();
  end = invalid_time();
}

std::string activity_entry::to_csv() const {
  std::string start_text;
  std::string end_text;
  try {
    start_text = time_to_api_string(start);
    end_text = time_to_api_string(end);
  } catch (const std::runtime_error&) {
    debug_log::write(std::string("[activity_entry:to_csv] time_to_api_string threw, started invalid: ") +
                         (start == invalid_time() ? "1" : "0") +
                         ", completed invalid: " + (end == invalid_time() ? "1" : "0"),
                     LOG_ERRORS);
    throw;
  }

  std::string line;
  line.reserve(application_name.size() + application_version.size() + window_title.size() + extended_info.size() + 64);
  line += field(application_name);
  line += ',';
  line += field(application_version);
  line += ',';
  line += field(reserved_field);
  line += ',';
  line += field(window_title);
  line += ',';
  line += field(extended_info);
  line += ',';
  line += util::csv_escape(start_text);
  line += ',';
  line += util::csv_escape(end_text);
  line += ',';
  line += field(trailing_field);
  line += ",,,,\r\n";

  if (!survives_utf16_round_trip(line)) {
    debug_log::write("[activity_entry:to_csv] Invalid entry! " + line, LOG_ERRORS);
    throw std::runtime_error("Invalid entry!");
  }
  return line;
}

}  // namespace qv
