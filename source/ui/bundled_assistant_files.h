// The built-in assistant page and the icon font it loads, built into the
// program from resources/ (see cmake/qv_embed.cmake).
#pragma once

#include <span>

namespace qv::resources {

std::span<const unsigned char> bundled_assistant_page();
std::span<const unsigned char> bundled_assistant_font();

}  // namespace qv::resources
