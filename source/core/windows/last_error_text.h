#pragma once

#include <string>

// The system's message text for the calling thread's last error, as the
// system formats it; empty for code 0.
std::string GetLastErrorAsString();
