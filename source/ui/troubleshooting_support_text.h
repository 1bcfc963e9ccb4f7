// The customer-support text of the troubleshooting window: what the client
// is doing, since when, for whom and with which browser, one line each. The
// window shows it, copies it and hands it to the support page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/time_point.h"
#include "tracking/focus_manager.h"

class config;

namespace qv {

// What of the focus session goes into the text.
struct support_focus_facts {
  FocusManager::session_facts session;
  std::size_t blocked_items = 0;
};

// The account key's last 5 characters when it has at least 11, else
// "unset"; characters are code points, so a cut never splits one.
std::string account_key_hint(std::string_view account_key);

// "stable", "beta" or "alpha" for the channels 0, 1 and 2; "stable" for
// anything else.
std::string feature_channel_name(std::int32_t channel);

// The whole text at `now`, each line ended by CR LF, without any of the
// configuration's credentials. May throw (a time that cannot be written).
std::string support_text(const config& cfg, const support_focus_facts& focus, qv::time_point now);

}  // namespace qv
