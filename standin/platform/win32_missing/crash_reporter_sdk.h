// The crash reporter's C API, as its SDK documents it: the calls of
// platform/crash_reporter.h. The SDK (its header and import library) is not
// on this machine, so they are declared here; a real Windows build uses the
// SDK's own header and links its library.
#pragma once

extern "C" {
struct sentry_options_s;
typedef struct sentry_options_s sentry_options_t;

__declspec(dllimport) sentry_options_t* sentry_options_new(void);
__declspec(dllimport) void sentry_options_free(sentry_options_t* options);
__declspec(dllimport) void sentry_options_set_dsn(sentry_options_t* options, const char* dsn);
__declspec(dllimport) void sentry_options_set_release(sentry_options_t* options, const char* release);
__declspec(dllimport) void sentry_options_set_database_pathw(sentry_options_t* options, const wchar_t* path);
__declspec(dllimport) void sentry_options_set_handler_pathw(sentry_options_t* options, const wchar_t* path);
__declspec(dllimport) void sentry_options_set_auto_session_tracking(sentry_options_t* options, int value);
__declspec(dllimport) void sentry_options_set_debug(sentry_options_t* options, int value);
__declspec(dllimport) void sentry_options_set_system_crash_reporter_enabled(sentry_options_t* options, int value);
__declspec(dllimport) int sentry_init(sentry_options_t* options);
__declspec(dllimport) void sentry_start_session(void);
__declspec(dllimport) void sentry_end_session(void);
__declspec(dllimport) int sentry_close(void);
}
