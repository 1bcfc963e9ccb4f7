// Code signatures the driver gives files, checked with WinVerifyTrust, and
// the signer's name from its certificate.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

std::wstring wide(const std::string& path) {
  std::wstring out;
  for (char c : path) out += static_cast<wchar_t>(c == '/' ? '\\' : c);
  return out;
}

struct verdict {
  LONG status;
  std::optional<std::wstring> signer;
};

// One verification as a caller makes it: verify, read the signer, close.
verdict verify(const std::string& path, HANDLE file = nullptr) {
  const std::wstring name = wide(path);
  WINTRUST_FILE_INFO info{sizeof info, name.c_str(), file, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  verdict out{WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data), std::nullopt};
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
  EXPECT_NE(provider, nullptr);
  if (CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0)) {
    CRYPT_PROVIDER_CERT* certificate = WTHelperGetProvCertFromChain(signer, 0);
    EXPECT_NE(certificate, nullptr);
    const DWORD units = CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
    std::wstring text(units, L'\0');
    EXPECT_EQ(CertGetNameStringW(certificate->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text.data(), units),
              units);
    text.resize(units - 1);
    out.signer = text;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  EXPECT_EQ(WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data), 0);
  EXPECT_EQ(data.hWVTStateData, nullptr);
  return out;
}

using CodeSigning = qv_test::sandboxed_test;

TEST_F(CodeSigning, OnlyAnUnchangedSignedFileIsTrustedAndNamesItsSigner) {
  const std::string program = "MZ the program";
  const std::string signed_program = platform::driver::sign_code(program, "Quorvel Inc.");
  std::string changed = signed_program;
  changed[3] = 'X';
  struct {
    const char* name;
    std::string bytes;
    LONG status;
    std::optional<std::wstring> signer;
  } cases[] = {
      {"signed", signed_program, 0, L"Quorvel Inc."},
      {"signed by another", platform::driver::sign_code(program, "Someone Else Ltd"), 0, L"Someone Else Ltd"},
      {"not signed", program, TRUST_E_NOSIGNATURE, std::nullopt},
      {"changed after signing", changed, TRUST_E_BAD_DIGEST, std::nullopt},
      {"cut short", signed_program.substr(1), TRUST_E_BAD_DIGEST, std::nullopt},
      {"bytes added after the signature", signed_program + "MZ", TRUST_E_NOSIGNATURE, std::nullopt},
      {"empty", "", TRUST_E_NOSIGNATURE, std::nullopt},
  };
  const std::string path = box.root() + "/setup.exe";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::write_file(path, c.bytes);
    const verdict by_path = verify(path);
    EXPECT_EQ(by_path.status, c.status);
    EXPECT_EQ(by_path.signer, c.signer);
    // Through an open handle the same bytes are checked.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const verdict by_handle = verify(path, file);
    EXPECT_EQ(by_handle.status, c.status);
    EXPECT_EQ(by_handle.signer, c.signer);
    EXPECT_TRUE(CloseHandle(file));
  }
  EXPECT_EQ(verify(box.root() + "/missing.exe").status, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(platform::driver::open_handles(), 0u);
}

TEST_F(CodeSigning, NamesAreCutToTheBufferAndTheIssuerIsTheAuthority) {
  const std::string path = box.root() + "/setup.exe";
  qv_test::write_file(path, platform::driver::sign_code("MZ", "Quorvel Inc."));
  const std::wstring name = wide(path);
  WINTRUST_FILE_INFO info{sizeof info, name.c_str(), nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  ASSERT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
  EXPECT_EQ(platform::driver::open_handles(), 1u);  // the state, until closed
  PCCERT_CONTEXT certificate =
      WTHelperGetProvCertFromChain(
          WTHelperGetProvSignerFromChain(WTHelperProvDataFromStateData(data.hWVTStateData), 0, FALSE, 0), 0)
          ->pCert;
  EXPECT_EQ(WTHelperGetProvSignerFromChain(WTHelperProvDataFromStateData(data.hWVTStateData), 1, FALSE, 0), nullptr);
  EXPECT_EQ(WTHelperGetProvSignerFromChain(WTHelperProvDataFromStateData(data.hWVTStateData), 0, TRUE, 0), nullptr);

  wchar_t small[5];
  EXPECT_EQ(CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, small, 5), 5u);
  EXPECT_EQ(std::wstring(small), L"Quor");
  wchar_t buffer[64];
  char common_name[] = "2.5.4.3";
  EXPECT_EQ(CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, common_name, buffer, 64), 13u);
  EXPECT_EQ(std::wstring(buffer), L"Quorvel Inc.");
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr, buffer, 64);
  EXPECT_EQ(std::wstring(buffer), L"Stand-in Code Signing Authority");
  EXPECT_EQ(CertGetNameStringW(certificate, 1 /* e-mail */, 0, nullptr, buffer, 64), 1u);
  EXPECT_EQ(std::wstring(buffer), L"");

  data.dwStateAction = WTD_STATEACTION_CLOSE;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
  EXPECT_EQ(platform::driver::open_handles(), 0u);

  GUID other = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  other.Data1 ^= 1;
  data.dwStateAction = WTD_STATEACTION_IGNORE;
  EXPECT_EQ(WinVerifyTrust(nullptr, &other, &data), TRUST_E_PROVIDER_UNKNOWN);
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
  EXPECT_EQ(platform::driver::open_handles(), 0u);  // no state without VERIFY
}

}  // namespace
