#include "core/gzip_member.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_contents.h"
#include "support/sandbox.h"

namespace {

class GzipMember : public qv_test::sandboxed_test {};

std::string member_of(const std::string& text) {
  std::vector<unsigned char> buffer(text.size() + 1024);
  std::size_t size = buffer.size();
  EXPECT_TRUE(util::compress_string_gzip(text, buffer.data(), size));
  return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

TEST_F(GzipMember, ReadsOnlyOneWholeMemberWithNothingAfterIt) {
  // Longer than one piece of the reader, so the pieces must come in order.
  std::string text;
  for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + "\r\n";
  const std::string whole = member_of(text);
  struct row {
    const char* what;
    std::string bytes;
    bool read;
  };
  const row rows[] = {
      {"one whole member", whole, true},
      {"an empty text's member", member_of(""), true},
      {"nothing", "", false},
      {"cut off in the trailer", whole.substr(0, whole.size() - 1), false},
      {"cut off halfway", whole.substr(0, whole.size() / 2), false},
      {"a second member after it", whole + member_of("more\r\n"), false},
      {"a stray byte after it", whole + "x", false},
      {"no gzip at all", "plain text, not compressed", false},
  };
  for (const row& r : rows) {
    std::string out;
    EXPECT_EQ(util::read_gzip_member(r.bytes, [&](std::string_view piece) { out.append(piece); }), r.read) << r.what;
    if (r.read) {
      EXPECT_EQ(out, r.bytes == whole ? text : std::string()) << r.what;
    }
  }
}

}  // namespace
