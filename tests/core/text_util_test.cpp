#include "core/text_util.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(TextUtil, CsvEscape) {
  const std::pair<std::string, std::string> rows[] = {
      {"a\"b", "\"a\"\"b\""},
      {"a,b", "\"a,b\""},
      {"abc", "abc"},
      {"", ""},
      {"\"", "\"\"\"\""},
      {"line\r\nfeed", "line\r\nfeed"},
      {"x, \"y\"", "\"x, \"\"y\"\"\""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(util::csv_escape(in), out) << in;
}

TEST(TextUtil, UrlEscapeKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(util::url_escape("a/b c"), "a%2Fb%20c");
  EXPECT_EQ(util::url_escape("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(util::url_escape("?=&+%\n\xC3\xBC"), "%3F%3D%26%2B%25%0A%C3%BC");
  EXPECT_EQ(util::url_escape(std::string("a\0b", 3)), "a%00b");
  EXPECT_EQ(util::url_escape(""), "");
}

TEST(TextUtil, LowerAsciiChangesOnlyAsciiCapitals) {
  const std::pair<std::string, std::string> rows[] = {
      {"NOTEPAD.EXE", "notepad.exe"},
      {"Chrome.exe", "chrome.exe"},
      {"@[`{ 09", "@[`{ 09"},                    // the neighbours of A-Z and a-z
      {"\xC3\x84PFEL.EXE", "\xC3\x84pfel.exe"},  // UTF-8 (capital A with diaeresis) untouched
      {"\xC0\xDE", "\xC0\xDE"},                  // capitals of a single-byte code page untouched
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(util::lower_ascii(in), out) << in;
}

TEST(TextUtil, ComparesWithALowerCaseTextAsLowerAsciiMakesIt) {
  struct row {
    std::string_view text;
    std::string_view lower;
    bool equal;
    bool starts;
  };
  const row rows[] = {
      {"HTTPS://Example.com", "https://", false, true},
      {"https://", "https://", true, true},
      {"http:/", "https://", false, false},
      {"ApplicationFrameHost.exe", "applicationframehost.exe", true, true},
      {"\xC3\x84pp.exe", "\xC3\xA4pp.exe", false, false},  // only ASCII capitals are made small
      {"@[`{", "@[`{", true, true},
      {"Data:text", "data:", false, true},
      {"", "", true, true},
  };
  for (const row& r : rows) {
    EXPECT_EQ(util::equals_lower_ascii(r.text, r.lower), r.equal) << r.text;
    EXPECT_EQ(util::starts_with_lower_ascii(r.text, r.lower), r.starts) << r.text;
    EXPECT_EQ(util::equals_lower_ascii(r.text, r.lower), util::lower_ascii(std::string(r.text)) == r.lower) << r.text;
  }
}

TEST(TextUtil, LastPathComponentEndsAFolderAtEitherSeparator) {
  const std::pair<std::string, std::string> rows[] = {
      {"C:/Users/me/AppData/Local/QuorvelData/activities/a1.qvg", "a1.qvg"},
      {"C:\\Users\\me\\activities\\a2.qvc", "a2.qvc"},
      {"C:\\Users/me\\activities/a3.qvg", "a3.qvg"},
      {"a4.qvg", "a4.qvg"},
      {"activities/", ""},
      {"", ""},
  };
  for (const auto& [path, name] : rows) EXPECT_EQ(util::last_path_component(path), name) << path;
}

TEST(TextUtil, IsBlank) {
  EXPECT_TRUE(util::is_blank(""));
  EXPECT_TRUE(util::is_blank("\t "));
  EXPECT_TRUE(util::is_blank(" \n\v\f\r"));
  EXPECT_FALSE(util::is_blank(" a "));
  EXPECT_FALSE(util::is_blank("\xC2\xA0"));  // no-break space is not blank to the runtime
}

TEST(TextUtil, Split) {
  using pieces = std::vector<std::string>;
  EXPECT_EQ(util::split("a:b:c", ":"), (pieces{"a", "b", "c"}));
  EXPECT_EQ(util::split("", ":"), (pieces{""}));
  EXPECT_EQ(util::split("a::b", ":"), (pieces{"a", "", "b"}));
  EXPECT_EQ(util::split(":a:", ":"), (pieces{"", "a", ""}));
  EXPECT_EQ(util::split("key--value--", "--"), (pieces{"key", "value", ""}));
  EXPECT_EQ(util::split("abc", "--"), (pieces{"abc"}));
}

TEST(TextUtil, ToStringUsesDefaultFormatting) {
  EXPECT_EQ(util::to_string(-42), "-42");
  EXPECT_EQ(util::to_string(1.5), "1.5");
  EXPECT_EQ(util::to_wstring(123u), L"123");
}

}  // namespace
