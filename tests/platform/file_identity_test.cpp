// Opening files and folders for their identity, and the share modes of open
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

class FileIdentity : public qv_test::sandboxed_test {
 protected:
  static std::wstring wide(const std::string& path) {
    std::wstring out;
    for (char c : path) out += static_cast<wchar_t>(c == '/' ? '\\' : c);
    return out;
  }
  static HANDLE open(const std::string& path, DWORD flags = FILE_FLAG_BACKUP_SEMANTICS) {
    return CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
  }
  struct identity {
    DWORD volume = 0, high = 0, low = 0, attributes = 0;
    bool operator==(const identity&) const = default;
  };
  static identity identity_of(const std::string& path) {
    HANDLE handle = open(path);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
    BY_HANDLE_FILE_INFORMATION info{};
    EXPECT_TRUE(GetFileInformationByHandle(handle, &info));
    EXPECT_TRUE(CloseHandle(handle));
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.dwFileAttributes};
  }
};

TEST_F(FileIdentity, TwoWaysOfWritingOneFolderHaveOneIdentityAndOtherFoldersAnother) {
  const std::string folder = box.root() + "/Program Files/Quorvel";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(box.root() + "/Other");
  std::filesystem::create_directory_symlink(folder, box.root() + "/PROGRA~1");
  const identity original = identity_of(folder);
  EXPECT_EQ(identity_of(folder + "/"), original);
  EXPECT_EQ(identity_of(box.root() + "/PROGRA~1"), original);
  EXPECT_NE(identity_of(box.root() + "/Other"), original);
  EXPECT_TRUE(original.attributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(FileIdentity, FailuresGiveTheSystemsCodes) {
  const std::string folder = box.root() + "/Folder";
  std::filesystem::create_directories(folder);
  qv_test::write_file(folder + "/file.txt", "x");
  struct {
    std::string path;
    DWORD flags;
    DWORD code;
  } cases[] = {
      {folder, 0, ERROR_ACCESS_DENIED},  // a folder needs backup semantics
      {folder + "/missing", FILE_FLAG_BACKUP_SEMANTICS, ERROR_FILE_NOT_FOUND},
      {folder + "/missing/deeper", FILE_FLAG_BACKUP_SEMANTICS, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0);
    EXPECT_EQ(open(c.path, c.flags), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.code);
  }
  EXPECT_EQ(CreateFileW(wide(folder).c_str(), 0, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(CreateFileW(wide(folder).c_str(), 0, 0, nullptr, 9, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A file opens without backup semantics.
  HANDLE file = open(folder + "/file.txt", 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(info.nFileSizeLow, 1u);
  EXPECT_FALSE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(GetFileInformationByHandle(file, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  platform::driver::fail("CreateFileW", ERROR_ACCESS_DENIED, 1);
  EXPECT_EQ(open(folder), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE handle = open(folder);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  platform::driver::fail("GetFileInformationByHandle", ERROR_NOT_ENOUGH_MEMORY, 1);
  EXPECT_FALSE(GetFileInformationByHandle(handle, &info));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(FileIdentity, AHandleThatSharesOnlyReadingKeepsOthersFromWritingReplacingOrDeletingTheFile) {
  const std::string file = box.root() + "/setup.exe";
  const std::string other = box.root() + "/other.exe";
  const std::string elsewhere = box.root() + "/moved.exe";
  qv_test::write_file(file, "MZ original");
  qv_test::write_file(other, "MZ other");
  constexpr DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const auto open_with = [&](DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(wide(file).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  struct attempt {
    const char* name;
    std::function<BOOL()> run;  // TRUE when it got through
    DWORD code;                 // its last error while the file is held
  };
  const auto opens = [&](DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return [=, &open_with] {
      HANDLE h = open_with(access, share, disposition);
      if (h == INVALID_HANDLE_VALUE) return FALSE;
      CloseHandle(h);
      return TRUE;
    };
  };
  const attempt blocked[] = {
      {"open for writing", opens(GENERIC_WRITE, all), ERROR_SHARING_VIOLATION},
      {"open sharing no reading", opens(GENERIC_READ, FILE_SHARE_WRITE), ERROR_SHARING_VIOLATION},
      {"create over it", opens(GENERIC_WRITE, all, CREATE_ALWAYS), ERROR_SHARING_VIOLATION},
      {"truncate it", opens(GENERIC_WRITE, all, TRUNCATE_EXISTING), ERROR_SHARING_VIOLATION},
      {"delete it", [&] { return DeleteFileW(wide(file).c_str()); }, ERROR_SHARING_VIOLATION},
      {"rename it away", [&] { return MoveFileExW(wide(file).c_str(), wide(elsewhere).c_str(), 0); },
       ERROR_SHARING_VIOLATION},
      {"replace it", [&] { return MoveFileExW(wide(other).c_str(), wide(file).c_str(), MOVEFILE_REPLACE_EXISTING); },
       ERROR_ACCESS_DENIED},
  };
  HANDLE held = open_with(GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (const auto& a : blocked) {
    SCOPED_TRACE(a.name);
    SetLastError(0);
    EXPECT_FALSE(a.run());
    EXPECT_EQ(GetLastError(), a.code);
  }
  EXPECT_EQ(qv_test::read_file(file), "MZ original");
  EXPECT_TRUE(std::filesystem::exists(other));
  // Other readers that share reading, and identity opens, still get in.
  EXPECT_TRUE(opens(GENERIC_READ, FILE_SHARE_READ)());
  EXPECT_TRUE(opens(GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE)());
  EXPECT_TRUE(opens(0, 0)());
  EXPECT_TRUE(CloseHandle(held));

  // A writer already there keeps a reader that shares only reading out.
  HANDLE writer = open_with(GENERIC_WRITE, all);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open_with(GENERIC_READ, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(CloseHandle(writer));

  // Once closed, everything goes through.
  for (const auto& a : blocked) {
    SCOPED_TRACE(a.name);
    if (!std::filesystem::exists(file)) qv_test::write_file(file, "MZ original");
    if (!std::filesystem::exists(other)) qv_test::write_file(other, "MZ other");
    if (std::filesystem::exists(elsewhere)) std::filesystem::remove(elsewhere);
    EXPECT_TRUE(a.run());
  }
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(FileIdentity, DispositionsCreateTruncateOrRefuseAsTheSystemDoes) {
  const std::string file = box.root() + "/new.txt";
  const auto create = [&](DWORD disposition) {
    return CreateFileW(wide(file).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  struct {
    DWORD disposition;
    bool exists_before;
    bool opens;
    DWORD code;
    std::string content_after;
  } cases[] = {
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.disposition << (c.exists_before ? " existing" : " missing"));
    std::filesystem::remove(file);
    if (c.exists_before) qv_test::write_file(file, "old");
    HANDLE h = create(c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.code);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    EXPECT_EQ(std::filesystem::exists(file), c.opens || c.exists_before);
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(qv_test::read_file(file), c.content_after);
    }
  }
  EXPECT_EQ(
      CreateFileW(wide(box.root() + "/missing/new.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(MoveFileExW(wide(file).c_str(), wide(file).c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(DeleteFileW(wide(box.root()).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

}  // namespace
