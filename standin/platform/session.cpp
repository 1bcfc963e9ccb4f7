/*
 * Answers the name, session and last-input queries from one in-memory state that a mutex guards. A
 * query first takes any failure scripted under its own name, then checks its arguments, then reads
 * the state under the lock. Those that fill a caller's buffer copy the value out first and write
 * after unlocking. The driver setters and note_input change the same state, and reset_session puts
 * the starting values back.
 */
#include "platform/session.h"

#include <cstdlib>
#include <cwchar>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/detail/resets.h"
#include "platform/detail/session_state.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/last_error.h"

namespace {

struct session_record {
  std::wstring user;
  std::wstring domain;
};

// The starting values stand here and again in reset_session; a default changed in one place has to
// change in the other, or a reset no longer matches a fresh start.
struct session_state {
  std::mutex mutex;
  std::wstring user = L"user";
  std::wstring computer = L"QUORVEL-PC";
  std::map<DWORD, session_record> sessions{{1, {L"user", L"QUORVEL-PC"}}};
  DWORD console = 1;
  std::optional<DWORD> last_input;  // none: input just now
};

// Built on the first call, which C++ makes thread-safe, so callers do not depend on the order in
// which files initialise their globals.
session_state& state() {
  static session_state s;
  return s;
}

// Callers test whether a value is present, not what it is, so a scripted code of 0 still makes the
// call fail.
std::optional<DWORD> injected(std::string_view call) {
  if (auto failure = platform::detail::take_failure(call)) return static_cast<DWORD>(*failure);
  return std::nullopt;
}

}  // namespace

namespace {

// The two name queries differ only in the error for a short buffer and in
// whether the size they report on success counts the terminating zero.
BOOL copy_name_out(std::string_view call, std::wstring session_state::*member, LPWSTR buffer, LPDWORD size,
                   DWORD too_small, bool success_size_counts_zero) {
  if (auto error = injected(call)) {
    SetLastError(*error);
    return FALSE;
  }
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring name;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The member pointer selects the user or the computer name; the copy lets the caller's buffer
    // be written without the lock.
    name = s.*member;
  }
  // A null buffer counts as too short, which lets a caller ask for the size: for "user" *size
  // becomes 5. A *size of 4 fails the same way, as the zero needs room too.
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(too_small);
    return FALSE;
  }
  // The count includes the terminating zero. Afterwards "user" reports 5 through GetUserNameW,
  // while "QUORVEL-PC" reports 10 through GetComputerNameW although it needed room for 11.
  std::wmemcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + (success_size_counts_zero ? 1 : 0));
  return TRUE;
}

}  // namespace

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  return copy_name_out("GetUserNameW", &session_state::user, buffer, size, ERROR_INSUFFICIENT_BUFFER, true);
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  return copy_name_out("GetComputerNameW", &session_state::computer, buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

DWORD WTSGetActiveConsoleSessionId() {
  // The scripted code itself is dropped: whatever it was, the caller sees WTS_NO_CONSOLE_SESSION
  // and the last error stays as it was.
  if (injected("WTSGetActiveConsoleSessionId")) return WTS_NO_CONSOLE_SESSION;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.console;
}

BOOL WTSQuerySessionInformationW(HANDLE server, DWORD session_id, WTS_INFO_CLASS info_class, LPWSTR* buffer,
                                 DWORD* bytes) {
  if (auto error = injected("WTSQuerySessionInformationW")) {
    SetLastError(*error);
    return FALSE;
  }
  if (!buffer || !bytes || server != WTS_CURRENT_SERVER_HANDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *buffer = nullptr;
  *bytes = 0;
  // Both outputs are cleared by now, so a failure from here on leaves a null buffer and 0 bytes.
  session_record session;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.sessions.find(session_id);
    if (it == s.sessions.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    session = it->second;
  }
  // The one class answered with a binary DWORD instead of text; the caller has to cast the buffer
  // back to read it.
  if (info_class == WTSSessionId) {
    auto* id = static_cast<DWORD*>(std::malloc(sizeof(DWORD)));
    if (!id) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    *id = session_id;
    *buffer = reinterpret_cast<LPWSTR>(id);
    *bytes = sizeof(DWORD);
    return TRUE;
  }
  // Stays empty for the three classes accepted below without a value of their own, which yields
  // just a terminating zero and 2 bytes.
  std::wstring text;
  if (info_class == WTSUserName)
    text = session.user;
  else if (info_class == WTSDomainName)
    text = session.domain;
  else if (info_class != WTSInitialProgram && info_class != WTSApplicationName && info_class != WTSWorkingDirectory) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Allocated by the real width of wchar_t, while *bytes counts two per character: "user" reports
  // (4 + 1) * 2 = 10.
  auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  *buffer = out;
  *bytes = static_cast<DWORD>((text.size() + 1) * 2);  // UTF-16 bytes
  return TRUE;
}

// Pairs with the malloc calls in WTSQuerySessionInformationW, so the two have to change together.
// Null does nothing.
void WTSFreeMemory(void* memory) { std::free(memory); }

BOOL GetLastInputInfo(LASTINPUTINFO* info) {
  if (auto error = injected("GetLastInputInfo")) {
    SetLastError(*error);
    return FALSE;
  }
  if (!info || info->cbSize != sizeof(LASTINPUTINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::optional<DWORD> last;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    last = s.last_input;
  }
  // With no input noted the answer is the current tick, so the idle time comes out as about zero.
  info->dwTime = last.value_or(GetTickCount());
  return TRUE;
}

namespace platform::detail {

void note_input(DWORD tick_count) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.last_input = tick_count;
}

void reset_session() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.user = L"user";
  s.computer = L"QUORVEL-PC";
  s.sessions = {{1, {L"user", L"QUORVEL-PC"}}};
  s.console = 1;
  s.last_input.reset();
}

}  // namespace platform::detail

namespace platform::driver {

// Changes what GetUserNameW answers; the users stored in the session records stay as they are.
void set_user_name(const std::string& name) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.user = detail::utf8_to_units(name);
}

void set_computer_name(const std::string& name) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.computer = detail::utf8_to_units(name);
}

// Adds the session or replaces the one with that id. Its domain is the computer name at this
// moment; a later set_computer_name does not reach it.
void set_session(DWORD session_id, const std::string& user) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sessions[session_id] = {detail::utf8_to_units(user), s.computer};
}

// An unknown id is ignored. The console id is left alone, so it can name a session that no longer
// exists.
void remove_session(DWORD session_id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sessions.erase(session_id);
}

// The id is not looked up among the sessions, so WTS_NO_CONSOLE_SESSION can be set here too.
void set_console_session(DWORD session_id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.console = session_id;
}

void set_last_input_tick(DWORD tick_count) { detail::note_input(tick_count); }

}  // namespace platform::driver
