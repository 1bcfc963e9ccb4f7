// The client's own user-facing texts, by key. "%$%" marks an argument place
// (up to three). Any thread may ask; the catalogue is filled once.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view text_argument_marker = "%$%";

// The English text of the key; an unknown key gives the key itself.
std::string get_text_for_key(std::string_view key);

// The text with its argument places filled in order. A text without a marker
// (an unknown key included) gives an empty text; a fourth marker stays.
std::string format_text_for_key(std::string_view key, std::string_view first, std::string_view second = {},
                                std::string_view third = {});
