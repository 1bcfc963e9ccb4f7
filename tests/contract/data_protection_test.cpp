// Per-user data protection: what goes in comes out, with its description and
// entropy, and a changed blob does not open.
#include <string>

#include "contract.h"

namespace {

using ContractDataProtection = contract::contract_test;

DATA_BLOB blob_of(std::string& bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
}

std::string bytes_of(const DATA_BLOB& blob) {
  return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
}

TEST_F(ContractDataProtection, ARoundTripGivesTheBytesAndTheDescription) {
  for (std::string secret : {std::string("account key 0123456789abcdef"), std::string("a\0b\xFF", 4)}) {
    DATA_BLOB in = blob_of(secret);
    DATA_BLOB sealed{};
    ASSERT_TRUE(CryptProtectData(&in, L"quorvel", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed));
    EXPECT_EQ(bytes_of(sealed).find(secret), std::string::npos);  // not in the clear
    DATA_BLOB out{};
    LPWSTR description = nullptr;
    ASSERT_TRUE(CryptUnprotectData(&sealed, &description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_EQ(bytes_of(out), secret);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(std::wstring(description), L"quorvel");
    LocalFree(description);
    LocalFree(out.pbData);
    LocalFree(sealed.pbData);
  }
}

TEST_F(ContractDataProtection, EntropyMustBeGivenAgain) {
  std::string secret = "proxy password";
  std::string salt = "entropy";
  DATA_BLOB in = blob_of(secret);
  DATA_BLOB entropy = blob_of(salt);
  DATA_BLOB sealed{};
  ASSERT_TRUE(CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed));
  DATA_BLOB out{};
  EXPECT_FALSE(CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  ASSERT_TRUE(CryptUnprotectData(&sealed, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  EXPECT_EQ(bytes_of(out), secret);
  LocalFree(out.pbData);
  LocalFree(sealed.pbData);
}

TEST_F(ContractDataProtection, AChangedOrCutBlobDoesNotOpen) {
  std::string secret = "data key 0123456789";
  DATA_BLOB in = blob_of(secret);
  DATA_BLOB sealed{};
  ASSERT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed));
  std::string changed = bytes_of(sealed);
  changed[changed.size() - 1] = static_cast<char>(changed[changed.size() - 1] ^ 0x01);
  std::string cut = bytes_of(sealed).substr(0, sealed.cbData / 2);
  for (std::string* damaged : {&changed, &cut}) {
    DATA_BLOB broken = blob_of(*damaged);
    DATA_BLOB out{};
    SetLastError(0);
    EXPECT_FALSE(CryptUnprotectData(&broken, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_NE(GetLastError(), 0u);
  }
  LocalFree(sealed.pbData);
}

}  // namespace
