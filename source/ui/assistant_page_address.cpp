// The cached page's file URL, and whether a document's address is it.
#include "ui/assistant_page_address.h"

#include "core/paths.h"

namespace qv {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_kept(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

void append_encoded(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const char separated = c == '\\' ? '/' : c;
    if (is_kept(separated)) {
      out += separated;
      continue;
    }
    const auto byte = static_cast<unsigned char>(separated);
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
  }
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string file_url_for_path(std::string_view path) {
  std::string url = "file://";
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' && (path.size() == 2 || is_separator(path[2]))) {
    url += '/';
    url += static_cast<char>(path[0] & ~0x20);  // the canonical drive letter is a capital
    url += ':';
    append_encoded(url, path.substr(2));
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    append_encoded(url, path.substr(2));  // a UNC path: its server is the URL's host
  } else {
    if (path.empty() || !is_separator(path[0])) url += '/';
    append_encoded(url, path);
  }
  return url;
}

std::string assistant_page_url() { return file_url_for_path(qvx_html_path()); }

std::string_view document_address_of(std::string_view address) {
  return address.substr(0, address.find_first_of("?#"));
}

bool is_address_of_page(std::string_view address, std::string_view page_url) {
  return document_address_of(address) == page_url;
}

}  // namespace qv
