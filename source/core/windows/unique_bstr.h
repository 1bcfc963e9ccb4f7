// Owns a BSTR made from a wide text. Running out of memory throws
// std::bad_alloc, as the COM string wrappers raise their error.
#pragma once

#include <new>
#include <string_view>

#include "platform/windows.h"

class unique_bstr {
 public:
  explicit unique_bstr(std::wstring_view text) : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (!text_) throw std::bad_alloc();
  }
  unique_bstr(const unique_bstr&) = delete;
  unique_bstr& operator=(const unique_bstr&) = delete;
  ~unique_bstr() { SysFreeString(text_); }

  BSTR get() const { return text_; }

 private:
  BSTR text_;
};
