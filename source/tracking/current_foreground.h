// The foreground window's title and application name as the scanner last
// stored them when an entry started; the address pipeline reads the
// application name here. Safe from any thread.
#pragma once

#include <string>

namespace qv::current_foreground {

void set(std::string title, std::string application);
std::string title();
std::string application();

}  // namespace qv::current_foreground
