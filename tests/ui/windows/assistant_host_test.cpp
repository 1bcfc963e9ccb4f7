// The assistant's web view as the shell hosts it over the fake engine, held
// and stepped: creation in order, the page-data script in place before the
// first document, one initialisation, scripts in order and only in the
// page, one page-data registration whatever the order of completions, the
// page kept from leaving or opening windows, and the liveness ping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/paths.h"
#include "support/eventually.h"
#include "ui/ui.h"
#include "ui/windows/detail/assistant_fixture.h"

namespace {

namespace driver = platform::driver;
using testing::ElementsAre;
using testing::IsEmpty;

class AssistantHost : public qv_test::assistant_test {};

TEST_F(AssistantHost, IsCreatedInOrderAndFirstNavigatesOnceThePageDataScriptIsRegistered) {
  driver::hold_web_view_deliveries();
  make_shell();
  const auto environments = driver::web_view_environments();
  ASSERT_EQ(environments.size(), 1u);
  EXPECT_FALSE(environments[0].browser_folder) << "the installed runtime";
  EXPECT_EQ(environments[0].user_data_folder, util::utf8_to_wide(data_directory()));
  EXPECT_EQ(driver::web_view_count(), 0u);

  // Environment, then controller: the web view is set up, nothing navigated.
  ASSERT_TRUE(driver::release_web_view_delivery());
  driver::pump_messages();
  ASSERT_TRUE(driver::release_web_view_delivery());
  driver::pump_messages();
  ASSERT_EQ(driver::web_view_count(), 1u);
  auto record = view();
  EXPECT_TRUE(record.settings.scripts);
  EXPECT_TRUE(record.settings.script_dialogs);
  EXPECT_TRUE(record.settings.web_messages);
  EXPECT_TRUE(record.background_set);
  EXPECT_EQ(record.background.R, 253);
  ASSERT_EQ(record.scripts.size(), 2u) << "the resize acknowledgement, then the page data";
  EXPECT_NE(record.scripts[0].text.find(L"resize_frame_ready"), std::wstring::npos);
  EXPECT_NE(record.scripts[1].text.find(L"QVDATA"), std::wstring::npos);
  EXPECT_THAT(record.navigations, IsEmpty()) << "the page-data registration has not completed";
  EXPECT_TRUE(shell->webview_ready);
  EXPECT_FALSE(shell->initialized);

  // Everything else arrives: the first document already has the key.
  while (driver::release_web_view_deliveries() > 0) driver::pump_messages();
  record = view();
  ASSERT_FALSE(record.navigations.empty());
  EXPECT_EQ(record.navigations[0].uri, page_url());
  const auto top = top_document();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->uri, page_url());
  ASSERT_EQ(top->scripts_at_creation.size(), 2u);
  EXPECT_NE(top->scripts_at_creation[1].find(L"data-key-of-the-shell-tests"), std::wstring::npos);
  EXPECT_TRUE(shell->initialized) << "the periodic step runs all its steps";
  EXPECT_FALSE(qv_test::log_contains("marking the UI initialized without the page"));

  // A second completed navigation does not initialise again; queued
  // scripts reach the page in their order.
  shell->reload_assistant_window();
  driver::release_web_view_deliveries();
  driver::pump_messages();
  qv::ui::send_javascript("QVX.client.first();");
  qv::ui::send_javascript("QVX.client.second();");
  driver::hold_web_view_deliveries(false);
  run_steps();
  const auto ran = top_document()->scripts_executed;
  const auto first = std::find(ran.begin(), ran.end(), L"QVX.client.first();");
  const auto second = std::find(ran.begin(), ran.end(), L"QVX.client.second();");
  ASSERT_NE(first, ran.end());
  ASSERT_NE(second, ran.end());
  EXPECT_LT(first, second);
}

TEST_F(AssistantHost, ARegistrationThatCannotBeIssuedNavigatesAtOnce) {
  driver::fail("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", E_FAIL);
  open_page();
  ASSERT_FALSE(view().navigations.empty());
  EXPECT_EQ(view().navigations[0].uri, page_url());
  EXPECT_TRUE(shell->initialized);
}

TEST_F(AssistantHost, SignOutAndSignInLeaveOnePageDataScriptWithTheCurrentKey) {
  struct {
    const char* name;
    bool overlapping;  // the next registration starts before the last completed
  } cases[] = {{"one after another", false}, {"overlapping", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.data_key.set("data-key-of-the-shell-tests");
    reopen_page();
    driver::hold_web_view_deliveries(c.overlapping);
    cfg.data_key.set("");  // signed out
    shell->install_key_injection_script();
    if (!c.overlapping) {
      driver::pump_messages();
      ASSERT_EQ(live_page_data_scripts().size(), 1u);
      EXPECT_NE(live_page_data_scripts()[0].find(L"atHostPage?null:null"), std::wstring::npos);
    }
    cfg.data_key.set("the-new-key");  // signed in again
    shell->install_key_injection_script();
    driver::hold_web_view_deliveries(false);
    while (driver::release_web_view_deliveries() > 0) driver::pump_messages();
    driver::pump_messages();
    const auto live = live_page_data_scripts();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_NE(live[0].find(L"atHostPage?\"the-new-key\":null"), std::wstring::npos);
    EXPECT_FALSE(shell->key_script_registering);
  }
}

TEST_F(AssistantHost, ThePageCannotLeaveForAnotherSiteOrOpenWindowsTheBrowserOpensThemInstead) {
  open_page();
  const std::size_t documents = driver::web_view_documents().size();
  ASSERT_TRUE(driver::page_navigates(L"https://elsewhere.example/steal?x=1", true));
  ASSERT_TRUE(driver::page_opens_window(L"https://news.example/story"));
  ASSERT_TRUE(driver::page_opens_window(L"file:///C:/Windows/win.ini"));
  ASSERT_TRUE(driver::page_navigates(L"javascript:alert(1)"));
  driver::pump_messages();
  const auto record = view();
  const auto& last = record.navigations.back();
  EXPECT_TRUE(last.cancelled);
  EXPECT_TRUE(record.navigations[record.navigations.size() - 2].cancelled);
  ASSERT_EQ(record.window_requests.size(), 2u);
  EXPECT_TRUE(record.window_requests[0].handled);
  EXPECT_TRUE(record.window_requests[1].handled);
  EXPECT_THAT(opened(), ElementsAre(L"https://elsewhere.example/steal?x=1", L"https://news.example/story"));
  // No document was made there, so the page-data script never ran there.
  EXPECT_EQ(driver::web_view_documents().size(), documents);
  EXPECT_EQ(top_document()->uri, page_url());
}

TEST_F(AssistantHost, ScriptsForThePageAreNotRunInTheErrorPage) {
  open_page();
  shell->show_load_error_page();
  driver::pump_messages();
  const auto top = top_document();
  ASSERT_TRUE(top);
  EXPECT_NE(top->html.find(L"Unable to download Assistant content"), std::wstring::npos);
  shell->send_javascript_to_assistant_webview("QVX.client.secret();");
  EXPECT_THAT(top_document()->scripts_executed, IsEmpty());
  EXPECT_FALSE(view().navigations.back().cancelled) << "the host's own error page shows";
}

TEST_F(AssistantHost, APingNotAnsweredPongRefreshesTheCacheAndAFailedRefreshShowsTheErrorPage) {
  cfg.account_key.set("account-key-of-the-shell-tests");
  struct {
    const char* name;
    bool answer_null;  // else the ping fails
    bool refresh_fails;
  } cases[] = {{"null, refreshed", true, false}, {"failed, refresh failed", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reopen_page();
    if (c.answer_null)
      driver::answer_web_view_script(L"QVX.client.ping()", L"null");
    else
      driver::fail_web_view_script(L"QVX.client.ping()", E_FAIL);
    if (c.refresh_fails) fake.queue(qv_fake::operation::cache_qvx_assistant_html, qv_fake::reply::text(500, "down"));
    const std::size_t downloads = fake.request_count(qv_fake::operation::cache_qvx_assistant_html);
    shell->assistant_ready = true;
    shell->ping_webview();
    driver::pump_messages();
    EXPECT_FALSE(shell->assistant_ready);
    // The refresh runs on a worker; a later step shows how it went.
    ASSERT_TRUE(qv_test::eventually([&] {
      run_steps(1);
      return !shell->page_refresh.busy();
    }));
    EXPECT_EQ(fake.request_count(qv_fake::operation::cache_qvx_assistant_html), downloads + 1);
    const auto top = top_document();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->html.find(L"Unable to download") != std::wstring::npos, c.refresh_fails);
  }
}

TEST_F(AssistantHost, SignedOutAFailedPingPutsTheBuiltInPageBackInsteadOfTheErrorPage) {
  cfg.data_key.set("");
  open_page();
  driver::answer_web_view_script(L"QVX.client.ping()", L"null");
  shell->assistant_ready = true;
  shell->ping_webview();
  driver::pump_messages();
  ASSERT_TRUE(qv_test::eventually([&] {
    run_steps(1);
    return !shell->page_refresh.busy();
  }));
  EXPECT_EQ(fake.request_count(qv_fake::operation::cache_qvx_assistant_html), 0u);
  run_steps();  // the queued reload
  EXPECT_EQ(top_document()->uri, page_url());
  EXPECT_TRUE(qv_test::log_contains("not signed in; the built-in page replaces the cached one"));
}

TEST_F(AssistantHost, NoControllerStillLetsTheInterfaceRunItsSteps) {
  driver::fail_web_view_step(driver::web_view_step::controller, E_FAIL);
  open_page();
  EXPECT_EQ(driver::web_view_count(), 0u);
  EXPECT_FALSE(shell->webview_ready);
  EXPECT_TRUE(shell->initialized);
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS, "[windows_ui]ASSISTANT: controller is nullptr"));
}

}  // namespace
