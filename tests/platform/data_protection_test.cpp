#include "platform/data_protection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/driver.h"
#include "platform/last_error.h"
#include "support/sandbox.h"

namespace {

using bytes = std::vector<BYTE>;

struct local_deleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

DATA_BLOB blob_of(bytes& data) { return DATA_BLOB{static_cast<DWORD>(data.size()), data.data()}; }

bytes to_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

// The protected blob, or nothing with the last error.
std::optional<bytes> protect(const std::string& plain, LPCWSTR description = nullptr, DATA_BLOB* entropy = nullptr) {
  bytes in = to_bytes(plain);
  DATA_BLOB input = blob_of(in);
  DATA_BLOB output{};
  if (!CryptProtectData(&input, description, entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
    return std::nullopt;
  std::unique_ptr<void, local_deleter> owned(output.pbData);
  return bytes(output.pbData, output.pbData + output.cbData);
}

struct opened {
  std::string plain;
  std::wstring description;
};

std::optional<opened> unprotect(bytes blob, DATA_BLOB* entropy = nullptr) {
  DATA_BLOB input = blob_of(blob);
  DATA_BLOB output{};
  LPWSTR description = nullptr;
  if (!CryptUnprotectData(&input, &description, entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
    return std::nullopt;
  std::unique_ptr<void, local_deleter> owned(output.pbData), owned_text(description);
  return opened{std::string(output.pbData, output.pbData + output.cbData), description};
}

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

class DataProtection : public qv_test::sandboxed_test {};

TEST_F(DataProtection, RoundTripKeepsBytesAndDescription) {
  const std::string secrets[] = {"account-key-1234", "", std::string("\0\xff\x01zero", 7), std::string(5000, 'k')};
  for (const auto& secret : secrets) {
    auto blob = protect(secret, L"Quorvel credential");
    ASSERT_TRUE(blob) << GetLastError();
    if (!secret.empty()) {
      EXPECT_EQ(std::string(blob->begin(), blob->end()).find(secret), std::string::npos) << "plain text in the blob";
    }
    auto back = unprotect(*blob);
    ASSERT_TRUE(back) << GetLastError();
    EXPECT_EQ(back->plain, secret);
    EXPECT_EQ(back->description, L"Quorvel credential");
  }
  auto blob = protect("x");
  ASSERT_TRUE(blob);
  EXPECT_EQ(unprotect(*blob)->description, L"");
}

TEST_F(DataProtection, SamePlainTextGivesDifferentBlobs) {
  auto first = protect("same");
  auto second = protect("same");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

TEST_F(DataProtection, KeyIsRandomOwnerOnlyAndKept) {
  const std::string path = platform::driver::data_protection_key_path();
  EXPECT_TRUE(path.starts_with(box.root() + "/"));
  EXPECT_FALSE(std::filesystem::exists(path));
  auto first = protect("one");
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(std::filesystem::file_size(path), 32u);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(std::filesystem::path(path).parent_path().string()), 0700u);
  const std::string key = qv_test::read_file(path);
  auto second = protect("two");
  EXPECT_EQ(qv_test::read_file(path), key);
  EXPECT_EQ(unprotect(*first)->plain, "one");
  EXPECT_EQ(unprotect(*second)->plain, "two");
}

TEST_F(DataProtection, BlobOfAnotherUserDoesNotOpen) {
  auto blob = protect("theirs");
  ASSERT_TRUE(blob);
  {
    qv_test::sandbox other;  // another profile, another key
    SetLastError(0);
    EXPECT_FALSE(unprotect(*blob));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEY_STATE));
  }
  platform::driver::set_root(box.root());
  EXPECT_TRUE(unprotect(*blob));
}

TEST_F(DataProtection, ChangedOrForeignBlobsFail) {
  auto blob = protect("payload", L"desc");
  ASSERT_TRUE(blob);
  struct row {
    const char* what;
    std::size_t at;
    DWORD error;
  };
  const std::size_t size = blob->size();
  const row rows[] = {
      {"magic", 0, ERROR_INVALID_DATA},
      {"version", 4, ERROR_INVALID_DATA},
      {"key id", 6, static_cast<DWORD>(NTE_BAD_KEY_STATE)},
      {"description", 17, static_cast<DWORD>(NTE_BAD_DATA)},
      {"iv", 26, static_cast<DWORD>(NTE_BAD_DATA)},
      {"cipher text", size - 17, static_cast<DWORD>(NTE_BAD_DATA)},
      {"tag", size - 1, static_cast<DWORD>(NTE_BAD_DATA)},
  };
  for (const auto& r : rows) {
    bytes changed = *blob;
    changed[r.at] ^= 0x01;
    SetLastError(0);
    EXPECT_FALSE(unprotect(changed)) << r.what;
    EXPECT_EQ(GetLastError(), r.error) << r.what;
  }
  for (bytes garbage : {bytes{}, bytes{1, 2, 3}, to_bytes("not a protected blob at all, just text"),
                        bytes(blob->begin(), blob->end() - 20)}) {
    SetLastError(0);
    EXPECT_FALSE(unprotect(garbage));
    EXPECT_NE(GetLastError(), 0u);
  }
}

TEST_F(DataProtection, EntropyMustBeGivenAgain) {
  bytes salt = to_bytes("salt"), other = to_bytes("other");
  DATA_BLOB entropy = blob_of(salt), wrong = blob_of(other);
  auto blob = protect("salted", nullptr, &entropy);
  ASSERT_TRUE(blob);
  EXPECT_FALSE(unprotect(*blob));
  EXPECT_FALSE(unprotect(*blob, &wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_DATA));
  ASSERT_TRUE(unprotect(*blob, &entropy));
  EXPECT_EQ(unprotect(*blob, &entropy)->plain, "salted");
}

TEST_F(DataProtection, BadArgumentsAndInjectedFailures) {
  DATA_BLOB out{};
  bytes data = to_bytes("x");
  DATA_BLOB in = blob_of(data);
  DATA_BLOB broken{4, nullptr};
  SetLastError(0);
  EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_FALSE(CryptProtectData(&broken, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_FALSE(CryptUnprotectData(&broken, nullptr, nullptr, nullptr, nullptr, 0, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  platform::driver::fail("CryptProtectData", ERROR_ACCESS_DENIED, 1);
  EXPECT_FALSE(protect("x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  auto blob = protect("x");
  ASSERT_TRUE(blob);
  platform::driver::fail("CryptUnprotectData", ERROR_INVALID_DATA, 1);
  EXPECT_FALSE(unprotect(*blob));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_TRUE(unprotect(*blob));
}

TEST_F(DataProtection, DamagedKeyFileIsNeitherUsedNorReplaced) {
  const std::string path = platform::driver::data_protection_key_path();
  qv_test::write_file(path, "short");
  EXPECT_FALSE(protect("x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NTE_BAD_KEY_STATE));
  EXPECT_EQ(qv_test::read_file(path), "short");
}

TEST_F(DataProtection, FirstUseFromManyThreadsMakesOneKey) {
  constexpr int threads = 8;
  std::vector<std::optional<bytes>> blobs(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&blobs, t] { blobs[t] = protect("thread " + std::to_string(t)); });
  for (auto& w : workers) w.join();
  for (int t = 0; t < threads; ++t) {
    ASSERT_TRUE(blobs[t]);
    auto back = unprotect(*blobs[t]);
    ASSERT_TRUE(back) << "thread " << t;
    EXPECT_EQ(back->plain, "thread " + std::to_string(t));
  }
}

}  // namespace
