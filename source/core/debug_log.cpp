// debug_log: opening, writing, truncating and closing debug_log.txt.
#include "core/debug_log.h"

#include <atomic>

#include "core/config.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/time_point.h"

namespace {

// The object is never freed while the process runs, so a writer that has
// read the pointer can always lock it. Only the last keeper of
// core/static_lifetime.h frees it.
std::atomic<debug_log*> registered{nullptr};
std::atomic<bool> destroyed{false};
std::mutex holder_mutex;
constinit qv::detail::lasting<std::unique_ptr<debug_log>> owner;

std::unique_ptr<std::ofstream> open_stream(std::ios_base::openmode mode) {
  try {
    auto stream = std::make_unique<qv::filesystem::ofstream>(debug_log_file_path(), mode | std::ios_base::binary);
    return stream;
  } catch (const std::exception&) {
    return nullptr;  // a data folder that is not valid UTF-8: nothing is logged
  }
}

bool good(const std::unique_ptr<std::ofstream>& stream) { return stream && *stream; }

// Appends the message with its control characters escaped: C0 controls and
// DEL, the C1 controls and U+2028/U+2029 (which some readers take as line
// breaks). A tab stays: it cannot split a line, and the client's own lines
// indent with it. The run of CR and LF at the message's very end stays too:
// the log's own line feed follows it, so nothing can stand on a line of its
// own there. Backslashes are not doubled; the escapes are for reading, not
// for undoing.
void append_escaped(std::string& line, std::string_view message) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t end = message.size();
  while (end > 0 && (message[end - 1] == '\n' || message[end - 1] == '\r')) --end;
  const auto unicode = [&](unsigned code) {
    line += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) line += hex[(code >> shift) & 0xF];
  };
  // Bytes that never start an escape are copied a run at a time.
  const auto plain = [](unsigned char c) { return (c >= 0x20 || c == '\t') && c != 0x7F && c != 0xC2 && c != 0xE2; };
  for (std::size_t i = 0; i < end; ++i) {
    if (plain(static_cast<unsigned char>(message[i]))) {
      std::size_t run = i + 1;
      while (run < end && plain(static_cast<unsigned char>(message[run]))) ++run;
      line.append(message.data() + i, run - i);
      i = run - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(message[i]);
    if (c == '\r') {
      line += "\\r";
    } else if (c == '\n') {
      line += "\\n";
    } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
      unicode(c);
    } else if (c == 0xC2 && i + 1 < end && static_cast<unsigned char>(message[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(message[i + 1]) <= 0x9F) {
      unicode(static_cast<unsigned char>(message[++i]));
    } else if (c == 0xE2 && i + 2 < end && static_cast<unsigned char>(message[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(message[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(message[i + 2]) == 0xA9)) {
      unicode(0x2000u | (static_cast<unsigned char>(message[i + 2]) - 0x80u));
      i += 2;
    } else {
      line += static_cast<char>(c);
    }
  }
  line.append(message.substr(end));
}

}  // namespace

debug_log::debug_log(passkey) {}

debug_log::~debug_log() {
  registered.store(nullptr, std::memory_order_release);
  destroyed.store(true, std::memory_order_release);
}

void debug_log::init() {
  std::lock_guard lock(holder_mutex);
  if (destroyed.load(std::memory_order_acquire)) return;
  if (!owner.value) {
    owner.value = std::make_unique<debug_log>(passkey{});
    std::lock_guard writer(owner.value->mutex_);
    owner.value->open_locked();
    registered.store(owner.value.get(), std::memory_order_release);
    return;
  }
  std::lock_guard writer(owner.value->mutex_);
  if (owner.value->closed_) owner.value->open_locked();
}

void debug_log::end_of_process() {
  std::lock_guard lock(holder_mutex);
  registered.store(nullptr, std::memory_order_release);
  destroyed.store(true, std::memory_order_release);
  owner.value.reset();
}

void debug_log::open_locked() {
  closed_ = false;
  // On a first run the log folder is missing: the stream stays unopened and
  // the first write reopens it once the folder exists.
  reopen_locked();
  try {
    qv::filesystem::create_directories(data_directory() + "/log");
  } catch (const std::exception&) {
  }
}

void debug_log::reopen_locked() {
  stream_.reset();
  stream_ = open_stream(std::ios_base::app | std::ios_base::ate);  // ate: the size test sees the whole file
}

void debug_log::shutdown() {
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) return;
  std::lock_guard lock(log->mutex_);
  log->stream_.reset();
  log->closed_ = true;
}

void debug_log::write(std::string_view message, log_level level) {
  if (destroyed.load(std::memory_order_acquire)) return;
  // Before any test or lock: the first write creates the configuration.
  config& settings = config::instance();
  if (!(level & LOG_ALWAYS) && !(level & settings.debug_log_level.get())) return;
  debug_log* log = registered.load(std::memory_order_acquire);
  if (!log) {
    init();  // nothing is lost when a line comes before the start-up's init
    log = registered.load(std::memory_order_acquire);
    if (!log) return;
  }
  std::lock_guard lock(log->mutex_);
  if (log->closed_) log->open_locked();  // a line after shutdown reopens the file rather than being lost
  // A stream that failed to open or to write is opened again for appending:
  // a failure never empties the file.
  if (!good(log->stream_)) log->reopen_locked();
  if (!good(log->stream_)) return;
  std::streamoff position = log->stream_->tellp();
  if (position < 0) return;
  if (position > max_size) {
    log->truncate_locked();
    if (!good(log->stream_)) return;
    position = 0;
  }
  // The stamp never logs: a time that cannot be formatted gives an empty one.
  std::string line = qv::format_local_time(qv::now(), "%Y%m%dT%H%M%S").value_or("");
  line.reserve(line.size() + message.size() + 16);  // the level, its colons and the line feed
  line += ':';
  line += std::to_string(level);
  line += ':';
  append_escaped(line, message);
  line += '\n';
  log->stream_->write(line.data(), static_cast<std::streamsize>(line.size()));
  log->stream_->flush();
  if (!*log->stream_) log->undo_write_locked(position);
}

bool debug_log::enabled(log_level level) {
  if (destroyed.load(std::memory_order_acquire)) return false;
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
  if (!good(log->stream_) || text.empty()) return;
  log->stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
  log->stream_->flush();
}

void debug_log::truncate_locked() {
  stream_.reset();
  stream_ = open_stream(std::ios_base::trunc);
}

void debug_log::undo_write_locked(std::streamoff size) {
  stream_.reset();  // closing may still write some of the line: cut after it
  try {
    qv::filesystem::resize_file(debug_log_file_path(), static_cast<std::uintmax_t>(size));
  } catch (const std::exception&) {
    // Nothing to report to: the part of the line that was written stays.
  }
  reopen_locked();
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
