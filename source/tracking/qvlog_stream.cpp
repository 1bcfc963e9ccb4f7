#include "tracking/qvlog_stream.h"

#include "core/debug_log.h"

namespace impl {

qvlog_stream::~qvlog_stream() = default;

qvlog_stream::int_type qvlog_stream::overflow(int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  if (line_.size() >= max_line) return traits_type::eof();
  const char c = traits_type::to_char_type(character);
  line_ += c;
  if (c == '\n') {
    debug_log::write("[websocketpp log]: " + line_, LOG_URL_CAPTURING);
    line_.clear();
  }
  return character;
}

}  // namespace impl
