// The DDE client calls against the driver's servers, and the ANSI code page
// their text replies come in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/driver.h"
#include "platform/windows.h"
#include "support/sandbox.h"

namespace {

HDDEDATA CALLBACK_nothing(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

class Dde : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    ASSERT_EQ(reply.size(), 35u);
    platform::driver::add_dde_server(
        {.service = "opera", .topic = "WWW_GetWindowInfo", .items = {{"sURL", reply + std::string(1, '\0')}}});
    ASSERT_EQ(DdeInitializeW(&instance, CALLBACK_nothing, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
    ASSERT_NE(instance, 0u);
  }
  void TearDown() override {
    if (instance) DdeUninitialize(instance);
  }
  HSZ text(const wchar_t* value) { return DdeCreateStringHandleW(instance, value, CP_WINUNICODE); }

  const std::string reply = "\"https://example.com/\",\"Example\",\"\"";  // 35 bytes

  DWORD instance = 0;
};

TEST_F(Dde, ARequestAnswersTheServersBytesInANewDataHandle) {
  HSZ service = text(L"Opera"), topic = text(L"www_getwindowinfo"), item = text(L"sURL");
  HCONV conversation = DdeConnect(instance, service, topic, nullptr);
  ASSERT_NE(conversation, nullptr);
  DWORD result = 7;
  HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, 5000, &result);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(DdeGetData(data, nullptr, 0, 0), 36u);
  char buffer[256] = {};
  EXPECT_EQ(DdeGetData(data, reinterpret_cast<LPBYTE>(buffer), 255, 0), 36u);
  EXPECT_EQ(std::string(buffer), reply);
  EXPECT_EQ(DdeGetData(data, reinterpret_cast<LPBYTE>(buffer), 5, 1), 5u);
  EXPECT_EQ(std::string(buffer, 5), "https");
  EXPECT_EQ(DdeGetData(data, reinterpret_cast<LPBYTE>(buffer), 5, 36), 0u);  // nothing past the end
  EXPECT_EQ(DdeGetData(data, reinterpret_cast<LPBYTE>(buffer), 5, 37), 0u);

  const auto requests = platform::driver::dde_requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].item, L"surl");
  EXPECT_EQ(requests[0].format, CF_TEXT);
  EXPECT_EQ(requests[0].type, XTYP_REQUEST);
  EXPECT_EQ(requests[0].timeout, 5000u);

  EXPECT_EQ(DdeFreeDataHandle(data), TRUE);
  EXPECT_EQ(DdeFreeDataHandle(data), FALSE);
  EXPECT_EQ(DdeDisconnect(conversation), TRUE);
  for (HSZ handle : {service, topic, item}) EXPECT_EQ(DdeFreeStringHandle(instance, handle), TRUE);
  EXPECT_EQ(platform::driver::open_dde_objects(), 1u);  // the instance
  EXPECT_EQ(DdeUninitialize(std::exchange(instance, 0)), TRUE);
  EXPECT_EQ(platform::driver::open_dde_objects(), 0u);
  EXPECT_EQ(platform::driver::dde_objects_left_to_uninitialize(), 0u);
}

TEST_F(Dde, FailuresAnswerTheirErrorThroughTheInstance) {
  HSZ topic = text(L"WWW_GetWindowInfo"), item = text(L"sURL");
  // No server for the service.
  HSZ other = text(L"firefox");
  EXPECT_EQ(DdeConnect(instance, other, topic, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_NO_CONV_ESTABLISHED);
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_NO_ERROR);  // read once

  HSZ service = text(L"opera");
  HCONV conversation = DdeConnect(instance, service, topic, nullptr);
  ASSERT_NE(conversation, nullptr);
  struct row {
    const char* what;
    HSZ item;
    UINT format;
    UINT type;
    DWORD timeout;
    UINT error;
  };
  HSZ missing = text(L"sTitle");
  const row rows[] = {
      {"no such item", missing, CF_TEXT, XTYP_REQUEST, 5000, DMLERR_NOTPROCESSED},
      {"another format", item, CF_UNICODETEXT, XTYP_REQUEST, 5000, DMLERR_NOTPROCESSED},
      {"not a request", item, CF_TEXT, XTYP_POKE, 5000, DMLERR_NOTPROCESSED},
      {"no item", nullptr, CF_TEXT, XTYP_REQUEST, 5000, DMLERR_INVALIDPARAMETER},
      {"asynchronous", item, CF_TEXT, XTYP_REQUEST, TIMEOUT_ASYNC, DMLERR_INVALIDPARAMETER},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(DdeClientTransaction(nullptr, 0, conversation, r.item, r.format, r.type, r.timeout, nullptr), nullptr);
    EXPECT_EQ(DdeGetLastError(instance), r.error);
  }

  // A slow server times out without any wait.
  platform::driver::add_dde_server(
      {.service = "opera", .topic = "WWW_GetWindowInfo", .items = {{"sURL", "x"}}, .reply_ms = 6000});
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_DATAACKTIMEOUT);
  platform::driver::remove_dde_server("OPERA", "www_getwindowinfo");
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_SERVER_DIED);

  // Handles of another instance or none are refused.
  DWORD second = 0;
  ASSERT_EQ(DdeInitializeW(&second, CALLBACK_nothing, APPCMD_CLIENTONLY, 0), DMLERR_NO_ERROR);
  EXPECT_EQ(DdeFreeStringHandle(second, item), FALSE);
  EXPECT_EQ(DdeGetLastError(second), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeConnect(second, service, topic, nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(second), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeUninitialize(second), TRUE);
  EXPECT_EQ(DdeUninitialize(second), FALSE);
  EXPECT_EQ(DdeGetLastError(second), DMLERR_INVALIDPARAMETER);

  // What the client leaves is freed by DdeUninitialize, and counted.
  EXPECT_EQ(DdeUninitialize(std::exchange(instance, 0)), TRUE);
  EXPECT_EQ(platform::driver::dde_objects_left_to_uninitialize(), 6u);  // five strings, one conversation
  EXPECT_EQ(platform::driver::open_dde_objects(), 0u);
}

TEST_F(Dde, InitialisationAndStringHandlesCheckTheirArguments) {
  DWORD fresh = 0;
  EXPECT_EQ(DdeInitializeW(nullptr, CALLBACK_nothing, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeInitializeW(&fresh, nullptr, APPCMD_CLIENTONLY, 0), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeInitializeW(&fresh, CALLBACK_nothing, APPCMD_CLIENTONLY, 1), DMLERR_INVALIDPARAMETER);
  fresh = 0x7777;
  EXPECT_EQ(DdeInitializeW(&fresh, CALLBACK_nothing, APPCMD_CLIENTONLY, 0), DMLERR_DLL_USAGE);

  EXPECT_EQ(DdeCreateStringHandleW(0x7777, L"x", CP_WINUNICODE), nullptr);
  EXPECT_EQ(DdeCreateStringHandleW(instance, nullptr, CP_WINUNICODE), nullptr);
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeCreateStringHandleW(instance, L"x", CP_WINANSI), nullptr);
  EXPECT_EQ(DdeGetLastError(instance), DMLERR_INVALIDPARAMETER);
  EXPECT_EQ(DdeCreateStringHandleW(instance, std::wstring(256, L'a').c_str(), 0), nullptr);
  HSZ longest = DdeCreateStringHandleW(instance, std::wstring(255, L'a').c_str(), 0);
  EXPECT_NE(longest, nullptr);
  EXPECT_EQ(DdeFreeStringHandle(instance, longest), TRUE);
}

TEST_F(Dde, EveryCallCanBeMadeToFail) {
  HSZ service = text(L"opera"), topic = text(L"WWW_GetWindowInfo"), item = text(L"sURL");
  HCONV conversation = DdeConnect(instance, service, topic, nullptr);
  HDDEDATA data = DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
  ASSERT_NE(data, nullptr);
  char buffer[8];
  DWORD spare = 0;
  struct row {
    const char* call;
    std::function<bool()> failed;  // true when the call reported a failure
  };
  const std::vector<row> rows = {
      {"DdeInitializeW", [&] { return DdeInitializeW(&(spare = 0), CALLBACK_nothing, 0, 0) == DMLERR_SYS_ERROR; }},
      {"DdeCreateStringHandleW", [&] { return !text(L"x"); }},
      {"DdeConnect", [&] { return !DdeConnect(instance, service, topic, nullptr); }},
      {"DdeClientTransaction",
       [&] { return !DdeClientTransaction(nullptr, 0, conversation, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr); }},
      {"DdeGetData", [&] { return DdeGetData(data, reinterpret_cast<LPBYTE>(buffer), 8, 0) == 0; }},
      {"DdeFreeDataHandle", [&] { return !DdeFreeDataHandle(data); }},
      {"DdeFreeStringHandle", [&] { return !DdeFreeStringHandle(instance, item); }},
      {"DdeDisconnect", [&] { return !DdeDisconnect(conversation); }},
      {"DdeUninitialize", [&] { return !DdeUninitialize(instance); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    platform::driver::fail(r.call, DMLERR_SYS_ERROR, 1);
    EXPECT_TRUE(r.failed());
    if (std::string(r.call) != "DdeInitializeW") {
      EXPECT_EQ(DdeGetLastError(instance), DMLERR_SYS_ERROR);
    }
  }
  EXPECT_EQ(DdeFreeDataHandle(data), TRUE);  // the failed frees kept their objects
  EXPECT_EQ(DdeDisconnect(conversation), TRUE);
  for (HSZ handle : {service, topic, item}) EXPECT_EQ(DdeFreeStringHandle(instance, handle), TRUE);
}

TEST(CodePages, NarrowTextBecomesUtf16InTheAnsiCodePage) {
  qv_test::sandbox box;
  EXPECT_EQ(GetACP(), CP_UTF8);
  wchar_t wide[16] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xC3\xA9", 5, wide, 16), 4);
  EXPECT_EQ(std::wstring(wide, 4), L"caf\u00E9");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "caf\xE9", 4, wide, 16), 4);  // ill-formed: U+FFFD
  EXPECT_EQ(wide[3], L'\xFFFD');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "caf\xE9", 4, wide, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, wide, 16), 1);  // a real U+FFFD

  platform::driver::set_ansi_code_page(1252);
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "caf\xE9 \x80\x96", -1, wide, 16), 8);
  EXPECT_EQ(std::wstring(wide), L"caf\u00E9 \u20AC\u2013");  // -1 counts and writes the zero
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0), 3);

  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", 3, wide, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0x1, "abc", 3, wide, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

}  // namespace
