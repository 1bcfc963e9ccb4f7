// The check for the program's own invariants. It is always on: it does not
// depend on NDEBUG.
#pragma once

// Formats the message (printf style, at most 4,095 characters) and, when
// `condition` holds, ends the process through the runtime's assertion
// failure. The message is written nowhere: it stays in the stack buffer,
// where a debugger or a crash dump finds it.
void check_error_condition(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
