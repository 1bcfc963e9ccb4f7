// Random version-4 UUIDs in their 36-character text form, for file names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv::detail {

// Lower-case hex, "-" after the 4th, 6th, 8th and 10th byte.
std::string uuid_text(const std::array<std::uint8_t, 16>& bytes);

// 16 bytes from the system's random device, version 4 and the RFC 4122
// variant set. Throws when the device cannot be read.
std::string random_uuid();

}  // namespace qv::detail
