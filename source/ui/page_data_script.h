// The script that the assistant host registers to run whenever the web view
// creates a document. It defines window.QVDATA so that any object the page
// stores there gets the account's data key and the sound setting, and the
// built-in page's load-time data: the dashboard's address and the window's
// dark mode. Only the top document at the cached page's address gets the key
// and the address; every other document and frame gets null in their place.
#pragma once

#include <string>

namespace qv {

// One line of script. The key and the addresses go in as JSON strings (bytes
// that are not UTF-8 become U+FFFD); an empty key or dashboard address goes
// in as null.
std::string page_data_script(const std::string& data_key, bool sounds_on, const std::string& page_url,
                             const std::string& dashboard_address = {}, bool dark_mode = false);

}  // namespace qv
