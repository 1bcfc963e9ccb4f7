// The inflate loop of core/gzip_member.h over zlib.
#include "core/gzip_member.h"

#include <zlib.h>

#include <vector>

namespace util {

bool read_gzip_member(std::string_view bytes, const std::function<void(std::string_view)>& take) {
  if (bytes.empty()) return false;
  z_stream stream{};
  // A 32 KB window with a gzip header and trailer.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::vector<char> chunk(64 * 1024);
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (produced > 0) take(std::string_view(chunk.data(), produced));
    if (result == Z_OK && produced == 0 && stream.avail_in == 0) break;  // cut off
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole;
}

}  // namespace util
