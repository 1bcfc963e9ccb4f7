// The clipboard: open for one thread at a time (with the window it named),
// owned by the window that emptied it last, holding one global memory block
// per format. What the clipboard holds belongs to the system.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/global_memory.h"
#include "platform/windows_types.h"

// Text formats end with a zero: CF_TEXT in bytes of the ANSI code page,
// CF_UNICODETEXT in UTF-16 units, one per wchar_t.
inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_LOCALE = 16;

// FALSE with ERROR_ACCESS_DENIED while another thread or program has the
// clipboard open, ERROR_INVALID_WINDOW_HANDLE for a window that does not
// exist. The thread that has it open may open it again; the window it names
// then replaces the one before.
BOOL OpenClipboard(HWND new_owner);

// FALSE with ERROR_CLIPBOARD_NOT_OPEN unless the calling thread has it open.
BOOL CloseClipboard();

// Frees every format's memory, and the window the clipboard was opened with
// becomes its owner: none for a null window, so that SetClipboardData then
// fails, as the system documents. ERROR_CLIPBOARD_NOT_OPEN as above.
BOOL EmptyClipboard();

// The memory (a movable block the program owns) becomes the clipboard's and
// comes back; the format's memory before is freed. Null on failure, and the
// caller still owns the memory: ERROR_CLIPBOARD_NOT_OPEN as above,
// ERROR_ACCESS_DENIED unless the window the clipboard was opened with owns
// it (EmptyClipboard), ERROR_INVALID_HANDLE for memory that is no movable
// block of the program's, ERROR_INVALID_PARAMETER for null memory (the
// stand-in does not render formats on request). Its memory must be
// unlocked again by CloseClipboard.
HANDLE SetClipboardData(UINT format, HANDLE memory);

// The clipboard's memory of the format: the caller copies it out and neither
// frees it nor leaves it locked. CF_TEXT and CF_UNICODETEXT are made from
// each other through the ANSI code page when only one of them was put. Null
// with ERROR_CLIPBOARD_NOT_OPEN as above; null, the last error untouched,
// for a format the clipboard lacks.
HANDLE GetClipboardData(UINT format);

// Needs no open clipboard; counts the text formats that can be made. FALSE,
// the last error untouched, for a format the clipboard lacks.
BOOL IsClipboardFormatAvailable(UINT format);

#endif  // _WIN32
