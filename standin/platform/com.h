// The COM core: IUnknown, per-thread apartments, process security, object
// creation over the stand-in's class registry, and the task allocator.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

// The calling convention of COM methods: the platform's one convention here.
#define STDMETHODCALLTYPE

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go through Release, never delete
};

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
inline constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

using COINIT = DWORD;
inline constexpr COINIT COINIT_MULTITHREADED = 0x0;
inline constexpr COINIT COINIT_APARTMENTTHREADED = 0x2;
inline constexpr COINIT COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr COINIT COINIT_SPEED_OVER_MEMORY = 0x8;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | 0x10;

inline constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
inline constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
inline constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
inline constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
inline constexpr DWORD EOAC_NONE = 0;

using PSECURITY_DESCRIPTOR = void*;
struct SOLE_AUTHENTICATION_SERVICE;

// The first call of a thread enters an apartment (S_OK); later calls with the
// same model count up and answer S_FALSE; another model answers
// RPC_E_CHANGED_MODE and counts nothing. Only reserved == null is accepted.
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
// Counts one initialisation down; the last one leaves the apartment. Without
// an initialisation it does nothing.
void CoUninitialize();

// Once per process, from a thread inside an apartment: CO_E_NOTINITIALIZED
// before, RPC_E_TOO_LATE for every later call.
HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR descriptor, LONG auth_service_count,
                             SOLE_AUTHENTICATION_SERVICE* auth_services, void* reserved1, DWORD authn_level,
                             DWORD imp_level, void* auth_list, DWORD capabilities, void* reserved3);

// *object is null on every failure: CO_E_NOTINITIALIZED outside an apartment,
// REGDB_E_CLASSNOTREG for an unknown class, CLASS_E_NOAGGREGATION with an
// outer object, E_NOINTERFACE when the class lacks the interface.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);

#endif  // _WIN32
