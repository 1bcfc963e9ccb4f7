// The named mutex that makes this process the one client of the session.
#include "app/single_instance.h"

#include <optional>
#include <string>

#include "core/debug_log.h"
#include "core/windows/last_error_text.h"
#include "platform/windows.h"

namespace {

struct claim {
  std::optional<bool> single;
  HANDLE mutex = nullptr;  // never closed while the process runs
};

claim& state() {
  static claim decided;
  return decided;
}

}  // namespace

namespace qv {

bool claim_single_instance() {
  claim& c = state();
  if (c.single) return *c.single;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"QuorvelMutex");
  const DWORD code = GetLastError();
  if (mutex) {
    c.mutex = mutex;
    c.single = code != ERROR_ALREADY_EXISTS;
  } else if (code == ERROR_ACCESS_DENIED) {
    // The mutex exists, made by a process whose objects this one may not
    // open (another integrity level): an instance runs.
    c.single = false;
  } else {
    // Nothing says another instance runs; a name taken by some other object
    // must not keep the client from starting.
    debug_log::write("ERROR: Failed to create the single-instance mutex. Error: " + std::to_string(code) + "   - " +
                         GetLastErrorAsString(),
                     LOG_ERRORS);
    c.single = true;
  }
  return *c.single;
}

void forget_single_instance_for_tests() {
  claim& c = state();
  if (c.mutex) CloseHandle(c.mutex);
  c = claim{};
}

}  // namespace qv
