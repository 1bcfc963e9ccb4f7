// The browser-support table's sources besides the built-in one, and the one
// safe way to replace the table: the scanning thread's grabber factory reads
// it while the pulling thread replaces it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "QVCore/qv_dynamic_structure.h"

class config;

namespace qv {

// Stores the table, then raises browser_support_changed. The factory clears
// the flag before it reads the table, so it never keeps chains built from a
// table older than the last change it noticed.
void replace_browser_support(config& settings, DynamicStructure table);

// client_browser_support.json in the data folder.
std::string local_browser_support_path();

// The local file's table, its member "1"; nullopt when the file cannot be
// read or is empty, and (logged) when it is not JSON or holds no object
// under "1": a damaged file is skipped, never fatal.
std::optional<DynamicStructure> read_local_browser_support();

// The refresh: the local file's table when there is one, else the service's
// copy from `fetch_service_copy` (the reply is the table itself). What
// either throws passes through; nothing is replaced then.
void update_browser_support(config& settings, const std::function<DynamicStructure()>& fetch_service_copy);

}  // namespace qv
