// Narrow text to UTF-16: sizes, the zero, ill-formed UTF-8, Windows-1252,
// and the failures.
#include <string>

#include "contract.h"

namespace {

using ContractCodePages = contract::contract_test;

std::wstring converted(UINT code_page, DWORD flags, const std::string& text, int* result) {
  wchar_t out[64];
  *result = MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), out, 64);
  return std::wstring(out, *result > 0 ? *result : 0);
}

TEST_F(ContractCodePages, Utf8ConvertsToUtf16Units) {
  int result = 0;
  // é, €, and U+1F600 as a surrogate pair.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::wstring wide = converted(CP_UTF8, 0, text, &result);
  ASSERT_EQ(result, 5);
  EXPECT_EQ(wide[0], L'a');
  EXPECT_EQ(wide[1], static_cast<wchar_t>(0x00E9));
  EXPECT_EQ(wide[2], static_cast<wchar_t>(0x20AC));
  EXPECT_EQ(wide[3], static_cast<wchar_t>(0xD83D));
  EXPECT_EQ(wide[4], static_cast<wchar_t>(0xDE00));

  // -1: up to and with the zero; no buffer: the units needed.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  wchar_t out[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, out, 8), 4);
  EXPECT_EQ(out[3], L'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0), 5);
}

TEST_F(ContractCodePages, IllFormedUtf8FailsOnlyWhenAskedTo) {
  int result = 0;
  const std::string bad =
      "a\xFF"
      "b";
  SetLastError(0);
  converted(CP_UTF8, MB_ERR_INVALID_CHARS, bad, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  const std::wstring lenient = converted(CP_UTF8, 0, bad, &result);
  EXPECT_EQ(lenient, std::wstring({L'a', static_cast<wchar_t>(0xFFFD), L'b'}));
  // An overlong '/' never becomes one.
  EXPECT_EQ(converted(CP_UTF8, 0, "\xC0\xAF", &result).find(L'/'), std::wstring::npos);
  EXPECT_GT(result, 0);
}

TEST_F(ContractCodePages, Windows1252HasTheEuroAt0x80) {
  int result = 0;
  const std::wstring wide = converted(1252, 0, "\x80\xE9\x41", &result);
  ASSERT_EQ(result, 3);
  EXPECT_EQ(wide, std::wstring({static_cast<wchar_t>(0x20AC), static_cast<wchar_t>(0x00E9), L'A'}));
}

TEST_F(ContractCodePages, TheAnsiCodePageIsTheOneGetAcpNames) {
  int from_acp = 0;
  int from_number = 0;
  const std::string text = "caf\xC3\xA9";
  EXPECT_EQ(converted(CP_ACP, 0, text, &from_acp), converted(GetACP(), 0, text, &from_number));
  EXPECT_EQ(from_acp, from_number);
}

TEST_F(ContractCodePages, FailuresSetTheirCodes) {
  wchar_t out[2];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, out, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, out, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ContractCodePages, Utf8TakesNoFlagButTheInvalidCharactersOne) {
  CONTRACT_WINE_DIFFERS("Wine converts UTF-8 with MB_PRECOMPOSED; Windows refuses it with ERROR_INVALID_FLAGS");
  wchar_t out[8];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x1 /* MB_PRECOMPOSED */, "abc", 3, out, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

}  // namespace
