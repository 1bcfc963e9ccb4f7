// Turning the activity buffer into activity files, and pruning the backups
// of sent files. An activity file is one UUID-named file in the activities
// folder: gzip (".qvg"), or the plain text (".qvc") when compression fails.
#pragma once

#include <string>
#include <string_view>

#include "tracking/activities_manager.h"

namespace logger {

// Appends one finished line; at 10,000 lines or more writes the buffer out.
void log(qv::activities_manager& manager, std::string line);

// Writes every buffered line, in order, as one new activity file. An empty
// buffer writes nothing. When the file cannot be written the lines go back
// into the buffer for the next try, and the answer is false.
bool write_current_log_to_disk(qv::activities_manager& manager);

// Writes `text` as one new activity file under a fresh name: first under a
// temporary name, renamed once complete, never over an existing file. False,
// with a log line, when it could not be written; nothing is left behind then.
bool write_csv_string_to_qv_activities_file(std::string_view text);

// Finishes the activity files whose write-out the process did not live to
// complete: a whole one gets its name, a cut-off one is removed. Only while
// no write-out runs (before the workers start).
void recover_unfinished_activity_files();

// Deletes backups of sent files older than seven days, at most once an hour.
// File-system failures throw std::filesystem::filesystem_error.
void prune_backups(qv::activities_manager& manager);

}  // namespace logger
