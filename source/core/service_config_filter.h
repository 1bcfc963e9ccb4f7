// What the service's configuration reply may change. The reply is applied
// like the local file and saved, so one hostile or intercepted reply (a
// TLS-inspecting proxy) would otherwise outlive the attacker: the hosts, the
// proxy and every credential decide where and as whom the client connects,
// and those stay the user's.
#pragma once

#include "QVCore/qv_dynamic_structure.h"

namespace qv {

// The service's configuration document without the members the client never
// takes from it: the proxy settings, every key and credential, the TLS
// settings and the pending strict-focus marker; `url` and `api_url` unless
// they name a host within the service's own domain; `mirrored_accounts`
// unless every mirror is a bare host (reached over https only). Each
// refused member is logged by name, never with its value; members that are
// no setting are left out silently. A document that is not a structure is
// returned unchanged (config::load ignores it).
DynamicStructure filter_service_config(const DynamicStructure& document);

}  // namespace qv
