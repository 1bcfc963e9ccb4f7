#include "core/debug_log.h"

#include <atomic>

#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/time_point.h"

namespace {

// The object is never freed while the process runs, so a writer that has
// read the pointer can always lock it.
std::atomic<debug_log*> registered{nullptr};
std::atomic<bool> destroyed{false};
std::mutex holder_mutex;
std::unique_ptr<debug_log> owner;

std::unique_ptr<std::ofstream> open_stream(std::ios_base::openmode mode) {
  try {
    auto stream = std::make_unique<qv::filesystem::ofstream>(debug_log_file_path(), mode | std::ios_base::binary);
    return stream;
  } catch (const std::exception&) {
    return nullptr;  // a data folder that is not valid UTF-8: nothing is logged
  }
}

}  // namespace

debug_log::debug_log(passkey) {}

debug_log::~debug_log() {
  registered.store(nullptr, std::memory_order_release);
  destroyed.store(true, std::memory_order_release);
}

void debug_log::init() {
  std::lock_guard lock(holder_mutex);
  if (!owner) {
    owner = std::make_unique<debug_log>(passkey{});
    std::lock_guard writer(owner->mutex_);
    owner->open_locked();
    registered.store(owner.get(), std::memory_order_release);
    return;
  }
  std::lock_guard writer(owner->mutex_);
  if (owner->closed_) owner->open_locked();
}

void debug_log::open_locked() {
  closed_ = false;
  // On a first run the log folder is missing: the stream stays unopened and
  // the first write reopens it once the folder exists.
  stream_ = open_stream(std::ios_base::app | std::ios_base::ate);  // ate: the size test sees the whole file
  try {
    qv::filesystem::create_directories(data_directory() + "/log");
  } catch (const std::exception&) {
  }
}

void debug_log::shutdown() {
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) return;
  std::lock_guard lock(log->mutex_);
  log->stream_.reset();
  log->closed_ = true;
}

void debug_log::write(std::string_view message, log_level level) {
  // Before any test or lock: the first write creates the configuration.
  config& settings = config::instance();
  if (!(level & LOG_ALWAYS) && !(level & settings.debug_log_level.get())) return;
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) {
    if (destroyed.load(std::memory_order_acquire)) return;
    init();  // nothing is lost when a line comes before the start-up's init
    log = registered.load(std::memory_order_acquire);
    if (!log) return;
  }
  std::lock_guard lock(log->mutex_);
  if (log->closed_) log->open_locked();  // a line after shutdown reopens the file rather than being lost
  const std::streamoff position = log->stream_ ? static_cast<std::streamoff>(log->stream_->tellp()) : -1;
  if (position < 0 || position > max_size) log->truncate_locked();
  if (!log->stream_ || !*log->stream_) return;
  // The stamp never logs: a time that cannot be formatted gives an empty one.
  std::string line = qv::format_local_time(qv::now(), "%Y%m%dT%H%M%S").value_or("");
  line += ':';
  line += std::to_string(level);
  line += ':';
  line += message;
  line += '\n';
  log->stream_->write(line.data(), static_cast<std::streamsize>(line.size()));
  log->stream_->flush();
}

bool debug_log::enabled(log_level level) {
  return (level & LOG_ALWAYS) || (level & config::instance().debug_log_level.get());
}

void debug_log::truncate() {
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) return;
  std::lock_guard lock(log->mutex_);
  if (log->closed_) log->open_locked();
  log->truncate_locked();
}

void debug_log::remove_sent(std::string_view sent) {
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) return;
  std::lock_guard lock(log->mutex_);
  if (log->closed_) log->open_locked();
  std::string text = read_all();  // the same recursive lock
  if (!text.starts_with(sent)) return;
  text.erase(0, sent.size());
  log->truncate_locked();
  if (!log->stream_ || !*log->stream_ || text.empty()) return;
  log->stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  log->stream_->flush();
}

void debug_log::truncate_locked() {
  stream_.reset();
  stream_ = open_stream(std::ios_base::trunc);
}

std::string debug_log::read_all() {
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) return {};
  std::lock_guard lock(log->mutex_);
  try {
    qv::filesystem::fstream file(debug_log_file_path());
    if (!file) return {};
    file.seekg(0, std::ios_base::end);
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios_base::beg);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    file.read(text.data(), length);
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
  } catch (const std::exception&) {
    return {};
  }
}
