// Recognising quorvel:// links and the form in which the log shows them.
#include "core/link_text.h"

namespace qv {

bool is_quorvel_link(std::string_view text) { return text.starts_with(quorvel_scheme); }

std::string link_for_log(std::string_view link) { return std::string(link.substr(0, link.find('?'))); }

}  // namespace qv
