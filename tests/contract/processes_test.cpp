// CreateProcessW and what a child sees and gives back, and named mutexes and
// file mappings shared with it.
#include <cstring>
#include <string>

#include "child_roles.h"
#include "contract.h"

namespace {

class ContractProcesses : public contract::contract_test {
 protected:
  // Starts this program in a child role; its exit code.
  DWORD run_child(const std::wstring& arguments) {
    const std::wstring program = contract::child_program();
    std::wstring command_line = L"\"" + program + L"\" child " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
      ADD_FAILURE() << "CreateProcessW failed with " << GetLastError();
      return static_cast<DWORD>(-1);
    }
    const DWORD code = contract::wait_for_exit(started);
    EXPECT_TRUE(CloseHandle(started.hThread));
    EXPECT_TRUE(CloseHandle(started.hProcess));
    return code;
  }

  // A name of this process's own in the session's namespace.
  std::wstring name(const wchar_t* what) const {
    return L"Local\\QuorvelContract-" + std::to_wstring(GetCurrentProcessId()) + L"-" + what;
  }
};

TEST_F(ContractProcesses, TheChildsExitCodeReachesTheParent) {
  EXPECT_EQ(run_child(L"exit 0"), 0u);
  EXPECT_EQ(run_child(L"exit 42"), 42u);
}

TEST_F(ContractProcesses, TheCommandLineReachesTheChildAsItsRuntimeSplitsIt) {
  // "two words", a "quoted" one, back\slash
  EXPECT_EQ(run_child(LR"(arguments "two words" "a \"quoted\" one" back\slash)"), 0u);
}

TEST_F(ContractProcesses, TheApplicationNameIsTheProgramWhateverTheCommandLineSays) {
  const std::wstring program = contract::child_program();
  std::wstring command_line = L"\"" + scratch + L"\\not-there.exe\" child exit 7";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &started));
  EXPECT_EQ(contract::wait_for_exit(started), 7u);
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
}

TEST_F(ContractProcesses, AMissingProgramIsFileNotFound) {
  const std::wstring missing = scratch + L"\\missing.exe";
  std::wstring command_line = L"\"" + missing + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  SetLastError(0);
  EXPECT_FALSE(CreateProcessW(missing.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &started));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ContractProcesses, AMutexNameIsSharedUntilItsLastHolderCloses) {
  const std::wstring mutex = name(L"mutex");
  EXPECT_EQ(run_child(L"mutex " + mutex), 0u);  // new in the child, gone when it closed it
  SetLastError(ERROR_ACCESS_DENIED);
  HANDLE held = CreateMutexW(nullptr, FALSE, mutex.c_str());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // a fresh creation clears it
  EXPECT_EQ(run_child(L"mutex " + mutex), ERROR_ALREADY_EXISTS);
  HANDLE again = CreateMutexW(nullptr, FALSE, mutex.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(again);
  CloseHandle(held);
  EXPECT_EQ(run_child(L"mutex " + mutex), 0u);
}

TEST_F(ContractProcesses, AMutexGoesWithTheProcessThatHeldIt) {
  const std::wstring mutex = name(L"held");
  EXPECT_EQ(run_child(L"hold_mutex " + mutex), 0u);
  HANDLE fresh = CreateMutexW(nullptr, FALSE, mutex.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  CloseHandle(fresh);
}

TEST_F(ContractProcesses, AMappingCarriesBytesBothWaysAndGoesWithItsLastHandle) {
  const std::wstring block = name(L"mapping");
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, contract::mapping_size, block.c_str());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, contract::mapping_size));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, contract::mapping_size), std::string(contract::mapping_size, '\0'));
  std::memcpy(view, contract::mapping_request, sizeof contract::mapping_request);

  EXPECT_EQ(run_child(L"mapping " + block), 0u);
  EXPECT_STREQ(view + contract::mapping_reply_offset, contract::mapping_reply);

  // Another creation of the name gets the same block.
  HANDLE same =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, contract::mapping_size, block.c_str());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(same);

  EXPECT_TRUE(UnmapViewOfFile(view));
  CloseHandle(mapping);
  SetLastError(0);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, block.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ContractProcesses, AMappingCannotTakeAMutexsName) {
  const std::wstring shared = name(L"taken");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, shared.c_str());
  ASSERT_NE(mutex, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, shared.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(mutex);
}

}  // namespace
