/*
 * Works out from the flags and the file system whether a sound would be heard, and logs the call
 * with that outcome. A call stopped by a scripted failure is not logged.
 */
#include "platform/sounds.h"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/detail/resets.h"
#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/file_paths.h"
#include "platform/last_error.h"

namespace {

struct sound_state {
  std::mutex mutex;
  std::vector<platform::driver::played_sound> played;
};

sound_state& state() {
  static sound_state s;
  return s;
}

}  // namespace

BOOL PlaySoundW(LPCWSTR sound, HMODULE /*module*/, DWORD flags) {
  if (auto failure = platform::detail::take_failure("PlaySoundW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  // Kept apart from the result: a null sound returns TRUE with nothing played.
  bool played = false;
  BOOL result = TRUE;
  if (sound) {
    // SND_RESOURCE (0x00040004) contains the SND_MEMORY bit, so both kinds end here.
    if ((flags & SND_MEMORY) || (flags & SND_RESOURCE) == SND_RESOURCE) {
      result = FALSE;
    } else if (flags & SND_FILENAME) {
      std::error_code ec;
      // With the error code passed, a path that cannot be examined counts as missing instead of
      // throwing.
      played = std::filesystem::is_regular_file(platform::native_path(sound), ec);
      if (!played && !(flags & SND_NODEFAULT)) played = true;  // the default sound
      result = played ? TRUE : FALSE;
    } else {
      played = true;
    }
  }
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.played.push_back({sound ? sound : L"", flags, played});
  return result;
}

namespace platform::detail {

void reset_sounds() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.played.clear();
}

}  // namespace platform::detail

namespace platform::driver {

std::vector<played_sound> played_sounds() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.played;
}

}  // namespace platform::driver
