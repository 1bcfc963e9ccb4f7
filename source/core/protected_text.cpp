// Sealing and opening credentials with the platform's per-user data protection.
#include "core/protected_text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/windows.h"

namespace qv {
namespace {

struct local_deleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

std::string base64(const BYTE* data, DWORD size) {
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 30)) return std::nullopt;
  std::vector<unsigned char> data(text.size() / 4 * 3);
  const int length =
      EVP_DecodeBlock(data.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // The block decoder counts the padding as zero bytes.
  std::size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  data.resize(static_cast<std::size_t>(length) - padding);
  return data;
}

}  // namespace

std::optional<std::string> protect_text(std::string_view plain) {
  std::vector<BYTE> bytes(plain.begin(), plain.end());
  DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
  DATA_BLOB out{};
  const BOOL sealed =
      CryptProtectData(&in, L"Quorvel credential", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!sealed) return std::nullopt;
  std::unique_ptr<void, local_deleter> owned(out.pbData);
  return std::string(protected_text_prefix) + base64(out.pbData, out.cbData);
}

bool is_protected_text(std::string_view stored) { return stored.starts_with(protected_text_prefix); }

std::optional<std::string> unprotect_text(std::string_view stored) {
  if (!is_protected_text(stored)) return std::nullopt;
  auto blob = from_base64(stored.substr(protected_text_prefix.size()));
  if (!blob) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(blob->size()), blob->data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::nullopt;
  std::unique_ptr<void, local_deleter> owned(out.pbData);
  std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
  OPENSSL_cleanse(out.pbData, out.cbData);
  return plain;
}

}  // namespace qv
