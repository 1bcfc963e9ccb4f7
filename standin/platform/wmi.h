// WMI through COM: the locator, a services object for ROOT\CIMV2, and queries
// in a small WQL subset: SELECT * FROM <class> [WHERE <property>=<value>],
// keywords and property names without regard to case, the value a decimal
// number or a quoted text. Win32_Process lists the process table; other
// classes hold what the driver set (Win32_ComputerSystem and
// Win32_OperatingSystem have a machine's usual values).
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/com.h"
#include "platform/oleauto.h"

using CIMTYPE = LONG;
class IWbemContext;
class IWbemClassObject;
class IEnumWbemClassObject;
class IWbemServices;

inline constexpr HRESULT WBEM_S_NO_ERROR = 0;
inline constexpr HRESULT WBEM_S_FALSE = 1;
inline constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001u);
inline constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
inline constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008u);
inline constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100Eu);
inline constexpr HRESULT WBEM_E_INVALID_CLASS = static_cast<HRESULT>(0x80041010u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY = static_cast<HRESULT>(0x80041017u);
inline constexpr HRESULT WBEM_E_INVALID_QUERY_TYPE = static_cast<HRESULT>(0x80041018u);

inline constexpr LONG WBEM_FLAG_RETURN_IMMEDIATELY = 0x10;
inline constexpr LONG WBEM_FLAG_FORWARD_ONLY = 0x20;
// An enumeration, as on Windows, whose WBEM_INFINITE (0xFFFFFFFF) a LONG
// time-out takes only through a cast.
enum WBEM_TIMEOUT_TYPE { WBEM_NO_WAIT = 0, WBEM_INFINITE = 0xFFFFFFFF };

inline constexpr CIMTYPE CIM_SINT32 = 3;
inline constexpr CIMTYPE CIM_STRING = 8;
inline constexpr CIMTYPE CIM_UINT32 = 19;

// {4590F811-1D3A-11D0-891F-00AA004B2E24}
inline constexpr CLSID CLSID_WbemLocator = {
    0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// {DC12A687-737F-11CF-884D-00AA004B2E24}
inline constexpr IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
// {9556DC99-828C-11CF-A37E-00AA003240C7}
inline constexpr IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
// {027947E1-D731-11CE-A357-000000000001}
inline constexpr IID IID_IEnumWbemClassObject = {
    0x027947E1, 0xD731, 0x11CE, {0xA3, 0x57, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// {DC12A681-737F-11CF-884D-00AA004B2E24}
inline constexpr IID IID_IWbemClassObject = {
    0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

class IWbemLocator : public IUnknown {
 public:
  // Only the local ROOT\CIMV2 namespace exists (WBEM_E_INVALID_NAMESPACE).
  virtual HRESULT ConnectServer(const BSTR network_resource, const BSTR user, const BSTR password, const BSTR locale,
                                LONG security_flags, const BSTR authority, IWbemContext* context,
                                IWbemServices** services) = 0;

 protected:
  ~IWbemLocator() = default;
};

class IWbemServices : public IUnknown {
 public:
  // Language "WQL" only (WBEM_E_INVALID_QUERY_TYPE); a text outside the
  // subset is WBEM_E_INVALID_QUERY. An unknown class is WBEM_E_INVALID_CLASS,
  // reported by the enumerator's Next with WBEM_FLAG_RETURN_IMMEDIATELY and
  // by ExecQuery itself without it.
  virtual HRESULT ExecQuery(const BSTR language, const BSTR query, LONG flags, IWbemContext* context,
                            IEnumWbemClassObject** result) = 0;

 protected:
  ~IWbemServices() = default;
};

class IEnumWbemClassObject : public IUnknown {
 public:
  // WBEM_S_NO_ERROR when `count` objects were returned, WBEM_S_FALSE when
  // fewer (none at the end).
  virtual HRESULT Next(LONG timeout, ULONG count, IWbemClassObject** objects, ULONG* returned) = 0;

 protected:
  ~IEnumWbemClassObject() = default;
};

class IWbemClassObject : public IUnknown {
 public:
  // A property of the object: VT_BSTR or VT_I4, VT_NULL for a property
  // without a value; WBEM_E_NOT_FOUND for a name the object does not have.
  virtual HRESULT Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) = 0;

 protected:
  ~IWbemClassObject() = default;
};

#endif  // _WIN32
