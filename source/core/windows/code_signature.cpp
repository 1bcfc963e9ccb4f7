// Checking a file's embedded signature and reading its signer's name.
#include "core/windows/code_signature.h"

#include <vector>

namespace qv {
namespace {

// Closes the verification state whatever the result, as the system requires.
class verification {
 public:
  explicit verification(WINTRUST_DATA& data) : data_(data) {}
  ~verification() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }
  verification(const verification&) = delete;
  verification& operator=(const verification&) = delete;

  LONG verify() {
    data_.dwStateAction = WTD_STATEACTION_VERIFY;
    return WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action_, &data_);
  }

 private:
  WINTRUST_DATA& data_;
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
};

std::optional<std::wstring> signer_name(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  if (!certificate || !certificate->pCert) return std::nullopt;
  const DWORD units = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (units <= 1) return std::nullopt;
  std::vector<wchar_t> name(units);
  const DWORD written =
      CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), units);
  if (written <= 1) return std::nullopt;
  return std::wstring(name.data(), written - 1);
}

}  // namespace

code_signature verify_code_signature(HANDLE file, const std::wstring& path) {
  WINTRUST_FILE_INFO file_info{};
  file_info.cbStruct = sizeof file_info;
  file_info.pcwszFilePath = path.c_str();
  file_info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file_info;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  verification check(data);
  code_signature result;
  result.status = check.verify();
  if (result.status == 0) result.signer = signer_name(data.hWVTStateData);
  return result;
}

}  // namespace qv
