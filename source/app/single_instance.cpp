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
  if (mutex) c.mutex = mutex;
  // Any answer but a new mutex means another instance runs: the mutex
  // exists, or belongs to a process this one may not open (access denied),
  // or the name is taken some other way.
  c.single = code == 0;
  if (code != 0 && code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED)
    debug_log::write("ERROR: Failed to create the single-instance mutex. Error: " + std::to_string(code) + "   - " +
                         GetLastErrorAsString(),
                     LOG_ERRORS);
  return *c.single;
}

void forget_single_instance_for_tests() {
  claim& c = state();
  if (c.mutex) CloseHandle(c.mutex);
  c = claim{};
}

}  // namespace qv
