// The system's message text for the thread's last error.
#include "core/windows/last_error_text.h"

#include "core/utf.h"
#include "platform/windows.h"

std::string GetLastErrorAsString() {
  const DWORD code = GetLastError();
  if (code == 0) return {};
  LPWSTR buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::string text = length && buffer ? util::wide_to_utf8(std::wstring_view(buffer, length)) : std::string();
  LocalFree(buffer);
  return text;
}
