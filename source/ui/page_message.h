// What one web message of the assistant page asks of the client, read and
// checked before anything is done. The page's text is outside input: this
// reader is kept apart from the bridge that carries a message out
// (ui/assistant_bridge.h), so that it is tested and fuzzed without a window,
// a task or the network.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/log_level.h"

namespace qv {

// The page's events, in the order the bridge tests their names.
enum class page_event {
  assistant_ready,
  open_settings,
  open_help,
  pause,
  unpause,
  start_schedule_override,
  end_schedule_override,
  start_vantorel,
  update_cached_file,
  login_clicked,
  check_version,
  set_proxy_settings,
  quit,
  feed_read,
  open_url,
  ajax_post,
  check_global_state,
  close_assistant_window,
  sounds_toggle,
  focus_end_notify_toggle,
  strict_focus_toggle,
  set_always_on_top,
  sign_out,
  set_dark_mode,
  detach_window,
  wrapper_height_changed,
  wrapper_width_changed,
};

// The event of exactly this name (case counts), if any.
std::optional<page_event> page_event_named(std::string_view name);
const char* page_event_name(page_event event);

// A web message longer than this is not read; one nested deeper is refused
// before anything walks it (the page's messages are flat).
inline constexpr std::size_t max_page_message_bytes = 4 * 1024 * 1024;
inline constexpr int max_page_message_depth = 64;
// A page request's body may nest as deeply as a service reply.
inline constexpr int max_page_request_depth = 512;

// A web message's text as a document, or why there is none.
struct web_message_text {
  enum class fault { none, too_long, not_json, too_deep };
  fault problem = fault::none;
  nlohmann::json document;  // null unless problem is none
};
web_message_text parse_web_message(std::string_view text);

// The text itself when it is short, else only its size ("[N bytes]"): a
// page's message or a service's reply may be megabytes long.
inline constexpr std::size_t max_logged_text_bytes = 2048;
std::string text_for_log(std::string_view text);

// A name a script may call: identifiers of ASCII letters, digits, "_" and
// "$" (not starting with a digit), joined by single dots ("QVX.cb_1").
// Anything else would run as script text of the page's choosing.
bool is_plain_script_name(std::string_view name);

namespace page {

// A message the bridge does not carry out, and the line that says why
// (none for a message that does nothing).
struct ignored {
  std::string line;
  log_level level = 0;
};
// An event without members: assistant_ready, open_settings, open_help,
// unpause, the schedule override's start and end, update_cached_file,
// login_clicked, check_version, quit, feed_read, check_global_state,
// close_assistant_window, sign_out, detach_window.
struct plain {
  page_event event;
};
// "pause": so many minutes, or none for until tomorrow.
struct pause {
  std::optional<int> minutes;
};
// "start_vantorel": the duration as given (a positive one starts a session,
// any other stops the running one), whether it counts seconds, and the
// whole message, whose members are the session's options.
struct start_session {
  std::int64_t duration = 0;
  bool in_seconds = false;
  nlohmann::json options;
};
// "set_proxy_settings", every member a string and the callback a plain name.
struct proxy_settings {
  std::string server;
  std::string port;
  std::string username;
  std::string password;
  std::string callback;
};
// "open_url".
struct open_url {
  std::string url;
};
// "ajax_post": a path on the service's web host, a plain callback name and
// the request's body as JSON text (read on the page task).
struct ajax_post {
  std::string url;
  std::string callback;
  std::string params;
};
// sounds_toggle, focus_end_notify_toggle, strict_focus_toggle,
// set_always_on_top and set_dark_mode, with the value the event takes.
struct flag {
  page_event event;
  bool on = false;
};
// wrapper_height_changed, wrapper_width_changed: CSS pixels.
struct size {
  page_event event;
  int css_pixels = 0;
};

}  // namespace page

using page_message = std::variant<page::ignored, page::plain, page::pause, page::start_session, page::proxy_settings,
                                  page::open_url, page::ajax_post, page::flag, page::size>;

// What the message asks. Where the event reads a member as a string, and for
// a message that is no object or has no "event" string, the JSON library's
// exception leaves, as its reading would throw it (the bridge logs it).
page_message read_page_message(const nlohmann::json& message);

// Whole minutes of a session the page asks for: a duration in seconds is
// cut to whole minutes, but any positive request is at least one minute;
// 0 for a duration of 0 or less (a stop).
std::int64_t page_session_minutes(std::int64_t duration, bool in_seconds);

// "width" and "height" of a "resize_frame_ready" message in whole device
// pixels: a fraction cut, 0 when absent; none when either is present but is
// no number.
struct resize_ack {
  int width = 0;
  int height = 0;
};
std::optional<resize_ack> read_resize_ack(const nlohmann::json& message);

// A page request's "params": the JSON body, nested at most
// max_page_request_depth deep; none for anything else.
std::optional<nlohmann::json> read_page_request_body(std::string_view params);

}  // namespace qv
