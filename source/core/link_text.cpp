// Recognising quorvel:// links and the form in which the log shows them.
#include "core/link_text.h"

namespace qv {
namespace {

bool is_scheme_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The text's scheme with its "://", when it opens with one of a sane length.
std::string_view scheme_of(std::string_view text) {
  const std::size_t colon = text.substr(0, 33).find("://");
  if (colon == 0 || colon == std::string_view::npos) return {};
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_character(text[i])) return {};
  return text.substr(0, colon + 3);
}

}  // namespace

bool is_quorvel_link(std::string_view text) { return text.starts_with(quorvel_scheme); }

std::string link_for_log(std::string_view link) {
  if (link.size() > longest_logged_link) {
    const std::string_view scheme = scheme_of(link);
    return (scheme.empty() ? std::string("(no scheme)") : std::string(scheme) + "...") + " (" +
           std::to_string(link.size()) + " bytes)";
  }
  return std::string(link.substr(0, link.find('?')));
}

}  // namespace qv
