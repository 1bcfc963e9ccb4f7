#include "core/utf.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Utf, WellFormedTextConvertsBothWays) {
  struct row {
    std::string utf8;
    std::wstring units;
  };
  const row rows[] = {
      {"", L""},
      {"plain ascii", L"plain ascii"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       {L'G', L'r', 0x00FC, 0x00DF, L'e'}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {std::string("a\0b", 3), {L'a', 0, L'b'}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(util::utf8_to_wide(r.utf8), r.units);
    EXPECT_EQ(util::wide_to_utf8(r.units), r.utf8);
  }
}

TEST(Utf, IllFormedUtf8ThrowsBadConversion) {
  const std::string rows[] = {
      "\x80",      // continuation byte where a sequence begins
      "ab\xE2",    // text ends inside a sequence
      "\xE2\x82",  // missing continuation byte
      "\xC3"
      "a",                 // not a continuation byte
      "\xF8\x88\x80\x80",  // lead byte 0xF8 and above
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xC0\xAF",          // overlong '/'
      "\xC0\x80",          // overlong zero
      "\xE0\x80\xAF",      // overlong '/' in three bytes
      "\xF0\x80\x80\xAF",  // overlong '/' in four bytes
      "\xED\xA0\x80",      // an encoded surrogate
  };
  for (const auto& text : rows) {
    try {
      util::utf8_to_wide("ok " + text);
      ADD_FAILURE() << "accepted " << testing::PrintToString(text);
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "bad conversion");
    }
  }
}

TEST(Utf, LoneSurrogatesFromWindowsBecomeThreeBytes) {
  EXPECT_EQ(util::wide_to_utf8(std::wstring{L'a', 0xD800, L'b'}),
            "a\xED\xA0\x80"
            "b");
  EXPECT_EQ(util::wide_to_utf8(std::wstring{0xDC00}), "\xED\xB0\x80");
  // A low surrogate before a high one is no pair.
  EXPECT_EQ(util::wide_to_utf8(std::wstring{0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD");
}

TEST(Utf, EveryNameWindowsGaveConvertsBackAsAPath) {
  const std::wstring names[] = {
      std::wstring{L'J', 0xD800, L'r', L'g'},   // a lone high surrogate
      std::wstring{0xDC00},                     // a lone low one
      std::wstring{0xDE00, 0xD83D},             // low before high: no pair
      std::wstring{0xD800, 0xD83D, 0xDE00},     // a lone high before a pair
      std::wstring{L'\u00F6', 0xD83D, 0xDE00},  // well-formed text
  };
  for (const std::wstring& name : names) EXPECT_EQ(util::path_to_wide(util::wide_to_utf8(name)), name);
  // What wide_to_utf8 never writes: a pair spelled as two lone surrogates
  // would be a second spelling of one name; ill-formed UTF-8 stays refused.
  for (const std::string& text :
       {std::string("\xED\xA0\xBD\xED\xB8\x80"), std::string("\xC0\xAF"), std::string("ab\xE2")})
    EXPECT_THROW(util::path_to_wide(text), std::range_error) << testing::PrintToString(text);
  // Text that is no path keeps the strict form.
  EXPECT_THROW(util::utf8_to_wide(util::wide_to_utf8(names[0])), std::range_error);
}

}  // namespace
