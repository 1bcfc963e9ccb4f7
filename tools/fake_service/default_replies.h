// What the fake answers when a test has scripted nothing: a plausible valid
// reply for each operation.
#pragma once

#include "fake_service/recorded_request.h"
#include "fake_service/reply.h"

namespace qv_fake {

// The keys the default sign-in replies hand out.
inline constexpr const char* default_account_key = "fake-account-key";
inline constexpr const char* default_data_key = "fake-data-key";
inline constexpr const char* default_after_activation_path = "/welcome";
// The body of the default page (/ts_client) and download replies.
inline constexpr const char* default_page = "<!doctype html>\n<html><body>fake assistant page</body></html>\n";
inline constexpr const char* default_download = "fake download body";

reply default_reply(const recorded_request& request);

}  // namespace qv_fake
