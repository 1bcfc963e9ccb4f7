// The contract tests' set-up on Windows (and under Wine), through the
// system's own calls.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "contract.h"

namespace contract {

void contract_test::SetUp() {
  // The C runtime's local time follows TZ when it is set.
  _putenv_s("TZ", "UTC0");
  _tzset();
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(length, 0u);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  scratch = std::wstring(temp, length) + L"qv-contract-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::wstring(test->name(), test->name() + std::char_traits<char>::length(test->name()));
  ASSERT_TRUE(CreateDirectoryW(scratch.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

void contract_test::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(scratch), ec);
}

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HWND make_window(const std::wstring& title, HWND parent) {
  // The system's static control class: nothing to register, no messages to
  // handle.
  return CreateWindowExW(0, L"Static", title.c_str(), parent ? WS_CHILD : WS_OVERLAPPED, 0, 0, 10, 10, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void destroy_window(HWND window) { DestroyWindow(window); }

namespace {

bool write_value(HKEY hive, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
                 DWORD size) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return false;
  const LSTATUS status = RegSetValueExW(opened, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS;
}

}  // namespace

bool write_registry_string(HKEY hive, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  return write_value(hive, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool write_registry_dword(HKEY hive, const std::wstring& key, const std::wstring& name, DWORD number) {
  return write_value(hive, key, name, REG_DWORD, &number, sizeof number);
}

void delete_registry_key(HKEY hive, const std::wstring& key) { RegDeleteTreeW(hive, key.c_str()); }

std::wstring child_program() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, length);
}

DWORD wait_for_exit(const PROCESS_INFORMATION& started) {
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(started.hProcess, &code)) return static_cast<DWORD>(-1);
  return code;
}

}  // namespace contract
