// Whether a request has exactly the shape the client must send for its
// operation: method and query, the service headers (values, order, nothing
// extra), the standard form fields and the operation's own, or its JSON body
// (compact, members in ascending byte order, the expected members and kinds).
#pragma once

#include <string>
#include <vector>

#include "fake_service/recorded_request.h"

namespace qv_fake {

// What the multipart reader made of the body.
enum class form_reading { not_multipart, read, broken };

// The fake's two names for its HTTPS listener, as the client's settings
// `url` and `api_url` hold them.
struct host_names {
  std::string web;
  std::string api;
};

// The violations found, each a short sentence; empty when the shape is right.
// A request the service has no operation for has one: its method or its path.
std::vector<std::string> check_shape(const recorded_request& request, form_reading form, const host_names& hosts);

}  // namespace qv_fake
