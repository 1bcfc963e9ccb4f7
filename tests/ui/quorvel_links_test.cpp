// quorvel:// links carried out through the interface object: the three
// forms, the sign-in link's token and its error lines, against the fake
// service where a link signs in. No line shows a link's query.
#include "ui/quorvel_links.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/ui_event.h"
#include "support/eventually.h"
#include "support/recording_ui.h"
#include "support/service_fixture.h"
#include "tracking/windows/windows_daemon.h"
#include "ui/ui.h"

namespace {

using qv_fake::operation;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr log_level every_level = static_cast<log_level>(~0u);

class QuorvelLinks : public qv_test::service_test {
 protected:
  QuorvelLinks() : shell(qv_test::recording_ui::install()) {
    cfg.debug_log_level.set(every_level);
    cfg.account_key.set("");
    cfg.data_key.set("");
  }
  ~QuorvelLinks() override {
    qv::windows_daemon::set_instance_for_tests(nullptr);
    qv::ui::set_instance_for_tests(nullptr);
  }

  std::vector<int> drain_events() {
    std::vector<int> types;
    for (ui_event e = shell.pop_event(); e.type != UI_EVENT_NONE; e = shell.pop_event()) types.push_back(e.type);
    return types;
  }
  // The messages of the LOG_ERRORS lines from `since` on, where every line
  // of the links is written.
  static std::vector<std::string> messages_since(std::size_t since) {
    std::vector<std::string> messages;
    const std::vector<std::string> lines = qv_test::log_lines();
    for (std::size_t i = since; i < lines.size(); ++i) {
      const std::size_t level_start = lines[i].find(':') + 1;
      const std::size_t level_end = lines[i].find(':', level_start);
      if (lines[i].substr(level_start, level_end - level_start) == "2")
        messages.push_back(lines[i].substr(level_end + 1));
    }
    return messages;
  }

  config& cfg = config::instance();
  qv_test::recording_ui& shell;
};

TEST_F(QuorvelLinks, EachFormIsABeginningAfterTheSchemeAndEverythingElseIsNoLink) {
  struct row {
    std::string link;
    bool recognised;
    std::vector<int> events;
    std::vector<std::string> lines;
  };
  const std::vector<row> rows = {
      {"quorvel://assistant/open", true, {UI_EVENT_OPEN_ASSISTANT}, {}},
      {"quorvel://assistant/open/anything?more=1", true, {UI_EVENT_OPEN_ASSISTANT}, {}},
      {"quorvel://assistant/focus", true, {UI_EVENT_OPEN_FOCUS_SESSION}, {}},
      {"quorvel://assistant/focus-session", true, {UI_EVENT_OPEN_FOCUS_SESSION}, {}},
      {"quorvel://assistant", false, {}, {}},
      {"quorvel://", false, {}, {}},
      {"Quorvel://assistant/open",
       false,
       {},
       {"handle_quorvel_uri error: could not find `quorvel://`. uri: "
        "Quorvel://assistant/open"}},
      {" quorvel://assistant/open",
       false,
       {},
       {"handle_quorvel_uri error: could not find `quorvel://`. uri:  "
        "quorvel://assistant/open"}},
      {"xquorvel://activate?token=tok-aa81c3",
       false,
       {},
       {"handle_quorvel_uri error: could not find `quorvel://`. "
        "uri: xquorvel://activate"}},
  };
  qv_test::note_secret("tok-aa81c3");
  for (const row& r : rows) {
    const std::size_t before = qv_test::log_lines().size();
    EXPECT_EQ(handle_quorvel_uri(r.link), r.recognised) << r.link;
    EXPECT_EQ(drain_events(), r.events) << r.link;
    EXPECT_EQ(messages_since(before), r.lines) << r.link;
  }
  EXPECT_EQ(fake.request_count(operation::activate_with_token), 0u);
}

TEST_F(QuorvelLinks, TheTokenIsTheFirstTokenParameterOfAWellFormedSignInLink) {
  struct row {
    std::string link;
    std::string token;
    std::vector<std::string> lines;  // after "activation: about to parse url. url: <link without query>"
  };
  const std::string pair_error = "activation error: param_pair does not include a key and value. url: ";
  const std::vector<row> rows = {
      {"quorvel://activate?token=abc123", "abc123", {"activation: successfully parsed activation token."}},
      {"quorvel://activate/?src=web&token=abc123", "abc123", {"activation: successfully parsed activation token."}},
      {"quorvel://activate?token=first&token=second", "first", {"activation: successfully parsed activation token."}},
      {"quorvel://activate?token&token=b",
       "b",
       {pair_error + "activate", "activation: successfully parsed activation token."}},
      {"quorvel://activate/?token=a=b&&token=c",
       "c",
       {pair_error + "activate/", pair_error + "activate/", "activation: successfully parsed activation token."}},
      {"quorvel://activate?token=", "", {"activation: successfully parsed activation token."}},
      {"quorvel://activate?src=web&", "", {pair_error + "activate"}},
      {"quorvel://activatex?token=abc", "", {"activation error: path is not equal to `activate`. url: activatex"}},
      {"quorvel://activate//?token=abc", "", {"activation error: path is not equal to `activate`. url: activate//"}},
      {"quorvel://activate", "", {"activation error: could not find `?`. url: activate"}},
      {"https://web.example/activate?token=abc",
       "",
       {"activation error: could not find `quorvel://`. url: https://web.example/activate"}},
  };
  for (const row& r : rows) {
    const std::size_t before = qv_test::log_lines().size();
    EXPECT_EQ(parse_activation_token(r.link), r.token) << r.link;
    std::vector<std::string> expected = {"activation: about to parse url. url: " + r.link.substr(0, r.link.find('?'))};
    expected.insert(expected.end(), r.lines.begin(), r.lines.end());
    EXPECT_EQ(messages_since(before), expected) << r.link;
  }
}

TEST_F(QuorvelLinks, ASignInLinkSignsInWithItsTokenWhichNoLineShows) {
  const std::string token = "link-token-5be07a";
  qv_test::note_secret(token);
  shell.confirm_answer = true;
  EXPECT_TRUE(handle_quorvel_uri("quorvel://activate/?token=" + token + "&src=web"));
  // The interface's ticks carry the sign-in on as the service answers.
  ASSERT_TRUE(qv_test::eventually([&] {
    shell.take_link_sign_in_step();
    return !shell.link_sign_in_under_way();
  }));
  EXPECT_EQ(shell.count("show_confirm_box"), 1u);

  const auto sign_ins = fake.requests(operation::activate_with_token);
  ASSERT_EQ(sign_ins.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sign_ins[0].body).at("token").get<std::string>(), token);
  EXPECT_EQ(cfg.account_key.get(), qv_fake::default_account_key);
  EXPECT_EQ(cfg.data_key.get(), qv_fake::default_data_key);
  EXPECT_EQ(shell.count("on_activated"), 1u);
}

TEST_F(QuorvelLinks, ASignInLinkThatYieldsNoTokenSignsNothingInYetIsRecognised) {
  for (const std::string link : {"quorvel://activatex?token=tok-77c1e0",
                                 "quorvel://activate?token=", "quorvel://activate?token", "quorvel://activate"})
    EXPECT_TRUE(handle_quorvel_uri(link)) << link;
  EXPECT_EQ(fake.request_count(operation::activate_with_token), 0u);
  EXPECT_EQ(cfg.account_key.get(), "");
  EXPECT_THAT(drain_events(), IsEmpty());
}

TEST_F(QuorvelLinks, ALinkThatFailsIsLoggedAndNeverThrownToItsCaller) {
  // No interface object, and no shell to make one.
  qv::ui::set_instance_for_tests(nullptr);
  qv::ui::set_shell_maker(nullptr);
  EXPECT_THROW(handle_quorvel_uri("quorvel://assistant/open"), std::logic_error);
  EXPECT_NO_THROW(qv::carry_out_link("quorvel://assistant/open"));
  EXPECT_TRUE(qv_test::logged(LOG_ERRORS,
                              "[handle_quorvel_uri] The link could not be carried out: [ui::instance] no "
                              "user-interface shell is installed"));
}

}  // namespace
