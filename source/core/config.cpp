// config: its defaults, loading and saving quorveld.json, and the settings' checks.
#include "core/config.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <locale>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "core/builtin_browser_support.h"
#include "core/debug_log.h"
#include "core/deployment.h"
#include "core/filesystem.h"
#include "core/paths.h"
#include "core/private_file.h"
#include "core/protected_text.h"
#include "core/text_catalogue.h"
#include "core/utf.h"
#include "platform/windows.h"

namespace {

std::atomic<config*> registered{nullptr};
std::mutex creation;
// Freed only by the last keeper of core/static_lifetime.h; after that,
// instance() hands out `blank`, which is never freed.
constinit qv::detail::lasting<std::unique_ptr<config>> owner;
constinit qv::detail::lasting<std::unique_ptr<config>> blank;
bool ended = false;  // under `creation`

using DS = DynamicStructure;

// The folder of the running executable, '/' separators; "" when unknown.
// Stands in for windows_system::get_executable_directory.
std::string executable_directory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    if (buffer.size() >= 32'768) return {};
    buffer.resize(buffer.size() * 2);
  }
  std::string path = util::wide_to_utf8(buffer);
  std::replace(path.begin(), path.end(), '\\', '/');
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

const char* kind_name(DS::Type type) {
  switch (type) {
    case DS::IntegerType:
      return "an integer";
    case DS::BooleanType:
      return "a boolean";
    case DS::StringType:
      return "a string";
    case DS::ArrayType:
      return "an array";
    default:
      return "a structure";
  }
}

// "%H:%M:%S" of a seconds-of-the-day value.
std::string schedule_hour_text(std::int32_t secs) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", secs / 3600, (secs / 60) % 60, secs % 60);
  return text;
}

// Three decimal integers separated by ':', minutes and seconds 0..59, at
// most 24:00:00 in all.
std::optional<std::int32_t> parse_schedule_hour(std::string_view text) {
  std::int64_t fields[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at >= text.size() || text[at++] != ':')) return std::nullopt;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9)
      fields[i] = fields[i] * 10 + (text[at++] - '0');
    if (at == start) return std::nullopt;
  }
  if (at != text.size() || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  const std::int64_t total = fields[0] * 3600 + fields[1] * 60 + fields[2];
  if (total > 86'400) return std::nullopt;
  return static_cast<std::int32_t>(total);
}

// A local "%Y-%b-%d %H:%M:%S" text. Reading stops at the first field that
// does not match; it and the later fields stay 0. What the runtime cannot
// represent becomes one second before 1970.
qv::time_point parse_local_time(const std::string& text) {
  struct step {
    const char* pattern;
    int std::tm::*field;
  };
  static constexpr step steps[] = {{"%Y", &std::tm::tm_year},  {"-%b", &std::tm::tm_mon}, {"-%d", &std::tm::tm_mday},
                                   {" %H", &std::tm::tm_hour}, {":%M", &std::tm::tm_min}, {":%S", &std::tm::tm_sec}};
  std::tm fields{};
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  for (const auto& s : steps) {
    std::tm scratch{};
    in >> std::get_time(&scratch, s.pattern);
    if (in.fail()) break;
    fields.*(s.field) = scratch.*(s.field);
  }
  fields.tm_isdst = -1;
  const __time64_t secs = _mktime64(&fields);
  if (secs < 0) return -qv::ticks_per_second;
  return secs * qv::ticks_per_second;
}

std::string time_text(qv::time_point time) {
  // Unset and pre-1970 times have no local form; say so without the
  // conversion's error line.
  if (time <= invalid_time()) return "Invalid Time";
  return time_to_simple_string(time);
}

// The plain value of a stored credential: a protected form is opened, a
// plain value (an older file, the base file) is taken as it is.
std::string open_credential(std::string_view name, const std::string& stored) {
  if (!qv::is_protected_text(stored)) return stored;
  if (auto plain = qv::unprotect_text(stored)) return *plain;
  debug_log::write("[config:load] could not open the protected " + std::string(name) + ", treated as empty",
                   LOG_ERRORS);
  return {};
}

// The text of a list element or mirrored-account member; arrays and
// structures have none.
std::optional<std::string> scalar_text(const DS& value) {
  if (value.GetType() == DS::ArrayType || value.GetType() == DS::StructureType) return std::nullopt;
  return value.AsString();
}

// The member readers of config::load. Every value's kind is tested before
// it is converted: no document reaches a fatal check.
class reader {
 public:
  explicit reader(const DS& document) : document_(document) {}

  const DS& member(std::string_view key) const { return document_.GetMemberOrNil(key); }

  // A present member of another kind is skipped with a warning; null counts
  // as absent.
  bool has(std::string_view key, DS::Type type) const {
    const DS::Type found = member(key).GetType();
    if (found == type) return true;
    if (found != DS::NilType)
      debug_log::write("[config:load] skipped " + std::string(key) + ": not " + kind_name(type), LOG_WARNINGS);
    return false;
  }

  void extract_string(std::string_view key, qv::setting<std::string>& to) const {
    if (has(key, DS::StringType)) to.set(member(key).AsString());
  }

  void extract_credential(std::string_view key, qv::setting<std::string>& to) const {
    if (has(key, DS::StringType)) to.set(open_credential(key, member(key).AsString()));
  }

  void extract_bool(std::string_view key, qv::setting<bool>& to) const {
    if (has(key, DS::BooleanType)) to.set(member(key).AsBoolean());
  }

  // The low 32 bits of a JSON integer.
  std::optional<std::uint32_t> integer_bits(std::string_view key) const {
    if (!has(key, DS::IntegerType)) return std::nullopt;
    return static_cast<std::uint32_t>(member(key).AsInteger());
  }

  void extract_int(std::string_view key, qv::setting<std::int32_t>& to) const {
    if (auto bits = integer_bits(key)) to.set(static_cast<std::int32_t>(*bits));
  }

  void extract_int(std::string_view key, qv::setting<std::uint32_t>& to) const {
    if (auto bits = integer_bits(key)) to.set(*bits);
  }

  // A non-empty string; an empty one is skipped silently.
  std::optional<std::string> text_of(std::string_view key) const {
    if (!has(key, DS::StringType)) return std::nullopt;
    std::string text = member(key).AsString();
    if (text.empty()) return std::nullopt;
    return text;
  }

  // Only a text that wholly matches "%H:%M:%S" is taken: a zero interval
  // from a damaged text would be a busy loop.
  void extract_duration(std::string_view key, qv::setting<qv::duration>& to) const {
    auto text = text_of(key);
    if (!text) return;
    if (auto value = checked_duration_from_string(*text))
      to.set(*value);
    else
      debug_log::write("[config:extract_ptime] could not parse duration: " + *text, LOG_ERRORS);
  }

  void extract_ptime(std::string_view key, qv::setting<qv::time_point>& to) const {
    if (auto text = text_of(key)) to.set(parse_local_time(*text));
  }

  void extract_schedule_hour(std::string_view key, qv::setting<std::int32_t>& to) const {
    auto text = text_of(key);
    if (!text) return;
    if (auto value = parse_schedule_hour(*text))
      to.set(*value);
    else
      debug_log::write("[config:extract_schedule_hour] could not parse " + std::string(key) + ": " + *text, LOG_ERRORS);
  }

  void extract_list(std::string_view key, qv::setting<std::vector<std::string>>& to) const {
    if (!has(key, DS::ArrayType)) return;
    const DS& list = member(key);
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < list.Size(); ++i) {
      if (auto text = scalar_text(list.GetElement(i)))
        entries.push_back(std::move(*text));
      else
        debug_log::write("[config:load] skipped an element of " + std::string(key) + ": not a scalar", LOG_WARNINGS);
    }
    to.set(std::move(entries));
  }

  void extract_mirrored_accounts(qv::setting<std::vector<mirrored_account>>& to) const {
    if (!has("mirrored_accounts", DS::ArrayType)) return;
    const DS& list = member("mirrored_accounts");
    std::vector<mirrored_account> accounts;
    for (std::size_t i = 0; i < list.Size(); ++i) {
      const DS& element = list.GetElement(i);
      if (element.GetType() != DS::StructureType) {
        debug_log::write("[config:load] skipped an element of mirrored_accounts: not a structure", LOG_WARNINGS);
        continue;
      }
      mirrored_account account;
      account.url = scalar_text(element.GetMemberOrNil("url")).value_or("");
      account.account_key =
          open_credential("mirrored account key", scalar_text(element.GetMemberOrNil("account_key")).value_or(""));
      accounts.push_back(std::move(account));
    }
    to.set(std::move(accounts));
  }

 private:
  const DS& document_;
};

// Builds the saved document; credentials go in protected.
class writer {
 public:
  void text(const std::string& key, std::string value) { document_.AddMember(key, DS::FromString(std::move(value))); }
  void boolean(const std::string& key, bool value) { document_.AddMember(key, DS(value)); }
  void integer(const std::string& key, std::int64_t value) { document_.AddMember(key, DS(value)); }
  void duration(const std::string& key, qv::duration value) { text(key, duration_to_string(value)); }
  void time(const std::string& key, qv::time_point value) { text(key, time_text(value)); }
  void schedule_hour(const std::string& key, std::int32_t value) { text(key, schedule_hour_text(value)); }
  void value(const std::string& key, const DS& value) { document_.AddMember(key, value); }

  // False when the platform could not protect it; nothing plain is stored.
  bool credential(const std::string& key, const std::string& plain) {
    auto stored = sealed(plain);
    if (!stored) return false;
    text(key, std::move(*stored));
    return true;
  }

  static std::optional<std::string> sealed(const std::string& plain) {
    if (plain.empty()) return std::string();  // nothing to hide
    return qv::protect_text(plain);
  }

  const DS& document() const { return document_; }

 private:
  DS document_;
};

}  // namespace

config::config() = default;

config& config::instance() {
  if (config* existing = registered.load(std::memory_order_acquire)) return *existing;
  std::lock_guard lock(creation);
  if (ended) {
    // Every member zero: save_enabled false, so nothing is ever written.
    if (!blank.value) blank.value = std::make_unique<config>();
    return *blank.value;
  }
  if (!owner.value) {
    owner.value = std::make_unique<config>();
    // Registered before anything logs: the log's first write asks for it.
    registered.store(owner.value.get(), std::memory_order_release);
    owner.value->initialise();
  }
  return *owner.value;
}

void config::end_of_process() {
  std::lock_guard lock(creation);
  ended = true;
  registered.store(nullptr, std::memory_order_release);
  owner.value.reset();
}

bool config::accept_data_key(const std::string& key) {
  // A bearer credential: a control character would end the request's header
  // line, and a blank or a byte past ASCII is no part of such a token.
  for (const char c : key) {
    if (c > ' ' && c <= '~') continue;
    debug_log::write("[config] refused a data_key with a character outside visible ASCII; the previous one stays",
                     LOG_ERRORS);
    return false;
  }
  return true;
}

std::string config::file_path() { return data_directory() + "/quorveld.json"; }

void config::initialise() {
  std::lock_guard lock(file_mutex_);
  set_defaults();
  load_from_disk(file_path());
  if (first_time_running.get()) {
    const std::string folder = executable_directory();
    if (!folder.empty()) load_from_disk(folder + "/base_config.json");
  }
}

void config::set_defaults() {
  std::lock_guard lock(file_mutex_);
  save_enabled.set(false);
  activation_pending.set(true);
  activated_this_run.set(false);
  sign_in_failed_ = false;
  idle_exempt_in_front.set(false);
  update_check_requested.set(false);
  grabber_levels.set({{"firefox", "100"},
                      {"chrome", "101"},
                      {"chromium", "101"},
                      {"winword", "200"},
                      {"word", "200"},
                      {"excel", "200"},
                      {"powerpnt", "200"},
                      {"powerpoint", "200"},
                      {"excel", "200"}});
  last_account_key.set({});
  last_os_username.set({});
  last_computer_name.set({});

  ux.set("qvx");
  feature_channel.set(0);
  account_key.set({});
  data_key.set({});
  enterprise_team_key.set({});
  enterprise_user_mode.set(0);
  enterprise_feedback_url.set({});
  enterprise_flag_for_uninstall.set(false);
  focus_session_default_length.set(qv::minutes(25));
  scan_interval.set(qv::seconds(1));
  scan_partial_split_interval.set(qv::seconds(60));
  partial_scanning_enabled.set(false);
  push_interval.set(qv::seconds(180));
  push_initial_interval.set(qv::seconds(180));
  pull_interval.set(qv::seconds(300));
  pull_initial_interval.set(qv::seconds(30));
  url.set(deployment::web_host);
  api_url.set(deployment::api_host);
  ssl_enabled.set(true);
  corporate_network_workaround.set(false);
  auto_start.set(true);
  check_updates.set(true);
  proxy_server.set({});
  proxy_port.set({});
  proxy_username.set({});
  proxy_password_hash.set({});
  proxy_detect_enabled.set(true);
  logging_enabled.set(true);
  logging_schedule_enabled.set(false);
  logging_scheduled_days.set(127);
  logging_scheduled_start_hour.set(0);
  logging_scheduled_stop_hour.set(86'400);
  full_urls_enabled.set(true);
  window_titles_enabled.set(true);
  whitelist_enabled.set(false);
  idle_time_start.set(300);
  idle_time_away.set(300);
  idle_activity_max_away.set(14'400);
  offline_time_enabled.set(false);
  debug_log_level.set(LOG_ERRORS);
  debug_log_send_enabled.set(false);
  first_time_running.set(true);
  pausing_allowed.set(true);
  quitting_allowed.set(true);
  focused_time_allowed.set(true);
  goto_dashboard_allowed.set(true);
  log_idle_enabled.set(false);
  firefox_level.set(1);
  first_grabber_enabled.set(true);
  // A second in the past: neither is in force.
  const qv::time_point past = qv::now() - qv::seconds(1);
  paused_until.set(past);
  logging_schedule_override_until.set(past);
  last_update_check.set(invalid_time());
  last_successful_send.set(invalid_time());
  backup_log.set(false);
  ui_sounds_on.set(false);
  assistant_always_on_top.set(false);
  focus_end_notify.set(false);
  strict_focus.set(false);
  strict_focus_upload.set(-1);
  primary_click_opens_menu.set(false);
  last_version_launched.set({});
  whitelist.set({});
  mirrored_accounts.set({});

  save_enabled.set(true);
  load_default_browser_support();
}

namespace {

// The built-in table, parsed once: every reset to the defaults (each damaged
// file's among them) copies it. Never destroyed, as the configuration is
// not, so a reset late in the process's end still finds it.
const DS& builtin_browser_support_table() {
  static qv::detail::lasting<DS> table;
  [[maybe_unused]] static const bool parsed = [] {
    table.value = DS::FromJson(nlohmann::json::parse(builtin_browser_support_text()));
    return true;
  }();
  return table.value;
}

}  // namespace

void config::load_default_browser_support() {
  DS table = builtin_browser_support_table();
  // The table before the flag: the grabber factory reads it once it sees the flag.
  browser_support.set(std::move(table));
  browser_support_changed.set(true);
}

std::int32_t config::feature_channel_from_string(std::string_view name) {
  if (name == "alpha") return 2;
  if (name == "beta") return 1;
  if (name == "stable") return 0;
  debug_log::write("[config:feature_channel_from_string] unknown channel, using stable: " + std::string(name),
                   LOG_WARNINGS);
  return 0;
}

std::string config::feature_channel_to_string(std::int32_t channel) {
  if (channel == 1) return "beta";
  if (channel == 2) return "alpha";
  return "stable";
}

namespace {

// Whether the file is there but cannot be opened now (locked, no access):
// such a file must not be replaced by defaults.
bool present_but_unreadable(const std::string& path) {
  try {
    if (!qv::filesystem::exists(path)) return false;
    qv::filesystem::ifstream in(path, std::ios_base::binary);
    return !in;
  } catch (const std::exception&) {
    return true;
  }
}

// One copy beside the file, owner-only, the last damaged one; true when kept.
bool keep_damaged_file(const std::string& path, const std::string& text) {
  const std::string copy = path + ".damaged";
  try {
    qv::replace_private_file(copy, text);
  } catch (const std::exception& e) {
    debug_log::write("[config:load_from_disk] Could not keep the damaged configuration file: " + std::string(e.what()),
                     LOG_ERRORS);
    return false;
  }
  debug_log::write("[config:load_from_disk] Kept the damaged configuration file as " + copy, LOG_ERRORS);
  return true;
}

}  // namespace

bool config::load_from_disk(const std::string& path) {
  std::lock_guard lock(file_mutex_);
  std::string text;
  bool opened = false;
  try {
    qv::filesystem::ifstream in(path, std::ios_base::binary);
    if (in) {
      std::ostringstream contents;
      contents << in.rdbuf();
      opened = !in.bad();
      text = contents.str();
    }
  } catch (const std::exception&) {
    // A path that is not valid UTF-8 cannot be opened either.
  }
  if (!opened) {
    bool missing = true;
    try {
      missing = !qv::filesystem::exists(path);
    } catch (const std::exception&) {
      missing = false;
    }
    if (missing && !present_but_unreadable(file_path())) save();
    debug_log::write("[config:load_from_disk] Unable to open configuration file for reading - using defaults",
                     LOG_ERRORS);
    return false;
  }

  const auto damaged = [this, &path, &text](const std::string* reason) {
    // The reset's next save writes over it: the keys it may still hold stay
    // in the copy for the user or support.
    const bool kept = path == file_path() && keep_damaged_file(path, text);
    set_defaults();
    status_message.set(get_text_for_key(kept ? "status_message_corrupt_config_kept" : "status_message_corrupt_config"));
    status_error.set(1);
    if (reason)
      debug_log::write("[config:load_from_json_on_disk] Caught std::exception loading config: " + *reason,
                       LOG_ERRORS | LOG_DEBUG_STATEMENTS);
    debug_log::write(
        "[config:load_from_json_on_disk] Error reading configuration file - resetting to default configuration",
        LOG_ERRORS);
    return false;
  };
  try {
    std::istringstream in(text);
    nlohmann::json document;
    in >> document;  // one value; text after it is not examined
    DS value = DS::FromJson(document);
    if (value.GetType() != DS::NilType) load(value);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's own message quotes what it read, which may be a key.
    const std::string reason = "json parse error " + std::to_string(e.id) + " at byte " + std::to_string(e.byte);
    return damaged(&reason);
  } catch (const nlohmann::json::exception& e) {
    const std::string reason = "json error " + std::to_string(e.id);
    return damaged(&reason);
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    return damaged(&reason);
  } catch (...) {
    return damaged(nullptr);
  }
  return true;
}

void config::load(const DynamicStructure& value) {
  if (value.GetType() != DS::StructureType) return;
  std::lock_guard lock(file_mutex_);
  const reader r(value);

  const std::string previous_key = account_key.get();
  r.extract_string("ux", ux);
  r.extract_credential("account_key", account_key);
  r.extract_credential("data_key", data_key);

  // A new account starts on the stable channel, whatever the document says.
  const std::string key = account_key.get();
  if (key.empty() || (!previous_key.empty() && previous_key != key))
    feature_channel.set(0);
  else if (r.has("feature_channel", DS::StringType))
    feature_channel.set(feature_channel_from_string(r.member("feature_channel").AsString()));

  r.extract_credential("enterprise_team_key", enterprise_team_key);
  r.extract_string("enterprise_feedback_url", enterprise_feedback_url);
  std::int32_t user_mode = -1;
  if (auto bits = r.integer_bits("enterprise_user_mode")) user_mode = static_cast<std::int32_t>(*bits);
  r.extract_bool("enterprise_flag_for_uninstall", enterprise_flag_for_uninstall);
  if (user_mode != -1) {
    if (user_mode == 0 || user_mode == 1)
      enterprise_user_mode.set(user_mode);
    else
      debug_log::write("[config:load] enterprise_mode out of range.", LOG_ERRORS);
  }

  r.extract_duration("focus_session_default_length", focus_session_default_length);
  r.extract_duration("scan_interval", scan_interval);
  r.extract_duration("scan_partial_split_interval", scan_partial_split_interval);
  r.extract_bool("partial_scanning_enabled", partial_scanning_enabled);
  r.extract_duration("push_interval", push_interval);
  r.extract_duration("push_initial_interval", push_initial_interval);
  r.extract_duration("pull_interval", pull_interval);
  r.extract_duration("pull_initial_interval", pull_initial_interval);
  // A zero wait between passes would be a busy loop (against the service, for
  // pushing and pulling): such an interval, from any document, is its default.
  const auto keep_positive = [](const char* key, qv::setting<qv::duration>& interval, qv::duration fallback) {
    if (interval.get() > 0) return;
    debug_log::write(std::string("[config:load] ") + key + " must be longer than zero; using the default",
                     LOG_WARNINGS);
    interval.set(fallback);
  };
  keep_positive("scan_interval", scan_interval, qv::seconds(1));
  keep_positive("push_interval", push_interval, qv::seconds(180));
  keep_positive("pull_interval", pull_interval, qv::seconds(300));

  r.extract_string("url", url);
  r.extract_string("api_url", api_url);
  r.extract_bool("ssl_enabled", ssl_enabled);
  r.extract_bool("corporate_network_workaround", corporate_network_workaround);
  r.extract_bool("auto_start", auto_start);
  r.extract_bool("check_updates", check_updates);
  r.extract_string("proxy_server", proxy_server);
  r.extract_string("proxy_port", proxy_port);
  r.extract_string("proxy_username", proxy_username);
  r.extract_credential("proxy_password_hash", proxy_password_hash);
  r.extract_bool("proxy_detect_enabled", proxy_detect_enabled);
  r.extract_bool("logging_enabled", logging_enabled);
  r.extract_bool("logging_schedule_enabled", logging_schedule_enabled);

  r.extract_int("logging_scheduled_days", logging_scheduled_days);
  r.extract_schedule_hour("logging_scheduled_start_hour", logging_scheduled_start_hour);
  r.extract_schedule_hour("logging_scheduled_stop_hour", logging_scheduled_stop_hour);

  r.extract_bool("full_urls_enabled", full_urls_enabled);
  r.extract_bool("window_titles_enabled", window_titles_enabled);
  r.extract_bool("whitelist_enabled", whitelist_enabled);
  r.extract_int("idle_time_start", idle_time_start);
  r.extract_int("idle_time_away", idle_time_away);
  r.extract_int("idle_activity_max_away", idle_activity_max_away);
  r.extract_bool("offline_time_enabled", offline_time_enabled);
  r.extract_int("debug_log_level", debug_log_level);
  r.extract_bool("debug_log_send_enabled", debug_log_send_enabled);
  r.extract_bool("first_time_running", first_time_running);
  r.extract_bool("pausing_allowed", pausing_allowed);
  r.extract_bool("quitting_allowed", quitting_allowed);
  r.extract_bool("focused_time_allowed", focused_time_allowed);
  r.extract_bool("goto_dashboard_allowed", goto_dashboard_allowed);
  r.extract_bool("log_idle_enabled", log_idle_enabled);
  r.extract_int("firefox_level", firefox_level);
  r.extract_bool("first_grabber_enabled", first_grabber_enabled);

  r.extract_ptime("paused_until", paused_until);
  r.extract_ptime("logging_schedule_override_until", logging_schedule_override_until);
  r.extract_ptime("last_update_check", last_update_check);
  r.extract_ptime("last_successful_send", last_successful_send);

  r.extract_bool("backup_log", backup_log);
  r.extract_bool("ui_sounds_on", ui_sounds_on);
  r.extract_bool("assistant_always_on_top", assistant_always_on_top);
  r.extract_bool("focus_end_notify", focus_end_notify);
  r.extract_bool("strict_focus", strict_focus);
  r.extract_int("strict_focus_upload", strict_focus_upload);
  r.extract_bool("primary_click_opens_menu", primary_click_opens_menu);
  r.extract_string("last_version_launched", last_version_launched);

  r.extract_list("whitelist", whitelist);
  r.extract_list("idle_activities", idle_activities);
  r.extract_mirrored_accounts(mirrored_accounts);

  // The next identity comparison starts afresh.
  last_account_key.set({});
  last_os_username.set({});
  last_computer_name.set({});
}

std::string config::host_to_save(const std::string& live, const std::optional<unconfirmed_host>& unconfirmed) {
  std::lock_guard lock(hosts_mutex_);
  // A host set since by anyone else (sign-out, the user's file) is saved.
  return unconfirmed && unconfirmed->used == live ? unconfirmed->saved : live;
}

void config::take_service_hosts(const std::optional<std::string>& web, const std::optional<std::string>& api) {
  std::vector<std::string> moved;
  {
    std::lock_guard lock(hosts_mutex_);
    const auto take = [&](const std::optional<std::string>& sent, qv::setting<std::string>& host,
                          std::optional<unconfirmed_host>& unconfirmed) {
      const std::string live = host.get();
      if (!sent || *sent == live) return;
      const std::string saved = unconfirmed && unconfirmed->used == live ? unconfirmed->saved : live;
      if (*sent == saved)
        unconfirmed.reset();
      else
        unconfirmed = unconfirmed_host{*sent, saved};
      host.set(*sent);
      moved.push_back(*sent);
    };
    take(web, url, unconfirmed_url_);
    take(api, api_url, unconfirmed_api_url_);
  }
  for (const std::string& host : moved)
    debug_log::write("[config::take_service_hosts] The service moved a host to " + host + "; saved once it answers.",
                     LOG_NETWORK);
}

void config::service_host_answered(const std::string& host) {
  bool confirmed = false;
  {
    std::lock_guard lock(hosts_mutex_);
    for (auto* unconfirmed : {&unconfirmed_url_, &unconfirmed_api_url_}) {
      if (*unconfirmed && (*unconfirmed)->used == host) {
        unconfirmed->reset();
        confirmed = true;
      }
    }
  }
  if (!confirmed) return;
  debug_log::write("[config::service_host_answered] " + host + " answered; it is saved.", LOG_NETWORK);
  save();
}

void config::service_host_unreachable(const std::string& host) {
  std::vector<std::string> restored;
  {
    std::lock_guard lock(hosts_mutex_);
    const auto restore = [&](qv::setting<std::string>& setting, std::optional<unconfirmed_host>& unconfirmed) {
      if (!unconfirmed || unconfirmed->used != host) return;
      if (setting.get() == host) {
        setting.set(unconfirmed->saved);
        restored.push_back(unconfirmed->saved);
      }
      unconfirmed.reset();
    };
    restore(url, unconfirmed_url_);
    restore(api_url, unconfirmed_api_url_);
  }
  for (const std::string& saved : restored)
    debug_log::write("[config::service_host_unreachable] " + host + " could not be reached; back to \"" + saved + "\".",
                     LOG_ERRORS | LOG_NETWORK);
}

void config::save() {
  std::lock_guard lock(file_mutex_);
  if (!save_enabled.get()) return;
  writer w;
  bool sealed = true;
  w.text("ux", ux.get());
  w.text("feature_channel", feature_channel_to_string(feature_channel.get()));
  sealed &= w.credential("account_key", account_key.get());
  sealed &= w.credential("data_key", data_key.get());
  if (const std::string team_key = enterprise_team_key.get(); !team_key.empty()) {
    sealed &= w.credential("enterprise_team_key", team_key);
    w.integer("enterprise_user_mode", enterprise_user_mode.get());
    w.text("enterprise_feedback_url", enterprise_feedback_url.get());
    if (enterprise_flag_for_uninstall.get()) w.boolean("enterprise_flag_for_uninstall", true);
  }
  w.duration("focus_session_default_length", focus_session_default_length.get());
  w.duration("scan_interval", scan_interval.get());
  w.duration("scan_partial_split_interval", scan_partial_split_interval.get());
  w.duration("push_interval", push_interval.get());
  w.duration("push_initial_interval", push_initial_interval.get());
  w.duration("pull_interval", pull_interval.get());
  w.duration("pull_initial_interval", pull_initial_interval.get());
  w.text("url", host_to_save(url.get(), unconfirmed_url_));
  w.text("api_url", host_to_save(api_url.get(), unconfirmed_api_url_));
  w.boolean("auto_start", auto_start.get());
  w.boolean("partial_scanning_enabled", partial_scanning_enabled.get());
  w.boolean("check_updates", check_updates.get());
  w.time("last_update_check", last_update_check.get());
  w.time("last_successful_send", last_successful_send.get());
  w.text("proxy_server", proxy_server.get());
  w.text("proxy_port", proxy_port.get());
  w.text("proxy_username", proxy_username.get());
  sealed &= w.credential("proxy_password_hash", proxy_password_hash.get());
  w.boolean("proxy_detect_enabled", proxy_detect_enabled.get());
  w.boolean("logging_enabled", logging_enabled.get());
  w.boolean("logging_schedule_enabled", logging_schedule_enabled.get());
  w.integer("logging_scheduled_days", logging_scheduled_days.get());
  w.schedule_hour("logging_scheduled_start_hour", logging_scheduled_start_hour.get());
  w.schedule_hour("logging_scheduled_stop_hour", logging_scheduled_stop_hour.get());
  w.boolean("full_urls_enabled", full_urls_enabled.get());
  w.boolean("window_titles_enabled", window_titles_enabled.get());
  w.boolean("whitelist_enabled", whitelist_enabled.get());
  w.integer("idle_time_start", idle_time_start.get());
  w.integer("idle_time_away", idle_time_away.get());
  w.integer("idle_activity_max_away", idle_activity_max_away.get());
  w.boolean("offline_time_enabled", offline_time_enabled.get());
  w.integer("debug_log_level", debug_log_level.get());
  w.boolean("debug_log_send_enabled", debug_log_send_enabled.get());
  w.boolean("first_time_running", false);  // whatever the member holds
  w.time("paused_until", paused_until.get());
  w.time("logging_schedule_override_until", logging_schedule_override_until.get());
  w.boolean("pausing_allowed", pausing_allowed.get());
  w.boolean("quitting_allowed", quitting_allowed.get());
  w.boolean("focused_time_allowed", focused_time_allowed.get());
  w.boolean("goto_dashboard_allowed", goto_dashboard_allowed.get());
  w.boolean("log_idle_enabled", log_idle_enabled.get());
  w.integer("firefox_level", firefox_level.get());
  w.boolean("first_grabber_enabled", first_grabber_enabled.get());
  w.boolean("backup_log", backup_log.get());
  w.boolean("ui_sounds_on", ui_sounds_on.get());
  w.boolean("assistant_always_on_top", assistant_always_on_top.get());
  w.boolean("focus_end_notify", focus_end_notify.get());
  w.boolean("strict_focus", strict_focus.get());
  w.integer("strict_focus_upload", strict_focus_upload.get());
  w.boolean("primary_click_opens_menu", primary_click_opens_menu.get());
  w.text("last_version_launched", last_version_launched.get());

  DS list;  // an empty list stays nil and is written as null
  for (const auto& entry : whitelist.get()) list.PushBack(DS::FromString(entry));
  w.value("whitelist", list);
  DS accounts;
  for (const auto& account : mirrored_accounts.get()) {
    auto key = writer::sealed(account.account_key);
    if (!key) {
      sealed = false;
      break;
    }
    DS pair;
    pair.AddMember("url", DS::FromString(account.url));
    pair.AddMember("account_key", DS::FromString(std::move(*key)));
    accounts.PushBack(pair);
  }
  w.value("mirrored_accounts", accounts);
  if (corporate_network_workaround.get()) w.boolean("corporate_network_workaround", true);

  if (!sealed) {
    debug_log::write("[config:save] could not protect the credentials - configuration not saved", LOG_ERRORS);
    return;
  }
  try {
    std::ostringstream text;
    DS::Write(text, w.document());
    qv::make_private_directory(data_directory());
    qv::replace_private_file(file_path(), text.str());
  } catch (const std::exception& e) {
    debug_log::write(std::string("[config:save] could not save the configuration: ") + e.what(), LOG_ERRORS);
  }
}
