// The client's own assistant host over a real headless Chromium, with the
// real built-in page from the page cache: the page's ready gets the client's
// version and status, the liveness ping is answered, the host's resize
// script lets the window follow the page at a new scale, the page-data key
// reaches the top document only, a real click on the page's pause control
// pauses and changes the tray icon, the page as shown is saved as a PNG,
// and no browser outlives the shell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/time_point.h"
#include "core/utf.h"
#include "core/version.h"
#include "platform/webview2_callback.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/account.h"
#include "ui/assistant_page_address.h"
#include "ui/bundled_assistant_files.h"
#include "ui/webview_cache_manager.h"
#include "ui/windows/chromium/chromium_assistant.h"

namespace {

namespace driver = platform::driver;
using nlohmann::json;

RECT client_of(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return r;
}

// A PNG's width and height, from its header; {0, 0} when it is none.
std::pair<unsigned, unsigned> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {be32(16), be32(20)};
}

class AssistantInChromium : public qv_test::chromium_assistant_test {
 protected:
  void SetUp() override {
    qv_test::chromium_assistant_test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    open();
  }
};

// The first showing as the client runs it: the page reloads, the ping is
// sent while that reload is under way, the cache is refreshed once.
class AssistantFirstShowingInChromium : public AssistantInChromium {
 protected:
  AssistantFirstShowingInChromium() { first_show_reloads = true; }
};

TEST_F(AssistantInChromium, ThePagesReadyGetsTheVersionAndStatusAndThePingIsAnsweredWithoutARefresh) {
  EXPECT_EQ(view().source, page_url());
  EXPECT_TRUE(
      page_shows("document.getElementById('version').textContent", json("Version " + std::string(qv::version)).dump()));
  ASSERT_TRUE(until([&] { return !cfg.status_message.get().empty(); }));
  EXPECT_TRUE(page_shows("document.getElementById('status').textContent", json(cfg.status_message.get()).dump()))
      << "the client's status in place of the page's own";
  EXPECT_TRUE(page_shows("[document.getElementById('sign-in').hidden, document.getElementById('sign-out').hidden]",
                         "[true,false]"))
      << "signed in, the page offers only to sign out";

  show();
  ASSERT_TRUE(until([&] { return qv_test::log_contains("[windows_ui:ping_webview]ASSISTANT: hr "); }));
  EXPECT_TRUE(qv_test::log_contains("result \"pong\""));
  EXPECT_FALSE(qv_test::log_contains("ping failed; refreshing the cached assistant"));
  EXPECT_EQ(fake.request_count(qv_fake::operation::cache_qvx_assistant_html), 0u);
}

TEST_F(AssistantFirstShowingInChromium, TheReloadAndThePingShowThePageAndTheCacheIsDownloadedOnce) {
  // The service's copy of the page is the built-in one.
  const auto page = qv::resources::bundled_assistant_page();
  fake.set_standing(qv_fake::operation::cache_qvx_assistant_html,
                    qv_fake::reply::text(200, std::string(page.begin(), page.end()), "text/html"));
  show();
  ASSERT_TRUE(until([&] { return qv_test::log_contains("[windows_ui:ping_webview]ASSISTANT: hr "); }));
  EXPECT_TRUE(qv_test::log_contains("result \"pong\""));
  shell->join_assistant_threads();
  ASSERT_TRUE(qv_test::log_contains("[windows_ui]ASSISTANT: first-show refresh succeeded"));
  // The page is shown and answers (whether or not the refresh's own reload
  // has come yet).
  EXPECT_TRUE(page_shows("QVX.client.ping()", "\"pong\""));
  EXPECT_EQ(view().source, page_url());
  EXPECT_FALSE(qv_test::log_contains("ping failed; refreshing the cached assistant"));
  EXPECT_EQ(fake.request_count(qv_fake::operation::cache_qvx_assistant_html), 1u) << "the first showing's refresh only";
}

TEST_F(AssistantInChromium, ThePageLeavingForADocumentNothingFetchesIsSeenAndTheHostsScriptsStayOutOfIt) {
  const std::string page = qv::assistant_page_url();
  for (const std::string leave : {"location = 'about:blank';",
                                  "location = URL.createObjectURL(new Blob(['<p>elsewhere</p>'], "
                                  "{type: 'text/html'}));"}) {
    SCOPED_TRACE(leave);
    const std::size_t mark = qv_test::log_lines().size();
    run(leave);
    ASSERT_TRUE(until([&] {
      const std::vector<std::string> lines = qv_test::log_lines();
      return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(), [](const std::string& line) {
        return line.find("[windows_ui]ASSISTANT: navigation away from the assistant page cancelled: ") !=
               std::string::npos;
      });
    })) << "the host's NavigationStarting saw it";
    // Whether the browser stopped it in time or not, the host's source names
    // the document shown, so the host's scripts reach the page only.
    const std::string shown = json::parse(run("location.href")).get<std::string>();
    EXPECT_EQ(util::wide_to_utf8(view().source), shown);
    qv::ui::send_javascript("window.hostScriptReached = true;");
    ASSERT_TRUE(until([&] {
      return qv_test::logged(LOG_USER_INTERFACE,
                             "[windows_ui:ASSISTANT]send_javascript_to_assistant_webview: "
                             "window.hostScriptReached = true;",
                             mark);
    }));
    EXPECT_EQ(run("window.hostScriptReached === true"), qv::is_address_of_page(shown, page) ? "true" : "false")
        << shown;
    // The page again, for the next case.
    shell->reload_assistant_window();
    ASSERT_TRUE(until([&] { return run("location.href") == json(page).dump() && view().source == page_url(); }));
  }
}

TEST_F(AssistantInChromium, AtANewScaleThePagesResizeAcknowledgementBringsTheWindowToItsNewSize) {
  show();
  ASSERT_TRUE(driver::move_window_to_monitor(window(), 1));
  ASSERT_TRUE(until([&] { return run("devicePixelRatio") == "1.5"; }));
  ASSERT_TRUE(until([&] { return !shell->resize_pending; }));
  const RECT before = client_of(window());

  // Opening the settings makes the page taller; the page says so, the web
  // view grows first and the window once the page has drawn at that size.
  const std::size_t mark = qv_test::log_lines().size();
  ASSERT_EQ(run("document.getElementById('toggle-settings').click(); true"), "true");
  ASSERT_TRUE(until([&] { return shell->resize_pending; })) << "the page's new height reached the host";
  ASSERT_TRUE(until([&] { return !shell->resize_pending; }));
  // No time passed: the page's acknowledgement committed, not the timer.
  EXPECT_FALSE(qv_test::logged(LOG_USER_INTERFACE,
                               "[windows_ui:assistant] resize ack timed out, committing pending size", mark));
  const RECT after = client_of(window());
  EXPECT_GT(after.bottom, before.bottom);
  const json page =
      json::parse(run("[Math.round(innerWidth * devicePixelRatio), "
                      "Math.round(innerHeight * devicePixelRatio)]"));
  EXPECT_EQ(page, json({after.right, after.bottom})) << "the page fills the window's client area";
  EXPECT_EQ(view().bounds.bottom, after.bottom);
}

TEST_F(AssistantInChromium, ThePageDataKeyIsInTheTopDocumentAndNotInAFrame) {
  EXPECT_EQ(run("window.QVDATA.analytic_api_key"), "\"data-key-of-the-shell-tests\"");
  ASSERT_EQ(run("(function(){var f=document.createElement('iframe');f.id='probe';f.srcdoc='<p>frame</p>';"
                "document.body.appendChild(f);return true;})()"),
            "true");
  ASSERT_TRUE(page_shows("document.getElementById('probe').contentDocument.readyState", "\"complete\""));
  EXPECT_EQ(run("(function(){var w=document.getElementById('probe').contentWindow;w.QVDATA={};"
                "return [w.QVDATA.analytic_api_key, w.QVDATA.ui_sounds_on];})()"),
            "[null,true]")
      << "the frame ran the page-data script and was given no key";
}

TEST_F(AssistantInChromium, AClickOnThePagesPauseControlPausesAndTheTrayIconShowsIt) {
  show();
  ASSERT_TRUE(icon());
  EXPECT_EQ(icon()->icon, 108);
  ASSERT_EQ(cfg.paused_until.get(), 0);
  ASSERT_TRUE(page_shows("document.getElementById('pause').offsetParent !== null", "true"));
  ASSERT_TRUE(click("pause"));
  ASSERT_TRUE(until([&] { return cfg.paused_until.get() > qv::now(); })) << "the page's pause reached the settings";
  EXPECT_LE(cfg.paused_until.get(), qv::now() + qv::minutes(15)) << "the page's first choice: 15 minutes";
  EXPECT_TRUE(until([&] { return icon() && icon()->icon == 109; })) << "the paused icon";
  EXPECT_TRUE(page_shows("document.getElementById('unpause').offsetParent !== null", "true"))
      << "the page shows the pause";
}

TEST_F(AssistantInChromium, ThePagesCheckForUpdatesComparesTheVersionsAndTellsThePage) {
  const json current = {{"current_client_version",
                         {{"major", qv::own_client_version().major},
                          {"minor", qv::own_client_version().minor},
                          {"revision", qv::own_client_version().revision},
                          {"build", qv::own_client_version().build}}}};
  fake.queue(qv_fake::operation::get_released_client_version, qv_fake::reply::json(200, current.dump()));
  ASSERT_EQ(run("document.getElementById('check-version').click(); true"), "true");
  EXPECT_TRUE(page_shows("document.getElementById('notice').textContent", "\"Quorvel is up to date.\""))
      << "the page's \"Checking for updates\" is answered";
  EXPECT_EQ(fake.request_count(qv_fake::operation::get_released_client_version), 1u);
  EXPECT_EQ(fake.request_count(qv_fake::operation::download_file), 0u) << "nothing installed when current";
  EXPECT_TRUE(driver::created_processes().empty());
}

TEST_F(AssistantInChromium, TheScreenshotIsThePageAtItsShownSize) {
  show();
  ASSERT_TRUE(until([&] { return !shell->resize_pending; }));
  const auto png = std::filesystem::path(box.root()) / "assistant.png";
  ASSERT_TRUE(driver::save_web_view_screenshot(png));
  const std::string bytes = qv_test::read_file(png.string());
  const RECT client = client_of(window());
  EXPECT_EQ(png_size(bytes), std::make_pair(static_cast<unsigned>(client.right), static_cast<unsigned>(client.bottom)));
  EXPECT_GT(bytes.size(), 1000u) << "a page, not an empty picture";
}

}  // namespace
