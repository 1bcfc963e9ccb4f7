// Known folders: full paths in the system's form, allocated for the caller.
#include "contract.h"

namespace {

using ContractKnownFolders = contract::contract_test;

std::wstring known_folder(REFKNOWNFOLDERID id, HRESULT* result) {
  PWSTR path = reinterpret_cast<PWSTR>(std::uintptr_t{1});
  *result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::wstring out = path ? std::wstring(path) : std::wstring();
  EXPECT_EQ(path == nullptr, FAILED(*result));  // null on failure, set on success
  CoTaskMemFree(path);
  return out;
}

TEST_F(ContractKnownFolders, ApplicationDataFoldersAreFullPathsWithBackslashes) {
  HRESULT result = E_FAIL;
  const std::wstring local = known_folder(FOLDERID_LocalAppData, &result);
  EXPECT_EQ(result, S_OK);
  const std::wstring roaming = known_folder(FOLDERID_RoamingAppData, &result);
  EXPECT_EQ(result, S_OK);
  for (const std::wstring& path : {local, roaming}) {
    ASSERT_GT(path.size(), 1u);
    EXPECT_EQ(path.find(L'/'), std::wstring::npos);
    EXPECT_NE(path.back(), L'\\');
    wchar_t full[MAX_PATH];
    EXPECT_EQ(GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr), path.size());
    EXPECT_EQ(std::wstring(full), path);
  }
  EXPECT_NE(local, roaming);
}

TEST_F(ContractKnownFolders, AFolderTheSystemDoesNotKnowIsAnInvalidArgument) {
  // {0E1A45F5-3C7B-4D2B-9D0B-6F1C2A3B4C5D}: no folder's id.
  const KNOWNFOLDERID unknown = {0x0E1A45F5, 0x3C7B, 0x4D2B, {0x9D, 0x0B, 0x6F, 0x1C, 0x2A, 0x3B, 0x4C, 0x5D}};
  HRESULT result = S_OK;
  EXPECT_EQ(known_folder(unknown, &result), L"");
  EXPECT_TRUE(FAILED(result));
  CONTRACT_WINE_DIFFERS("Wine answers HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); Windows documents E_INVALIDARG");
  EXPECT_EQ(result, E_INVALIDARG);
}

TEST_F(ContractKnownFolders, TheSystemFolderLiesInTheWindowsFolderAndBothReportTheSizeTheyNeed) {
  wchar_t windows[MAX_PATH];
  wchar_t system[MAX_PATH];
  const UINT windows_length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(windows_length, 0u);
  ASSERT_GT(system_length, windows_length);
  EXPECT_EQ(std::wstring(windows).size(), windows_length);
  EXPECT_EQ(std::wstring(system).size(), system_length);
  // explorer.exe is in the first, rundll32.exe in the second.
  EXPECT_EQ(std::wstring(system).substr(0, windows_length + 1), std::wstring(windows) + L"\\");
  wchar_t small[2];
  EXPECT_EQ(GetSystemWindowsDirectoryW(small, 2), windows_length + 1);
  EXPECT_EQ(GetSystemDirectoryW(small, 2), system_length + 1);
}

}  // namespace
