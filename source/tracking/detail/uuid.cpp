// Random version-4 UUIDs for file names.
#include "tracking/detail/uuid.h"

#include <random>

namespace qv::detail {

std::string uuid_text(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string random_uuid() {
  // Every draw comes from the device itself: a generator seeded with one
  // 32-bit value could only ever make 2^32 names, and names must not repeat.
  std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t word = 0; word < 4; ++word) {
    std::uint32_t value = device();
    for (std::size_t i = 0; i < 4; ++i) bytes[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x4F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0xBF) | 0x80);
  return uuid_text(bytes);
}

}  // namespace qv::detail
