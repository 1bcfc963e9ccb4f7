// Gzip compression of activity text, and reading a whole file as bytes.
#include "core/file_contents.h"

#include <zlib.h>

#include <climits>

#include "core/debug_log.h"
#include "core/filesystem.h"

namespace util {
namespace {

// The compressor's state (about 268 kB at level 9: window, hash chains and
// the pending buffer) is made once for each thread that compresses and set
// back for each text: deflateReset gives the same bytes as a fresh
// deflateInit2 with the same parameters, without allocating and clearing
// the state again for every write-out.
class kept_compressor {
 public:
  kept_compressor() = default;
  ~kept_compressor() {
    if (made_) deflateEnd(&stream_);
  }
  kept_compressor(const kept_compressor&) = delete;
  kept_compressor& operator=(const kept_compressor&) = delete;

  // The stream ready for a new text; null (with zlib's result in `result`)
  // when it cannot be made.
  z_stream* fresh(int& result) {
    if (made_) {
      result = deflateReset(&stream_);
      if (result == Z_OK) return &stream_;
      deflateEnd(&stream_);
      made_ = false;
    }
    stream_ = z_stream{};
    // Level 9, a 32 KB window with a gzip header and trailer (31), memory level 8.
    result = deflateInit2(&stream_, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    made_ = result == Z_OK;
    return made_ ? &stream_ : nullptr;
  }

 private:
  z_stream stream_{};
  bool made_ = false;
};

}  // namespace

bool compress_string_gzip(std::string_view text, unsigned char* buffer, std::size_t& size) {
  thread_local kept_compressor kept;
  int result = Z_OK;
  z_stream* stream = kept.fresh(result);
  if (!stream) {
    debug_log::write("[util:compress_string_gzip] failed to deflateInit: " + std::to_string(result), LOG_ERRORS);
    return false;
  }
  if (text.size() > UINT_MAX) {
    debug_log::write("[util:compress_string_gzip] failed to deflate until end: " + std::to_string(Z_BUF_ERROR),
                     LOG_ERRORS);
    return false;
  }
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream->avail_in = static_cast<uInt>(text.size());
  stream->next_out = buffer;
  stream->avail_out = static_cast<uInt>(size > UINT_MAX ? UINT_MAX : size);
  result = deflate(stream, Z_FINISH);
  // The next text resets the stream, whatever this one left in it.
  if (result == Z_STREAM_END) {
    size = stream->total_out;
    return true;
  }
  debug_log::write("[util:compress_string_gzip] failed to deflate until end: " + std::to_string(result), LOG_ERRORS);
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
