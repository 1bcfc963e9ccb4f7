#include "platform/code_signing.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/detail/file_sharing.h"
#include "platform/detail/handles.h"
#include "platform/detail/state.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/file_identity.h"
#include "platform/file_paths.h"

// A signed file: the signed bytes, the publisher's name (UTF-8), its length
// (4 bytes, little-endian), SHA-256 over the signed bytes and the name, and
// the marker. The signature sits at the end, as a signing tool embeds one in
// the file, and covers every byte before it.

namespace {

constexpr std::string_view marker = "QVCODESIGNATURE1";
constexpr std::size_t digest_size = 32;
constexpr std::string_view encoded_prefix = "stand-in certificate\n";
constexpr std::string_view issuer_name = "Stand-in Code Signing Authority";

using digest = std::array<unsigned char, digest_size>;

digest digest_of(std::string_view content, std::string_view publisher) {
  digest out{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), content.data(), content.size()) != 1 ||
      EVP_DigestUpdate(context.get(), publisher.data(), publisher.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), out.data(), &length) != 1)
    out.fill(0);
  return out;
}

struct signature {
  std::string publisher;
  bool intact = false;
};

// The file's signature; nullopt for a file that carries none.
std::optional<signature> signature_in(std::string_view file) {
  if (file.size() < marker.size() + digest_size + 4 || file.substr(file.size() - marker.size()) != marker)
    return std::nullopt;
  const std::size_t digest_at = file.size() - marker.size() - digest_size;
  const std::size_t length_at = digest_at - 4;
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(file[length_at + i]);
  if (length > length_at) return std::nullopt;
  const std::size_t publisher_at = length_at - length;
  signature found;
  found.publisher = std::string(file.substr(publisher_at, length));
  const digest expected = digest_of(file.substr(0, publisher_at), found.publisher);
  found.intact = std::memcmp(expected.data(), file.data() + digest_at, digest_size) == 0;
  return found;
}

// What a verification left open until its close.
class verification_state final : public platform::detail::kernel_object {
 public:
  verification_state(WINTRUST_DATA* data, const std::optional<std::string>& signer) {
    data_.cbStruct = sizeof data_;
    data_.pWintrustData = data;
    data_.pgActionID = &action_;
    if (!signer) return;
    encoded_ = std::string(encoded_prefix) + *signer + "\n" + std::string(issuer_name);
    context_.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    context_.pbCertEncoded = reinterpret_cast<BYTE*>(encoded_.data());
    context_.cbCertEncoded = static_cast<DWORD>(encoded_.size());
    certificate_.cbStruct = sizeof certificate_;
    certificate_.pCert = &context_;
    signer_.cbStruct = sizeof signer_;
    signer_.csCertChain = 1;
    signer_.pasCertChain = &certificate_;
    data_.csSigners = 1;
    data_.pasSigners = &signer_;
  }
  verification_state(const verification_state&) = delete;
  verification_state& operator=(const verification_state&) = delete;

  CRYPT_PROVIDER_DATA* provider_data() { return &data_; }

 private:
  GUID action_ = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  std::string encoded_;
  CERT_CONTEXT context_{};
  CRYPT_PROVIDER_CERT certificate_{};
  CRYPT_PROVIDER_SGNR signer_{};
  CRYPT_PROVIDER_DATA data_{};
};

// The bytes to check: through the caller's handle when it gave one, as the
// system reads them, else from the path (when no handle keeps others from
// reading it).
std::optional<std::string> subject_bytes(const WINTRUST_FILE_INFO& file, LONG& failure) {
  if (file.hFile && file.hFile != INVALID_HANDLE_VALUE) {
    auto bytes = platform::detail::contents_of(file.hFile);
    if (!bytes) failure = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
    return bytes;
  }
  const std::filesystem::path path = platform::native_path(file.pcwszFilePath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    failure = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  if (!platform::detail::sharing_allows(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    failure = HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    failure = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

LONG WinVerifyTrust(HWND /*window*/, GUID* action, LPVOID data_pointer) {
  if (auto failure = platform::detail::take_failure("WinVerifyTrust")) return static_cast<LONG>(*failure);
  auto* data = static_cast<WINTRUST_DATA*>(data_pointer);
  if (!action || !data || data->cbStruct < offsetof(WINTRUST_DATA, pwszURLReference)) return E_INVALIDARG;
  if (!(*action == WINTRUST_ACTION_GENERIC_VERIFY_V2)) return TRUST_E_PROVIDER_UNKNOWN;
  if (data->dwStateAction == WTD_STATEACTION_CLOSE) {
    platform::detail::remove_handle(data->hWVTStateData);
    data->hWVTStateData = nullptr;
    return 0;
  }
  if (data->dwStateAction != WTD_STATEACTION_VERIFY && data->dwStateAction != WTD_STATEACTION_IGNORE)
    return E_INVALIDARG;
  if (data->dwUnionChoice != WTD_CHOICE_FILE || !data->pFile || !data->pFile->pcwszFilePath)
    return TRUST_E_SUBJECT_FORM_UNKNOWN;

  LONG result = 0;
  std::optional<std::string> signer;
  if (const std::optional<std::string> bytes = subject_bytes(*data->pFile, result)) {
    const std::optional<signature> found = signature_in(*bytes);
    if (!found)
      result = TRUST_E_NOSIGNATURE;
    else if (!found->intact)
      result = TRUST_E_BAD_DIGEST;
    else
      signer = found->publisher;
  }
  if (data->dwStateAction == WTD_STATEACTION_VERIFY)
    data->hWVTStateData = platform::detail::add_handle(std::make_shared<verification_state>(data, signer));
  return result;
}

CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE state_data) {
  if (platform::detail::take_failure("WTHelperProvDataFromStateData")) return nullptr;
  const auto state = platform::detail::object_of<verification_state>(state_data);
  // The handle table keeps the state until the verification is closed.
  return state ? state->provider_data() : nullptr;
}

CRYPT_PROVIDER_SGNR* WTHelperGetProvSignerFromChain(CRYPT_PROVIDER_DATA* provider_data, DWORD signer_index,
                                                    BOOL counter_signer, DWORD /*counter_signer_index*/) {
  if (platform::detail::take_failure("WTHelperGetProvSignerFromChain")) return nullptr;
  if (!provider_data || counter_signer || signer_index >= provider_data->csSigners) return nullptr;
  return &provider_data->pasSigners[signer_index];
}

CRYPT_PROVIDER_CERT* WTHelperGetProvCertFromChain(CRYPT_PROVIDER_SGNR* signer, DWORD certificate_index) {
  if (platform::detail::take_failure("WTHelperGetProvCertFromChain")) return nullptr;
  if (!signer || certificate_index >= signer->csCertChain) return nullptr;
  return &signer->pasCertChain[certificate_index];
}

DWORD CertGetNameStringW(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* type_parameter, LPWSTR name,
                         DWORD name_units) {
  std::wstring text;
  const bool known_type = type == CERT_NAME_SIMPLE_DISPLAY_TYPE ||
                          (type == CERT_NAME_ATTR_TYPE && type_parameter &&
                           std::strcmp(static_cast<const char*>(type_parameter), szOID_COMMON_NAME) == 0);
  if (!platform::detail::take_failure("CertGetNameStringW") && certificate && certificate->pbCertEncoded &&
      known_type) {
    const std::string_view encoded(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                   certificate->cbCertEncoded);
    if (encoded.substr(0, encoded_prefix.size()) == encoded_prefix) {
      const std::string_view names = encoded.substr(encoded_prefix.size());
      const std::size_t line = names.find('\n');
      const std::string_view chosen = (flags & CERT_NAME_ISSUER_FLAG) ? names.substr(line + 1) : names.substr(0, line);
      text = platform::detail::utf8_to_units(std::string(chosen));
    }
  }
  const auto needed = static_cast<DWORD>(text.size() + 1);
  if (!name || name_units == 0) return needed;
  const DWORD copied = std::min<DWORD>(needed - 1, name_units - 1);
  std::copy_n(text.begin(), copied, name);
  name[copied] = L'\0';
  return copied + 1;
}

namespace platform::driver {

std::string sign_code(std::string_view bytes, const std::string& publisher) {
  std::string out(bytes);
  out += publisher;
  const auto length = static_cast<std::uint32_t>(publisher.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  const digest sum = digest_of(bytes, publisher);
  out.append(reinterpret_cast<const char*>(sum.data()), sum.size());
  out += marker;
  return out;
}

}  // namespace platform::driver
