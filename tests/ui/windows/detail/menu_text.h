// A shown menu as text, one entry per item: "-" for a separator, "(greyed)"
// after a greyed item, a submenu's items in brackets after its text.
#pragma once

#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/driver.h"

namespace qv_test {

inline std::string menu_entry(const platform::driver::menu_item& item) {
  if (item.separator) return "-";
  std::string entry = util::wide_to_utf8(item.text);
  if (item.popup) {
    entry += " [";
    for (std::size_t i = 0; i < item.submenu.size(); ++i) entry += (i ? ", " : "") + menu_entry(item.submenu[i]);
    entry += "]";
  }
  if (item.grayed) entry += " (greyed)";
  return entry;
}

inline std::vector<std::string> menu_text(const std::vector<platform::driver::menu_item>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(menu_entry(item));
  return out;
}

}  // namespace qv_test
