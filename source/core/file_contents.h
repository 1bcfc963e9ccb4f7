// Compressing activity text and reading whole files back as bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace util {
// One gzip member of the whole text (zero bytes included) into the caller's
// buffer; `size` is the capacity on entry and the compressed length on
// success. False, with a log line, when the buffer is too small or zlib fails.
bool compress_string_gzip(std::string_view text, unsigned char* buffer, std::size_t& size);
}  // namespace util

namespace qv {
// The whole file as bytes. False when the file cannot be opened or read, which
// an empty file is not.
bool load_raw_contents(const std::string& path, std::vector<char>& bytes);
}  // namespace qv
