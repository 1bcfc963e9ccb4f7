// Reading and checking one web message of the assistant page.
#include "ui/page_message.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "core/json_depth.h"

namespace qv {
namespace {

using nlohmann::json;

constexpr const char* dispatcher = "[Quorvel::UI::Assistant::on_respond_to_webview_events]";

constexpr std::array<std::pair<page_event, const char*>, 27> event_names = {{
    {page_event::assistant_ready, "assistant_ready"},
    {page_event::open_settings, "open_settings"},
    {page_event::open_help, "open_help"},
    {page_event::pause, "pause"},
    {page_event::unpause, "unpause"},
    {page_event::start_schedule_override, "start_schedule_override"},
    {page_event::end_schedule_override, "end_schedule_override"},
    {page_event::start_vantorel, "start_vantorel"},
    {page_event::update_cached_file, "update_cached_file"},
    {page_event::login_clicked, "login_clicked"},
    {page_event::check_version, "check_version"},
    {page_event::set_proxy_settings, "set_proxy_settings"},
    {page_event::quit, "quit"},
    {page_event::feed_read, "feed_read"},
    {page_event::open_url, "open_url"},
    {page_event::ajax_post, "ajax_post"},
    {page_event::check_global_state, "check_global_state"},
    {page_event::close_assistant_window, "close_assistant_window"},
    {page_event::sounds_toggle, "sounds_toggle"},
    {page_event::focus_end_notify_toggle, "focus_end_notify_toggle"},
    {page_event::strict_focus_toggle, "strict_focus_toggle"},
    {page_event::set_always_on_top, "set_always_on_top"},
    {page_event::sign_out, "sign_out"},
    {page_event::set_dark_mode, "set_dark_mode"},
    {page_event::detach_window, "detach_window"},
    {page_event::wrapper_height_changed, "wrapper_height_changed"},
    {page_event::wrapper_width_changed, "wrapper_width_changed"},
}};

// A JSON integer (not a fraction) as a signed 64-bit count; an unsigned one
// past that range is the largest count.
std::optional<std::int64_t> integer_of(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

int to_int(std::int64_t n) { return static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX)); }

// The member, or null when the message lacks it.
const json& member(const json& message, const char* name) {
  static const json none;
  const auto it = message.find(name);
  return it == message.end() ? none : *it;
}

page::ignored not_present(page_event event, const char* name, const char* as) {
  return {
      std::string(dispatcher) + "." + page_event_name(event) + " '" + name + "' was not present as " + as + "; ignored",
      LOG_SERVICE_ERRORS};
}

page::ignored not_a_plain_name(page_event event) {
  return {std::string(dispatcher) + "." + page_event_name(event) +
              " 'callback_function' is not a plain function name; ignored",
          LOG_SERVICE_ERRORS};
}

page_message read_pause(const json& message) {
  const json& duration = member(message, "duration");
  if (const auto minutes = integer_of(duration)) return page::pause{to_int(*minutes)};
  if (duration.is_string() && duration.get_ref<const std::string&>().empty()) return page::pause{std::nullopt};
  return page::ignored{std::string(dispatcher) + ".pause 'duration' was not present as an integer or string",
                       LOG_SERVICE_ERRORS};
}

page_message read_start_session(const json& message) {
  const auto duration = integer_of(member(message, "duration"));
  if (!duration)
    return page::ignored{std::string(dispatcher) + ".start_vantorel 'duration' was not present as an integer",
                         LOG_SERVICE_ERRORS};
  const json& unit = member(message, "duration_unit");
  return page::start_session{*duration, unit.is_string() && unit.get_ref<const std::string&>() == "seconds", message};
}

page_message read_proxy_settings(const json& message) {
  // Every member is read before anything is stored: a bad one leaves the
  // settings as they were.
  page::proxy_settings settings{message.at("server").get<std::string>(), message.at("port").get<std::string>(),
                                message.at("username").get<std::string>(), message.at("password").get<std::string>(),
                                message.at("callback_function").get<std::string>()};
  if (!is_plain_script_name(settings.callback)) return not_a_plain_name(page_event::set_proxy_settings);
  return settings;
}

page_message read_ajax_post(const json& message) {
  page::ajax_post request{message.at("url").get<std::string>(), message.at("callback_function").get<std::string>(),
                          message.at("params").get<std::string>()};
  if (!is_plain_script_name(request.callback)) return not_a_plain_name(page_event::ajax_post);
  return request;
}

page_message read_boolean(const json& message, page_event event, const char* name) {
  const json& value = member(message, name);
  if (!value.is_boolean()) return not_present(event, name, "a boolean");
  return page::flag{event, value.get<bool>()};
}

page_message read_size(const json& message, page_event event, const char* name) {
  const auto css_pixels = integer_of(member(message, name));
  if (!css_pixels) return not_present(event, name, "an integer");
  return page::size{event, to_int(*css_pixels)};
}

// A number's whole part, within the int range; none for anything else.
std::optional<int> whole_pixels(const json& value) {
  if (const auto n = integer_of(value)) return to_int(*n);
  if (!value.is_number_float()) return std::nullopt;
  const double d = std::trunc(value.get<double>());
  return d <= INT_MIN ? INT_MIN : d >= INT_MAX ? INT_MAX : static_cast<int>(d);
}

}  // namespace

std::optional<page_event> page_event_named(std::string_view name) {
  for (const auto& [event, text] : event_names)
    if (name == text) return event;
  return std::nullopt;
}

const char* page_event_name(page_event event) {
  for (const auto& [e, text] : event_names)
    if (e == event) return text;
  return "";
}

web_message_text parse_web_message(std::string_view text) {
  web_message_text read;
  if (text.size() > max_page_message_bytes) {
    read.problem = web_message_text::fault::too_long;
    return read;
  }
  try {
    read.document = parse_json_within_depth(text, max_page_message_depth);
  } catch (const json_too_deep&) {
    read.problem = web_message_text::fault::too_deep;
  } catch (const json::exception&) {
    read.problem = web_message_text::fault::not_json;
  }
  if (read.problem != web_message_text::fault::none) read.document = nullptr;
  return read;
}

std::string text_for_log(std::string_view text) {
  if (text.size() <= max_logged_text_bytes) return std::string(text);
  return "[" + std::to_string(text.size()) + " bytes]";
}

bool is_plain_script_name(std::string_view name) {
  bool at_start = true;
  for (const char c : name) {
    if (c == '.') {
      if (at_start) return false;
      at_start = true;
      continue;
    }
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    const bool digit = c >= '0' && c <= '9';
    if (!(letter || (digit && !at_start))) return false;
    at_start = false;
  }
  return !at_start;
}

page_message read_page_message(const json& message) {
  const std::string name = message.at("event").get<std::string>();
  const std::optional<page_event> event = page_event_named(name);
  if (!event) return page::ignored{std::string(dispatcher) + " event not recognized...", LOG_ERRORS};
  switch (*event) {
    case page_event::pause:
      return read_pause(message);
    case page_event::start_vantorel:
      return read_start_session(message);
    case page_event::set_proxy_settings:
      return read_proxy_settings(message);
    case page_event::open_url:
      return page::open_url{message.at("url").get<std::string>()};
    case page_event::ajax_post:
      return read_ajax_post(message);
    case page_event::sounds_toggle:
    case page_event::focus_end_notify_toggle:
    case page_event::strict_focus_toggle:
      return read_boolean(message, *event, "enabled");
    case page_event::set_always_on_top: {
      const json& checked = member(message, "checked");
      if (!checked.is_string()) return not_present(*event, "checked", "a string");
      return page::flag{*event, checked.get_ref<const std::string&>() == "true"};
    }
    case page_event::set_dark_mode: {
      const json& enabled = member(message, "enabled");
      if (enabled.is_boolean()) return page::flag{*event, enabled.get<bool>()};
      if (enabled.is_string()) return page::flag{*event, enabled.get_ref<const std::string&>() == "true"};
      return not_present(*event, "enabled", "a boolean or a string");
    }
    case page_event::wrapper_height_changed:
      return read_size(message, *event, "newHeight");
    case page_event::wrapper_width_changed:
      return read_size(message, *event, "newWidth");
    default:
      return page::plain{*event};
  }
}

std::int64_t page_session_minutes(std::int64_t duration, bool in_seconds) {
  if (duration <= 0) return 0;
  return std::max<std::int64_t>(in_seconds ? duration / 60 : duration, 1);
}

std::optional<resize_ack> read_resize_ack(const json& message) {
  resize_ack ack;
  for (auto [name, pixels] : {std::pair{"width", &ack.width}, std::pair{"height", &ack.height}}) {
    const json& value = member(message, name);
    if (value.is_null()) continue;
    const std::optional<int> whole = whole_pixels(value);
    if (!whole) return std::nullopt;
    *pixels = *whole;
  }
  return ack;
}

std::optional<json> read_page_request_body(std::string_view params) {
  try {
    return parse_json_within_depth(params, max_page_request_depth);
  } catch (const json_too_deep&) {
  } catch (const json::exception&) {
  }
  return std::nullopt;
}

}  // namespace qv
