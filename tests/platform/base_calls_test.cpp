// The stand-in's base calls answer as Windows does.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

class BaseCalls : public qv_test::sandboxed_test {
 protected:
  std::wstring system_root() {
    std::wstring root;
    for (char c : box.root()) root += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return root;
  }
};

TEST_F(BaseCalls, KnownFolderIsHandedOutWithBackslashesAndFreedByTheCaller) {
  PWSTR path = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
  EXPECT_EQ(std::wstring(path), system_root() + L"\\AppData\\Local");
  CoTaskMemFree(path);

  platform::driver::fail("SHGetKnownFolderPath", E_ACCESSDENIED, 1);
  path = reinterpret_cast<PWSTR>(1);
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), E_ACCESSDENIED);
  EXPECT_EQ(path, nullptr);
  // Only the next call failed.
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
  CoTaskMemFree(path);
}

TEST_F(BaseCalls, AHookRunsBeforeEachOfItsCallsButNotInsideItself) {
  int runs = 0;
  platform::driver::before_call("GetTempPathW", [&] {
    ++runs;
    wchar_t inner[MAX_PATH];
    GetTempPathW(MAX_PATH, inner);  // no hook inside the hook
    platform::driver::fail("GetTempPathW", ERROR_ENVVAR_NOT_FOUND, 1);
  });
  wchar_t buffer[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 0u);  // the hook runs before the failure is taken
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(runs, 1);
  platform::driver::before_call("GetTempPathW", nullptr);
  EXPECT_NE(GetTempPathW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(runs, 1);
}

TEST_F(BaseCalls, HresultsAreSignedAndPrintNegative) {
  EXPECT_EQ(std::to_string(E_FAIL), "-2147467259");
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_TRUE(FAILED(E_INVALIDARG));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

TEST_F(BaseCalls, TempPathEndsInASeparatorAndReportsTheSizeItNeeds) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::wstring(buffer), system_root() + L"\\AppData\\Local\\Temp\\");
  EXPECT_EQ(length, std::wstring(buffer).size());

  wchar_t small[4] = L"abc";
  EXPECT_EQ(GetTempPathW(4, small), length + 1);
  EXPECT_EQ(std::wstring(small), L"abc");

  platform::driver::fail("GetTempPathW", ERROR_ENVVAR_NOT_FOUND, 1);
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}

TEST_F(BaseCalls, ModuleFileNameIsCutToTheBuffer) {
  platform::driver::answer("GetModuleFileNameW", L"X:\\Apps\\Client\\client.exe");
  wchar_t buffer[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 25u);
  EXPECT_EQ(std::wstring(buffer), L"X:\\Apps\\Client\\client.exe");

  wchar_t small[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(std::wstring(small), L"X:\\Apps");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(BaseCalls, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen = 12345;
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(BaseCalls, FormatMessageAllocatesOrFails) {
  LPWSTR text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  ASSERT_GT(FormatMessageW(flags, nullptr, ERROR_PATH_NOT_FOUND, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr), 0u);
  EXPECT_EQ(std::wstring(text), L"The system cannot find the path specified.\r\n");
  LocalFree(text);
  EXPECT_EQ(FormatMessageW(flags, nullptr, 0xBEEF, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

TEST_F(BaseCalls, RuntimeTimeConversionsKeepTheirRange) {
  std::tm fields{};
  __time64_t t = CRT_MAX_TIME64;
  EXPECT_EQ(_localtime64_s(&fields, &t), 0);
  for (__time64_t bad : {__time64_t{-1}, CRT_MAX_TIME64 + 1}) {
    EXPECT_EQ(_localtime64_s(&fields, &bad), EINVAL);
    EXPECT_EQ(fields.tm_year, -1);
    EXPECT_EQ(fields.tm_mday, -1);
  }
  std::tm before_1969{};
  before_1969.tm_year = 68;
  before_1969.tm_mday = 1;
  EXPECT_EQ(_mktime64(&before_1969), -1);
  std::tm overflow{};
  overflow.tm_year = 70;
  overflow.tm_mon = 0;
  overflow.tm_mday = 32;  // the 32nd of January is the 1st of February
  EXPECT_EQ(_mktime64(&overflow), 31 * 86'400);
  EXPECT_EQ(overflow.tm_mon, 1);
  EXPECT_EQ(overflow.tm_mday, 1);
  char text[64];
  strerror_s(text, sizeof text, EINVAL);
  EXPECT_STREQ(text, "Invalid argument");
}

TEST_F(BaseCalls, ClocksFollowTheDriver) {
  using namespace std::chrono;
  platform::driver::freeze_clock(sys_days{1970y / 1 / 1});
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  const auto ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  EXPECT_EQ(ticks, 116'444'736'000'000'000ULL);

  platform::driver::freeze_tick_count(0x1'0000'0005ULL);
  EXPECT_EQ(GetTickCount(), 5u);  // the 32-bit count has wrapped
  EXPECT_EQ(GetTickCount64(), 0x1'0000'0005ULL);
  platform::driver::unfreeze_tick_count();
  const ULONGLONG a = GetTickCount64();
  EXPECT_GE(GetTickCount64(), a);
}

}  // namespace
