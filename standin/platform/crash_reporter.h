// The crash reporter's SDK calls. The SDK is not on this machine: the
// stand-in records each call and its value for the driver, and reports
// success.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include <cstdint>

struct sentry_options_s;
using sentry_options_t = sentry_options_s;

sentry_options_t* sentry_options_new();
void sentry_options_free(sentry_options_t* options);
void sentry_options_set_dsn(sentry_options_t* options, const char* dsn);
void sentry_options_set_release(sentry_options_t* options, const char* release);
void sentry_options_set_database_pathw(sentry_options_t* options, const wchar_t* path);
void sentry_options_set_handler_pathw(sentry_options_t* options, const wchar_t* path);
void sentry_options_set_auto_session_tracking(sentry_options_t* options, int value);
void sentry_options_set_debug(sentry_options_t* options, int value);
void sentry_options_set_system_crash_reporter_enabled(sentry_options_t* options, int value);
// Takes the options (also on failure); 0 on success.
int sentry_init(sentry_options_t* options);
void sentry_start_session();
void sentry_end_session();
int sentry_close();

#endif  // _WIN32
