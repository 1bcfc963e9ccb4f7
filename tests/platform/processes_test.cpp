// Processes of the desktop, the process-status calls and version resources.
#include <gtest/gtest.h>

#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Processes = qv_test::sandboxed_test;
using platform::driver::process_access;

constexpr DWORD query_and_read = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

TEST_F(Processes, OpeningAnswersAsTheSystemDoes) {
  platform::driver::add_process({10, "a.exe", "\\Apps\\a.exe"});
  platform::driver::add_process({11, "guard.exe", "\\Apps\\guard.exe", process_access::denied});
  struct case_ {
    DWORD pid;
    DWORD access;
    DWORD error;  // 0: opens
  };
  for (const auto& c : std::vector<case_>{{0, query_and_read, ERROR_INVALID_PARAMETER},
                                          {99, query_and_read, ERROR_INVALID_PARAMETER},
                                          {11, query_and_read, ERROR_ACCESS_DENIED},
                                          {11, PROCESS_QUERY_LIMITED_INFORMATION, 0},
                                          {10, query_and_read, 0}}) {
    SCOPED_TRACE(c.pid);
    SetLastError(0);
    HANDLE h = OpenProcess(c.access, FALSE, c.pid);
    if (c.error) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(CloseHandle(h), TRUE);
      EXPECT_EQ(CloseHandle(h), FALSE);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
  }
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(Processes, ModulesListTheExecutableFirstUnlessAnotherBitnessHidesThem) {
  platform::driver::add_process({20, "Editor.exe", "\\Program Files\\Editor\\Editor.exe"});
  platform::driver::add_process({21, "old32.exe", "\\Apps\\old32.exe", process_access::no_modules});
  HANDLE h = OpenProcess(query_and_read, FALSE, 20);
  HMODULE module = nullptr;
  DWORD needed = 0;
  ASSERT_TRUE(K32EnumProcessModules(h, &module, sizeof(module), &needed));
  EXPECT_GT(needed, sizeof(module));  // more modules than room: still TRUE, the first filled in
  wchar_t name[MAX_PATH] = {};
  EXPECT_EQ(K32GetModuleBaseNameW(h, module, name, MAX_PATH), 10u);
  EXPECT_EQ(std::wstring(name), L"Editor.exe");
  EXPECT_EQ(K32GetModuleFileNameExW(h, nullptr, name, MAX_PATH), 32u);
  EXPECT_EQ(std::wstring(name), L"\\Program Files\\Editor\\Editor.exe");
  EXPECT_EQ(K32GetModuleBaseNameW(h, module, name, 5), 4u);  // cut to the buffer
  EXPECT_EQ(std::wstring(name), L"Edit");
  CloseHandle(h);

  h = OpenProcess(query_and_read, FALSE, 21);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(K32EnumProcessModules(h, &module, sizeof(module), &needed));
  EXPECT_EQ(GetLastError(), ERROR_PARTIAL_COPY);
  EXPECT_EQ(K32GetModuleBaseNameW(h, nullptr, name, MAX_PATH), 0u);
  CloseHandle(h);

  // Without PROCESS_VM_READ the modules cannot be read.
  h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 20);
  EXPECT_FALSE(K32EnumProcessModules(h, &module, sizeof(module), &needed));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
}

TEST_F(Processes, VersionResourcesKeepProductAndFileVersionsApart) {
  platform::driver::set_file_version("\\Apps\\Tool.exe", {1, 2, 3, 4}, {5, 6, 7, 8});
  DWORD handle = 9;
  const DWORD size = GetFileVersionInfoSizeW(L"\\apps\\TOOL.EXE", &handle);  // any case
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(L"\\Apps\\Tool.exe", 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00070008u);
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                              reinterpret_cast<LPVOID*>(&fixed), &length));

  // A file that exists without a resource, and one that does not exist.
  qv_test::write_file(box.root() + "/Apps/plain.exe", "MZ");
  std::wstring plain;
  for (char c : box.root() + "/Apps/plain.exe") plain += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  EXPECT_EQ(GetFileVersionInfoSizeW(plain.c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(GetFileVersionInfoSizeW(L"\\Apps\\missing.exe", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Processes, ABareFileNameIsFoundInTheExecutablesFolder) {
  platform::driver::answer("GetModuleFileNameW", L"\\Program Files\\Quorvel\\quorvel.exe");
  platform::driver::set_file_version("\\Program Files\\Quorvel\\quorvel.exe", {3, 4, 2, 5}, {3, 4, 2, 5});
  EXPECT_GT(GetFileVersionInfoSizeW(L"quorvel.exe", nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeW(L"other.exe", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
