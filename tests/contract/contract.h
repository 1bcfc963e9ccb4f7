// What the contract tests need beyond the calls they check, given once for
// the stand-in (standin_support.cpp, through its driver) and once for
// Windows (win32_support.cpp, through the system's own calls). The cases
// themselves are the same source in both builds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "platform/windows.h"

namespace contract {

// A fresh scratch folder for each case (under the system's temporary folder,
// '\' separators, no trailing one), and on the stand-in a fresh sandbox;
// local time is UTC in both.
class contract_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring scratch;
};

// Whether the cases run under Wine rather than Windows or the stand-in.
bool under_wine();

// A window of this process with the title; a child of `parent` when one is
// given. Closed with destroy_window.
HWND make_window(const std::wstring& title, HWND parent = nullptr);
void destroy_window(HWND window);

// Registry writes, which the client never makes: set-up for its reads. The
// key path is the stored one ("Software\WOW6432Node\..." for the 32-bit
// view). False when the machine refuses the write (no administrator rights
// for HKEY_LOCAL_MACHINE on Windows).
bool write_registry_string(HKEY hive, const std::wstring& key, const std::wstring& name, const std::wstring& text);
bool write_registry_dword(HKEY hive, const std::wstring& key, const std::wstring& name, DWORD number);
void delete_registry_key(HKEY hive, const std::wstring& key);

// The program to start as a child of the test (CreateProcessW's application
// name): this test program, which acts a child role when its first argument
// is "child" (child_roles.h).
std::wstring child_program();
// Waits for a child started with CreateProcessW and gives its exit code;
// closes neither handle.
DWORD wait_for_exit(const PROCESS_INFORMATION& started);

}  // namespace contract

// A check that Wine answers differently from Windows' documented behaviour:
// under Wine the rest of the case is skipped with the reason; everywhere else
// it runs.
#define CONTRACT_WINE_DIFFERS(reason) \
  if (::contract::under_wine()) GTEST_SKIP() << "Wine differs from Windows: " << (reason)
