#include "core/file_contents.h"

#include <zlib.h>

#include <climits>

#include "core/debug_log.h"
#include "core/filesystem.h"

namespace util {

bool compress_string_gzip(std::string_view text, unsigned char* buffer, std::size_t& size) {
  z_stream stream{};
  // Level 9, a 32 KB window with a gzip header and trailer (31), memory level 8.
  int result = deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) {
    debug_log::write("[util:compress_string_gzip] failed to deflateInit: " + std::to_string(result), LOG_ERRORS);
    return false;
  }
  if (text.size() > UINT_MAX) {
    deflateEnd(&stream);
    debug_log::write("[util:compress_string_gzip] failed to deflate until end: " + std::to_string(Z_BUF_ERROR),
                     LOG_ERRORS);
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = buffer;
  stream.avail_out = static_cast<uInt>(size > UINT_MAX ? UINT_MAX : size);
  result = deflate(&stream, Z_FINISH);
  if (result == Z_STREAM_END) {
    size = stream.total_out;
    return deflateEnd(&stream) == Z_OK;
  }
  debug_log::write("[util:compress_string_gzip] failed to deflate until end: " + std::to_string(result), LOG_ERRORS);
  deflateEnd(&stream);
  return false;
}

}  // namespace util

namespace qv {

bool load_raw_contents(const std::string& path, std::vector<char>& bytes) {
  debug_log::write("[qv::load_raw_contents] path " + path, LOG_ERRORS);
  bytes.clear();
  bool read = false;
  try {
    qv::filesystem::ifstream file(path, std::ios_base::in | std::ios_base::binary);
    if (file) {
      file.seekg(0, std::ios_base::end);
      const std::streamoff length = file.tellg();
      file.seekg(0, std::ios_base::beg);
      if (length >= 0) {
        bytes.resize(static_cast<std::size_t>(length));
        read = length == 0 || static_cast<bool>(file.read(bytes.data(), length));
        if (!read) bytes.clear();
      }
    }
  } catch (const std::exception&) {
    bytes.clear();
  }
  debug_log::write("[qv::load_raw_contents] contents.size " + std::to_string(bytes.size()), LOG_ERRORS);
  return read;
}

}  // namespace qv
