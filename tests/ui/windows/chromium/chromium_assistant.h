// The client's own assistant host over a real headless Chromium, with the
// built-in page written to the page cache as start-up writes it: the shell
// is made by open(), after the test has set the client's state up. Waits run
// the periodic step and pump the thread's messages with no time passing.
//
// With QUORVEL_ASSISTANT_SHOTS naming a folder, shoot(name) saves the page
// as shown into <folder>/<name>.png (README: "Pictures of the assistant").
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/webview2_callback.h"
#include "support/eventually.h"
#include "ui/webview_cache_manager.h"
#include "ui/windows/detail/assistant_fixture.h"

namespace qv_test {

class chromium_assistant_test : public assistant_test {
 protected:
  bool first_show_reloads = false;

  void SetUp() override {
    if (!platform::driver::chromium_binary())
      GTEST_SKIP() << "headless Chromium (Debian's chromium-headless-shell) is not installed; "
                      "the Chromium assistant tests need it";
    // Two monitors, the second at 144 DPI, for the move to a new scale.
    platform::driver::set_monitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96},
                                    {RECT{1920, 0, 4800, 1620}, RECT{1920, 0, 4800, 1560}, 144}});
    ASSERT_TRUE(platform::driver::use_chromium_web_view_engine());
  }

  // As start-up does: the page cache holds the built-in page; the shell is
  // made and its page posts ready.
  void open() {
    WebviewCacheManager::writeBundledAssistantFiles();
    make_shell();
    // The first showing's reload and cache refresh are tested on their own
    // (first_show_reloads); elsewhere the page stays the one start-up
    // loaded from the cache.
    shell->reload_on_first_show = first_show_reloads;
    ASSERT_TRUE(until([&] { return shell->initialized && shell->assistant_ready; })) << "the page posted ready";
  }

  void TearDown() override {
    if (!shell) return assistant_test::TearDown();
    const std::vector<int> browsers = platform::driver::chromium_browser_processes();
    EXPECT_EQ(browsers.size(), 1u) << "one browser for the assistant's environment";
    // The page's ready started a pull for the page, which asks for the
    // interface object: it ends before that object goes.
    EXPECT_TRUE(until([&] { return !shell->bridge || shell->bridge->page_tasks_idle(); }));
    shell->join_assistant_threads();
    qv::ui::set_instance_for_tests(nullptr);
    shell = nullptr;
    EXPECT_TRUE(platform::driver::chromium_browser_processes().empty());
    for (const int pid : browsers) EXPECT_TRUE(kill(pid, 0) == -1 && errno == ESRCH) << "browser " << pid;
    assistant_test::TearDown();
  }

  // As the client's loop does, with no time passing: the periodic step
  // (which sends the queued scripts) and this thread's messages (where the
  // browser's completions and events arrive).
  bool until(const std::function<bool()>& condition) {
    return eventually([&] {
      shell->event_handler();
      platform::driver::pump_messages();
      return condition();
    });
  }

  // A script's JSON answer in the host's web view.
  std::string run(const std::string& script) {
    std::string answer = "(no answer)";
    bool done = false;
    auto handler = platform::callback<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT hr, LPCWSTR text) {
      answer = SUCCEEDED(hr) && text ? util::wide_to_utf8(text) : "(failed)";
      done = true;
      return S_OK;
    });
    EXPECT_EQ(shell->webViewWindow->ExecuteScript(util::utf8_to_wide(script).c_str(), handler.get()), S_OK);
    EXPECT_TRUE(until([&] { return done; }));
    return answer;
  }
  bool page_shows(const std::string& script, const std::string& answer) {
    return until([&] { return run(script) == answer; });
  }

  void show() {
    shell->show_assistant_window();
    platform::driver::pump_messages();
    ASSERT_TRUE(platform::driver::program_window_of(window())->visible);
  }

  // The page's controls a person can see, in page order, each as its id
  // with ":off" when it is disabled (JSON text).
  static std::string controls_script() {
    return "Array.from(document.querySelectorAll('button[id],select[id],input[id]'))"
           ".filter(function(e){return e.offsetParent!==null;})"
           ".map(function(e){return e.id+(e.disabled?':off':'');})";
  }
  testing::AssertionResult page_offers(const std::vector<std::string>& controls) {
    const std::string wanted = nlohmann::json(controls).dump();
    if (page_shows(controls_script(), wanted)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the page offers " << run(controls_script()) << ", not " << wanted;
  }
  // The page's ready pulls the user's state from the service: that pull and
  // what it queued are done.
  void settle() {
    ASSERT_TRUE(until([&] {
      if (shell->bridge && !shell->bridge->page_tasks_idle()) return false;
      std::lock_guard lock(shell->event_mutex);
      return shell->events.empty();
    }));
  }
  std::string text_of(const std::string& id) {
    return nlohmann::json::parse(run("document.getElementById('" + id + "').textContent")).get<std::string>();
  }

  // A real left click in the middle of the element; false when it is not
  // shown.
  bool click(const std::string& id) {
    // Where the element is once the page stops moving: a window still
    // growing moves nothing under the pointer, but its page may lay out
    // again, and the client's status and states, still arriving, change
    // the page's height.
    nlohmann::json centre;
    const bool settled = until([&] {
      if (shell->resize_pending) return false;
      // ...and has drawn it: the browser routes the pointer by what it drew.
      run("window.qvTestDrawn=false;requestAnimationFrame(function(){requestAnimationFrame(function(){"
          "window.qvTestDrawn=true;});});true");
      if (!page_shows("window.qvTestDrawn", "true")) return false;
      const nlohmann::json before = centre;
      centre = nlohmann::json::parse(run("(function(){var e=document.getElementById('" + id +
                                         "');if(!e||e.offsetParent===null)return null;"
                                         "var r=e.getBoundingClientRect();"
                                         "return [r.left + r.width / 2, r.top + r.height / 2];})()"));
      return centre.is_null() || centre == before;
    });
    if (!settled || !centre.is_array()) return false;
    return platform::driver::click_web_view(centre[0].get<double>(), centre[1].get<double>());
  }

  // The page as shown, saved when the environment asks for pictures.
  void shoot(const std::string& name) {
    const char* folder = std::getenv("QUORVEL_ASSISTANT_SHOTS");
    if (!folder || !*folder) return;
    // The window has followed the page's last size report: all of it shows.
    ASSERT_TRUE(until([&] {
      return !shell->resize_pending && run("document.documentElement.scrollHeight <= innerHeight") == "true";
    }));
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(platform::driver::save_web_view_screenshot(std::filesystem::path(folder) / (name + ".png"))) << name;
  }
};

}  // namespace qv_test
