#include "platform/processes.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/detail/handles.h"
#include "platform/detail/process_table.h"
#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/detail/threads.h"
#include "platform/detail/wide.h"
#include "platform/last_error.h"

namespace {

using platform::detail::process_record;
using platform::driver::process_access;

struct process_table {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<const process_record>> processes;
};

process_table& table() {
  static process_table t;
  return t;
}

class process_object final : public platform::detail::kernel_object {
 public:
  process_object(DWORD pid, DWORD access) : pid(pid), access(access) {}
  const DWORD pid;
  const DWORD access;
};

struct module_entry {
  HMODULE handle;
  std::wstring_view path;  // the record's, or a literal
};

// The executable first, then the system libraries every process loads.
std::array<module_entry, 3> modules_of(const process_record& p) {
  const auto base = static_cast<std::uintptr_t>(0x7FF600000000ULL + (static_cast<std::uint64_t>(p.pid) << 20));
  return {{{reinterpret_cast<HMODULE>(base), p.path.empty() ? p.image_name : p.path},
           {reinterpret_cast<HMODULE>(std::uintptr_t{0x7FFE10000000ULL}), L"\\Windows\\System32\\ntdll.dll"},
           {reinterpret_cast<HMODULE>(std::uintptr_t{0x7FFE0F000000ULL}), L"\\Windows\\System32\\kernel32.dll"}}};
}

std::wstring_view base_name(std::wstring_view path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring_view::npos ? path : path.substr(cut + 1);
}

// Why a module query on this handle fails, or 0.
DWORD module_access_error(HANDLE process, std::shared_ptr<const process_record>* record) {
  auto object = platform::detail::object_of<process_object>(process);
  if (!object) return ERROR_INVALID_HANDLE;
  auto found = platform::detail::find_process(object->pid);
  if (!found) return ERROR_INVALID_HANDLE;  // the process has ended
  if (!(object->access & PROCESS_VM_READ) || !(object->access & PROCESS_QUERY_INFORMATION)) return ERROR_ACCESS_DENIED;
  if (found->access == process_access::no_modules) return ERROR_PARTIAL_COPY;
  *record = std::move(found);
  return 0;
}

DWORD copy_cut(std::wstring_view text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}

template <typename Pick>
DWORD module_text(std::string_view call, HANDLE process, HMODULE module, LPWSTR buffer, DWORD size, Pick pick) {
  if (auto failure = platform::detail::take_failure(call)) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  std::shared_ptr<const process_record> record;
  if (DWORD error = module_access_error(process, &record)) {
    SetLastError(error);
    return 0;
  }
  for (const auto& m : modules_of(*record))
    if (module == nullptr || module == m.handle) return copy_cut(pick(m.path), buffer, size);
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

}  // namespace

namespace platform::detail {

std::shared_ptr<const process_record> find_process(DWORD pid) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.processes.find(pid);
  return it == t.processes.end() ? nullptr : it->second;
}

std::vector<process_record> all_processes() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  std::vector<process_record> out;
  for (const auto& [pid, p] : t.processes) out.push_back(*p);
  return out;
}

void reset_process_table() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.processes.clear();
  // Every machine has these two; neither opens for a client.
  t.processes[0] =
      std::make_shared<const process_record>(process_record{0, L"System Idle Process", L"", process_access::denied});
  t.processes[4] = std::make_shared<const process_record>(process_record{4, L"System", L"", process_access::denied});
}

DWORD current_thread_id() {
  static std::atomic<DWORD> next{0x1000};
  thread_local const DWORD id = next.fetch_add(4) + 4;
  return id;
}

}  // namespace platform::detail

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId() { return platform::detail::current_thread_id(); }

HANDLE OpenProcess(DWORD desired_access, BOOL /*inherit_handle*/, DWORD process_id) {
  if (auto failure = platform::detail::take_failure("OpenProcess")) {
    SetLastError(static_cast<DWORD>(*failure));
    return nullptr;
  }
  auto found = platform::detail::find_process(process_id);
  if (process_id == 0 || !found) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (found->access == process_access::denied &&
      (desired_access & ~(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  DWORD granted = desired_access;
  if (granted & PROCESS_QUERY_INFORMATION) granted |= PROCESS_QUERY_LIMITED_INFORMATION;
  return platform::detail::add_handle(std::make_shared<process_object>(process_id, granted));
}

BOOL K32EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, LPDWORD needed) {
  if (auto failure = platform::detail::take_failure("K32EnumProcessModules")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  std::shared_ptr<const process_record> record;
  if (DWORD error = module_access_error(process, &record)) {
    SetLastError(error);
    return FALSE;
  }
  if (!needed) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const auto list = modules_of(*record);
  *needed = static_cast<DWORD>(list.size() * sizeof(HMODULE));
  const std::size_t room = modules ? bytes / sizeof(HMODULE) : 0;
  for (std::size_t i = 0; i < list.size() && i < room; ++i) modules[i] = list[i].handle;
  return TRUE;
}

DWORD K32GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR base, DWORD size) {
  return module_text("K32GetModuleBaseNameW", process, module, base, size,
                     [](std::wstring_view path) { return base_name(path); });
}

DWORD K32GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR file_name, DWORD size) {
  return module_text("K32GetModuleFileNameExW", process, module, file_name, size,
                     [](std::wstring_view path) { return path; });
}

namespace platform::driver {

void add_process(const process& p) {
  detail::process_record record;
  record.pid = p.pid;
  record.image_name = detail::utf8_to_units(p.image_name);
  record.path = detail::utf8_to_units(p.path);
  for (auto& c : record.path)
    if (c == L'/') c = L'\\';
  record.access = p.access;
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.processes.insert_or_assign(p.pid, std::make_shared<const process_record>(std::move(record)));
}

void remove_process(DWORD pid) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  t.processes.erase(pid);
}

}  // namespace platform::driver
