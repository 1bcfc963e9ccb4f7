// Folders created with a security descriptor, and full paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

std::wstring wide(const std::string& path) {
  std::wstring out;
  for (char c : path) out += static_cast<wchar_t>(c == '/' ? '\\' : c);
  return out;
}

mode_t rights_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

using Folders = qv_test::sandboxed_test;

TEST_F(Folders, OnlyAProtectedListForTheOwnerAloneMakesAPrivateFolder) {
  struct {
    const wchar_t* sddl;  // null: no descriptor
    bool owner_only;
  } cases[] = {
      {L"D:P(A;OICI;FA;;;OW)", true},
      {L"O:OWD:P(A;OICI;FA;;;OW)S:", true},
      {L"D:(A;OICI;FA;;;OW)", false},                   // inherits the parent's entries
      {L"D:P(A;OICI;FA;;;OW)(A;OICI;FR;;;BU)", false},  // users may read
      {L"D:P", false},                                  // no entry at all
      {nullptr, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sddl ? c.sddl : L"none");
    const std::string folder = box.root() + "/folder" + std::to_string(n++);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (c.sddl) {
      ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                       &attributes.lpSecurityDescriptor, nullptr));
    }
    EXPECT_TRUE(CreateDirectoryW(wide(folder).c_str(), c.sddl ? &attributes : nullptr));
    LocalFree(attributes.lpSecurityDescriptor);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    if (c.owner_only)
      EXPECT_EQ(rights_of(folder), 0700u);
    else
      EXPECT_NE(rights_of(folder) & 0077, 0u);
  }

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  for (const wchar_t* bad : {L"D:P(A;OICI;FA;OW)", L"D:P(A;OICI;FA;;;OW", L"not sddl (A;;;;;)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(bad, SDDL_REVISION_1, &descriptor, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)", 2, &descriptor, nullptr));
}

TEST_F(Folders, AnExistingNameIsNeverTakenOver) {
  const std::string target = box.root() + "/target";
  std::filesystem::create_directories(target);
  std::filesystem::create_directory_symlink(target, box.root() + "/link");
  qv_test::write_file(box.root() + "/file", "x");
  for (const std::string name : {"/target", "/link", "/file"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(CreateDirectoryW(wide(box.root() + name).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  }
  EXPECT_FALSE(CreateDirectoryW(wide(box.root() + "/missing/deeper").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Folders, FullPathsResolveDotsAgainstTheCurrentFolder) {
  const std::wstring here = wide(std::filesystem::current_path().string());
  struct {
    std::wstring path, full;
  } cases[] = {
      {L"\\a\\b\\..\\c", L"\\a\\c"},
      {L"/a/./b/", L"\\a\\b\\"},
      {L"\\a\\..\\..\\b", L"\\b"},
      {L"x\\y.exe", here + L"\\x\\y.exe"},
      {L"C:\\Users\\u\\..\\v", L"C:\\Users\\v"},
  };
  for (const auto& c : cases) {
    wchar_t buffer[1024];
    LPWSTR part = nullptr;
    EXPECT_EQ(GetFullPathNameW(c.path.c_str(), 1024, buffer, &part), c.full.size());
    EXPECT_EQ(std::wstring(buffer), c.full);
    if (c.full.back() == L'\\')
      EXPECT_EQ(part, nullptr);
    else
      EXPECT_EQ(std::wstring(part), c.full.substr(c.full.find_last_of(L'\\') + 1));
  }
  wchar_t small[3];
  EXPECT_EQ(GetFullPathNameW(L"\\a\\c", 3, small, nullptr), 5u);  // the size it needs, with the zero
}

}  // namespace
