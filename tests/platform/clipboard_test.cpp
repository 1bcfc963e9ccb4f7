// The clipboard and the global memory it trades in: documented answers,
// who owns the memory after each call, other programs' copies and holds,
// and the leaks and misuses a test can see.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using ::testing::ElementsAre;
using Clipboard = qv_test::sandboxed_test;
using GlobalMemory = qv_test::sandboxed_test;

// "Grüße €" and a character outside the basic plane, as UTF-16 units.
const std::wstring non_ascii = {L'G', L'r', 0xFC, 0xDF, L'e', L' ', 0x20AC, L' ', 0xD83D, 0xDE00};
const std::string non_ascii_utf8 =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC \xF0\x9F\x98\x80";

HWND program_window() {
  return CreateWindowExW(0, L"Static", L"Quorvel Troubleshooting", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                         nullptr);
}

// Movable memory holding the bytes, unlocked, as the program hands it over.
HGLOBAL movable_copy(const void* bytes, std::size_t size) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  std::memcpy(GlobalLock(memory), bytes, size);
  GlobalUnlock(memory);
  return memory;
}
HGLOBAL movable_text(const std::wstring& units) {
  return movable_copy(units.c_str(), (units.size() + 1) * sizeof(wchar_t));
}

TEST_F(GlobalMemory, BlocksLockUnlockAndFreeWithTheDocumentedAnswers) {
  HGLOBAL block = GlobalAlloc(GHND, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 16u);
  EXPECT_EQ(platform::driver::live_global_memory(), 1u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(bytes, block) << "a movable block's handle is not its address";
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), std::vector<unsigned char>(16, 0)) << "GMEM_ZEROINIT";
  EXPECT_EQ(GlobalLock(block), bytes);
  // The lock count: still locked, then unlocked with NO_ERROR, then not locked.
  EXPECT_NE(GlobalUnlock(block), FALSE);
  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(platform::driver::live_global_memory(), 0u);

  // Without GMEM_ZEROINIT the memory is not zeros: a missing terminator shows.
  HGLOBAL dirty = GlobalAlloc(GMEM_MOVEABLE, 4);
  auto* dirty_bytes = static_cast<unsigned char*>(GlobalLock(dirty));
  EXPECT_NE(std::vector<unsigned char>(dirty_bytes, dirty_bytes + 4), std::vector<unsigned char>(4, 0));
  // A locked block is freed too.
  EXPECT_EQ(GlobalFree(dirty), nullptr);

  // A movable block of no bytes is discarded.
  HGLOBAL discarded = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(discarded, nullptr);
  EXPECT_EQ(GlobalLock(discarded), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DISCARDED);
  EXPECT_EQ(GlobalSize(discarded), 0u);
  EXPECT_EQ(GlobalFree(discarded), nullptr);

  // A fixed block is its own address and has no lock count.
  HGLOBAL fixed = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(GlobalLock(fixed), fixed);
  EXPECT_NE(GlobalUnlock(fixed), FALSE);
  EXPECT_EQ(GlobalFree(fixed), nullptr);

  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  platform::driver::fail("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY, 1);
  EXPECT_EQ(GlobalAlloc(GHND, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(platform::driver::global_memory_misuses().empty());
  EXPECT_EQ(platform::driver::live_global_memory(), 0u);
}

TEST_F(GlobalMemory, ADoubleFreeOrAUseAfterFreeFailsAndIsRecorded) {
  HGLOBAL block = GlobalAlloc(GHND, 8);
  ASSERT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalFree(block), block) << "the handle comes back on failure";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(block), 0u);
  HGLOBAL never = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(0x7777));
  EXPECT_EQ(GlobalUnlock(never), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_THAT(platform::driver::global_memory_misuses(),
              ElementsAre("GlobalFree of a handle already freed", "GlobalLock of a handle already freed",
                          "GlobalSize of a handle already freed", "GlobalUnlock of an unknown handle"));
}

TEST_F(Clipboard, TheProgramsTextGoesToTheClipboardWhichOwnsItsMemoryFromThen) {
  HWND window = program_window();
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL memory = movable_text(non_ascii);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
  EXPECT_EQ(platform::driver::live_global_memory(), 0u) << "the clipboard's now";
  EXPECT_TRUE(platform::driver::clipboard_open());
  ASSERT_TRUE(CloseClipboard());
  EXPECT_FALSE(platform::driver::clipboard_open());

  EXPECT_EQ(platform::driver::clipboard_wide_text(), non_ascii);
  EXPECT_EQ(platform::driver::clipboard_text(), non_ascii_utf8);
  EXPECT_THAT(platform::driver::clipboard_formats(), ElementsAre(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "the system makes it from the Unicode text";
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_LOCALE + 100));

  // Freeing what the clipboard owns is refused and recorded.
  EXPECT_EQ(GlobalFree(memory), memory);
  EXPECT_THAT(platform::driver::global_memory_misuses(), ElementsAre("GlobalFree of memory the clipboard owns"));

  // The next copy frees the memory before: the old handle is dead.
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GlobalSize(memory), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  const std::wstring empty_text;
  HGLOBAL empty = movable_text(empty_text);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, empty), empty);
  CloseClipboard();
  EXPECT_EQ(platform::driver::clipboard_text(), "") << "an empty text is still a text";
}

TEST_F(Clipboard, TheTextFormatsAreMadeFromEachOtherThroughTheAnsiCodePage) {
  struct text_case {
    UINT code_page;
    std::string ansi;      // CF_TEXT bytes
    std::wstring unicode;  // CF_UNICODETEXT units
  };
  const std::vector<text_case> cases = {
      {CP_UTF8,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       L"Gr\u00FC\u00DFe \u20AC"},
      {1252,
       "Gr\xFC\xDF"
       "e \x80",
       L"Gr\u00FC\u00DFe \u20AC"},
      // UTF-8 bytes as CF_TEXT on a Windows-1252 system: what a paste shows.
      {1252, "\xC3\xBC", L"\u00C3\u00BC"},
  };
  HWND window = program_window();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code_page);
    platform::driver::set_ansi_code_page(c.code_page);
    ASSERT_TRUE(OpenClipboard(window));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(CF_TEXT, movable_copy(c.ansi.c_str(), c.ansi.size() + 1)), nullptr);
    EXPECT_EQ(platform::driver::clipboard_wide_text(), c.unicode);
    HGLOBAL made = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(made))), c.unicode);
    GlobalUnlock(made);

    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, movable_text(c.unicode)), nullptr);
    made = GetClipboardData(CF_TEXT);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(made))), c.ansi);
    GlobalUnlock(made);
    ASSERT_TRUE(CloseClipboard());
  }
  EXPECT_TRUE(platform::driver::global_memory_misuses().empty());
  EXPECT_EQ(platform::driver::live_global_memory(), 0u);
}

TEST_F(Clipboard, OnFailureTheCallerKeepsItsMemory) {
  HWND window = program_window();
  HGLOBAL memory = movable_text(L"support text");

  // The clipboard refuses.
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  platform::driver::fail("SetClipboardData", ERROR_NOT_ENOUGH_MEMORY, 1);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(platform::driver::live_global_memory(), 1u) << "still the program's: a leak unless it frees it";
  CloseClipboard();

  // Opened without a window, emptying leaves no owner, and the data is refused.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseClipboard();

  // Without emptying, another program's clipboard is not the program's to write.
  ASSERT_TRUE(platform::driver::put_clipboard_text("theirs"));
  ASSERT_TRUE(OpenClipboard(window));
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr) << "no rendering on request";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  HGLOBAL fixed = GlobalAlloc(GPTR, 4);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, fixed), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseClipboard();
  EXPECT_EQ(platform::driver::clipboard_formats(), std::vector<UINT>{}) << "emptied, nothing put";

  // The memory is still there to use and free.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(memory))), L"support text");
  GlobalUnlock(memory);
  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_EQ(GlobalFree(fixed), nullptr);
  EXPECT_EQ(platform::driver::live_global_memory(), 0u);
  EXPECT_THAT(platform::driver::global_memory_misuses(),
              ElementsAre("SetClipboardData of fixed memory (the clipboard takes GMEM_MOVEABLE blocks)"));
}

TEST_F(Clipboard, OneThreadAtATimeHasTheClipboardOpen) {
  HWND window = program_window();
  // Another program holds it.
  ASSERT_TRUE(platform::driver::hold_clipboard());
  EXPECT_FALSE(OpenClipboard(window));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  platform::driver::release_clipboard();

  ASSERT_TRUE(OpenClipboard(window));
  EXPECT_TRUE(OpenClipboard(nullptr)) << "the thread that has it open may open it again";
  EXPECT_FALSE(platform::driver::hold_clipboard());
  EXPECT_FALSE(platform::driver::put_clipboard_text("theirs"));
  BOOL other_thread_opened = TRUE;
  DWORD other_thread_error = 0;
  std::thread([&] {
    other_thread_opened = OpenClipboard(nullptr);
    other_thread_error = GetLastError();
    EXPECT_FALSE(CloseClipboard()) << "not this thread's to close";
  }).join();
  EXPECT_FALSE(other_thread_opened);
  EXPECT_EQ(other_thread_error, ERROR_ACCESS_DENIED);
  ASSERT_TRUE(CloseClipboard());

  // Nothing works on a clipboard the thread has not opened.
  const auto error_if = [](bool refused) { return refused ? GetLastError() : ERROR_SUCCESS; };
  HGLOBAL memory = GlobalAlloc(GHND, 2);
  EXPECT_EQ(error_if(!CloseClipboard()), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(error_if(!EmptyClipboard()), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(error_if(!SetClipboardData(CF_TEXT, memory)), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(error_if(!GetClipboardData(CF_TEXT)), ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_EQ(GlobalFree(memory), nullptr);
  EXPECT_FALSE(OpenClipboard(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xDEAD0))));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Clipboard, AnotherProgramsTextIsReadThroughTheClipboardsOwnMemory) {
  ASSERT_TRUE(platform::driver::put_clipboard_text(non_ascii_utf8));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HGLOBAL theirs = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(theirs))), non_ascii);
  EXPECT_EQ(GlobalSize(theirs), (non_ascii.size() + 1) * sizeof(wchar_t));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetClipboardData(CF_LOCALE + 100), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a missing format sets no error";
  // Closing with the clipboard's memory still locked is the program's fault.
  ASSERT_TRUE(CloseClipboard());
  EXPECT_THAT(platform::driver::global_memory_misuses(),
              ElementsAre("CloseClipboard with the clipboard's memory of format 13 locked"));
  EXPECT_EQ(platform::driver::live_global_memory(), 0u) << "none of it was the program's";
}

TEST_F(Clipboard, ATextWithoutItsZeroReadsAsNoText) {
  HWND window = program_window();
  ASSERT_TRUE(OpenClipboard(window));
  ASSERT_TRUE(EmptyClipboard());
  const std::wstring units = L"abc";
  HGLOBAL memory = movable_copy(units.data(), units.size() * sizeof(wchar_t));
  ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
  CloseClipboard();
  EXPECT_EQ(platform::driver::clipboard_wide_text(), std::nullopt);
  const auto bytes = platform::driver::clipboard_data(CF_UNICODETEXT);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), units.size() * sizeof(wchar_t));
}

}  // namespace
