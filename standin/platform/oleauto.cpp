#include "platform/oleauto.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The length prefix sits right before the text and is one unit wide, so the
// text stays aligned for wchar_t.
using prefix = wchar_t;
static_assert(sizeof(prefix) >= sizeof(std::uint32_t));

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  auto* block = static_cast<prefix*>(std::malloc((length + 2) * sizeof(wchar_t)));
  if (!block) return nullptr;
  block[0] = static_cast<prefix>(length);
  BSTR out = block + 1;
  if (text)
    std::wmemcpy(out, text, length);
  else
    std::wmemset(out, L'\0', length);
  out[length] = L'\0';
  return out;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR text) {
  if (text) std::free(text - 1);
}

UINT SysStringLen(BSTR text) { return text ? static_cast<UINT>(text[-1]) : 0; }

void VariantInit(VARIANT* value) {
  std::memset(value, 0, sizeof(VARIANT));
  value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (value->vt == VT_BSTR)
    SysFreeString(value->bstrVal);
  else if (value->vt == VT_UNKNOWN && value->punkVal)
    value->punkVal->Release();
  else if (value->vt == VT_DISPATCH && value->pdispVal)
    value->pdispVal->Release();
  VariantInit(value);
  return S_OK;
}
