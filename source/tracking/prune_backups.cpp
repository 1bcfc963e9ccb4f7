// Deleting backed-up activity files older than seven days.
#include "core/debug_log.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "tracking/detail/file_write_time.h"
#include "tracking/logger.h"

namespace logger {
namespace {

constexpr qv::duration prune_interval = qv::hours(1);
// Seven days and one second: a backup exactly seven days old is kept.
constexpr qv::duration backup_max_age = qv::seconds(604'801);

}  // namespace

void prune_backups(qv::activities_manager& manager) {
  debug_log::write("[logger::prune_backups]", LOG_SERVICE);
  const qv::time_point now = qv::now();
  // Signed: a clock set back before the last prune waits as well.
  if (now - manager.last_prune() < prune_interval) {
    debug_log::write("[logger::prune_backups] It has been less than 1 hours since last prune, waiting.", LOG_NETWORK);
    return;
  }
  // Counted before the folder is read, so a failing folder is not retried
  // on every pass.
  manager.set_last_prune(now);

  for (const std::string& path : qv::filesystem::list_directory(activities_backup_directory())) {
    if (!qv::filesystem::is_regular_file(path)) continue;
    const std::string extension = qv::filesystem::extension(path);
    if (extension != ".qvc" && extension != ".qvg") continue;
    if (qv::now() - qv::detail::last_write_time(path) >= backup_max_age) {
      debug_log::write("[logger::prune_backups]" + path + "  is older than 7 days, deleting", LOG_SERVICE);
      qv::filesystem::remove(path);
    }
  }
}

}  // namespace logger
