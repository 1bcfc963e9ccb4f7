#include "platform/process_creation.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/detail/created_processes.h"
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

// A started program's life: running until it exits with a code (the
// driver ends a stand-in one; a real one ends on its own).
struct process_life {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<DWORD> exit_code;
  pid_t child = 0;  // a real program standing for it
};

struct creation_state {
  std::mutex mutex;
  std::vector<platform::driver::created_process> created;
  std::vector<std::shared_ptr<process_life>> lives;  // the started ones' (null for a failed start)
  std::optional<std::string> runner;                 // the real program that stands for every started one
  std::vector<pid_t> children;
  std::map<pid_t, int> reaped;  // children a wait already collected, with their exit codes
  DWORD next_pid = 20000;
};

creation_state& state() {
  static creation_state s;
  return s;
}

// File names compare without regard to case, as the system's do (ASCII).
bool same_name(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class started_process final : public platform::detail::kernel_object {
 public:
  explicit started_process(std::shared_ptr<process_life> life) : life(std::move(life)) {}
  std::shared_ptr<process_life> life;
};

void end_life(process_life& life, DWORD code) {
  std::lock_guard lock(life.mutex);
  if (life.exit_code) return;
  life.exit_code = code;
  life.ended.notify_all();
}

// A real child's exit, waited for once here; later waits find the code.
void collect_child(process_life& life, bool block) {
  if (!life.child) return;
  {
    std::lock_guard lock(life.mutex);
    if (life.exit_code) return;
  }
  int status = 0;
  if (::waitpid(life.child, &status, block ? 0 : WNOHANG) != life.child) return;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.reaped[life.child] = code;
  }
  end_life(life, static_cast<DWORD>(code));
}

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
    s.lives.push_back(nullptr);
    SetLastError(exists ? ERROR_SHARING_VIOLATION : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  DWORD pid = ++s.next_pid;
  auto life = std::make_shared<process_life>();
  if (s.runner) {
    auto child =
        spawn(*s.runner, arguments_of(record.command_line), platform::detail::units_to_utf8(record.command_line));
    if (!child) {
      s.created.push_back(std::move(record));
      s.lives.push_back(nullptr);
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    s.children.push_back(*child);
    pid = static_cast<DWORD>(*child);
    life->child = *child;
  }
  record.started = true;
  s.created.push_back(std::move(record));
  s.lives.push_back(life);
  process_information->hProcess = platform::detail::add_handle(std::make_shared<started_process>(life));
  process_information->hThread = platform::detail::add_handle(std::make_shared<started_process>(life));
  process_information->dwProcessId = pid;
  process_information->dwThreadId = pid + 1;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (auto failure = platform::detail::take_failure("WaitForSingleObject")) {
    SetLastError(static_cast<DWORD>(*failure));
    return WAIT_FAILED;
  }
  auto process = platform::detail::object_of<started_process>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  process_life& life = *process->life;
  if (life.child) {
    collect_child(life, milliseconds == INFINITE);
    std::lock_guard lock(life.mutex);
    return life.exit_code ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  std::unique_lock lock(life.mutex);
  const auto ended = [&] { return life.exit_code.has_value(); };
  if (milliseconds == INFINITE)
    life.ended.wait(lock, ended);
  else
    life.ended.wait_for(lock, std::chrono::milliseconds(milliseconds), ended);
  return life.exit_code ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE process_handle, LPDWORD exit_code) {
  if (auto failure = platform::detail::take_failure("GetExitCodeProcess")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  auto process = platform::detail::object_of<started_process>(process_handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exit_code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  process_life& life = *process->life;
  collect_child(life, false);
  std::lock_guard lock(life.mutex);
  *exit_code = life.exit_code.value_or(STILL_ACTIVE);
  return TRUE;
}

namespace platform::detail {

void reset_process_creation() {
  platform::driver::wait_for_created_processes();
  std::vector<std::shared_ptr<process_life>> lives;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.created.clear();
    lives.swap(s.lives);
    s.runner.reset();
    s.reaped.clear();
  }
  // A thread still waiting on one of them is let go.
  for (const auto& life : lives)
    if (life) end_life(*life, 1);
}

bool end_created_process(std::wstring_view file_name, DWORD exit_code, const std::function<void()>& first) {
  std::shared_ptr<process_life> life;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (std::size_t i = 0; i < s.created.size() && !life; ++i) {
      const std::wstring& program = s.created[i].program;
      const std::size_t name = program.find_last_of(L"\\/");
      const std::wstring_view leaf = std::wstring_view(program).substr(name == std::wstring::npos ? 0 : name + 1);
      if (!s.lives[i] || s.lives[i]->child || !same_name(leaf, file_name)) continue;
      std::lock_guard life_lock(s.lives[i]->mutex);
      if (!s.lives[i]->exit_code) life = s.lives[i];
    }
  }
  if (!life) return false;
  if (first) first();
  end_life(*life, exit_code);
  return true;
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

bool finish_created_process(std::size_t index, DWORD exit_code) {
  std::shared_ptr<process_life> life;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (index >= s.lives.size() || !s.lives[index] || s.lives[index]->child) return false;
    life = s.lives[index];
  }
  {
    std::lock_guard lock(life->mutex);
    if (life->exit_code) return false;
  }
  end_life(*life, exit_code);
  return true;
}

std::vector<int> wait_for_created_processes() {
  std::vector<pid_t> children;
  std::map<pid_t, int> reaped;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    children.swap(s.children);
    reaped = s.reaped;
  }
  std::vector<int> codes;
  for (pid_t child : children) {
    if (auto it = reaped.find(child); it != reaped.end()) {
      codes.push_back(it->second);
      continue;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
      codes.push_back(WEXITSTATUS(status));
    else
      codes.push_back(-1);
  }
  return codes;
}

}  // namespace platform::driver
