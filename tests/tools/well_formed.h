// A request of exactly the shape the client sends for an operation, aimed at
// a running fake service.
#pragma once

#include "curl_call.h"
#include "fake_service/fake_service.h"

namespace qv_fake_test {

inline constexpr const char* bearer_line = "Authorization: Bearer: data-456";
inline constexpr const char* accept_line = "Accept: application/json";
inline constexpr const char* content_type_line = "Content-Type: application/json; charset=utf-8";

call well_formed(qv_fake::operation op, const qv_fake::service& fake);

}  // namespace qv_fake_test
