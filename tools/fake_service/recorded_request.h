// One request as the fake received it, with what its shape check found.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_service/operation.h"

namespace qv_fake {

struct form_field {
  std::string name;
  std::string value;
  // Set for a file part only.
  std::optional<std::string> file_name;
  std::string content_type;
};

struct recorded_request {
  // None for a method the service has no operation for.
  std::optional<operation> op;
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;
  std::string query;  // after the '?', "" without one
  // In the order they arrived, names as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  // Multipart parts in the order they arrived (empty for other bodies).
  std::vector<form_field> form;
  std::string body;  // the raw request body
  std::chrono::system_clock::time_point time;
  // Empty when the request had exactly the shape of its operation.
  std::vector<std::string> violations;

  // The first header of that name (compared without case), if any.
  std::optional<std::string> header(const std::string& name) const;
  // The first form field of that name, if any.
  const form_field* field(const std::string& name) const;
  // The form's field names in order.
  std::vector<std::string> field_names() const;
};

}  // namespace qv_fake
