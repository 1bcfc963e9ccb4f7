// The script that the assistant host registers to run whenever the web view
// creates a document. It defines window.QVDATA so that any object the page
// stores there gets the account's data key and the sound setting. Only the
// top document at the cached page's address gets the key; every other
// document and frame gets null in its place.
#pragma once

#include <string>

namespace qv {

// One line of script. The key and the address go in as JSON strings (bytes
// that are not UTF-8 become U+FFFD); an empty key goes in as null.
std::string page_data_script(const std::string& data_key, bool sounds_on, const std::string& page_url);

}  // namespace qv
