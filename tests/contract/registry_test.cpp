// Registry reads as the client makes them: sizes in bytes with the zero,
// too-small buffers, missing keys and values, names without regard to case,
// the narrow calls, and the 32-bit view of HKEY_LOCAL_MACHINE\Software.
#include <string>

#include "contract.h"

namespace {

class ContractRegistry : public contract::contract_test {
 protected:
  void SetUp() override {
    contract::contract_test::SetUp();
    key = L"Software\\QuorvelContract\\" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(contract::write_registry_string(HKEY_CURRENT_USER, key, L"Text", L"quorvel"));
    ASSERT_TRUE(contract::write_registry_dword(HKEY_CURRENT_USER, key, L"Number", 42));
  }
  void TearDown() override {
    contract::delete_registry_key(HKEY_CURRENT_USER, key);
    contract::contract_test::TearDown();
  }

  std::wstring key;
};

TEST_F(ContractRegistry, StringsCountBytesWithTheZero) {
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  DWORD type = REG_NONE;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(opened, L"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 8 * sizeof(wchar_t));

  wchar_t small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(opened, L"Text", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8 * sizeof(wchar_t));

  wchar_t text[16];
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(opened, L"TEXT", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8 * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(text), L"quorvel");

  DWORD number = 0;
  size = sizeof number;
  EXPECT_EQ(RegQueryValueExW(opened, L"Number", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, sizeof(DWORD));
  EXPECT_EQ(number, 42u);
  EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
}

TEST_F(ContractRegistry, MissingKeysAndValuesAreFileNotFound) {
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (key + L"\\Missing").c_str(), 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &opened), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(opened, L"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(opened);
}

TEST_F(ContractRegistry, NarrowCallsReadTheSameKeys) {
  std::string narrow_key;
  for (wchar_t c : key) narrow_key += static_cast<char>(c);
  for (char& c : narrow_key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, narrow_key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
  char text[16] = {};
  DWORD type = REG_NONE;
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(opened, "Text", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::string(text), "quorvel");
  char small[3];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(opened, "Text", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size), ERROR_MORE_DATA);
  RegCloseKey(opened);
}

TEST_F(ContractRegistry, The32BitViewOfSoftwareIsItsWow6432NodeKey) {
  const std::wstring below = L"QuorvelContract\\" + std::to_wstring(GetCurrentProcessId());
  const std::wstring stored = L"Software\\WOW6432Node\\" + below;
  if (!contract::write_registry_string(HKEY_LOCAL_MACHINE, stored, L"Path", L"32-bit"))
    GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs administrator rights";
  HKEY opened = nullptr;
  const std::wstring asked = L"Software\\" + below;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, asked.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened), ERROR_SUCCESS);
  wchar_t text[16];
  DWORD size = sizeof text;
  EXPECT_EQ(RegQueryValueExW(opened, L"Path", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text), L"32-bit");
  RegCloseKey(opened);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, asked.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened),
            ERROR_FILE_NOT_FOUND);
  contract::delete_registry_key(HKEY_LOCAL_MACHINE, stored);
}

}  // namespace
