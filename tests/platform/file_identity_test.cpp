// Opening files and folders for their identity.
#include <gtest/gtest.h>

#include <filesystem>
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
  EXPECT_EQ(CreateFileW(wide(folder).c_str(), 0, 0, nullptr, 1 /* CREATE_NEW */, 0, nullptr), INVALID_HANDLE_VALUE);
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

}  // namespace
