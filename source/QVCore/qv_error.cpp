// The assertion below must survive release builds.
#undef NDEBUG

#include "QVCore/qv_error.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>

void check_error_condition(bool condition, const char* format, ...) {
  char storage[4096];
  char* buffer = storage;
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, sizeof storage, format, arguments);
  va_end(arguments);
  if (length < 0) buffer[0] = '\0';
  if (!condition) return;
  // Kept alive for a debugger or a crash dump.
  [[maybe_unused]] volatile const char* message = buffer;
  assert(0 && buffer && "Error Condition Failed");
}
