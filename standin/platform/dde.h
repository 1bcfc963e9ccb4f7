// The DDE client calls (DDEML) against the DDE servers the driver gives
// other applications. Requests are answered at once: a server slower than
// the time-out fails the transaction without any wait.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/clipboard.h"  // the clipboard's formats
#include "platform/windows_types.h"

struct HCONV__;
using HCONV = HCONV__*;
struct HSZ__;
using HSZ = HSZ__*;
struct HDDEDATA__;
using HDDEDATA = HDDEDATA__*;
struct CONVCONTEXT;
using PCONVCONTEXT = CONVCONTEXT*;

using PFNCALLBACK = HDDEDATA (*)(UINT type, UINT format, HCONV conversation, HSZ string1, HSZ string2, HDDEDATA data,
                                 ULONG_PTR data1, ULONG_PTR data2);

inline constexpr DWORD APPCLASS_STANDARD = 0x0;
inline constexpr DWORD APPCMD_CLIENTONLY = 0x10;

inline constexpr int CP_WINANSI = 1004;
inline constexpr int CP_WINUNICODE = 1200;

inline constexpr UINT XTYP_REQUEST = 0x20B0;
inline constexpr UINT XTYP_POKE = 0x4090;
inline constexpr UINT XTYP_EXECUTE = 0x4050;
inline constexpr DWORD TIMEOUT_ASYNC = 0xFFFFFFFF;

inline constexpr UINT DMLERR_NO_ERROR = 0;
inline constexpr UINT DMLERR_BUSY = 0x4001;
inline constexpr UINT DMLERR_DATAACKTIMEOUT = 0x4002;
inline constexpr UINT DMLERR_DLL_NOT_INITIALIZED = 0x4003;
inline constexpr UINT DMLERR_DLL_USAGE = 0x4004;
inline constexpr UINT DMLERR_INVALIDPARAMETER = 0x4006;
inline constexpr UINT DMLERR_MEMORY_ERROR = 0x4008;
inline constexpr UINT DMLERR_NOTPROCESSED = 0x4009;
inline constexpr UINT DMLERR_NO_CONV_ESTABLISHED = 0x400A;
inline constexpr UINT DMLERR_SERVER_DIED = 0x400E;
inline constexpr UINT DMLERR_SYS_ERROR = 0x400F;

// A new instance when *instance is 0: DMLERR_NO_ERROR and its id in
// *instance. DMLERR_INVALIDPARAMETER without an instance pointer, a callback
// or with a reserved value; DMLERR_DLL_USAGE for a non-zero *instance that
// names no instance. The callback is never called for a client-only instance.
UINT DdeInitializeW(LPDWORD instance, PFNCALLBACK callback, DWORD commands, DWORD reserved);

// The calls below set the instance's last error (DdeGetLastError) when they
// fail: DMLERR_INVALIDPARAMETER for handles that are not the instance's.
// Null for no text, a text over 255 units, or a code page other than
// CP_WINUNICODE (0 means it).
HSZ DdeCreateStringHandleW(DWORD instance, LPCWSTR text, int code_page);
BOOL DdeFreeStringHandle(DWORD instance, HSZ text);

// Null service or topic: any. Null with DMLERR_NO_CONV_ESTABLISHED when no
// server of that service and topic accepts.
HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, PCONVCONTEXT context);
BOOL DdeDisconnect(HCONV conversation);

// Only synchronous XTYP_REQUEST is served: the item's reply as a new data
// handle, which the client frees. Null with DMLERR_NOTPROCESSED when the
// server has no such item or not in that format, DMLERR_DATAACKTIMEOUT when
// it is slower than the time-out, DMLERR_INVALIDPARAMETER for other
// arguments; other transactions are DMLERR_NOTPROCESSED.
HDDEDATA DdeClientTransaction(LPBYTE data, DWORD size, HCONV conversation, HSZ item, UINT format, UINT type,
                              DWORD timeout, LPDWORD result);

// Without a buffer, the data's size; else copies at most `max` bytes from
// `offset` and returns how many. 0 for an unknown handle or an offset past
// the end.
DWORD DdeGetData(HDDEDATA data, LPBYTE buffer, DWORD max, DWORD offset);
BOOL DdeFreeDataHandle(HDDEDATA data);

// Frees what the instance still holds. FALSE for an unknown instance.
BOOL DdeUninitialize(DWORD instance);

// The instance's last error, which it resets; DMLERR_INVALIDPARAMETER for an
// unknown instance.
UINT DdeGetLastError(DWORD instance);

#endif  // _WIN32
