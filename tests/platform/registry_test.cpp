// The registry file: views, value kinds, sizes and the narrow calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Registry = qv_test::sandboxed_test;
using platform::driver::registry_view;

const char* uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7E1B9A40}_is1";

std::wstring read_string(HKEY hive, const wchar_t* key, const wchar_t* name, REGSAM access, LSTATUS* status) {
  HKEY open = nullptr;
  *status = RegOpenKeyExW(hive, key, 0, access, &open);
  if (*status != ERROR_SUCCESS) return {};
  wchar_t buffer[MAX_PATH] = {};
  DWORD type = 0, size = sizeof(buffer);
  *status = RegQueryValueExW(open, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
  RegCloseKey(open);
  return buffer;
}

TEST_F(Registry, ThirtyTwoBitViewOfTheMachineSoftwareKeyIsItsOwn) {
  platform::driver::set_registry_string(HKEY_LOCAL_MACHINE, uninstall, "Inno Setup: App Path", "\\Apps\\Q32",
                                        registry_view::wow64_32);
  platform::driver::set_registry_string(HKEY_CURRENT_USER, uninstall, "Inno Setup: App Path", "\\Users\\u\\Q");
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7E1B9A40}_is1";
  LSTATUS status = 0;
  EXPECT_EQ(read_string(HKEY_LOCAL_MACHINE, key, L"Inno Setup: App Path", KEY_READ | KEY_WOW64_32KEY, &status),
            L"\\Apps\\Q32");
  EXPECT_EQ(status, ERROR_SUCCESS);
  read_string(HKEY_LOCAL_MACHINE, key, L"Inno Setup: App Path", KEY_READ | KEY_WOW64_64KEY, &status);
  EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  // Names match without regard to case.
  EXPECT_EQ(read_string(HKEY_CURRENT_USER, L"SOFTWARE\\microsoft\\Windows\\CurrentVersion\\Uninstall\\{7e1b9a40}_IS1",
                        L"inno setup: app path", KEY_READ, &status),
            L"\\Users\\u\\Q");
  read_string(HKEY_CURRENT_USER, key, L"Missing", KEY_READ, &status);
  EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(Registry, SizesTypesAndTheNarrowCalls) {
  platform::driver::set_registry_dword(HKEY_CURRENT_USER, "Software\\Q", "Count", 42);
  platform::driver::set_registry_string(HKEY_CURRENT_USER, "Software\\Q", "Name", "abc");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Q", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4 * sizeof(wchar_t));  // units with the zero
  wchar_t small[2];
  size = sizeof(small);
  EXPECT_EQ(RegQueryValueExW(key, L"Name", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 4 * sizeof(wchar_t));

  DWORD number = 0;
  size = sizeof(number);
  ASSERT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(number, 42u);

  char narrow[16] = {};
  size = sizeof(narrow);
  ASSERT_EQ(RegQueryValueExA(key, "NAME", nullptr, &type, reinterpret_cast<LPBYTE>(narrow), &size), ERROR_SUCCESS);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, TheTimeZoneKeyIsThereUntilTheTestTakesItAway) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation", 0,
                          KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  char name[128] = {};
  DWORD size = sizeof(name);
  EXPECT_EQ(RegQueryValueExA(key, "TimeZoneKeyName", nullptr, nullptr, reinterpret_cast<LPBYTE>(name), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "UTC");
  RegCloseKey(key);

  platform::driver::set_registry_string(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation",
                                        "TimeZoneKeyName", "W. Europe Standard Time");
  // The file is what every process reads.
  EXPECT_NE(qv_test::read_file(box.root() + "/registry.txt").find("W. Europe Standard Time"), std::string::npos);
  platform::driver::delete_registry_key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation");
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation", 0,
                          KEY_QUERY_VALUE, &key),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);
}

}  // namespace
