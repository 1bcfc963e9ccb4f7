// Code signatures: WinVerifyTrust's generic verification of a file's
// embedded signature, the signer it found, and the names of the signer's
// certificate. The stand-in's signatures are the ones the driver gives
// (driver::sign_code): they cover every byte before them, so a file changed
// after signing fails its check.
#pragma once

#ifdef _WIN32
#include "platform/win32_headers.h"
#else

#include "platform/windows_types.h"

// ---- WinVerifyTrust
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

inline constexpr DWORD WTD_UI_ALL = 1;
inline constexpr DWORD WTD_UI_NONE = 2;
inline constexpr DWORD WTD_REVOKE_NONE = 0x00000000;
inline constexpr DWORD WTD_REVOKE_WHOLECHAIN = 0x00000001;
inline constexpr DWORD WTD_CHOICE_FILE = 1;
inline constexpr DWORD WTD_STATEACTION_IGNORE = 0x00000000;
inline constexpr DWORD WTD_STATEACTION_VERIFY = 0x00000001;
inline constexpr DWORD WTD_STATEACTION_CLOSE = 0x00000002;
inline constexpr DWORD WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT = 0x00000080;
inline constexpr DWORD WTD_SAFER_FLAG = 0x00000100;

// What WinVerifyTrust reports for a file it does not trust.
inline constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001u);
inline constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003u);
inline constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100u);
inline constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010u);

struct WINTRUST_FILE_INFO {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;  // optional: the open file to check, read through this handle
  GUID* pgKnownSubject;
};

struct WINTRUST_CATALOG_INFO;
struct WINTRUST_BLOB_INFO;
struct WINTRUST_SGNR_INFO;
struct WINTRUST_CERT_INFO;
struct WINTRUST_DETACHED_SIG_INFO;
struct WINTRUST_SIGNATURE_SETTINGS;

struct WINTRUST_DATA {
  DWORD cbStruct;
  LPVOID pPolicyCallbackData;
  LPVOID pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    WINTRUST_FILE_INFO* pFile;
    WINTRUST_CATALOG_INFO* pCatalog;
    WINTRUST_BLOB_INFO* pBlob;
    WINTRUST_SGNR_INFO* pSgnr;
    WINTRUST_CERT_INFO* pCert;
    WINTRUST_DETACHED_SIG_INFO* pDetachedSig;
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  WCHAR* pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  WINTRUST_SIGNATURE_SETTINGS* pSignatureSettings;
};

// WTD_CHOICE_FILE with the generic action only. 0 when the file carries a
// valid signature, TRUST_E_NOSIGNATURE when it carries none,
// TRUST_E_BAD_DIGEST when its bytes changed after signing. With
// WTD_STATEACTION_VERIFY the state in hWVTStateData stays open (whatever the
// result) until a WTD_STATEACTION_CLOSE call; open_handles() counts it.
LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data);

// ---- The signer a verification found
using HCERTSTORE = void*;
using HCRYPTMSG = void*;
using HCRYPTPROV = ULONG_PTR;

struct CERT_INFO;
struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  CERT_INFO* pCertInfo;
  HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CTL_CONTEXT;
using PCCTL_CONTEXT = const CTL_CONTEXT*;
struct CERT_CHAIN_ELEMENT;
using PCERT_CHAIN_ELEMENT = CERT_CHAIN_ELEMENT*;
struct CERT_CHAIN_CONTEXT;
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;
struct CMSG_SIGNER_INFO;

struct CRYPT_PROVIDER_CERT {
  DWORD cbStruct;
  PCCERT_CONTEXT pCert;
  BOOL fCommercial;
  BOOL fTrustedRoot;
  BOOL fSelfSigned;
  BOOL fTestCert;
  DWORD dwRevokedReason;
  DWORD dwConfidence;
  DWORD dwError;
  CTL_CONTEXT* pTrustListContext;
  BOOL fTrustListSignerCert;
  PCCTL_CONTEXT pCtlContext;
  DWORD dwCtlError;
  BOOL fIsCyclic;
  PCERT_CHAIN_ELEMENT pChainElement;
};

struct CRYPT_PROVIDER_SGNR {
  DWORD cbStruct;
  FILETIME sftVerifyAsOf;
  DWORD csCertChain;
  CRYPT_PROVIDER_CERT* pasCertChain;  // [0]: the signer's own certificate
  DWORD dwSignerType;
  CMSG_SIGNER_INFO* psSigner;
  DWORD dwError;
  DWORD csCounterSigners;
  CRYPT_PROVIDER_SGNR* pasCounterSigners;
  PCCERT_CHAIN_CONTEXT pChainContext;
};

struct CRYPT_PROVIDER_FUNCTIONS;

// The leading members, as far as the signers; the stand-in fills no more.
struct CRYPT_PROVIDER_DATA {
  DWORD cbStruct;
  WINTRUST_DATA* pWintrustData;
  BOOL fOpenedFile;
  HWND hWndParent;
  GUID* pgActionID;
  HCRYPTPROV hProv;
  DWORD dwError;
  DWORD dwRegSecuritySettings;
  DWORD dwRegPolicySettings;
  CRYPT_PROVIDER_FUNCTIONS* psPfns;
  DWORD cdwTrustStepErrors;
  DWORD* padwTrustStepErrors;
  DWORD chStores;
  HCERTSTORE* pahStores;
  DWORD dwEncoding;
  HCRYPTMSG hMsg;
  DWORD csSigners;
  CRYPT_PROVIDER_SGNR* pasSigners;
};

// Null for a handle that is no open verification state.
CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE state_data);
// Null past the last signer (an unsigned file has none) and for countersigners.
CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* provider_data, DWORD signer_index,
                                                    BOOL counter_signer, DWORD counter_signer_index);
CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD certificate_index);

// ---- Certificate names
inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;
inline constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;
inline constexpr char szOID_COMMON_NAME[] = "2.5.4.3";

// The subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) name: the
// common name for CERT_NAME_SIMPLE_DISPLAY_TYPE, and for CERT_NAME_ATTR_TYPE
// with szOID_COMMON_NAME. Returns the units written with the zero, or with a
// null buffer the size needed; a name it cannot give is empty (returns 1).
DWORD CertGetNameStringW(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* type_parameter, LPWSTR name,
                         DWORD name_units);

#endif  // _WIN32
