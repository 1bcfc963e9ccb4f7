// The small text helpers: ASCII lower-casing, blanks, URL and CSV escaping, splitting, paths' names.
#include "core/text_util.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace util {

std::string lower_ascii(std::string text) {
  for (char& c : text) c = lower_ascii(c);
  return text;
}

bool starts_with_lower_ascii(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() && equals_lower_ascii(text.substr(0, lower_prefix.size()), lower_prefix);
}

bool equals_lower_ascii(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char c, char l) { return lower_ascii(c) == l; });
}

std::string last_path_component(std::string_view path) {
  const auto separator = path.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; });
}

std::string url_escape(std::string_view text) {
  if (text.size() > INT_MAX) return {};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return {};
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size())), &curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

std::string csv_escape(std::string_view text) {
  if (text.find_first_of("\",") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<std::string> split(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(delimiter, start)) != std::string_view::npos;
       start = found + delimiter.size())
    pieces.emplace_back(text.substr(start, found - start));
  pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace util
