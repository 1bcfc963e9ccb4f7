/*
 * Keeps a last error code per thread, turns codes into system message texts from a fixed table,
 * and provides the local and task allocators on top of the C heap. FormatMessageW ties these
 * together: it looks the code up, then copies the text into the caller's buffer or into a
 * LocalAlloc'd block that the caller releases with LocalFree. Its failures return 0 and leave the
 * reason in the calling thread's last error.
 */
#include "platform/last_error.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/detail/state.h"

namespace {

// Each thread starts at 0 and sees only the codes set on that thread. Successful calls in this
// file do not clear it, so it tells something only after a call has reported failure.
thread_local DWORD last_error_code = 0;

// The system message table, in the texts Windows formats them with.
const std::map<DWORD, const wchar_t*>& message_table() {
  // Built once on the first call, which C++ makes thread-safe for a local static, and constant
  // afterwards, so readers need no lock. The map orders the keys itself, so entries may stand in
  // any order here.
  static const std::map<DWORD, const wchar_t*> table = {
      {0, L"The operation completed successfully.\r\n"},
      {1, L"Incorrect function.\r\n"},
      {2, L"The system cannot find the file specified.\r\n"},
      {3, L"The system cannot find the path specified.\r\n"},
      {5, L"Access is denied.\r\n"},
      {6, L"The handle is invalid.\r\n"},
      {8, L"Not enough memory resources are available to process this command.\r\n"},
      {14, L"Not enough memory resources are available to complete this operation.\r\n"},
      {31, L"A device attached to the system is not functioning.\r\n"},
      {50, L"The request is not supported.\r\n"},
      {87, L"The parameter is incorrect.\r\n"},
      {111, L"The file name is too long.\r\n"},
      {122, L"The data area passed to a system call is too small.\r\n"},
      {126, L"The specified module could not be found.\r\n"},
      {157, L"The segment is already discarded and cannot be locked.\r\n"},
      {158, L"The segment is already unlocked.\r\n"},
      {183, L"Cannot create a file when that file already exists.\r\n"},
      {203, L"The system could not find the environment option that was entered.\r\n"},
      {234, L"More data is available.\r\n"},
      {259, L"No more data is available.\r\n"},
      {299, L"Only part of a ReadProcessMemory or WriteProcessMemory request was completed.\r\n"},
      {317, L"The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
      {487, L"Attempt to access invalid address.\r\n"},
      {998, L"Invalid access to memory location.\r\n"},
      {1132, L"The base address or the file offset specified does not have the proper alignment.\r\n"},
      {1168, L"Element not found.\r\n"},
      {1309,
       L"An attempt has been made to operate on an impersonation token by a thread that is not currently "
       L"impersonating a client.\r\n"},
      {1155, L"No application is associated with the specified file for this operation.\r\n"},
      {1400, L"Invalid window handle.\r\n"},
      {1401, L"Invalid menu handle.\r\n"},
      {1402, L"Invalid cursor handle.\r\n"},
      {1406, L"Cannot create a top-level child window.\r\n"},
      {1407, L"Cannot find window class.\r\n"},
      {1408, L"Invalid window; it belongs to other thread.\r\n"},
      {1410, L"Class already exists.\r\n"},
      {1411, L"Class does not exist.\r\n"},
      {1413, L"Invalid index.\r\n"},
      {1414, L"Invalid icon handle.\r\n"},
      {1418, L"Thread does not have a clipboard open.\r\n"},
      {1421, L"Control ID not found.\r\n"},
      {1460, L"This operation returned because the timeout period expired.\r\n"},
      {1813, L"The specified resource type cannot be found in the image file.\r\n"},
      {1814, L"The specified resource name cannot be found in the image file.\r\n"},
  };
  return table;
}

}  // namespace

DWORD GetLastError() { return last_error_code; }

void SetLastError(DWORD code) { last_error_code = code; }

// The text is copied as stored, with its trailing line break and with placeholders such as %1 in
// message 317 left in place. The language and the arguments have no influence.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD /*language_id*/, LPWSTR buffer, DWORD size,
                     void* /*arguments*/) {
  if (auto failure = platform::detail::take_failure("FormatMessageW")) {
    SetLastError(static_cast<DWORD>(*failure));
    return 0;
  }
  // A null buffer is refused in both modes, since with FORMAT_MESSAGE_ALLOCATE_BUFFER it is the
  // address the new pointer is written to.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || source != nullptr || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto& table = message_table();
  auto it = table.find(message_id);
  if (it == table.end()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::size_t length = std::wcslen(it->second);
  // In this mode size is not consulted, and the caller's pointer is written only once the
  // allocation has succeeded.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* text = static_cast<wchar_t*>(LocalAlloc(0, (length + 1) * sizeof(wchar_t)));
    if (!text) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::wmemcpy(text, it->second, length + 1);
    *reinterpret_cast<LPWSTR*>(buffer) = text;
    return static_cast<DWORD>(length);
  }
  // The zero must fit as well: "Access is denied." with its line break is 19 characters, so size
  // 20 succeeds, while 19 fails and writes nothing.
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, it->second, length + 1);
  return static_cast<DWORD>(length);
}

// The memory is zeroed whatever the flags say. A request for 0 bytes becomes 1, so a null result
// means that the allocation failed.
HLOCAL LocalAlloc(UINT /*flags*/, SIZE_T bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }

// Null is the success result of this call, and freeing a null handle does nothing.
HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

// Unlike LocalAlloc's, this memory is not cleared, so the caller must write the terminating zero
// itself, as SHGetKnownFolderPath does.
void* CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(void* memory) { std::free(memory); }
