#include "platform/process_creation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/detail/file_sharing.h"
#include "platform/detail/handles.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/file_identity.h"
#include "platform/file_paths.h"
#include "platform/last_error.h"

extern char** environ;

namespace {

struct creation_state {
  std::mutex mutex;
  std::vector<platform::driver::created_process> created;
  std::optional<std::string> runner;  // the real program that stands for every started one
  std::vector<pid_t> children;
  DWORD next_pid = 20000;
};

creation_state& state() {
  static creation_state s;
  return s;
}

class started_process final : public platform::detail::kernel_object {};

std::wstring program_of(const std::wstring& command_line) {
  std::size_t start = 0;
  while (start < command_line.size() && (command_line[start] == L' ' || command_line[start] == L'\t')) ++start;
  std::wstring program;
  if (start < command_line.size() && command_line[start] == L'"') {
    const std::size_t end = command_line.find(L'"', start + 1);
    program = command_line.substr(start + 1, end == std::wstring::npos ? std::wstring::npos : end - start - 1);
  } else {
    const std::size_t end = command_line.find_first_of(L" \t", start);
    program = command_line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
  }
  const std::size_t name = program.find_last_of(L"\\/");
  if (program.find(L'.', name == std::wstring::npos ? 0 : name) == std::wstring::npos) program += L".exe";
  return program;
}

// The arguments after the program, split as the C runtime of the started
// program splits them: blanks separate, quotes group, \" is a quote.
std::vector<std::string> arguments_of(const std::wstring& command_line) {
  std::vector<std::string> out;
  std::wstring current;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < command_line.size(); ++i) {
    const wchar_t c = command_line[i];
    if (c == L'\\' && i + 1 < command_line.size() && command_line[i + 1] == L'"') {
      current += L'"';
      any = true;
      ++i;
    } else if (c == L'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (any) out.push_back(platform::detail::units_to_utf8(current));
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(platform::detail::units_to_utf8(current));
  if (!out.empty()) out.erase(out.begin());  // the program
  return out;
}

std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& command_line) {
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_owned;
  for (char** e = environ; *e; ++e) env_owned.emplace_back(*e);
  env_owned.push_back("QV_CREATED_COMMAND_LINE=" + command_line);
  std::vector<char*> envp;
  for (auto& e : env_owned) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return std::nullopt;
  return pid;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES /*process_attributes*/,
                    LPSECURITY_ATTRIBUTES /*thread_attributes*/, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID /*environment*/, LPCWSTR current_directory, STARTUPINFOW* startup_info,
                    PROCESS_INFORMATION* process_information) {
  if (auto failure = platform::detail::take_failure("CreateProcessW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if ((!application_name && !command_line) || !startup_info || !process_information) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::driver::created_process record;
  record.application_name = application_name ? std::wstring(application_name) : std::wstring();
  record.command_line = command_line ? std::wstring(command_line) : std::wstring();
  record.inherit_handles = inherit_handles != FALSE;
  record.creation_flags = creation_flags;
  record.current_directory = current_directory ? std::wstring(current_directory) : std::wstring();
  const std::wstring program = application_name ? std::wstring(application_name) : program_of(record.command_line);
  record.program = program;

  std::error_code ec;
  const std::filesystem::path image = platform::native_path(program);
  const bool exists = std::filesystem::is_regular_file(image, ec);
  // The system opens the image for reading and running, sharing reading and
  // deleting: a handle that writes it, or shares no reading, stops the start.
  const bool opens =
      platform::detail::sharing_allows(image, GENERIC_READ | GENERIC_EXECUTE, FILE_SHARE_READ | FILE_SHARE_DELETE);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!exists || !opens) {
    s.created.push_back(std::move(record));
    SetLastError(exists ? ERROR_SHARING_VIOLATION : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  DWORD pid = ++s.next_pid;
  if (s.runner) {
    auto child =
        spawn(*s.runner, arguments_of(record.command_line), platform::detail::units_to_utf8(record.command_line));
    if (!child) {
      s.created.push_back(std::move(record));
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    s.children.push_back(*child);
    pid = static_cast<DWORD>(*child);
  }
  record.started = true;
  s.created.push_back(std::move(record));
  process_information->hProcess = platform::detail::add_handle(std::make_shared<started_process>());
  process_information->hThread = platform::detail::add_handle(std::make_shared<started_process>());
  process_information->dwProcessId = pid;
  process_information->dwThreadId = pid + 1;
  return TRUE;
}

namespace platform::detail {

void reset_process_creation() {
  platform::driver::wait_for_created_processes();
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.created.clear();
  s.runner.reset();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<created_process> created_processes() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.created;
}

void run_created_processes_with(const std::string& program) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.runner = program;
}

std::vector<int> wait_for_created_processes() {
  std::vector<pid_t> children;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    children.swap(s.children);
  }
  std::vector<int> codes;
  for (pid_t child : children) {
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
      codes.push_back(WEXITSTATUS(status));
    else
      codes.push_back(-1);
  }
  return codes;
}

}  // namespace platform::driver
