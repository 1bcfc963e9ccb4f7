/*
 * Chooses the result of a ShellExecuteW call in a fixed order: a scripted failure, SE_ERR_FNF for
 * a null file, the next queued result, then the standing one. Each call is logged with the result
 * it got, failures included. The driver functions fill the queue, replace the standing result and
 * return a copy of the log.
 */
#include "platform/shell_execute.h"

#include <deque>
#include <mutex>
#include <vector>

#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

struct execute_state {
  std::mutex mutex;
  std::deque<INT_PTR> queued;
  // Answers once the queue is empty; 42 lies above 32 and so means success.
  INT_PTR standing = 42;
  std::vector<platform::driver::shell_execution> calls;
};

execute_state& state() {
  static execute_state s;
  return s;
}

// Keeps a null argument distinct from an empty string in the log.
std::optional<std::wstring> text_of(LPCWSTR text) {
  if (!text) return std::nullopt;
  return std::wstring(text);
}

DWORD last_error_for(INT_PTR result) {
  switch (result) {
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    default:
      // The remaining codes serve as system errors unchanged: SE_ERR_FNF gives last error 2.
      return static_cast<DWORD>(result);
  }
}

}  // namespace

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
  INT_PTR result = 0;
  if (auto failure = platform::detail::take_failure("ShellExecuteW")) {
    result = static_cast<INT_PTR>(*failure);
  } else if (!file) {
    // A null file uses up no queued result; the next valid call still gets it.
    result = SE_ERR_FNF;
  } else {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.queued.empty()) {
      result = s.queued.front();
      s.queued.pop_front();
    } else {
      result = s.standing;
    }
  }
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.calls.push_back(
        {owner, text_of(operation), file ? file : L"", text_of(parameters), text_of(directory), show, result});
  }
  // On success the last error keeps its earlier value.
  if (result <= 32) SetLastError(last_error_for(result));
  return reinterpret_cast<HINSTANCE>(result);
}

namespace platform::detail {

void reset_shell_execute() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.queued.clear();
  s.standing = 42;
  s.calls.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<shell_execution> shell_executions() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

// Adds behind the results still waiting, so successive calls are served in order.
void queue_shell_execute_results(std::vector<INT_PTR> results) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.queued.insert(s.queued.end(), results.begin(), results.end());
}

void set_shell_execute_result(INT_PTR result) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.standing = result;
}

}  // namespace platform::driver
