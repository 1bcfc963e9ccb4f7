// The account actions of the interface: sign-in with the token of a
// quorvel:// link, sign-out and the update check. They are members of qv::ui
// (ui/ui.h), defined in account.cpp; here are the rules they decide by.
#pragma once

#include <string>
#include <string_view>

#include "network/api_pull.h"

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

// What a sign-in link asks before its keys replace the keys already stored.
inline constexpr const char* switch_account_text =
    "Quorvel is already signed in on this computer. This link signs it in again, possibly to another account, "
    "and the activity recorded from now on would be sent there.\n\n"
    "Click OK to sign in with this link, or Cancel to stay signed in as you are.";
inline constexpr const char* switch_account_caption = "Quorvel Sign In";

}  // namespace qv
