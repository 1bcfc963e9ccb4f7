#include "platform/data_protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/detail/state.h"
#include "platform/driver.h"
#include "platform/last_error.h"

// Blob: "QVDP", version, key id (8), description length in UTF-16 units (4,
// little-endian), the units (2 bytes each), IV (12), cipher text, tag (16).
// Everything before the IV, and the caller's entropy, is authenticated.

namespace {

constexpr unsigned char blob_magic[4] = {'Q', 'V', 'D', 'P'};
constexpr unsigned char blob_version = 1;
constexpr std::size_t key_size = 32;
constexpr std::size_t key_id_size = 8;
constexpr std::size_t iv_size = 12;
constexpr std::size_t tag_size = 16;
constexpr std::size_t header_size = sizeof blob_magic + 1 + key_id_size + 4;

using bytes = std::vector<unsigned char>;

struct user_key {
  std::array<unsigned char, key_size> secret{};
  std::array<unsigned char, key_id_size> id{};
  user_key() = default;
  user_key(const user_key&) = delete;
  user_key& operator=(const user_key&) = delete;
  ~user_key() { OPENSSL_cleanse(secret.data(), secret.size()); }
};

// Creation of the key file is serialised in the process; between processes
// the no-replace link() decides which key wins.
std::mutex key_mutex;

std::string key_folder() { return platform::detail::sandbox_root() + "/AppData/Roaming/Microsoft/Protect"; }
std::string key_file() { return key_folder() + "/user.key"; }

struct descriptor {
  int fd = -1;
  explicit descriptor(int value) : fd(value) {}
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

enum class read_result { ok, missing, unusable };

read_result read_key(const std::string& path, user_key& key) {
  descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0) return errno == ENOENT ? read_result::missing : read_result::unusable;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(key_size))
    return read_result::unusable;
  std::size_t done = 0;
  while (done < key_size) {
    const ssize_t n = ::read(file.fd, key.secret.data() + done, key_size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return read_result::unusable;
    done += static_cast<std::size_t>(n);
  }
  return read_result::ok;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A fresh random key, written owner-only beside the final name and linked
// into place only when no key exists yet.
bool create_key(const std::string& folder, const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return false;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  if (ec) return false;
  std::string temp = folder + "/.user.key.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) return false;
  descriptor file(fd);
  std::array<unsigned char, key_size> secret{};
  bool written = RAND_bytes(secret.data(), static_cast<int>(secret.size())) == 1 &&
                 write_all(file.fd, secret.data(), secret.size()) && ::fsync(file.fd) == 0;
  OPENSSL_cleanse(secret.data(), secret.size());
  bool linked = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  ::unlink(temp.c_str());
  return linked;
}

bool key_id(const user_key& key, std::array<unsigned char, key_id_size>& id) {
  static const char label[] = "quorvel data protection key id";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), label, sizeof label - 1) != 1 ||
      EVP_DigestUpdate(ctx.get(), key.secret.data(), key.secret.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length < key_id_size)
    return false;
  std::memcpy(id.data(), digest, key_id_size);
  return true;
}

// The user's key, created on first use. Sets the last error on failure.
std::unique_ptr<user_key> the_user_key() {
  std::lock_guard lock(key_mutex);
  auto key = std::make_unique<user_key>();
  const std::string path = key_file();
  read_result result = read_key(path, *key);
  if (result == read_result::missing && create_key(key_folder(), path)) result = read_key(path, *key);
  // A damaged key file is left alone: replacing it would lose every blob.
  if (result != read_result::ok || !key_id(*key, key->id)) {
    SetLastError(static_cast<DWORD>(NTE_BAD_KEY_STATE));
    return nullptr;
  }
  return key;
}

void put_u32(bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::uint32_t get_u32(const unsigned char* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

bool valid_blob(const DATA_BLOB* blob) { return blob && (blob->cbData == 0 || blob->pbData); }

bytes additional_data(const unsigned char* header, std::size_t header_length, const DATA_BLOB* entropy) {
  bytes aad(header, header + header_length);
  if (entropy && entropy->cbData > 0) aad.insert(aad.end(), entropy->pbData, entropy->pbData + entropy->cbData);
  return aad;
}

using cipher_context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

bool hand_out(const bytes& data, DATA_BLOB* out) {
  auto* memory = static_cast<BYTE*>(LocalAlloc(0, data.size()));
  if (!memory) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!data.empty()) std::memcpy(memory, data.data(), data.size());
  out->pbData = memory;
  out->cbData = static_cast<DWORD>(data.size());
  return true;
}

}  // namespace

BOOL CryptProtectData(DATA_BLOB* data_in, LPCWSTR description, DATA_BLOB* optional_entropy, LPVOID /*reserved*/,
                      CRYPTPROTECT_PROMPTSTRUCT* /*prompt*/, DWORD /*flags*/, DATA_BLOB* data_out) {
  if (auto failure = platform::detail::take_failure("CryptProtectData")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (!valid_blob(data_in) || !data_out || (optional_entropy && !valid_blob(optional_entropy)) ||
      data_in->cbData > INT_MAX - 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto key = the_user_key();
  if (!key) return FALSE;

  const std::size_t units = description ? std::char_traits<wchar_t>::length(description) : 0;
  bytes blob(blob_magic, blob_magic + sizeof blob_magic);
  blob.push_back(blob_version);
  blob.insert(blob.end(), key->id.begin(), key->id.end());
  put_u32(blob, static_cast<std::uint32_t>(units));
  for (std::size_t i = 0; i < units; ++i) {
    const auto unit = static_cast<std::uint32_t>(description[i]) & 0xFFFF;
    blob.push_back(static_cast<unsigned char>(unit));
    blob.push_back(static_cast<unsigned char>(unit >> 8));
  }
  const bytes aad = additional_data(blob.data(), blob.size(), optional_entropy);

  unsigned char iv[iv_size];
  if (RAND_bytes(iv, sizeof iv) != 1) {
    SetLastError(static_cast<DWORD>(NTE_BAD_KEY_STATE));
    return FALSE;
  }
  blob.insert(blob.end(), iv, iv + iv_size);
  const std::size_t cipher_at = blob.size();
  blob.resize(cipher_at + data_in->cbData + tag_size);

  cipher_context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0, final_length = 0;
  static const unsigned char nothing = 0;
  const unsigned char* plain = data_in->cbData ? data_in->pbData : &nothing;
  const bool sealed =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->secret.data(), iv) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), blob.data() + cipher_at, &length, plain, static_cast<int>(data_in->cbData)) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), blob.data() + cipher_at + length, &final_length) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size),
                          blob.data() + cipher_at + data_in->cbData) == 1;
  if (!sealed) {
    SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }
  return hand_out(blob, data_out) ? TRUE : FALSE;
}

BOOL CryptUnprotectData(DATA_BLOB* data_in, LPWSTR* description, DATA_BLOB* optional_entropy, LPVOID /*reserved*/,
                        CRYPTPROTECT_PROMPTSTRUCT* /*prompt*/, DWORD /*flags*/, DATA_BLOB* data_out) {
  if (auto failure = platform::detail::take_failure("CryptUnprotectData")) {
    SetLastError(static_cast<DWORD>(*failure));
    return FALSE;
  }
  if (!valid_blob(data_in) || !data_out || (optional_entropy && !valid_blob(optional_entropy))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const unsigned char* in = data_in->pbData;
  const std::size_t size = data_in->cbData;
  if (size < header_size + iv_size + tag_size || std::memcmp(in, blob_magic, sizeof blob_magic) != 0 ||
      in[sizeof blob_magic] != blob_version) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::uint32_t units = get_u32(in + sizeof blob_magic + 1 + key_id_size);
  const std::size_t description_bytes = static_cast<std::size_t>(units) * 2;
  if (description_bytes > size - header_size - iv_size - tag_size) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const std::size_t iv_at = header_size + description_bytes;
  const std::size_t cipher_at = iv_at + iv_size;
  const std::size_t cipher_size = size - cipher_at - tag_size;

  auto key = the_user_key();
  if (!key) return FALSE;
  if (std::memcmp(in + sizeof blob_magic + 1, key->id.data(), key_id_size) != 0) {
    SetLastError(static_cast<DWORD>(NTE_BAD_KEY_STATE));  // another user's or machine's key
    return FALSE;
  }

  const bytes aad = additional_data(in, iv_at, optional_entropy);
  bytes plain(cipher_size);
  unsigned char tag[tag_size];
  std::memcpy(tag, in + cipher_at + cipher_size, tag_size);
  cipher_context ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0, final_length = 0;
  unsigned char spare[16];
  const bool opened =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->secret.data(), in + iv_at) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, aad.data(), static_cast<int>(aad.size())) == 1 &&
      (cipher_size == 0 ||
       EVP_DecryptUpdate(ctx.get(), plain.data(), &length, in + cipher_at, static_cast<int>(cipher_size)) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), spare, &final_length) == 1;
  if (!opened) {
    OPENSSL_cleanse(plain.data(), plain.size());
    SetLastError(static_cast<DWORD>(NTE_BAD_DATA));
    return FALSE;
  }

  LPWSTR text = nullptr;
  if (description) {
    text = static_cast<LPWSTR>(LocalAlloc(0, (units + 1) * sizeof(wchar_t)));
    if (!text) {
      OPENSSL_cleanse(plain.data(), plain.size());
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    for (std::uint32_t i = 0; i < units; ++i)
      text[i] = static_cast<wchar_t>(in[header_size + 2 * i] | (in[header_size + 2 * i + 1] << 8));
    text[units] = L'\0';
  }
  const bool handed = hand_out(plain, data_out);
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!handed) {
    LocalFree(text);
    return FALSE;
  }
  if (description) *description = text;
  return TRUE;
}

namespace platform::driver {

std::string data_protection_key_path() { return key_file(); }

}  // namespace platform::driver
