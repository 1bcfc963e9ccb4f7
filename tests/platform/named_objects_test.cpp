// Named mutexes and mappings across real processes: "already exists" as the
// system reports it, and gone with the process that held them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using NamedObjects = qv_test::sandboxed_test;

TEST_F(NamedObjects, ASecondCreationSeesTheFirstInTheSameProcess) {
  SetLastError(99);
  HANDLE first = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);  // set to 0 on a fresh creation
  HANDLE second = CreateMutexW(nullptr, TRUE, L"Local\\QuorvelMutex");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE global = CreateMutexW(nullptr, TRUE, L"Global\\QuorvelMutex");
  EXPECT_EQ(GetLastError(), 0u);  // another namespace
  CloseHandle(global);

  // The name belongs to a mutex: a mapping cannot take it.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, L"QuorvelMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CreateMutexW(nullptr, TRUE, L"Local\\a\\b"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  CloseHandle(first);
  CloseHandle(second);
  CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  EXPECT_EQ(GetLastError(), 0u);  // the last handle closed: a new mutex
}

// The system's namespace is not in the user's folders: a root that cannot
// be made (here a path under a file) still has its names, apart from every
// other root's.
TEST_F(NamedObjects, NamesDoNotDependOnTheRootsFolder) {
  const std::string file = box.root() + "/a-file";
  qv_test::write_file(file, "x");
  const std::string unmakeable = file + "/root";
  platform::driver::set_root(unmakeable);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  EXPECT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE again = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, L"QuorvelFile");
  EXPECT_NE(mapping, nullptr);
  EXPECT_FALSE(std::filesystem::exists(unmakeable));
  const std::string objects = platform::driver::named_objects_folder();
  EXPECT_FALSE(objects.starts_with(box.root()));

  platform::driver::set_root(box.root());
  EXPECT_NE(platform::driver::named_objects_folder(), objects);
  HANDLE own = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  EXPECT_EQ(GetLastError(), 0u) << "another root, another namespace";
  for (HANDLE h : {mutex, again, mapping, own}) CloseHandle(h);
  platform::driver::set_root(unmakeable);
  std::error_code ec;
  std::filesystem::remove_all(platform::driver::named_objects_folder(), ec);
  platform::driver::set_root(box.root());
}

TEST_F(NamedObjects, AMappingStartsZeroAndLivesWhileAViewHoldsIt) {
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, L"QuorvelFile"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, L"QuorvelFile");
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 2048), std::string(2048, '\0'));
  std::strcpy(view, "quorvel://open");
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 4096), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(mapping);  // the view still holds it

  HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile");
  ASSERT_NE(opened, nullptr);
  auto* other = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
  EXPECT_STREQ(other, "quorvel://open");
  EXPECT_TRUE(UnmapViewOfFile(other));
  EXPECT_FALSE(UnmapViewOfFile(other));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  CloseHandle(opened);
  EXPECT_TRUE(UnmapViewOfFile(view));

  HANDLE fresh = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, L"QuorvelFile");
  EXPECT_EQ(GetLastError(), 0u);
  auto* again = static_cast<char*>(MapViewOfFile(fresh, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  EXPECT_EQ(again[0], '\0');  // a new mapping is all zero again
  UnmapViewOfFile(again);
  CloseHandle(fresh);
}

// A child process creates both objects, writes the block, says so through a
// pipe and waits to be killed.
pid_t start_holder(int* ready) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, L"QuorvelFile");
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
    const char ok = mutex && GetLastError() == 0 && view ? 'y' : 'n';
    if (view) std::strcpy(view, "quorvel://from-the-child");
    if (::write(pipe_ends[1], &ok, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(pipe_ends[1]);
  *ready = pipe_ends[0];
  return child;
}

TEST_F(NamedObjects, TwoRealProcessesShareTheMutexAndTheBlockUntilTheHolderDies) {
  int ready = -1;
  const pid_t child = start_holder(&ready);
  ASSERT_GT(child, 0);
  char answer = 0;
  ASSERT_EQ(::read(ready, &answer, 1), 1);
  ::close(ready);
  ASSERT_EQ(answer, 'y');

  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile");
  ASSERT_NE(mapping, nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view, "quorvel://from-the-child");
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(mutex);

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);

  mutex = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, L"QuorvelFile"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  CloseHandle(mutex);
}

}  // namespace
