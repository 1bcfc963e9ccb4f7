// The session's names, the console session, input idle time and the token.
#include <gtest/gtest.h>

#include <string>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

using Session = qv_test::sandboxed_test;

TEST_F(Session, NamesReportSizesAsTheSystemDoes) {
  platform::driver::set_user_name("alice");
  wchar_t buffer[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  EXPECT_EQ(GetUserNameW(buffer, &size), 1);  // exactly 1
  EXPECT_EQ(std::wstring(buffer), L"alice");
  EXPECT_EQ(size, 6u);  // with the zero
  size = 5;
  EXPECT_EQ(GetUserNameW(buffer, &size), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 6u);

  platform::driver::set_computer_name("DESK-42");
  size = MAX_COMPUTERNAME_LENGTH + 1;
  EXPECT_TRUE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, 7u);  // without the zero
  size = 3;
  EXPECT_FALSE(GetComputerNameW(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 8u);
}

TEST_F(Session, TheConsoleSessionsUserComesFromTheTerminalServicesCalls) {
  platform::driver::set_session(2, "bob");
  platform::driver::set_console_session(2);
  ASSERT_EQ(WTSGetActiveConsoleSessionId(), 2u);
  LPWSTR user = nullptr;
  DWORD bytes = 0;
  ASSERT_TRUE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, 2, WTSUserName, &user, &bytes));
  EXPECT_EQ(std::wstring(user), L"bob");
  EXPECT_EQ(bytes, 8u);  // UTF-16 bytes with the zero
  WTSFreeMemory(user);

  platform::driver::set_console_session(WTS_NO_CONSOLE_SESSION);
  EXPECT_FALSE(WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(), WTSUserName,
                                           &user, &bytes));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(user, nullptr);
}

TEST_F(Session, LastInputIsATickCountAndWantsItsSize) {
  platform::driver::freeze_tick_count(5'000'000);
  LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(info.dwTime, 5'000'000u);  // input just now by default
  platform::driver::set_last_input_tick(4'998'500);
  ASSERT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(info.dwTime, 4'998'500u);
  info.cbSize = 4;
  EXPECT_FALSE(GetLastInputInfo(&info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Session, ElevationAndAdministratorsMembershipFollowTheToken) {
  using platform::driver::token_elevation;
  struct case_ {
    token_elevation elevation;
    bool administrator;
    TOKEN_ELEVATION_TYPE type;
    BOOL member;
  };
  PSID admins = nullptr;
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0,
                                       0, 0, 0, &admins));
  for (const auto& c : std::vector<case_>{{token_elevation::default_token, false, TokenElevationTypeDefault, FALSE},
                                          {token_elevation::default_token, true, TokenElevationTypeDefault, TRUE},
                                          {token_elevation::limited, true, TokenElevationTypeLimited, FALSE},
                                          {token_elevation::full, true, TokenElevationTypeFull, TRUE}}) {
    platform::driver::set_token(c.elevation, c.administrator);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION_TYPE type{};
    DWORD length = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenElevationType, &type, 1, &length));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, sizeof(type));
    ASSERT_TRUE(GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &length));
    EXPECT_EQ(type, c.type);
    BOOL member = 7;
    // The process token is a primary token: the call wants an impersonation token.
    EXPECT_FALSE(CheckTokenMembership(token, admins, &member));
    EXPECT_EQ(GetLastError(), ERROR_NO_IMPERSONATION_TOKEN);
    ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
    EXPECT_EQ(member, c.member);
    CloseHandle(token);
  }
  FreeSid(admins);
}

}  // namespace
