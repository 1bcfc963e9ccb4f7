// Global memory and the clipboard as the client copies text: lock counts,
// the text read back in both text formats, one opener at a time, and no
// data without an owner.
#include <cstring>
#include <string>
#include <thread>

#include "contract.h"

namespace {

using ContractGlobalMemory = contract::contract_test;
using ContractClipboard = contract::contract_test;

HGLOBAL movable_text(const std::wstring& text) {
  const std::size_t size = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), text.c_str(), size);
  GlobalUnlock(memory);
  return memory;
}

TEST_F(ContractGlobalMemory, MovableBlocksCountTheirLocks) {
  HGLOBAL block = GlobalAlloc(GHND, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(GlobalSize(block), 16u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0] | bytes[15], 0) << "GMEM_ZEROINIT";
  EXPECT_EQ(GlobalLock(block), bytes);
  EXPECT_NE(GlobalUnlock(block), FALSE);
  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(block), nullptr);

  HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(discarded, nullptr);
  EXPECT_EQ(GlobalLock(discarded), nullptr);
  EXPECT_EQ(GlobalSize(discarded), 0u);
  EXPECT_EQ(GlobalFree(discarded), nullptr);

  HGLOBAL fixed = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_NE(GlobalUnlock(fixed), FALSE);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
}

TEST_F(ContractClipboard, TextPutIsReadBackInBothTextFormats) {
  HWND window = contract::make_window(L"Quorvel contract clipboard");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL memory = movable_text(L"support text");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

  ASSERT_TRUE(OpenClipboard(window));
  HGLOBAL unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(unicode))), L"support text");
  GlobalUnlock(unicode);
  HGLOBAL ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(ansi))), "support text");
  GlobalUnlock(ansi);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  contract::destroy_window(window);
}

TEST_F(ContractClipboard, AnotherThreadCannotOpenItWhileItIsOpen) {
  HWND window = contract::make_window(L"Quorvel contract clipboard");
  ASSERT_TRUE(OpenClipboard(window));
  BOOL opened = TRUE;
  DWORD error = 0;
  std::thread([&] {
    opened = OpenClipboard(nullptr);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseClipboard());
  contract::destroy_window(window);
}

TEST_F(ContractClipboard, EmptiedWithoutAWindowItTakesNoData) {
  CONTRACT_WINE_DIFFERS(
      "Wine puts data on a clipboard emptied without a window; Windows documents SetClipboardData to fail");
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL memory = movable_text(L"support text");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalFree(memory), nullptr) << "refused, it is still the caller's";
}

}  // namespace
