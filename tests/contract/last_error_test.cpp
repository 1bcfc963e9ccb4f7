// Last-error values: the codes failed calls leave, per thread, and the
// system's texts for them.
#include <atomic>
#include <cstdint>
#include <thread>

#include "contract.h"

namespace {

using ContractLastError = contract::contract_test;

TEST_F(ContractLastError, FailedCallsLeaveTheSystemsCodes) {
  const std::wstring existing = scratch + L"\\existing.txt";
  HANDLE file = CreateFileW(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  auto open = [](const std::wstring& path, DWORD disposition) {
    HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool failed = h == INVALID_HANDLE_VALUE;
    if (!failed) CloseHandle(h);
    return failed;
  };
  auto record = [&](const char* call, bool failed, DWORD expected) {
    const DWORD error = GetLastError();
    EXPECT_TRUE(failed) << call;
    EXPECT_EQ(error, expected) << call;
  };
  SetLastError(0);
  record("CloseHandle of a handle never opened", !CloseHandle(reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFFFF00})),
         ERROR_INVALID_HANDLE);
  SetLastError(0);
  record("CreateFileW of a missing file", open(scratch + L"\\missing.txt", OPEN_EXISTING), ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  record("CreateFileW in a missing folder", open(scratch + L"\\missing\\file.txt", OPEN_EXISTING),
         ERROR_PATH_NOT_FOUND);
  SetLastError(0);
  record("CreateFileW CREATE_NEW of an existing file", open(existing, CREATE_NEW), ERROR_FILE_EXISTS);
  SetLastError(0);
  record("CreateDirectoryW of an existing folder", !CreateDirectoryW(scratch.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  SetLastError(0);
  record("CreateDirectoryW under a missing folder", !CreateDirectoryW((scratch + L"\\a\\b").c_str(), nullptr),
         ERROR_PATH_NOT_FOUND);
  SetLastError(0);
  record("DeleteFileW of a missing file", !DeleteFileW((scratch + L"\\missing.txt").c_str()), ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  record("OpenFileMappingW of a missing name",
         OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\QuorvelContractNoSuchMapping") == nullptr,
         ERROR_FILE_NOT_FOUND);
  SetLastError(0);
  record("OpenProcess of process 0", OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0) == nullptr,
         ERROR_INVALID_PARAMETER);
}

TEST_F(ContractLastError, IsKeptPerThread) {
  // The threads hand over through atomics alone: a wait or a join is a
  // system call of its own, which may change the last error itself.
  std::atomic<int> step{0};
  DWORD seen_by_new_thread = 1;
  std::thread other([&] {
    seen_by_new_thread = GetLastError();
    while (step.load() != 1) {
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    step.store(2);
  });
  SetLastError(ERROR_ACCESS_DENIED);
  step.store(1);
  while (step.load() != 2) {
  }
  const DWORD seen_here = GetLastError();
  other.join();
  EXPECT_EQ(seen_by_new_thread, 0u);
  EXPECT_EQ(seen_here, ERROR_ACCESS_DENIED);
}

std::wstring system_text(DWORD code, DWORD* length) {
  wchar_t* text = nullptr;
  *length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&text), 0,
                           nullptr);
  std::wstring out = text ? std::wstring(text) : std::wstring();
  if (text) LocalFree(text);
  return out;
}

TEST_F(ContractLastError, SystemTextsEndInCrLfAndUnknownCodesHaveNone) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_ALREADY_EXISTS}) {
    DWORD length = 0;
    const std::wstring text = system_text(code, &length);
    ASSERT_GT(text.size(), 2u) << code;
    EXPECT_EQ(length, text.size()) << code;
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << code;
  }
  DWORD length = 1;
  SetLastError(0);
  EXPECT_EQ(system_text(0x0000FFFF, &length), L"");
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

// The texts of an English system (the stand-in's only language).
TEST_F(ContractLastError, SystemTextsAreTheEnglishOnesOfWindows) {
  CONTRACT_WINE_DIFFERS("Wine's message table has texts of its own (\"File not found.\")");
  DWORD length = 0;
  EXPECT_EQ(system_text(ERROR_FILE_NOT_FOUND, &length), L"The system cannot find the file specified.\r\n");
  EXPECT_EQ(system_text(ERROR_ACCESS_DENIED, &length), L"Access is denied.\r\n");
}

}  // namespace
