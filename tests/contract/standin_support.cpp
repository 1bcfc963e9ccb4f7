// The contract tests' set-up on the stand-in, through its driver.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "contract.h"
#include "platform/driver.h"

namespace contract {

namespace {

std::string root_folder;

// The tests' own texts are ASCII: one unit a character.
std::string narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c > 0x7F) throw std::invalid_argument("the contract tests' registry texts are ASCII");
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

void contract_test::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-contract-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a sandbox folder");
  root_folder = pattern;
  // Children started by CreateProcessW find the same sandbox.
  ::setenv("QV_PLATFORM_ROOT", root_folder.c_str(), 1);
  platform::driver::reset_calls();
  platform::driver::set_root(root_folder);
  platform::driver::reset_desktop();
  platform::driver::set_time_zone("UTC0");
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  ASSERT_GT(length, 0u);
  scratch = std::wstring(temp, length) + L"contract";
  ASSERT_TRUE(CreateDirectoryW(scratch.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

void contract_test::TearDown() {
  platform::driver::reset_calls();
  platform::driver::reset_desktop();
  std::error_code ec;
  std::filesystem::remove_all(root_folder, ec);
}

bool under_wine() { return false; }

HWND make_window(const std::wstring& title, HWND parent) {
  platform::driver::window w;
  w.pid = GetCurrentProcessId();
  w.title = narrow(title);
  w.class_name = "Static";
  w.parent = parent;
  return platform::driver::add_window(w);
}

void destroy_window(HWND window) { platform::driver::remove_window(window); }

bool write_registry_string(HKEY hive, const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  platform::driver::set_registry_string(hive, narrow(key), narrow(name), narrow(text));
  return true;
}

bool write_registry_dword(HKEY hive, const std::wstring& key, const std::wstring& name, DWORD number) {
  platform::driver::set_registry_dword(hive, narrow(key), narrow(name), number);
  return true;
}

void delete_registry_key(HKEY hive, const std::wstring& key) {
  platform::driver::delete_registry_key(hive, narrow(key));
}

std::wstring child_program() {
  // The stand-in starts a real program for every program it is asked to
  // start, once the image it names exists in the sandbox.
  platform::driver::run_created_processes_with(std::filesystem::read_symlink("/proc/self/exe").string());
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring image = std::wstring(temp, length) + L"contract_child.exe";
  HANDLE file = CreateFileW(image.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return image;
}

DWORD wait_for_exit(const PROCESS_INFORMATION& /*started*/) {
  const auto codes = platform::driver::wait_for_created_processes();
  return codes.empty() ? static_cast<DWORD>(-1) : static_cast<DWORD>(codes.back());
}

}  // namespace contract
