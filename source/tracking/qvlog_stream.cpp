// websocketpp's log lines into the debug log.
#include "tracking/qvlog_stream.h"

#include "core/debug_log.h"

namespace impl {

qvlog_stream::~qvlog_stream() = default;

qvlog_stream::int_type qvlog_stream::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  const char c = traits_type::to_char_type(character);
  if (c != '\n') {
    // Refusing a character would fail the stream over this buffer, and with
    // it every later line of the library's log.
    if (line_.size() < max_line)
      line_ += c;
    else
      cut_ = true;
    return character;
  }
  debug_log::write("[websocketpp log]: " + line_ + (cut_ ? " [line cut]\n" : "\n"), LOG_URL_CAPTURING);
  line_.clear();
  cut_ = false;
  return character;
}

}  // namespace impl
