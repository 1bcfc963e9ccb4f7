// The troubleshooting window's support text: its lines, the account key's
// hint, the focus-session line, credentials kept out, the rebuild every 4th
// tick and the support page it is handed to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/time_point.h"
#include "core/version.h"
#include "platform/driver.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/focus_manager.h"
#include "ui/troubleshooting_support_text.h"
#include "ui/ui.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Monday 2026-03-02 12:00:00 UTC; the sandbox's zone is UTC.
constexpr qv::time_point noon = 1'772'452'800LL * qv::ticks_per_second;

class SupportText : public qv_test::sandboxed_test {
 protected:
  SupportText() : shell(qv_test::recording_ui::install()), cfg(config::instance()) {
    FocusManager::instance().resetForTests();
    platform::driver::freeze_clock(platform::driver::file_time{platform::driver::ticks{noon}});
    cfg.status_message.set("Last sent at 11:55 AM");
    cfg.last_successful_send.set(noon - qv::minutes(5));
    cfg.app_started_at.set(noon - qv::hours(4));
    cfg.daemon_started_at.set(noon - qv::hours(4) + qv::seconds(5));
    cfg.last_scan_at.set(noon - qv::seconds(1));
    cfg.last_push_at.set(noon - qv::minutes(3));
    cfg.last_pull_at.set(noon - qv::minutes(2));
    cfg.os_username.set("ada");
    cfg.computer_name.set("ADA-PC");
    cfg.account_key.set("a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6");
    cfg.data_key.set("data-key-0123456789");
    cfg.feature_channel.set(1);
    cfg.platform_version.set("10.0.19045");
    cfg.url_source.set("chrome.exe: websocket");
  }
  ~SupportText() override {
    FocusManager::instance().resetForTests();
    platform::driver::unfreeze_clock();
    qv::ui::set_instance_for_tests(nullptr);
  }

  static void focus_session(int state_type, std::optional<qv::time_point> end, std::vector<std::string> blocked) {
    FocusManager& focus = FocusManager::instance();
    std::lock_guard lock(focus.mutex);
    focus.state_type = state_type;
    focus.start_time = noon - qv::minutes(5);
    focus.end_time = end;
    focus.block_list = std::move(blocked);
  }

  qv_test::recording_ui& shell;
  config& cfg;
};

TEST_F(SupportText, HoldsEachLineInOrder) {
  focus_session(2, noon + qv::minutes(25), {"news.example", "games.exe", "chat.example"});
  shell.build_help_info();
  const std::string version = qv::version;
  EXPECT_THAT(shell.first_arguments_of("set_help_info_text"),
              ElementsAre("Current Status: Last sent at 11:55 AM\r\n"
                          "Last Successful Send: 2026-Mar-02 11:55:00 (00:05:00)\r\n"
                          "Application Running Since: 2026-Mar-02 08:00:00 (04:00:00) current: 2026-Mar-02 12:00:00\r\n"
                          "Application Information: " +
                          version +
                          " ev: 2026-Mar-02 08:00:05 sc: 2026-Mar-02 11:59:59\r\n"
                          "Thread Information:  ps: 2026-Mar-02 11:57:00 pl: 2026-Mar-02 11:58:00\r\n"
                          "User Information: ada@ADA-PC : 4c5d6\r\n"
                          "Feature Channel: beta\r\n"
                          "Focus Session Information: (Enabled) with 3 blocked items until: 2026-Mar-02 12:25:00\r\n"
                          "Platform Version: 10.0.19045\r\n"
                          "URL Source: chrome.exe: websocket\r\n"));
}

TEST_F(SupportText, UnsetTimesNoBrowserAndEachKindOfSession) {
  cfg.last_successful_send.set(invalid_time());
  cfg.url_source.set("");
  struct row {
    int state_type;
    std::optional<qv::time_point> end;
    std::size_t blocked;
    const char* line;
  };
  const row rows[] = {
      {0, std::nullopt, 0, "Focus Session Information: (Disabled)\r\n"},
      {2, std::nullopt, 0, "Focus Session Information: (Enabled)\r\n"},  // a timer without an end
      {1, noon + qv::minutes(10), 2,
       "Focus Session Information: (Disabled) with 2 blocked items until: 2026-Mar-02 12:10:00\r\n"},
  };
  for (const row& r : rows) {
    FocusManager::session_facts session;
    session.state_type = r.state_type;
    session.end_time = r.end;
    const std::string text = qv::support_text(cfg, {session, r.blocked}, noon);
    EXPECT_THAT(text, HasSubstr(r.line));
    EXPECT_THAT(text, HasSubstr("Last Successful Send: Invalid Time ("));
    EXPECT_THAT(text, HasSubstr("\r\nURL Source: no browser seen yet\r\n"));
  }
}

// A client that has not sent since it was set up reads its unset time back
// from the file as a second before 1970; the text rebuilt every few ticks
// shows it as unset and logs nothing.
TEST_F(SupportText, AnUnsetTimeReadBackFromTheFileIsShownWithoutALogLine) {
  cfg.last_successful_send.set(invalid_time());
  cfg.save();
  ASSERT_TRUE(cfg.load_from_disk(config::file_path()));
  ASSERT_LT(cfg.last_successful_send.get(), invalid_time()) << "the file's unset form";
  shell.initialized = true;
  shell.help_visible = true;
  for (int tick = 0; tick < 12; ++tick) shell.event_handler();
  const auto texts = shell.first_arguments_of("set_help_info_text");
  ASSERT_FALSE(texts.empty());
  EXPECT_THAT(texts.back(), HasSubstr("Last Successful Send: Invalid Time ("));
  EXPECT_FALSE(qv_test::log_contains("localtime failed"));
}

TEST_F(SupportText, AccountKeyHintCountsAndCutsWholeCharacters) {
  struct row {
    std::string key;
    std::string hint;
  };
  const row rows[] = {
      {"", "unset"},
      {"0123456789", "unset"},                        // 10 characters
      {"0123456789a", "6789a"},                       // 11
      {"a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6", "4c5d6"},  // 32
      // 10 characters in 20 bytes: counted as characters, not bytes.
      {"\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\xD0\xB8\xD0\xB9", "unset"},
      // 11 characters in 22 bytes; the last five are of two, two, three,
      // four and one bytes, each kept whole.
      {"abcdef\xD0\xBA\xD0\xBB\xE2\x82\xAC\xF0\x9F\x94\x91z", "\xD0\xBA\xD0\xBB\xE2\x82\xAC\xF0\x9F\x94\x91z"},
  };
  for (const row& r : rows) EXPECT_EQ(qv::account_key_hint(r.key), r.hint) << r.key;
}

TEST_F(SupportText, FeatureChannelNames) {
  for (const auto& [channel, name] : std::vector<std::pair<std::int32_t, std::string>>{
           {0, "stable"}, {1, "beta"}, {2, "alpha"}, {3, "stable"}, {-1, "stable"}}) {
    cfg.feature_channel.set(channel);
    EXPECT_THAT(qv::support_text(cfg, {}, noon), HasSubstr("\r\nFeature Channel: " + name + "\r\n")) << channel;
  }
}

TEST_F(SupportText, HoldsNoCredential) {
  cfg.proxy_password_hash.set("proxy-secret-pw");
  cfg.enterprise_team_key.set("team-key-4711");
  cfg.status_message.set("refused data-key-0123456789 and a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6 via proxy-secret-pw");
  cfg.url_source.set("chrome.exe: team-key-4711");
  const std::string text = qv::support_text(cfg, {}, noon);
  EXPECT_THAT(text, HasSubstr("Current Status: refused [redacted] and [redacted] via [redacted]\r\n"));
  EXPECT_THAT(text, HasSubstr("URL Source: chrome.exe: [redacted]\r\n"));
  EXPECT_THAT(text, HasSubstr("User Information: ada@ADA-PC : 4c5d6\r\n"));
  for (const char* secret :
       {"data-key-0123456789", "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6", "proxy-secret-pw", "team-key-4711"})
    EXPECT_THAT(text, Not(HasSubstr(secret)));
}

TEST_F(SupportText, RebuiltWhileShownAtTheFirstTickThenEveryFourthAndAtOnceWhenShownAgain) {
  shell.initialized = true;
  // Hidden from start-up on ticks 1-6, shown on 7-15, hidden on 16-20, shown on 21-22.
  std::vector<std::size_t> built_at;
  for (std::size_t tick = 1; tick <= 22; ++tick) {
    shell.help_visible = (tick >= 7 && tick <= 15) || tick >= 21;
    const std::size_t before = shell.count("set_help_info_text");
    cfg.platform_version.set("10.0." + std::to_string(tick));
    shell.event_handler();
    if (shell.count("set_help_info_text") > before) built_at.push_back(tick);
  }
  EXPECT_THAT(built_at, ElementsAre(7u, 11u, 15u, 21u));
  // Each build reads the settings of its own tick.
  const auto texts = shell.first_arguments_of("set_help_info_text");
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_THAT(texts[1], HasSubstr("\r\nPlatform Version: 10.0.11\r\n"));
}

TEST_F(SupportText, SupportPageGetsTheTextEscapedOnce) {
  cfg.url.set("quorvel.example");
  shell.open_support_page("Current Status: a&b=c#d 100%\r\nURL Source: x");
  EXPECT_THAT(shell.first_arguments_of("ux_open_url"),
              ElementsAre("https://quorvel.example/quickhelp?support_info="
                          "Current%20Status%3A%20a%26b%3Dc%23d%20100%25%0D%0AURL%20Source%3A%20x&src=client"));
}

}  // namespace
