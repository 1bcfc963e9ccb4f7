// The web view over a real headless Chromium: the built-in assistant page
// posts and answers as the client expects, registered scripts run where the
// page-data script must (the top document, not its frames), size and scale
// reach the page, a real mouse click reaches the page's controls, the page's
// own navigations and windows reach the handlers, and no browser outlives
// its web view.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/paths.h"
#include "core/windows/com_ptr.h"
#include "platform/detail/recording_window.h"
#include "platform/detail/wide.h"
#include "platform/driver.h"
#include "platform/webview2.h"
#include "platform/webview2_callback.h"
#include "platform/windows.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "ui/assistant_page_address.h"
#include "ui/page_data_script.h"
#include "ui/webview_cache_manager.h"

namespace {

namespace driver = platform::driver;
using nlohmann::json;
using platform::callback;
using platform::detail::units_to_utf8;
using platform::detail::utf8_to_units;

std::string take(LPWSTR text) {
  std::string out = text ? units_to_utf8(text) : "(null)";
  CoTaskMemFree(text);
  return out;
}

struct received {
  std::string source;
  json message;
};

class ChromiumWebView : public qv_test::sandboxed_test {
 protected:
  void SetUp() override {
    if (!driver::chromium_binary())
      GTEST_SKIP() << "headless Chromium (Debian's chromium-headless-shell) is not installed; "
                      "the Chromium web-view tests need it";
    ASSERT_TRUE(driver::use_chromium_web_view_engine());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    parent = qv_test::make_recording_window(L"Assistant");
    open();
  }

  void TearDown() override {
    if (controller) controller->Close();
    web_view.reset();
    controller.reset();
    environment.reset();
    const auto browsers = driver::chromium_browser_processes();
    driver::reset_desktop();
    // Each browser was ended and reaped, its helpers with it.
    for (const int pid : browsers) EXPECT_TRUE(kill(pid, 0) == -1 && errno == ESRCH) << "browser " << pid;
  }

  // Waits, pumping this thread's messages, as the client's loop would.
  bool pumped_until(const std::function<bool()>& condition) {
    return qv_test::eventually([&] {
      driver::pump_messages();
      return condition();
    });
  }

  void open() {
    const std::wstring folder = utf8_to_units(box.root() + "/browser");
    HRESULT made = E_FAIL;
    auto on_environment = callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](HRESULT hr, ICoreWebView2Environment* env) {
          made = hr;
          if (env) env->QueryInterface(IID_ICoreWebView2Environment, environment.put_void());
          return S_OK;
        });
    ASSERT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), nullptr, on_environment.get()), S_OK);
    ASSERT_TRUE(pumped_until([&] { return environment.get() != nullptr || made != E_FAIL; }));
    ASSERT_TRUE(environment);
    auto on_controller = callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [&](HRESULT hr, ICoreWebView2Controller* c) {
          EXPECT_EQ(hr, S_OK);
          if (c) c->QueryInterface(IID_ICoreWebView2Controller, controller.put_void());
          return S_OK;
        });
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent, on_controller.get()), S_OK);
    ASSERT_TRUE(pumped_until([&] { return controller.get() != nullptr; }));
    ASSERT_EQ(controller->get_CoreWebView2(web_view.put()), S_OK);
    ASSERT_EQ(controller->put_Bounds(RECT{0, 0, 360, 640}), S_OK);

    auto on_message = callback<ICoreWebView2WebMessageReceivedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          LPWSTR source = nullptr;
          LPWSTR text = nullptr;
          args->get_Source(&source);
          args->get_WebMessageAsJson(&text);
          const std::string from = take(source);
          messages.push_back({from, json::parse(take(text), nullptr, false)});
          return S_OK;
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_WebMessageReceived(on_message.get(), &token), S_OK);
    auto on_completed = callback<ICoreWebView2NavigationCompletedEventHandler>(
        [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          BOOL success = FALSE;
          args->get_IsSuccess(&success);
          COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
          args->get_WebErrorStatus(&status);
          completions.push_back(success != FALSE);
          statuses.push_back(status);
          return S_OK;
        });
    ASSERT_EQ(web_view->add_NavigationCompleted(on_completed.get(), &token), S_OK);
  }

  void add_script(const std::string& script) {
    bool done = false;
    auto handler = callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([&](HRESULT hr, LPCWSTR) {
      EXPECT_EQ(hr, S_OK);
      done = true;
      return S_OK;
    });
    ASSERT_EQ(web_view->AddScriptToExecuteOnDocumentCreated(utf8_to_units(script).c_str(), handler.get()), S_OK);
    ASSERT_TRUE(pumped_until([&] { return done; }));
  }

  void navigate(const std::string& uri) {
    const std::size_t before = completions.size();
    ASSERT_EQ(web_view->Navigate(utf8_to_units(uri).c_str()), S_OK);
    ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
    ASSERT_TRUE(completions.back()) << uri;
  }

  // ExecuteScript's JSON text.
  std::string run(const std::string& script) {
    std::string answer = "(no answer)";
    bool done = false;
    auto handler = callback<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT hr, LPCWSTR json_text) {
      answer = SUCCEEDED(hr) && json_text ? units_to_utf8(json_text) : "(failed)";
      done = true;
      return S_OK;
    });
    EXPECT_EQ(web_view->ExecuteScript(utf8_to_units(script).c_str(), handler.get()), S_OK);
    EXPECT_TRUE(pumped_until([&] { return done; }));
    return answer;
  }

  // The built-in page from the page cache, with the page-data script.
  std::string open_built_in_page() {
    WebviewCacheManager::writeBundledAssistantFiles();
    const std::string page = qv::assistant_page_url();
    add_script(qv::page_data_script("data-key-1", true, page));
    navigate(page);
    return page;
  }

  // Each navigation start's address goes to `starting`; with `cancel`, each
  // is cancelled.
  void record_starting(bool cancel = false) {
    auto on_starting = callback<ICoreWebView2NavigationStartingEventHandler>(
        [this, cancel](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          LPWSTR uri = nullptr;
          args->get_Uri(&uri);
          starting.push_back(take(uri));
          if (cancel) args->put_Cancel(TRUE);
          return S_OK;
        });
    EventRegistrationToken token{};
    ASSERT_EQ(web_view->add_NavigationStarting(on_starting.get(), &token), S_OK);
  }

  const received* message_with_event(const std::string& event) {
    for (const auto& m : messages)
      if (m.message.is_object() && m.message.value("event", "") == event) return &m;
    return nullptr;
  }

  HWND parent = nullptr;
  com_ptr<ICoreWebView2Environment> environment;
  com_ptr<ICoreWebView2Controller> controller;
  com_ptr<ICoreWebView2> web_view;
  std::vector<received> messages;
  std::vector<bool> completions;
  std::vector<COREWEBVIEW2_WEB_ERROR_STATUS> statuses;
  std::vector<std::string> starting;
};

// Page states as the client sends them: signed in and logging, or paused.
constexpr const char* logging_state = R"({"signed_in":true,"pause":true,"pause_enabled":true,"quit":true,)"
                                      R"("quit_enabled":true,"sign_out":true,"sign_out_enabled":true})";
constexpr const char* paused_state = R"({"signed_in":true,"unpause":true,"quit":true,"quit_enabled":true})";

// The first pixel of a PNG (RGB or RGBA, 8 bits): whatever the row's filter,
// the first pixel of the first row is stored as it is.
std::vector<int> first_pixel(const std::string& png) {
  std::string compressed;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[i]); };
    const std::size_t length =
        (std::size_t{byte(at)} << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    if (png.compare(at + 4, 4, "IDAT") == 0) compressed += png.substr(at + 8, length);
    at += 12 + length;
  }
  unsigned char raw[5] = {};
  z_stream stream{};
  inflateInit(&stream);
  stream.next_in = reinterpret_cast<unsigned char*>(compressed.data());
  stream.avail_in = static_cast<unsigned>(compressed.size());
  stream.next_out = raw;
  stream.avail_out = sizeof raw;
  inflate(&stream, Z_SYNC_FLUSH);
  inflateEnd(&stream);
  return {raw[1], raw[2], raw[3]};
}

TEST_F(ChromiumWebView, BuiltInPagePostsReadyFromItsAddressAndAnswersTheClientsScripts) {
  const std::string page = open_built_in_page();
  ASSERT_TRUE(pumped_until([&] { return message_with_event("assistant_ready") != nullptr; }));
  EXPECT_EQ(message_with_event("assistant_ready")->source, page);

  EXPECT_EQ(run("QVX.client.ping()"), "\"pong\"");
  EXPECT_EQ(run("({a: [1, 'two'], b: null})"), R"({"a":[1,"two"],"b":null})");
  EXPECT_EQ(run("undefined"), "null");
  EXPECT_EQ(run("alert('nobody answers'); 'after'"), "\"after\"");
  EXPECT_EQ(run("throw new Error('no')"), "null");

  run("QVX.client.clientVersion(\"3.4.2.5\");");
  run("QVX.client.dataStatus(\"Logging your activity\");");
  // The page offers what the client's page state allows.
  run(std::string("QVX.client.setPageState(") + paused_state + ");");
  run(R"(QVX.client.setLoggingState({"next_schedule_start":null,"next_schedule_stop":null,)"
      R"("paused_until":4102444800000,"schedule_override_until":null,"state":"paused"});)");
  run(R"(QVX.client.timerTick({"display":"12:34","kind":"focus_session","percentComplete":50.0,)"
      R"("secondsRemaining":754,"secondsSinceStart":746});)");
  EXPECT_EQ(run("document.getElementById('version').textContent"), "\"Version 3.4.2.5\"");
  EXPECT_EQ(run("document.getElementById('status').textContent"), "\"Logging your activity\"");
  EXPECT_EQ(run("document.getElementById('unpause').offsetParent !== null"), "true");
  EXPECT_EQ(run("document.getElementById('timer').textContent"), "\"12:34\"");
  run(std::string("QVX.client.setPageState(") + logging_state + ");");
  EXPECT_EQ(run("document.getElementById('pause').offsetParent !== null"), "true");
  // The page's icons are the built-in font's, loaded next to the page.
  EXPECT_TRUE(pumped_until([&] {
    return run("Array.from(document.fonts).some(function(f){return f.family.indexOf('QvIcons')>=0&&"
               "f.status==='loaded';})") == "true";
  }));
}

TEST_F(ChromiumWebView, PageDataKeyReachesTheTopDocumentOnlyAndFramesPostNothing) {
  // A page at the cached page's address with a frame in it.
  WebviewCacheManager::writeBundledAssistantFiles();
  {
    std::ofstream(qvx_html_path(), std::ios::trunc)
        << "<!doctype html><body><iframe srcdoc=\"<script>chrome.webview.postMessage({event:'from_frame'})"
           "</script>\"></iframe><script>window.QVDATA={};chrome.webview.postMessage({event:'from_top'});"
           "</script></body>";
  }
  const std::string page = qv::assistant_page_url();
  add_script(qv::page_data_script("data-key-1", true, page));
  navigate(page);
  EXPECT_EQ(run("window.QVDATA.analytic_api_key"), "\"data-key-1\"");
  EXPECT_EQ(run("(function(){var f=document.querySelector('iframe').contentWindow;f.QVDATA={};"
                "return [f.QVDATA.analytic_api_key, f.QVDATA.ui_sounds_on];})()"),
            "[null,true]");

  ASSERT_TRUE(pumped_until([&] {
    const auto record = driver::web_view();
    return record && record->messages_received.size() >= 2 && message_with_event("from_top");
  }));
  EXPECT_EQ(message_with_event("from_top")->source, page);
  EXPECT_EQ(message_with_event("from_frame"), nullptr);
  bool frame_seen = false;
  const auto record = driver::web_view();
  for (const auto& m : record->messages_received)
    if (m.json.find(L"from_frame") != std::wstring::npos) {
      frame_seen = true;
      EXPECT_FALSE(m.delivered);
      EXPECT_EQ(m.source, L"about:srcdoc");
    }
  EXPECT_TRUE(frame_seen);
}

TEST_F(ChromiumWebView, ResizeIsAcknowledgedAtTheNewSizeAndScale) {
  // As the host's resize script does: the page's size in device pixels.
  add_script(
      "window.addEventListener('resize',function(){chrome.webview.postMessage({event:'resize_frame_ready',"
      "width:Math.round(innerWidth*devicePixelRatio),height:Math.round(innerHeight*devicePixelRatio)});});");
  open_built_in_page();
  com_ptr<ICoreWebView2Controller3> scaled;
  ASSERT_EQ(controller->QueryInterface(IID_ICoreWebView2Controller3, scaled.put_void()), S_OK);
  ASSERT_EQ(scaled->put_RasterizationScale(1.5), S_OK);
  ASSERT_EQ(controller->put_Bounds(RECT{0, 0, 480, 720}), S_OK);
  ASSERT_TRUE(pumped_until([&] {
    for (const auto& m : messages)
      if (m.message.value("event", "") == "resize_frame_ready" && m.message.value("width", 0) == 480 &&
          m.message.value("height", 0) == 720)
        return true;
    return false;
  }));
  EXPECT_EQ(run("devicePixelRatio"), "1.5");
  EXPECT_EQ(run("innerWidth"), "320");

  // A screenshot is the page at its device size.
  const auto png = std::filesystem::path(box.root()) / "assistant.png";
  ASSERT_TRUE(driver::save_web_view_screenshot(png));
  std::ifstream in(png, std::ios::binary);
  std::string head(24, '\0');
  in.read(head.data(), 24);
  ASSERT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
           (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
  };
  EXPECT_EQ(be32(16), 480u);
  EXPECT_EQ(be32(20), 720u);
}

TEST_F(ChromiumWebView, ARealClickOnThePauseControlPostsThePause) {
  open_built_in_page();
  ASSERT_TRUE(pumped_until([&] { return message_with_event("assistant_ready") != nullptr; }));
  run(std::string("QVX.client.setPageState(") + logging_state + ");");
  // The control just shown is drawn before the pointer is sent to it.
  run("window.drawn=false;requestAnimationFrame(function(){requestAnimationFrame(function(){window.drawn=true;});});");
  ASSERT_TRUE(pumped_until([&] { return run("window.drawn") == "true"; }));
  run("document.getElementById('pause-duration').value = '30';");
  const json box_of =
      json::parse(run("(function(){var r=document.getElementById('pause').getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2];})()"));
  ASSERT_TRUE(driver::click_web_view(box_of[0].get<double>(), box_of[1].get<double>()));
  ASSERT_TRUE(pumped_until([&] { return message_with_event("pause") != nullptr; }));
  EXPECT_EQ(message_with_event("pause")->message, json({{"event", "pause"}, {"duration", 30}}));
}

TEST_F(ChromiumWebView, ThePagesOwnNavigationsAndWindowsReachTheHandlers) {
  open_built_in_page();
  record_starting(true);  // as the host keeps the page in the window
  std::vector<std::string> windows;
  auto on_window = callback<ICoreWebView2NewWindowRequestedEventHandler>(
      [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        windows.push_back(take(uri));
        args->put_Handled(TRUE);
        return S_OK;
      });
  EventRegistrationToken token{};
  ASSERT_EQ(web_view->add_NewWindowRequested(on_window.get(), &token), S_OK);

  const std::size_t before = completions.size();
  run("location.href = 'https://away.example/elsewhere';");
  ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
  EXPECT_EQ(starting, std::vector<std::string>{"https://away.example/elsewhere"});
  EXPECT_FALSE(completions.back());
  // Cancelled: the page stays.
  EXPECT_EQ(run("location.protocol"), "\"file:\"");

  run("window.open('https://popup.example/', '_blank');");
  ASSERT_TRUE(pumped_until([&] { return !windows.empty(); }));
  EXPECT_EQ(windows, std::vector<std::string>{"https://popup.example/"});
}

TEST_F(ChromiumWebView, ADocumentFromAStringShowsTheBackgroundColourWhereItDrawsNothing) {
  com_ptr<ICoreWebView2Controller2> coloured;
  ASSERT_EQ(controller->QueryInterface(IID_ICoreWebView2Controller2, coloured.put_void()), S_OK);
  ASSERT_EQ(coloured->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 10, 20, 200}), S_OK);
  const std::size_t before = completions.size();
  ASSERT_EQ(web_view->NavigateToString(L"<p id='made'>From a string</p>"), S_OK);
  ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
  ASSERT_TRUE(completions.back());
  EXPECT_EQ(run("document.getElementById('made').textContent"), "\"From a string\"");
  EXPECT_EQ(run("location.href"), "\"about:blank\"");

  const auto png = std::filesystem::path(box.root()) / "string.png";
  ASSERT_TRUE(driver::save_web_view_screenshot(png));
  EXPECT_EQ(first_pixel(qv_test::read_file(png.string())), (std::vector<int>{10, 20, 200}));
}

TEST_F(ChromiumWebView, AMissingFileIsAFailedNavigation) {
  const std::size_t before = completions.size();
  ASSERT_EQ(web_view->Navigate(utf8_to_units("file://" + box.root() + "/missing.html").c_str()), S_OK);
  ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
  EXPECT_FALSE(completions.back());
  EXPECT_EQ(statuses.back(), COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
}

TEST_F(ChromiumWebView, ANavigationThePageStartsAndNoHandlerCancelsLoads) {
  open_built_in_page();
  const std::string next = "file://" + box.root() + "/next.html";
  qv_test::write_file(box.root() + "/next.html", "<p id='next'>Next</p>");
  record_starting();
  const std::size_t before = completions.size();
  run("location.href = " + json(next).dump() + ";");
  ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
  EXPECT_TRUE(completions.back());
  EXPECT_EQ(starting, std::vector<std::string>{next});
  EXPECT_EQ(run("document.getElementById('next').textContent"), "\"Next\"");
}

TEST_F(ChromiumWebView, NavigationsThatNothingFetchesStartAsTheOthersDoAndTheSourceFollowsTheDocument) {
  open_built_in_page();
  record_starting();
  const auto source = [&] {
    LPWSTR uri = nullptr;
    EXPECT_EQ(web_view->get_Source(&uri), S_OK);
    return take(uri);
  };
  struct leaving {
    std::string script;
    std::string address_start;
  };
  for (const leaving& c : {leaving{"location = 'about:blank';", "about:blank"},
                           leaving{"location = URL.createObjectURL(new Blob(['<p id=\"made\">blob</p>'], "
                                   "{type: 'text/html'}));",
                                   "blob:"}}) {
    SCOPED_TRACE(c.script);
    starting.clear();
    const std::size_t before = completions.size();
    run(c.script);
    ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
    EXPECT_TRUE(completions.back());
    ASSERT_EQ(starting.size(), 1u);
    EXPECT_EQ(starting[0].rfind(c.address_start, 0), 0u) << starting[0];
    EXPECT_EQ(json(source()).dump(), run("location.href"));
    EXPECT_EQ(source().rfind(c.address_start, 0), 0u) << source();
    navigate(qv::assistant_page_url());
  }
  // A fragment moves the source too, within the same document.
  run("location.hash = 'settings';");
  EXPECT_TRUE(pumped_until([&] { return source() == qv::assistant_page_url() + "#settings"; })) << source();
}

TEST_F(ChromiumWebView, TheBrowsersSandboxIsTurnedOffOnlyWhereItCannotRunAsRoot) {
  const auto browsers = driver::chromium_browser_processes();
  ASSERT_EQ(browsers.size(), 1u);
  const std::string line = qv_test::read_file("/proc/" + std::to_string(browsers[0]) + "/cmdline");
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find('\0', at), line.size());
    arguments.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_FALSE(arguments.empty());
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--no-sandbox"), geteuid() == 0 ? 1 : 0);
}

TEST_F(ChromiumWebView, APageNavigationThatEndsWithNoDocumentCompletesCancelledAndLeavesThePageAndItsSource) {
  const std::string page = open_built_in_page();
  record_starting();
  // An external scheme's (handed to the system, no document) and one the
  // page stops itself.
  for (const std::string script : {"location = 'quorvel://activate?token=x';", "location = 'about:blank'; stop();"}) {
    SCOPED_TRACE(script);
    starting.clear();
    const std::size_t before = completions.size();
    run(script);
    ASSERT_TRUE(pumped_until([&] { return completions.size() > before; }));
    EXPECT_EQ(starting.size(), 1u);
    EXPECT_FALSE(completions.back());
    EXPECT_EQ(statuses.back(), COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) << "not a load that timed out";
    EXPECT_EQ(run("location.href"), json(page).dump());
    LPWSTR uri = nullptr;
    ASSERT_EQ(web_view->get_Source(&uri), S_OK);
    EXPECT_EQ(take(uri), page);
  }
}

TEST_F(ChromiumWebView, ReleasingTheWebViewAndItsEnvironmentEndsTheBrowser) {
  LPWSTR version = nullptr;
  ASSERT_EQ(environment->get_BrowserVersionString(&version), S_OK);
  const std::string reported = take(version);
  EXPECT_NE(reported, "131.0.2903.112");  // the fake's
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(reported[0]))) << reported;

  const auto browsers = driver::chromium_browser_processes();
  ASSERT_EQ(browsers.size(), 1u);
  ASSERT_EQ(controller->Close(), S_OK);
  // The environment's object still holds the browser.
  EXPECT_EQ(driver::chromium_browser_processes(), browsers);
  web_view.reset();
  controller.reset();
  environment.reset();
  EXPECT_TRUE(driver::chromium_browser_processes().empty());
  EXPECT_TRUE(kill(browsers[0], 0) == -1 && errno == ESRCH);
}

TEST(ChromiumWebViewChoice, TheEnvironmentVariableChoosesTheBrowserUntilItIsGone) {
  qv_test::sandbox box;
  if (!driver::chromium_binary()) GTEST_SKIP() << "headless Chromium (chromium-headless-shell) is not installed";
  const auto version = [] {
    LPWSTR text = nullptr;
    EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &text), S_OK);
    return take(text);
  };
  setenv("QUORVEL_WEB_VIEW_ENGINE", "chromium", 1);
  driver::reset_desktop();
  const std::string chosen = version();
  unsetenv("QUORVEL_WEB_VIEW_ENGINE");
  driver::reset_desktop();
  EXPECT_NE(chosen, "131.0.2903.112");
  EXPECT_EQ(version(), "131.0.2903.112");
}

}  // namespace
