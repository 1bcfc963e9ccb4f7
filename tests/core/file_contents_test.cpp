#include "core/file_contents.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/paths.h"
#include "support/gzip.h"
#include "support/sandbox.h"

namespace {

class Gzip : public qv_test::sandboxed_test {};

TEST_F(Gzip, CompressesTheWholeTextZeroBytesIncluded) {
  for (const std::string& text : {std::string("abc"), std::string("a\0b\0c", 5), std::string(100'000, 'q')}) {
    std::vector<unsigned char> buffer(text.size() + 1024);
    std::size_t size = buffer.size();
    ASSERT_TRUE(util::compress_string_gzip(text, buffer.data(), size));
    ASSERT_GT(size, 18u);
    EXPECT_EQ(buffer[0], 0x1F);
    EXPECT_EQ(buffer[1], 0x8B);
    EXPECT_EQ(qv_test::gunzip(std::string_view(reinterpret_cast<const char*>(buffer.data()), size)), text);
  }
}

TEST_F(Gzip, OutputIsReadByGzip) {
  const std::string text = "app,1.0,,title,https://example.com/,2026-12-31 09:00:00,2026-12-31 09:00:05,,,,,\r\n";
  std::vector<unsigned char> buffer(1024);
  std::size_t size = buffer.size();
  ASSERT_TRUE(util::compress_string_gzip(text, buffer.data(), size));
  const std::string file = box.root() + "/sample.qvg";
  qv_test::write_file(file, std::string(reinterpret_cast<char*>(buffer.data()), size));
  FILE* pipe = ::popen(("gzip -dc '" + file + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(out, text);
}

// What a compressor made for the one text gives, with the client's parameters.
std::string fresh_gzip(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string compressed(const std::string& text) {
  std::vector<unsigned char> buffer(text.size() * 2 + 64);
  std::size_t size = buffer.size();
  EXPECT_TRUE(util::compress_string_gzip(text, buffer.data(), size));
  return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

TEST_F(Gzip, TheKeptCompressorGivesEveryTextTheBytesOfAFreshOne) {
  // Texts of every size in turn, one that fails half-way between them, and
  // another thread compressing meanwhile with a compressor of its own.
  std::vector<std::string> texts;
  for (int i = 0; i < 60; ++i) {
    std::string text;
    for (int line = 0; line <= (i * 37) % 400; ++line)
      text += "app" + std::to_string(line % 7) + ",1.0,,title " + std::to_string(i * line) + ",,a,b,,,,,\r\n";
    texts.push_back(std::move(text));
  }
  std::thread other([&] {
    for (const auto& text : texts) EXPECT_EQ(compressed(text), fresh_gzip(text));
  });
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i == 30) {
      unsigned char small[24];
      std::size_t size = sizeof small;
      EXPECT_FALSE(util::compress_string_gzip(texts[i], small, size));
    }
    const std::string bytes = compressed(texts[i]);
    EXPECT_EQ(bytes, fresh_gzip(texts[i])) << i;
    EXPECT_EQ(qv_test::gunzip(bytes), texts[i]) << i;
  }
  other.join();
}

TEST_F(Gzip, BufferTooSmallFailsWithALogLineAndKeepsTheSize) {
  unsigned char buffer[5];
  std::size_t size = sizeof buffer;
  EXPECT_FALSE(util::compress_string_gzip("abc", buffer, size));
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(qv_test::log_contains(":2:[util:compress_string_gzip] failed to deflate until end: "));
}

TEST_F(Gzip, LoadRawContentsTellsAMissingFileFromAnEmptyOne) {
  const std::string folder = activities_directory();
  std::vector<char> bytes{'s', 't', 'a', 'l', 'e'};
  EXPECT_FALSE(qv::load_raw_contents(folder + "/missing.qvg", bytes));
  EXPECT_TRUE(bytes.empty());

  qv_test::write_file(folder + "/empty.qvg", "");
  EXPECT_TRUE(qv::load_raw_contents(folder + "/empty.qvg", bytes));
  EXPECT_TRUE(bytes.empty());

  const std::string binary("\x1F\x8B\0\r\n\xFF", 6);
  qv_test::write_file(folder + "/\xC3\xBC.qvg", binary);
  EXPECT_TRUE(qv::load_raw_contents(folder + "/\xC3\xBC.qvg", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);
  EXPECT_TRUE(qv_test::log_contains(":2:[qv::load_raw_contents] path " + folder + "/\xC3\xBC.qvg"));
  EXPECT_TRUE(qv_test::log_contains(":2:[qv::load_raw_contents] contents.size 6"));

  EXPECT_FALSE(qv::load_raw_contents(folder, bytes));  // a folder is not a file
  EXPECT_FALSE(qv::load_raw_contents(folder + "/\xC0\xAF", bytes));
}

}  // namespace
