// The local websocket server that browser extensions reach on the loopback
// address: they prove they belong to the signed-in account (hello), report
// the address of the page in front, and receive block instructions. One
// process-wide server with its own network thread; it listens while at
// least one holder holds it.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "core/time_point.h"
#include "tracking/detail/websocket_endpoint.h"

namespace websocket_server {

using connection_handle = qv::detail::connection_handle;

// Tried in this order on 127.0.0.1; the first free one is used.
inline constexpr std::array<std::uint16_t, 32> candidate_ports{
    16587, 19968, 16485, 2961,  62743, 22832, 3900,  7394,  58293, 23552, 20085, 18278, 26078, 61230, 18814, 35556,
    33153, 62463, 32969, 38999, 13813, 29096, 58838, 26223, 18535, 15351, 52270, 30994, 21143, 34095, 7271,  9014};

// Every browser extension puts this into the query of the websocket address.
inline constexpr std::string_view extension_token = "qvext";
// Accepted connections at one time. At the cap a newcomer takes the place
// of the oldest connection without a valid hello, which is dropped; a
// connection with a valid hello keeps its place, and when every one has
// one the newcomer is refused.
inline constexpr std::size_t max_connections = 16;
// A connection whose hello fails this many times is closed.
inline constexpr int max_failed_hellos = 3;
// A wrong hello is answered this late, and the connection's later hellos
// wait for that answer: a connection guesses at most once in this time. A
// right hello, on any other connection, is answered at once.
inline constexpr std::chrono::milliseconds default_wrong_hello_delay{1000};
// A close of the server's (a stop's, a hello's) that the peer does not
// answer within this drops its connection, so no peer holds a stop up.
inline constexpr std::chrono::milliseconds close_answer_limit{500};
// A connection without a valid hello this long after its upgrade is closed
// (1008), so silent connections cannot hold the places of real extensions.
inline constexpr std::chrono::milliseconds default_hello_time_limit{5000};
// The largest message read (a longer one closes its connection, 1009), and
// the deepest nesting of arrays and objects read: the protocol's messages
// are flat, and a deeper one is refused before anything walks it.
inline constexpr std::size_t max_message_size = 64 * 1024;
inline constexpr int max_message_depth = 16;
// How long a reported address stays current.
inline constexpr qv::duration url_lifetime = qv::seconds(180);

// Message ids of the protocol.
inline constexpr int EXT_MSG_HELLO = 0;
inline constexpr int EXT_MSG_HELLO_REPLY = 1;
inline constexpr int EXT_MSG_URL = 2;
inline constexpr int EXT_MSG_BLOCK = 3;

struct connection_entry {
  connection_handle handle;
  bool valid = false;     // a hello succeeded
  int failed_hellos = 0;  // hellos that did not succeed
  // While set, the answer to a wrong hello waits; the outcomes of the
  // connection's later hellos wait in order behind it.
  std::unique_ptr<qv::detail::scheduled_call> wrong_answer;
  std::deque<bool> waiting_hellos;
  // The browser it comes from, as its upgrade tells (detail/extension_browser).
  std::string browser;
  // The address it reported last, empty when none; when, on the wall clock
  // and on the tick count (which a clock set back cannot move); and the
  // order of the reports of all connections.
  std::string url;
  qv::time_point url_time = invalid_time();
  std::uint64_t url_tick = 0;
  std::uint64_t url_order = 0;
  // Closes the connection unless it has passed the hello by then.
  std::unique_ptr<qv::detail::scheduled_call> hello_deadline;
};

// Takes one hold; the first starts listening on the first free candidate
// port and the network thread. true when the caller now holds the server;
// a failure is logged and leaves the count as it was.
bool start();
// Releases one hold (none held: nothing happens). The last stops listening,
// closes every connection and joins the network thread.
void stop();

// The port listened on; 0 while the server does not listen.
std::uint16_t port();

// How long a connection may go without a valid hello (from the next
// upgrade on); default_hello_time_limit unless changed.
void set_hello_time_limit(std::chrono::milliseconds limit);
// How late a wrong hello is answered (from the next one on);
// default_wrong_hello_delay unless changed.
void set_wrong_hello_delay(std::chrono::milliseconds delay);

struct current_address {
  std::string url;     // the last address reported for that browser, empty when none
  bool fresh = false;  // reported at most 180 s ago by a connection still open
};
// The address last reported by a connection of the browser named by its
// browser-support member (`browser_key`); another browser's never counts.
current_address current_url(std::string_view browser_key);

// What one text message from an extension asks for, read apart from its
// connection (logged; never throws). Text that is not JSON, nested deeper
// than max_message_depth, not an object, without a numeric "message_id" of a
// known kind, or a URL message without a text "url", asks for nothing.
struct extension_message {
  enum class kind_type { none, hello, url };
  kind_type kind = kind_type::none;
  bool hello_valid = false;  // hello: the signed-in account's key, protocol version 1
  std::string url;           // url: the reported address
};
// Whether the message's connection has passed the hello: before that, a
// message is logged by its size only; after it, with keys redacted and
// addresses by their host, whole only at LOG_URL_CAPTURING.
enum class message_sender { unproven, valid };
extension_message read_extension_message(const std::string& payload, message_sender sender);

// Sends the text to every connection that passed the hello, in order of
// arrival; stops at and returns false after a failed send.
bool send_to_all(const std::string& text);
bool send_to(const connection_handle& connection, const std::string& text);

// The block instruction for a blocked address: compact JSON, members in
// alphabetical order.
std::string block_instruction(const std::string& url, const std::string& block_url, std::int64_t seconds_remaining);
// Sends the block instruction to every valid connection (send_to_all) and
// logs it; the result is send_to_all's.
bool send_block_instruction(const std::string& url, const std::string& block_url, std::int64_t seconds_remaining);

// One holder's hold: takes it on construction and releases it on
// destruction only when its own start succeeded, so a holder whose start
// failed never stops the server under another holder.
class hold {
 public:
  hold() : held_(start()) {}
  ~hold() {
    if (held_) stop();
  }
  hold(const hold&) = delete;
  hold& operator=(const hold&) = delete;

  bool held() const { return held_; }

 private:
  bool held_;
};

}  // namespace websocket_server
