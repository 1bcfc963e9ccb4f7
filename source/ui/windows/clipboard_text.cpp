// Putting a text on the clipboard.
#include "ui/windows/clipboard_text.h"

#include <cstring>
#include <string>

#include "core/debug_log.h"
#include "core/windows/last_error_text.h"

namespace qv {
namespace {

void log_failure(const char* what) {
  debug_log::write(std::string("[windows_ui:copy_to_clipboard] ") + what + ": " + GetLastErrorAsString(), LOG_ERRORS);
}

// A global memory block the program owns until it hands it over.
class owned_global_memory {
 public:
  explicit owned_global_memory(HGLOBAL memory) : memory_(memory) {}
  owned_global_memory(const owned_global_memory&) = delete;
  owned_global_memory& operator=(const owned_global_memory&) = delete;
  ~owned_global_memory() {
    if (memory_) GlobalFree(memory_);
  }
  HGLOBAL get() const { return memory_; }
  // The clipboard took it: it is the system's now.
  void handed_over() { memory_ = nullptr; }

 private:
  HGLOBAL memory_;
};

// The clipboard, open until the end of the scope.
class open_clipboard {
 public:
  explicit open_clipboard(HWND owner) : open_(OpenClipboard(owner) != FALSE) {}
  open_clipboard(const open_clipboard&) = delete;
  open_clipboard& operator=(const open_clipboard&) = delete;
  ~open_clipboard() {
    if (open_) CloseClipboard();
  }
  bool is_open() const { return open_; }

 private:
  bool open_;
};

}  // namespace

bool put_text_on_clipboard(HWND owner, std::wstring_view text) {
  // One UTF-16 unit per wchar_t, and the zero.
  const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
  owned_global_memory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory.get()) {
    log_failure("no memory for the text");
    return false;
  }
  void* at = GlobalLock(memory.get());
  if (!at) {
    log_failure("the text's memory could not be locked");
    return false;
  }
  std::memcpy(at, text.data(), text.size() * sizeof(wchar_t));
  static_cast<wchar_t*>(at)[text.size()] = L'\0';
  GlobalUnlock(memory.get());

  const open_clipboard clipboard(owner);
  if (!clipboard.is_open()) {
    log_failure("the clipboard could not be opened");
    return false;
  }
  if (!EmptyClipboard()) {
    log_failure("the clipboard could not be emptied");
    return false;
  }
  if (!SetClipboardData(CF_UNICODETEXT, memory.get())) {
    log_failure("the clipboard refused the text");
    return false;
  }
  memory.handed_over();
  return true;
}

}  // namespace qv
