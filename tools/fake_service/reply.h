// What the fake does with one request: an answer (any status, body and
// headers, optionally after a delay), or a fault of the peer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv_fake {

struct reply {
  enum class kind {
    answer,  // status, headers and body, after `delay`
    silent,  // read the request, then never answer (until the client leaves)
    // Read the request, then reset the connection. On a connection kept from
    // an earlier request the client would send the request again on a new
    // one, so there the fake only closes the kept connection (the reply
    // stays, the request is not recorded) and resets the new one.
    reset,
    // Read the request, then close the connection without an answer, as a
    // service whose keep-alive time-out ends just then. Recorded and used up.
    dropped,
    cut_off,    // status, headers and the first `sent` bytes of the body, then reset
    generated,  // status, headers and `sent` bytes made as they go out (none held)
  };

  kind what = kind::answer;
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  // Sent in this order; a name may repeat (two Set-Cookie lines).
  std::vector<std::pair<std::string, std::string>> headers;
  // Held before the status line is sent.
  std::chrono::milliseconds delay{0};
  // When set, held (after `delay`) until it answers true: a test releases the
  // reply once what it waits for has happened, whatever the time it took.
  std::function<bool()> released;
  // For cut_off: how much of the body goes out (its Content-Length announces all).
  // For generated: the size of the body.
  std::size_t sent = 0;
  // For generated: sent in chunks without a Content-Length (and then, when
  // the type is text and the client accepts it, compressed by the server).
  bool chunked = false;

  // A JSON (or any) body with a status.
  static reply json(int status, std::string body);
  static reply text(int status, std::string body, std::string content_type = "text/plain");
  // The service's error report: {"c":[code,code_text],"error":message}, the
  // message under `message_member` ("error" or "message"), none when empty.
  static reply error_array(int code, const std::string& code_text, const std::string& message,
                           const std::string& message_member = "error", int status = 200);
  // A body that is not JSON (a document cut off in the middle).
  static reply malformed_json(int status = 200);
  // A valid JSON object of exactly `bytes` bytes (at least 16).
  static reply oversized_json(std::size_t bytes, int status = 200);
  static reply silent();
  static reply reset();
  static reply dropped();
  // A reply whose connection is reset after `sent` bytes of its body.
  static reply cut_off(int status, std::string body, std::size_t sent);
  // A body of `bytes` bytes that the fake makes while sending, so a huge
  // reply costs it no memory.
  static reply generated(int status, std::size_t bytes, std::string content_type, bool chunked = false);

  // This reply, held `ms` before its headers go out.
  reply after(std::chrono::milliseconds ms) const;
  // This reply, held until `condition` holds (polled; called on the fake's
  // connection thread). A client that leaves or a stopping fake ends the wait.
  reply when(std::function<bool()> condition) const;
  reply with_header(std::string name, std::string value) const;
};

}  // namespace qv_fake
