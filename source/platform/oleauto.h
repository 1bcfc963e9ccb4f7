// BSTR and VARIANT, as the automation calls (WMI, accessibility) pass them.
#pragma once

#include "platform/com.h"
#include "platform/windows_types.h"

// A BSTR points at its first unit; the length is kept in front of it and a
// zero unit follows the text, so a BSTR also reads as a C string.
using BSTR = wchar_t*;
using OLECHAR = wchar_t;

// Null when out of memory. A null text gives a null BSTR.
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// Units of the text, without the terminating zero; 0 for null.
UINT SysStringLen(BSTR text);

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
  };
};

// VT_EMPTY.
void VariantInit(VARIANT* value);
// Frees a BSTR, releases an object, and leaves VT_EMPTY.
HRESULT VariantClear(VARIANT* value);
