// Self-update against the stand-in: the install scope from the uninstall keys
// and the folders' identity, the elevation check, the installer's signature,
// the private folder it is downloaded into, the file held from the check to
// the start, and the command line the installer is started with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "core/windows/windows_system.h"
#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"
#include "support/sha256.h"

namespace {

using platform::driver::registry_view;
using platform::driver::token_elevation;

constexpr const char* uninstall_key =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7E1B9A40-58D2-4C6E-9F13-A0B4C7D2E865}_is1";
constexpr const char* app_path = "Inno Setup: App Path";
constexpr const char* publisher = "Quorvel Inc.";
const std::string installer_body = platform::driver::sign_code("MZ the installer", publisher);

std::string system_form(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class SelfUpdate : public qv_test::sandboxed_test {
 protected:
  SelfUpdate() {
    debug_log::init();
    config::instance().debug_log_level.set(0xFFFF);
    install_folder = box.root() + "/Program Files/Quorvel";
    std::filesystem::create_directories(install_folder);
    temp = box.root() + "/AppData/Local/Temp/";
    std::filesystem::create_directories(temp);
    platform::driver::set_token(token_elevation::full, true);
    windows_system::update_channel = 0;
    served["/installers/QuorvelInstaller_X.exe"] = installer_body;
  }

  qv::update_services services() {
    return {[this](const std::string& path, const std::string& output) {
              downloads.push_back(path);
              const auto found = served.find(path);
              if (found == served.end()) return false;
              std::ofstream(output, std::ios::binary) << found->second;
              return true;
            },
            [this](std::string text) { alerts.push_back(std::move(text)); }};
  }

  void record(HKEY__* hive, const std::string& folder, registry_view view = registry_view::native) {
    platform::driver::set_registry_string(hive, uninstall_key, app_path, folder, view);
  }

  std::vector<platform::driver::created_process> started() {
    std::vector<platform::driver::created_process> out;
    for (auto& p : platform::driver::created_processes())
      if (p.started) out.push_back(p);
    return out;
  }

  std::string log_path() const { return system_form(box.root() + "/AppData/Local/QuorvelData/installer.log"); }

  // The update folders left in a temporary folder.
  static std::vector<std::string> update_folders(const std::string& in) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(in))
      if (entry.path().filename().string().rfind("quorvel-update-", 0) == 0) out.push_back(entry.path().string());
    return out;
  }

  // The program a run started, checked to lie in a fresh update folder of
  // `in`: "quorvel-update-" and 32 hex digits. UTF-8, '/' separators.
  static std::string installer_in(const platform::driver::created_process& run, const std::string& in,
                                  const std::string& name = "QuorvelInstaller_X.exe") {
    std::string path(run.application_name.begin(), run.application_name.end());
    for (char& c : path)
      if (c == '\\') c = '/';
    const bool inside = path.rfind(in + "quorvel-update-", 0) == 0;
    const std::string rest = inside ? path.substr(in.size() + 15) : "";
    EXPECT_TRUE(inside && std::regex_match(rest, std::regex("[0-9a-f]{32}/" + name))) << path;
    return path;
  }

  std::string install_folder;
  std::string temp;
  std::map<std::string, std::string> served;
  std::vector<std::string> downloads;
  std::vector<std::string> alerts;
};

TEST_F(SelfUpdate, TheRecordedInstallationChoosesTheScopeSwitch) {
  struct {
    const char* name;
    HKEY__* hive;
    registry_view view;
    std::string recorded;
    int scope;
    std::string scope_switch;
  } cases[] = {
      {"per user", HKEY_CURRENT_USER, registry_view::native, system_form(install_folder), 0, "/CURRENTUSER "},
      {"per machine, 32-bit view", HKEY_LOCAL_MACHINE, registry_view::wow64_32, system_form(install_folder), 1,
       "/ALLUSERS "},
      {"per machine, 64-bit view", HKEY_LOCAL_MACHINE, registry_view::native, system_form(install_folder), 1,
       "/ALLUSERS "},
      {"trailing separators", HKEY_CURRENT_USER, registry_view::native, system_form(install_folder) + "\\\\/", 0,
       "/CURRENTUSER "},
      {"another way of writing the folder", HKEY_CURRENT_USER, registry_view::native,
       system_form(box.root() + "/PROGRA~1/Quorvel"), 0, "/CURRENTUSER "},
      {"another folder", HKEY_CURRENT_USER, registry_view::native, system_form(box.root() + "/Elsewhere"), 2, ""},
      {"nothing recorded", nullptr, registry_view::native, "", 0, "/CURRENTUSER "},
  };
  std::filesystem::create_directory_symlink(box.root() + "/Program Files", box.root() + "/PROGRA~1");
  std::filesystem::create_directories(box.root() + "/Elsewhere");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::driver::delete_registry_key(HKEY_CURRENT_USER, uninstall_key);
    platform::driver::delete_registry_key(HKEY_LOCAL_MACHINE, uninstall_key);
    platform::driver::delete_registry_key(HKEY_LOCAL_MACHINE, uninstall_key, registry_view::wow64_32);
    platform::driver::reset_desktop();
    platform::driver::set_token(token_elevation::full, true);
    debug_log::truncate();
    if (c.hive) record(c.hive, c.recorded, c.view);
    EXPECT_EQ(windows_system::get_install_scope(), c.scope);

    windows_system::get_update(services());
    const auto runs = started();
    ASSERT_EQ(runs.size(), 1u);
    const std::string installer = installer_in(runs[0], temp);
    EXPECT_EQ(runs[0].command_line, widen("\"" + installer + "\" " + c.scope_switch +
                                          "/SUPPRESSMSGBOXES /VERYSILENT /NORESTART /LOG=\"" + log_path() + "\""));
    EXPECT_FALSE(runs[0].inherit_handles);
    EXPECT_EQ(runs[0].creation_flags, 0u);
    EXPECT_EQ(qv_test::log_contains("[system:get_update] install scope could not be determined; leaving it to the "
                                    "installer"),
              c.scope == 2);
    EXPECT_TRUE(qv_test::log_contains(
        ":2:[windows_system:get_update] Auto update installer downloaded and installer running."));
    EXPECT_EQ(platform::driver::open_handles(), 0u);
  }
}

TEST_F(SelfUpdate, ReadInstallPathTellsAMissingKeyFromAValueThatNamesNoFolder) {
  EXPECT_EQ(windows_system::read_install_path(HKEY_CURRENT_USER, 0), "");
  platform::driver::create_registry_key(HKEY_CURRENT_USER, uninstall_key);
  EXPECT_EQ(windows_system::read_install_path(HKEY_CURRENT_USER, 0), "?");  // no value
  platform::driver::set_registry_dword(HKEY_CURRENT_USER, uninstall_key, app_path, 7);
  EXPECT_EQ(windows_system::read_install_path(HKEY_CURRENT_USER, 0), "?");  // not a string
  record(HKEY_CURRENT_USER, "\\/\\");
  EXPECT_EQ(windows_system::read_install_path(HKEY_CURRENT_USER, 0), "?");  // only separators
  record(HKEY_CURRENT_USER, "C:\\Program Files\\Quorvel\\");
  EXPECT_EQ(windows_system::read_install_path(HKEY_CURRENT_USER, 0), "C:\\Program Files\\Quorvel");
  record(HKEY_LOCAL_MACHINE, "D:\\Apps\\Quorvel", registry_view::wow64_32);
  EXPECT_EQ(windows_system::read_install_path(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY), "D:\\Apps\\Quorvel");
  EXPECT_EQ(windows_system::read_install_path(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY), "");
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(SelfUpdate, APerMachineInstallationThatTheUserCannotElevateIsToldOncePerRun) {
  record(HKEY_LOCAL_MACHINE, system_form(install_folder));
  struct {
    token_elevation elevation;
    bool administrator;
    bool can_elevate;
  } tokens[] = {
      {token_elevation::limited, false, true},
      {token_elevation::default_token, true, true},
      {token_elevation::default_token, false, false},
  };
  for (const auto& t : tokens) {
    platform::driver::reset_desktop();
    platform::driver::set_token(t.elevation, t.administrator);
    windows_system::get_update(services());
    EXPECT_EQ(started().size(), t.can_elevate ? 1u : 0u);
  }
  EXPECT_EQ(downloads.size(), 2u);
  windows_system::get_update(services());
  EXPECT_EQ(downloads.size(), 2u);
  EXPECT_TRUE(started().empty());
  EXPECT_THAT(alerts, testing::ElementsAre(get_text_for_key("alert_message_update_needs_admin")));
  EXPECT_TRUE(
      qv_test::log_contains("[windows_system:get_update] Per-machine install and the current user cannot "
                            "elevate; not launching the installer."));
  platform::driver::set_token(token_elevation::default_token, true);
  platform::driver::fail("OpenProcessToken", ERROR_ACCESS_DENIED);
  windows_system::get_update(services());
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(SelfUpdate, OnlyAnInstallerThatThePublisherSignedAndNobodyChangedStarts) {
  std::string changed = installer_body;
  changed[4] = 'X';
  struct {
    const char* name;
    std::optional<std::string> installer;  // nullopt: the download fails
    std::string line;
  } cases[] = {
      {"the download fails", std::nullopt, "[windows_system:get_update]    failed to download installer. "},
      {"not signed", "MZ the installer",
       "the installer has no signature the system trusts (0x800B0100); not launching it."},
      {"signed by another publisher", platform::driver::sign_code("MZ the installer", "Someone Else Ltd"),
       "the installer is signed by Someone Else Ltd, not by Quorvel Inc.; not launching it."},
      {"signed by a name ours begins", platform::driver::sign_code("MZ the installer", "Quorvel Inc. (test)"),
       "the installer is signed by Quorvel Inc. (test), not by Quorvel Inc.; not launching it."},
      {"changed after signing", changed,
       "the installer has no signature the system trusts (0x80096010); not launching it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::driver::reset_desktop();
    platform::driver::set_token(token_elevation::full, true);
    debug_log::truncate();
    downloads.clear();
    served.clear();
    if (c.installer) served["/installers/QuorvelInstaller_X.exe"] = *c.installer;
    windows_system::get_update(services());
    EXPECT_TRUE(platform::driver::created_processes().empty());
    EXPECT_TRUE(qv_test::log_contains(c.line));
    // Only the installer is asked for, and nothing of it stays behind.
    EXPECT_THAT(downloads, testing::ElementsAre("/installers/QuorvelInstaller_X.exe"));
    EXPECT_THAT(update_folders(temp), testing::IsEmpty());
    EXPECT_EQ(platform::driver::open_handles(), 0u);
  }
  served["/installers/QuorvelInstaller_X.exe"] = installer_body;
  windows_system::get_update(services());
  ASSERT_EQ(started().size(), 1u);
  EXPECT_EQ(update_folders(temp).size(), 1u);  // the installer runs from it
}

TEST_F(SelfUpdate, TheFileCheckedIsTheFileStartedAndNobodyCanChangeItInBetween) {
  // Between the check and the start, everything another program could do to
  // the file is refused: its handle shares only reading.
  const std::string evil = box.root() + "/evil.exe";
  qv_test::write_file(evil, platform::driver::sign_code("MZ evil", "Someone Else Ltd"));
  std::vector<std::pair<std::string, DWORD>> attempts;
  std::string seen_installer;
  platform::driver::before_call("CreateProcessW", [&] {
    ASSERT_EQ(update_folders(temp).size(), 1u);
    seen_installer = update_folders(temp)[0] + "/QuorvelInstaller_X.exe";
    const std::wstring file = widen(system_form(seen_installer));
    const auto note = [&](const char* name, bool done) { attempts.emplace_back(name, done ? 0 : GetLastError()); };
    for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{CREATE_ALWAYS}, DWORD{TRUNCATE_EXISTING}}) {
      HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
      note("write", h != INVALID_HANDLE_VALUE);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    note("delete", DeleteFileW(file.c_str()));
    note("replace", MoveFileExW(widen(system_form(evil)).c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
    note("move away", MoveFileExW(file.c_str(), widen(system_form(evil + ".moved")).c_str(), 0));
  });
  windows_system::get_update(services());
  EXPECT_THAT(attempts,
              testing::ElementsAre(
                  testing::Pair("write", ERROR_SHARING_VIOLATION), testing::Pair("write", ERROR_SHARING_VIOLATION),
                  testing::Pair("write", ERROR_SHARING_VIOLATION), testing::Pair("delete", ERROR_SHARING_VIOLATION),
                  testing::Pair("replace", ERROR_ACCESS_DENIED), testing::Pair("move away", ERROR_SHARING_VIOLATION)));
  const auto runs = started();
  ASSERT_EQ(runs.size(), 1u);
  // Started by its full path: the very file that was checked, unchanged.
  EXPECT_EQ(installer_in(runs[0], temp), seen_installer);
  EXPECT_EQ(runs[0].program, runs[0].application_name);
  EXPECT_EQ(qv_test::read_file(seen_installer), installer_body);
  EXPECT_EQ(platform::driver::open_handles(), 0u);  // held only until the start
}

TEST_F(SelfUpdate, TheInstallerGoesIntoAFreshFolderOnlyTheUserMayEnterNamedByItsFullPath) {
  // A temporary folder given with a detour: the program is named without it.
  platform::driver::answer("GetTempPathW", widen(system_form(box.root() + "/AppData/Local/../Local/Temp/")));
  windows_system::get_update(services());
  windows_system::get_update(services());
  const auto runs = started();
  ASSERT_EQ(runs.size(), 2u);
  const std::string first = installer_in(runs[0], temp), second = installer_in(runs[1], temp);
  EXPECT_NE(first, second);  // a name nobody can guess beforehand
  for (const std::string& installer : {first, second}) {
    struct stat info {};
    const std::string folder = installer.substr(0, installer.rfind('/'));
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  EXPECT_EQ(runs[0].command_line.rfind(widen("\"" + first + "\" "), 0), 0u);

  // A name already there is never used: whoever made it may have prepared it.
  platform::driver::reset_desktop();
  platform::driver::fail("CreateDirectoryW", ERROR_ALREADY_EXISTS, 2);
  windows_system::get_update(services());
  ASSERT_EQ(started().size(), 1u);
  platform::driver::reset_desktop();
  platform::driver::fail("CreateDirectoryW", ERROR_ACCESS_DENIED, 1);
  windows_system::get_update(services());
  EXPECT_TRUE(platform::driver::created_processes().empty());
  EXPECT_TRUE(qv_test::log_contains("no folder for the installer; not downloading it."));
}

TEST_F(SelfUpdate, AWriterThatGotInBeforeTheCheckKeepsTheInstallerFromStarting) {
  HANDLE writer = INVALID_HANDLE_VALUE;
  platform::driver::before_call("CreateFileW", [&] {
    const auto folders = update_folders(temp);
    if (writer != INVALID_HANDLE_VALUE || folders.empty() ||
        !std::filesystem::exists(folders[0] + "/QuorvelInstaller_X.exe"))
      return;
    writer = CreateFileW(widen(system_form(folders[0] + "/QuorvelInstaller_X.exe")).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  windows_system::get_update(services());
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(platform::driver::created_processes().empty());
  EXPECT_TRUE(qv_test::log_contains("the downloaded installer cannot be opened (32); not launching it."));
  EXPECT_TRUE(CloseHandle(writer));
  EXPECT_THAT(update_folders(temp), testing::IsEmpty());
}

TEST_F(SelfUpdate, BlanksAndQuotesInThePathsCannotChangeWhatRuns) {
  // The quotes of the temporary folder are removed; its blanks stay inside
  // the quoted first argument, and the program is named on its own.
  const std::string spaced = box.root() + "/AppData/Local/Temp Dir q";
  std::filesystem::create_directories(spaced);
  platform::driver::answer("GetTempPathW", widen(system_form(box.root() + "/AppData/Local/Temp Dir \"q\"\\")));
  qv_test::write_file(box.root() + "/AppData/Local/Temp.exe", "MZ not ours");
  windows_system::get_update(services());
  auto runs = started();
  ASSERT_EQ(runs.size(), 1u);
  const std::string installer = installer_in(runs[0], spaced + "/");
  EXPECT_EQ(runs[0].program, runs[0].application_name);
  EXPECT_EQ(runs[0].command_line.rfind(widen("\"" + installer + "\" "), 0), 0u);

  // A data folder with a quotation mark would split the log switch.
  platform::driver::reset_desktop();
  const std::string log_file = debug_log_file_path();
  const std::string odd = box.root() + "/Local \" /DIR=x";
  std::filesystem::create_directories(odd);
  platform::driver::answer("SHGetKnownFolderPath", widen(system_form(odd)));
  windows_system::get_update(services());
  EXPECT_TRUE(platform::driver::created_processes().empty());
  debug_log::shutdown();  // the log stays where it was opened
  EXPECT_NE(qv_test::read_file(log_file).find(
                "the installer's log path holds a quotation mark; not launching the installer."),
            std::string::npos);
}

TEST_F(SelfUpdate, AFailedStartIsLoggedWithTheSystemsNumber) {
  platform::driver::fail("CreateProcessW", ERROR_ACCESS_DENIED, 1);
  windows_system::get_update(services());
  EXPECT_TRUE(started().empty());
  EXPECT_TRUE(qv_test::log_contains(":2:[windows_system:get_update] Error starting updater: 5"));
  EXPECT_EQ(platform::driver::open_handles(), 0u);
  EXPECT_THAT(update_folders(temp), testing::IsEmpty());
}

}  // namespace
