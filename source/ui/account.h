// The account actions of the interface: sign-in with the token of a
// quorvel:// link, sign-out and the update check. They are members of qv::ui
// (ui/ui.h), defined in account.cpp; here are the rules they decide by.
#pragma once

#include <string>
#include <string_view>

#include "network/api_pull.h"
#include "network/api_sign_in.h"

namespace qv {

// Whether a sign-in reply's after_activation_path may be opened after
// "https://" and the service's host: one leading "/", not "//" (a host of
// its own to a browser), and no backslash (which browsers read as "/").
bool is_service_site_path(std::string_view path);

// The client's own version, qv::version, as its four numbers.
QVCore::Network::API::client_version own_client_version();
// "major.minor.revision.build".
std::string version_text(const QVCore::Network::API::client_version& version);
// Whether `released` is newer than `own`: the first of major, minor,
// revision and build in which they differ decides.
bool is_newer_version(const QVCore::Network::API::client_version& released,
                      const QVCore::Network::API::client_version& own);

// The account a sign-in reply belongs to, as the user's question names it:
// its e-mail, else its name, as a quoted literal (at most 254 bytes of it;
// control characters escaped, what is not UTF-8 replaced); "" when the
// reply names neither.
std::string account_named_in(const QVCore::Network::API::activation_result& reply);

// What a sign-in link asks before it signs in: to which account the
// activity would go, and whether that replaces the keys already stored.
std::string link_sign_in_question(const std::string& account, bool replaces_other_keys);
inline constexpr const char* switch_account_caption = "Quorvel Sign In";

}  // namespace qv
