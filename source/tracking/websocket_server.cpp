// The browser extensions' websocket server: hello, address reports, block instructions.
#include "tracking/websocket_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/detail/site_address.h"
#include "core/json_depth.h"
#include "core/text_util.h"
#include "platform/windows.h"
#include "tracking/detail/extension_browser.h"
#include "tracking/qvlog_stream.h"

namespace websocket_server {

namespace {

using nlohmann::json;
using qv::detail::upgrade_request;

constexpr log_level error_level = LOG_ERRORS | LOG_URL_CAPTURING;
constexpr ULONGLONG url_lifetime_ms = static_cast<ULONGLONG>(url_lifetime / (qv::ticks_per_second / 1000));

// The schemes of browser-extension pages; a web page's origin is http(s).
constexpr std::string_view extension_schemes[] = {"chrome-extension", "moz-extension", "safari-web-extension"};

struct server_state {
  impl::qvlog_stream log_buffer;
  std::ostream log_stream{&log_buffer};
  qv::detail::websocket_endpoint endpoint;
  std::thread io_thread;
  int start_count = 0;
  bool handlers_set = false;
  std::atomic<std::uint16_t> listening_port{0};
  std::atomic<bool> loop_ended{true};  // the network thread's loop has returned
  // start and stop never overlap in the client; this keeps them so.
  std::mutex lifecycle_mutex;

  std::atomic<std::chrono::milliseconds::rep> hello_time_limit_ms{default_hello_time_limit.count()};
  std::atomic<std::chrono::milliseconds::rep> wrong_hello_delay_ms{default_wrong_hello_delay.count()};

  // Over everything below.
  std::mutex server_mutex;
  std::vector<connection_entry> connections;
  std::uint64_t reports = 0;  // addresses reported so far, for their order

  server_state() = default;
  server_state(const server_state&) = delete;
  server_state& operator=(const server_state&) = delete;
  // Every holder releases before exit; should one not, the thread still may
  // not outlive the endpoint.
  ~server_state() {
    if (io_thread.joinable()) {
      endpoint.stop_loop();
      io_thread.join();
    }
  }
};

server_state state;  // one for the process, built before main

bool same_connection(const connection_handle& a, const connection_handle& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Under server_mutex.
connection_entry* find_entry(const connection_handle& connection) {
  auto it = std::find_if(state.connections.begin(), state.connections.end(),
                         [&](const connection_entry& e) { return same_connection(e.handle, connection); });
  return it == state.connections.end() ? nullptr : &*it;
}

bool is_extension_origin(std::string_view origin) {
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos || separator + 3 == origin.size()) return false;
  const std::string scheme = util::lower_ascii(std::string(origin.substr(0, separator)));
  return std::find(std::begin(extension_schemes), std::end(extension_schemes), scheme) != std::end(extension_schemes);
}

// An address as the default log may show it: scheme and host only, so that
// paths and queries (which may carry anything) stay out of it.
std::string host_of(const std::string& address) {
  const qv::detail::site_address site = qv::detail::read_site_address(address);
  if (site.scheme.empty()) return site.host;
  return site.scheme + "://" + site.host;
}

// What prepare_for_log took out of a message, to be put back once its line
// is written.
using taken_values = std::vector<std::pair<json*, json>>;

// The message made as it may be logged: every account key shown as
// "[redacted]", and with `hosts_only` every "url" text as its host. In
// place, so that logging copies nothing of the message; put_back restores
// it. A walk of its own stack, never the thread's: nesting is bounded
// before this, but the walk does not depend on it.
taken_values prepare_for_log(json& message, bool hosts_only) {
  taken_values taken;
  std::vector<json*> pending{&message};
  while (!pending.empty()) {
    json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() == "account_key") {
          taken.emplace_back(&it.value(), std::exchange(it.value(), json("[redacted]")));
        } else if (hosts_only && it.key() == "url" && it.value().is_string()) {
          json host = host_of(it.value().get_ref<const std::string&>());
          taken.emplace_back(&it.value(), std::exchange(it.value(), std::move(host)));
        } else {
          pending.push_back(&it.value());
        }
      }
    } else if (value.is_array()) {
      for (json& element : value) pending.push_back(&element);
    }
  }
  return taken;
}

void put_back(taken_values& taken) {
  for (auto& [where, value] : taken) *where = std::move(value);
}

// The text as a document, or why there is none. One pass of nlohmann's
// parser (its own stack) that stops at the first container past
// max_message_depth, before anything deeper is built: copying, walking and
// writing out a document are all recursion in nlohmann. Of a text that is
// not JSON only the parser's error id and byte are kept.
struct read_message {
  json document;
  bool too_deep = false;
  bool failed = false;  // not JSON
  int error_id = 0;
  std::size_t error_byte = 0;
};

read_message read_json(const std::string& payload) {
  read_message read;
  try {
    read.document = qv::parse_json_within_depth(payload, max_message_depth);
  } catch (const qv::json_too_deep&) {
    read.too_deep = true;
  } catch (const json::parse_error& e) {
    read.failed = true;
    read.error_id = e.id;
    read.error_byte = e.byte;
  } catch (const json::out_of_range& e) {  // a number past every type
    read.failed = true;
    read.error_id = e.id;
  }
  return read;
}

// Compact JSON; text that is not UTF-8 (from inside the client) is replaced
// rather than thrown over.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A JSON number's whole part equals `wanted` (a whole number): the number
// lies in the interval that truncates to it. Compared rather than through
// std::trunc, the client's only call into libm, which would load it.
bool whole_part_is(const json& number, double wanted) {
  const double x = number.get<double>();
  if (wanted > 0) return x >= wanted && x < wanted + 1;
  if (wanted < 0) return x <= wanted && x > wanted - 1;
  return x > -1 && x < 1;
}

void remove_connection(const connection_handle& connection, const std::string& reason) {
  std::lock_guard lock(state.server_mutex);
  auto it = std::find_if(state.connections.begin(), state.connections.end(),
                         [&](const connection_entry& e) { return same_connection(e.handle, connection); });
  const bool found = it != state.connections.end();
  // Its address goes with it; so does its hello deadline.
  const bool cleared = found && !it->url.empty();
  if (found) state.connections.erase(it);
  std::string line = "[websocket server] Extension connection " + reason;
  if (!found) line += " (was not in the list)";
  if (cleared) line += ", current URL cleared";
  line += " (" + std::to_string(state.connections.size()) + " connection(s) left)";
  debug_log::write(line, LOG_URL_CAPTURING);
}

void close_without_hello(const connection_handle& connection);

// On the network thread, under server_mutex.
void arm_hello_deadline(connection_entry& entry) {
  const std::chrono::milliseconds limit(state.hello_time_limit_ms.load());
  entry.hello_deadline =
      state.endpoint.call_after(limit, [connection = entry.handle] { close_without_hello(connection); });
}

void close_without_hello(const connection_handle& connection) {
  try {
    {
      std::lock_guard lock(state.server_mutex);
      connection_entry* entry = find_entry(connection);
      if (!entry || entry->valid) return;
    }
    debug_log::write("[websocket server] Closing extension connection without a valid hello", LOG_URL_CAPTURING);
    if (const std::error_code ec = state.endpoint.close(connection, 1008, "No valid hello")) {
      // Still in its opening handshake: try again once the time has passed
      // again (the library's own handshake time-out ends it otherwise).
      std::lock_guard lock(state.server_mutex);
      if (connection_entry* entry = find_entry(connection)) arm_hello_deadline(*entry);
    }
  } catch (...) {
  }
}

bool on_validate(const connection_handle& connection, const upgrade_request& request) {
  try {
    const auto mark = request.resource.find('?');
    const std::string_view query =
        mark == std::string::npos ? std::string_view{} : std::string_view(request.resource).substr(mark + 1);
    if (query.size() <= 4 || query.find(extension_token) == std::string_view::npos) return false;
    if (!is_extension_origin(request.origin)) {
      debug_log::write("[websocket server] Extension connection refused: the origin is not a browser extension",
                       LOG_URL_CAPTURING);
      return false;
    }
    connection_handle make_room;
    {
      std::lock_guard lock(state.server_mutex);
      if (state.connections.size() >= max_connections) {
        // Anyone on this machine can open connections and say nothing; only
        // a valid hello earns a place that no newcomer takes. The list is in
        // order of arrival.
        const auto oldest = std::find_if(state.connections.begin(), state.connections.end(),
                                         [](const connection_entry& e) { return !e.valid; });
        if (oldest == state.connections.end()) {
          debug_log::write("[websocket server] Extension connection refused: " + std::to_string(max_connections) +
                               " connection(s) with a valid hello already",
                           LOG_URL_CAPTURING);
          return false;
        }
        make_room = oldest->handle;
        state.connections.erase(oldest);  // its deadline and any late answer with it
        debug_log::write(
            "[websocket server] Dropping the oldest extension connection without a valid hello to make room",
            LOG_URL_CAPTURING);
      }
    }
    // Outside the lock: the library reports the drop before it returns.
    if (!make_room.expired()) state.endpoint.drop(make_room);
    std::lock_guard lock(state.server_mutex);
    connection_entry entry;
    entry.handle = connection;
    entry.browser = qv::detail::extension_browser(request.origin, request.user_agent);
    state.connections.push_back(std::move(entry));
    arm_hello_deadline(state.connections.back());
    debug_log::write(
        "[websocket server] Extension connecting (" + std::to_string(state.connections.size()) + " connection(s))",
        LOG_URL_CAPTURING);
    return true;
  } catch (...) {
    return false;  // refused; the library reports it to on_fail
  }
}

void on_fail(const connection_handle& connection, const std::string& failure, bool accept_stopped) {
  // The stop's own end of the accept it was waiting in: no connection failed.
  if (accept_stopped) return;
  try {
    debug_log::write("[websocket server] Failed websocket connection attempt: " + failure, error_level);
    remove_connection(connection, "failed");
  } catch (...) {
  }
}

void on_close(const connection_handle& connection) {
  try {
    remove_connection(connection, "closed");
  } catch (...) {
  }
}

std::string hello_reply(bool valid) {
  return json{{"message_id", EXT_MSG_HELLO_REPLY}, {"protocol_version", 1}, {"valid", valid}}.dump();
}

// Whether a hello message proves the signed-in account.
bool hello_matches(const json& message) {
  const auto key = message.find("account_key");
  const auto version = message.find("protocol_version");
  // A member missing or of the wrong kind makes an invalid hello.
  if (key == message.end() || !key->is_string() || version == message.end() || !version->is_number()) return false;
  const std::string configured = config::instance().account_key.get();
  // Signed out: no key, so no hello can match.
  return !configured.empty() && whole_part_is(*version, 1) && key->get_ref<const std::string&>() == configured;
}

void answer_wrong_hello(const connection_handle& connection);

// Under server_mutex. Carries out one hello's outcome: a right one is
// answered at once; a wrong one takes the connection's validity now and is
// answered late.
void apply_hello(connection_entry& entry, bool valid) {
  const bool was_valid = entry.valid;
  entry.valid = valid;
  if (valid) {
    entry.hello_deadline.reset();
    send_to(entry.handle, hello_reply(true));
    return;
  }
  ++entry.failed_hellos;
  if (was_valid) arm_hello_deadline(entry);
  const std::chrono::milliseconds delay(state.wrong_hello_delay_ms.load());
  entry.wrong_answer =
      state.endpoint.call_after(delay, [connection = entry.handle] { answer_wrong_hello(connection); });
}

// On the network thread, once a wrong hello's delay has passed.
void answer_wrong_hello(const connection_handle& connection) {
  try {
    bool close_it = false;
    {
      std::lock_guard lock(state.server_mutex);
      connection_entry* entry = find_entry(connection);
      if (!entry) return;
      // The library keeps the timer until this call returns.
      entry->wrong_answer.reset();
      send_to(connection, hello_reply(false));
      close_it = entry->failed_hellos >= max_failed_hellos;
      while (!close_it && !entry->wrong_answer && !entry->waiting_hellos.empty()) {
        const bool valid = entry->waiting_hellos.front();
        entry->waiting_hellos.pop_front();
        apply_hello(*entry, valid);
      }
    }
    if (close_it) {
      debug_log::write("[websocket server] Closing extension connection after " + std::to_string(max_failed_hellos) +
                           " failed hellos",
                       LOG_URL_CAPTURING);
      if (const std::error_code ec = state.endpoint.close(connection, 1008, "Too many failed hellos"))
        debug_log::write("[websocket server] Failed to close extension connection: " + ec.message(), error_level);
    }
  } catch (...) {
  }
}

void on_hello(const connection_handle& connection, bool valid) {
  std::lock_guard lock(state.server_mutex);
  connection_entry* entry = find_entry(connection);
  if (!entry) return;  // dropped or closing
  if (entry->wrong_answer) {
    // Its last guess is not answered yet: this hello's answer waits behind
    // it, so one connection never has two guesses out. More than a
    // connection may fail are not kept.
    if (entry->waiting_hellos.size() < static_cast<std::size_t>(max_failed_hellos))
      entry->waiting_hellos.push_back(valid);
    return;
  }
  apply_hello(*entry, valid);
}

void on_url(const connection_handle& connection, const std::string& url) {
  std::lock_guard lock(state.server_mutex);
  connection_entry* entry = find_entry(connection);
  if (!entry || !entry->valid) return;
  entry->url = url;
  entry->url_time = qv::now();
  entry->url_tick = GetTickCount64();
  entry->url_order = ++state.reports;
}

}  // namespace

extension_message read_extension_message(const std::string& payload, message_sender sender) {
  extension_message result;
  try {
    const bool proven = sender == message_sender::valid;
    const auto size = [&payload] { return std::to_string(payload.size()) + " bytes"; };
    // Before a valid hello anyone on this machine may be talking: the text
    // never reaches the log, and its lines stay out of the default log,
    // which a flood would otherwise push every earlier line out of.
    if (!proven) debug_log::write("[websocket server] Incoming message: [" + size() + "]", LOG_URL_CAPTURING);
    const log_level refusal_level = proven ? error_level : LOG_URL_CAPTURING;

    read_message reader = read_json(payload);
    json& message = reader.document;
    if (reader.too_deep) {
      debug_log::write("[websocket server] Incoming message: [nested deeper than " + std::to_string(max_message_depth) +
                           " levels, " + size() + "]",
                       refusal_level);
      return result;
    }
    if (reader.failed) {
      // Neither the payload nor the parser's text (it quotes the payload)
      // is logged: either may carry an account key.
      if (proven) debug_log::write("[websocket server] Incoming message: [not JSON, " + size() + "]", error_level);
      debug_log::write("Caught std::exception while handling websocket message: \"JSON parse error " +
                           std::to_string(reader.error_id) + " at byte " + std::to_string(reader.error_byte) + "\"",
                       proven ? LOG_ERRORS : LOG_URL_CAPTURING);
      return result;
    }

    if (proven) {
      // Whole addresses only where the configuration asks for them.
      const bool whole = debug_log::enabled(LOG_URL_CAPTURING);
      if (whole || debug_log::enabled(LOG_ERRORS)) {
        taken_values taken = prepare_for_log(message, !whole);
        const std::string shown = compact(message);
        put_back(taken);
        debug_log::write("[websocket server] Incoming message: " + shown, whole ? LOG_URL_CAPTURING : LOG_ERRORS);
      }
    }

    if (!message.is_object()) return result;
    const auto id = message.find("message_id");
    if (id == message.end() || !id->is_number()) return result;
    if (whole_part_is(*id, EXT_MSG_HELLO)) {
      result.hello_valid = hello_matches(message);
      result.kind = extension_message::kind_type::hello;
    } else if (whole_part_is(*id, EXT_MSG_URL)) {
      const auto url = message.find("url");
      if (url == message.end() || !url->is_string()) return result;
      result.url = url->get<std::string>();
      result.kind = extension_message::kind_type::url;
    }
  } catch (const std::exception& e) {
    debug_log::write(std::string("Caught std::exception while handling websocket message: \"") + e.what() + "\"",
                     LOG_ERRORS);
    return extension_message{};
  } catch (...) {
    debug_log::write("Caught unknown exception while handling websocket message.", LOG_ERRORS);
    return extension_message{};
  }
  return result;
}

namespace {

void on_message(const connection_handle& connection, const std::string& payload) {
  message_sender sender = message_sender::unproven;
  {
    std::lock_guard lock(state.server_mutex);
    const connection_entry* entry = find_entry(connection);
    if (entry && entry->valid) sender = message_sender::valid;
  }
  const extension_message message = read_extension_message(payload, sender);
  try {
    if (message.kind == extension_message::kind_type::hello)
      on_hello(connection, message.hello_valid);
    else if (message.kind == extension_message::kind_type::url)
      on_url(connection, message.url);
  } catch (const std::exception& e) {
    debug_log::write(std::string("Caught std::exception while handling websocket message: \"") + e.what() + "\"",
                     LOG_ERRORS);
  } catch (...) {
    debug_log::write("Caught unknown exception while handling websocket message.", LOG_ERRORS);
  }
}

// The network thread. A handler's exception must not end the process, so
// the loop resumes after one.
void run_network_thread() {
  for (;;) {
    try {
      state.endpoint.run_loop();
      state.loop_ended = true;
      return;
    } catch (const std::exception& e) {
      debug_log::write(std::string("Caught std::exception in websocket server thread: \"") + e.what() + "\"",
                       LOG_ERRORS);
    } catch (...) {
      debug_log::write("Caught unknown exception in websocket server thread.", LOG_ERRORS);
    }
  }
}

bool listen_on_port(std::uint16_t port) {
  try {
    if (const std::error_code ec = state.endpoint.listen(port)) {
      debug_log::write("[websocket_server] Failed to start listen on websocket server: " + ec.message(), error_level);
      return false;
    }
    if (const std::error_code ec = state.endpoint.start_accept()) {
      debug_log::write("[websocket_server] Failed to accept on websocket server: " + ec.message(), error_level);
      state.endpoint.stop_listening();  // free the port before the next is tried
      return false;
    }
    try {
      state.loop_ended = false;
      state.io_thread = std::thread(run_network_thread);
    } catch (...) {
      state.endpoint.stop_listening();
      throw;
    }
    return true;
  } catch (const std::exception& e) {
    debug_log::write(std::string("Exception starting websocket server: ") + e.what(), error_level);
    return false;
  }
}

// Asks every listed connection to close. Only the first round logs: later
// rounds meet connections that are closing already. One still in its
// opening handshake (its peer may have seen the upgrade answered already)
// is no failure: a later round closes it once it is open.
void close_connections(bool log_failures) {
  std::vector<connection_handle> handles;
  {
    std::lock_guard lock(state.server_mutex);
    for (const connection_entry& entry : state.connections) handles.push_back(entry.handle);
  }
  for (const connection_handle& handle : handles) {
    const std::error_code ec = state.endpoint.close(handle, 1000, "QVApp Terminating Connection");
    if (ec && log_failures && ec != std::errc::operation_in_progress)
      debug_log::write("Failed to stop listening on websocket server: " + ec.message(), error_level);
  }
}

void set_up_endpoint() {
  qv::detail::endpoint_handlers handlers;
  handlers.validate = on_validate;
  handlers.fail = on_fail;
  handlers.close = on_close;
  handlers.message = on_message;
  state.endpoint.init(state.log_stream, max_message_size, close_answer_limit, std::move(handlers));
}

}  // namespace

bool start() {
  std::lock_guard life(state.lifecycle_mutex);
  if (state.start_count == 0) {
    try {
      if (!state.handlers_set) {
        set_up_endpoint();
        state.handlers_set = true;
      }
      // The loop of an earlier run has ended; its thread is done.
      if (state.io_thread.joinable()) state.io_thread.join();
      state.endpoint.reset();
      bool listening = false;
      for (const std::uint16_t candidate : candidate_ports) {
        if (listen_on_port(candidate)) {
          state.listening_port = candidate;
          debug_log::write("[websocket_server] Connected on port: " + std::to_string(candidate),
                           LOG_URL_CAPTURING | LOG_SERVICE);
          listening = true;
          break;
        }
      }
      if (!listening) throw std::runtime_error("[websocket_server] Found no valid port to connect.");
    } catch (const std::exception& e) {
      debug_log::write(std::string("Caught std::exception while starting websocket server: \"") + e.what() + "\"",
                       LOG_ERRORS);
      return false;
    } catch (...) {
      debug_log::write("Caught unknown exception while starting websocket server.", LOG_ERRORS);
      return false;
    }
  }
  ++state.start_count;
  return true;
}

void stop() {
  std::lock_guard life(state.lifecycle_mutex);
  if (state.start_count == 0) return;
  if (--state.start_count > 0) return;

  state.listening_port = 0;
  if (const std::error_code ec = state.endpoint.stop_listening_on_loop())
    debug_log::write("Failed to stop listening on websocket server: " + ec.message(), error_level);

  close_connections(true);
  // The loop ends once the listening socket is closed and every connection
  // has finished closing. A connection still in its opening handshake
  // refuses the close, and one accepted just before listening stopped may
  // open only now; each is closed once it is open, or fails on the
  // library's handshake time-out, so the wait ends.
  while (!state.loop_ended.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close_connections(false);
  }
  if (state.io_thread.joinable()) state.io_thread.join();
}

std::uint16_t port() { return state.listening_port; }

void set_hello_time_limit(std::chrono::milliseconds limit) { state.hello_time_limit_ms = limit.count(); }

void set_wrong_hello_delay(std::chrono::milliseconds delay) { state.wrong_hello_delay_ms = delay.count(); }

current_address current_url(std::string_view browser_key) {
  std::lock_guard lock(state.server_mutex);
  const connection_entry* latest = nullptr;
  for (const connection_entry& entry : state.connections) {
    if (entry.url.empty() || !qv::detail::extension_serves(entry.browser, browser_key)) continue;
    if (!latest || entry.url_order > latest->url_order) latest = &entry;
  }
  current_address result;
  if (!latest) return result;
  result.url = latest->url;
  // Listed means still connected: an entry goes when its connection closes.
  const qv::duration wall_age = qv::now() - latest->url_time;
  const ULONGLONG steady_age = GetTickCount64() - latest->url_tick;
  result.fresh = wall_age <= url_lifetime && steady_age <= url_lifetime_ms;
  return result;
}

bool send_to_all(const std::string& text) {
  std::lock_guard lock(state.server_mutex);
  for (const connection_entry& entry : state.connections) {
    if (!entry.valid) continue;
    if (const std::error_code ec = state.endpoint.send(entry.handle, text)) {
      debug_log::write("[websocket_server] Failed to send to socket: " + ec.message(), error_level);
      return false;
    }
  }
  return true;
}

bool send_to(const connection_handle& connection, const std::string& text) {
  if (const std::error_code ec = state.endpoint.send(connection, text)) {
    debug_log::write("[websocket_server] Failed to send to socket: " + ec.message(), error_level);
    return false;
  }
  return true;
}

std::string block_instruction(const std::string& url, const std::string& block_url, std::int64_t seconds_remaining) {
  // nlohmann's objects keep their members sorted, which is the order the
  // extensions read.
  return compact(json{
      {"block_url", block_url}, {"message_id", EXT_MSG_BLOCK}, {"url", url}, {"vantorel_duration", seconds_remaining}});
}

bool send_block_instruction(const std::string& url, const std::string& block_url, std::int64_t seconds_remaining) {
  const std::string instruction = block_instruction(url, block_url, seconds_remaining);
  const bool sent = send_to_all(instruction);
  debug_log::write("[websocket server] sending (next line):\n\"" + instruction + "\"", LOG_URL_CAPTURING);
  return sent;
}

}  // namespace websocket_server
