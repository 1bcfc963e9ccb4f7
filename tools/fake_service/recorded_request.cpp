#include "fake_service/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace qv_fake {
namespace {

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

std::optional<std::string> recorded_request::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return std::nullopt;
}

const form_field* recorded_request::field(const std::string& name) const {
  for (const auto& f : form) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::vector<std::string> recorded_request::field_names() const {
  std::vector<std::string> names;
  names.reserve(form.size());
  for (const auto& f : form) names.push_back(f.name);
  return names;
}

}  // namespace qv_fake
