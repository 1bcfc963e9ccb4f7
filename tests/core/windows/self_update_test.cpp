// Self-update against the stand-in: the install scope from the uninstall keys
// and the folders' identity, the elevation check, the installer's digest, and
// the command line the installer is started with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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
constexpr const char* installer_body = "MZ the installer";

using qv_test::sha256_hex;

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
    served["/installers/QuorvelInstaller_X.exe.sha256"] =
        sha256_hex(installer_body) + "  QuorvelInstaller_X.exe\n";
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
    const std::string installer = temp + "QuorvelInstaller_X.exe";
    EXPECT_EQ(runs[0].application_name, widen(system_form(installer)));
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
  EXPECT_EQ(downloads.size(), 4u);  // installer and digest, twice
  windows_system::get_update(services());
  EXPECT_EQ(downloads.size(), 4u);
  EXPECT_TRUE(started().empty());
  EXPECT_THAT(alerts, testing::ElementsAre(get_text_for_key("alert_message_update_needs_admin")));
  EXPECT_TRUE(qv_test::log_contains("[windows_system:get_update] Per-machine install and the current user cannot "
                                    "elevate; not launching the installer."));
  platform::driver::set_token(token_elevation::default_token, true);
  platform::driver::fail("OpenProcessToken", ERROR_ACCESS_DENIED);
  windows_system::get_update(services());
  EXPECT_TRUE(started().empty());
  EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(SelfUpdate, NothingStartsUnlessTheDownloadedInstallerMatchesThePublishedDigest) {
  const std::string digest_path = "/installers/QuorvelInstaller_X.exe.sha256";
  const std::string good_digest = served[digest_path];
  struct {
    const char* name;
    std::string installer;  // "" : the download fails
    std::optional<std::string> digest;
    std::string line;
  } cases[] = {
      {"the download fails", "", good_digest, "[windows_system:get_update]    failed to download installer. "},
      {"no digest", installer_body, std::nullopt, "the installer's digest could not be downloaded; not launching it."},
      {"a changed installer", "MZ something else", good_digest, "the installer does not match its digest"},
      {"a digest cut short", installer_body, good_digest.substr(0, 63), "is not a SHA-256 digest"},
      {"not hex", installer_body, std::string(64, 'g'), "is not a SHA-256 digest"},
      {"an empty digest", installer_body, "", "is not a SHA-256 digest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::driver::reset_desktop();
    debug_log::truncate();
    served.clear();
    if (!c.installer.empty()) served["/installers/QuorvelInstaller_X.exe"] = c.installer;
    if (c.digest) served[digest_path] = *c.digest;
    windows_system::get_update(services());
    EXPECT_TRUE(platform::driver::created_processes().empty());
    EXPECT_TRUE(qv_test::log_contains(c.line));
    EXPECT_FALSE(std::filesystem::exists(temp + "QuorvelInstaller_X.exe"));
    EXPECT_FALSE(std::filesystem::exists(temp + "QuorvelInstaller_X.exe.sha256"));
  }
  // Upper-case digits match too.
  served["/installers/QuorvelInstaller_X.exe"] = installer_body;
  std::string upper = sha256_hex(installer_body);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  served[digest_path] = upper;
  windows_system::get_update(services());
  EXPECT_EQ(started().size(), 1u);
}

TEST_F(SelfUpdate, TheBetaChannelDownloadsItsOwnInstaller) {
  served["/installers/QuorvelInstallerBeta.exe"] = "MZ beta";
  served["/installers/QuorvelInstallerBeta.exe.sha256"] = sha256_hex("MZ beta");
  windows_system::update_channel = 1;
  windows_system::get_update(services());
  EXPECT_THAT(downloads, testing::ElementsAre("/installers/QuorvelInstallerBeta.exe",
                                              "/installers/QuorvelInstallerBeta.exe.sha256"));
  ASSERT_EQ(started().size(), 1u);
  EXPECT_EQ(started()[0].application_name, widen(system_form(temp + "QuorvelInstallerBeta.exe")));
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
  EXPECT_EQ(runs[0].application_name, widen(system_form(spaced + "/QuorvelInstaller_X.exe")));
  EXPECT_EQ(runs[0].program, runs[0].application_name);
  EXPECT_EQ(runs[0].command_line.rfind(widen("\"" + spaced + "/QuorvelInstaller_X.exe\" "), 0), 0u);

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
}

}  // namespace
