#include "core/file_contents.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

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
