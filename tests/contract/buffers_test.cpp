// Texts handed out through the caller's buffer: what each call copies when
// the buffer is too small, and what it returns, which differ from call to
// call.
#include "contract.h"

namespace {

using ContractBuffers = contract::contract_test;

TEST_F(ContractBuffers, ModuleFileNameIsCutToTheBufferWithAZero) {
  wchar_t full[32768];
  const DWORD length = GetModuleFileNameW(nullptr, full, 32768);
  ASSERT_GT(length, 4u);
  EXPECT_EQ(full[length], L'\0');
  EXPECT_EQ(std::wstring(full).find(L'/'), std::wstring::npos);

  for (DWORD size : {length, DWORD{5}, DWORD{1}}) {
    wchar_t cut[32768];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, cut, size), size) << size;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << size;
    EXPECT_EQ(std::wstring(cut, size - 1), std::wstring(full, size - 1)) << size;
  }

  CONTRACT_WINE_DIFFERS("Wine does not end a cut module name with a zero, as Windows XP did; later Windows do");
  for (DWORD size : {length, DWORD{5}, DWORD{1}}) {
    wchar_t cut[32768];
    std::fill_n(cut, 32768, L'#');
    GetModuleFileNameW(nullptr, cut, size);
    EXPECT_EQ(cut[size - 1], L'\0') << size;
  }
}

TEST_F(ContractBuffers, TempPathAsksForTheSizeWithTheZero) {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  ASSERT_GT(length, 1u);
  EXPECT_EQ(path[length - 1], L'\\');
  EXPECT_EQ(path[length], L'\0');
  wchar_t small[4];
  EXPECT_EQ(GetTempPathW(4, small), length + 1);
  EXPECT_EQ(GetTempPathW(length, path), length + 1);
  EXPECT_EQ(GetTempPathW(length + 1, path), length);
}

TEST_F(ContractBuffers, UserAndComputerNamesCountTheZeroDifferently) {
  wchar_t name[UNLEN + 1];
  DWORD size = 1;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(name, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  const DWORD user_needed = size;  // with the zero
  ASSERT_GT(user_needed, 1u);
  size = UNLEN + 1;
  EXPECT_EQ(GetUserNameW(name, &size), TRUE);
  EXPECT_EQ(size, user_needed);
  EXPECT_EQ(std::wstring(name).size() + 1, size);

  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1];
  size = 1;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameW(computer, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  const DWORD computer_needed = size;  // with the zero
  size = MAX_COMPUTERNAME_LENGTH + 1;
  EXPECT_TRUE(GetComputerNameW(computer, &size));
  EXPECT_EQ(size + 1, computer_needed);  // without the zero
  EXPECT_EQ(std::wstring(computer).size(), size);
}

TEST_F(ContractBuffers, FullPathResolvesDotsAndPointsAtTheName) {
  const std::wstring relative = scratch + L"\\one\\..\\two\\.\\name.txt";
  const std::wstring expected = scratch + L"\\two\\name.txt";
  wchar_t small[8];
  EXPECT_EQ(GetFullPathNameW(relative.c_str(), 8, small, nullptr), expected.size() + 1);
  wchar_t full[MAX_PATH];
  wchar_t* name = nullptr;
  ASSERT_EQ(GetFullPathNameW(relative.c_str(), MAX_PATH, full, &name), expected.size());
  EXPECT_EQ(std::wstring(full), expected);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::wstring(name), L"name.txt");
}

}  // namespace
