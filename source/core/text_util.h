// Small text helpers shared across the client.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace util {

template <typename T>
std::string to_string(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

template <typename T>
std::wstring to_wstring(const T& value) {
  std::wostringstream text;
  text << value;
  return text.str();
}

// The text with ASCII capitals made small; every other byte (UTF-8 included)
// as it stands, whatever the locale.
std::string lower_ascii(std::string text);
constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// Whether `text`, lower-cased as above, is `lower` or begins with
// `lower_prefix`; without a lowered copy.
bool equals_lower_ascii(std::string_view text, std::string_view lower);
bool starts_with_lower_ascii(std::string_view text, std::string_view lower_prefix);

// What follows the last '/' or '\' of a path (either ends a folder on
// Windows); the whole path when it has neither.
std::string last_path_component(std::string_view path);

// Empty, or only blanks, tabs, line feeds, vertical tabs, form feeds and CRs.
bool is_blank(std::string_view text);

// Every byte but ASCII letters, digits and "-._~" as "%XX"; "" when the HTTP
// library cannot escape.
std::string url_escape(std::string_view text);

// One field of a comma-separated line: quoted, with quotes doubled, when it
// holds a quotation mark or a comma.
std::string csv_escape(std::string_view text);

// The pieces between occurrences of `delimiter`, in order.
std::vector<std::string> split(std::string_view text, std::string_view delimiter);

}  // namespace util
