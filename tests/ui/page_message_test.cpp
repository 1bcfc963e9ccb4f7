#include "ui/page_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <variant>

namespace {

using nlohmann::json;
using qv::page_event;

TEST(PageMessage, EveryEventOfTheTableIsKnownByItsExactName) {
  int known = 0;
  for (int e = 0; e <= static_cast<int>(page_event::wrapper_width_changed); ++e, ++known) {
    const auto event = static_cast<page_event>(e);
    EXPECT_EQ(qv::page_event_named(qv::page_event_name(event)), event);
  }
  EXPECT_EQ(known, 27);
  for (const char* name : {"Quit", "quit ", "", "resize_frame_ready", "assistant-ready"})
    EXPECT_EQ(qv::page_event_named(name), std::nullopt) << name;
}

TEST(PageMessage, OnlyPlainNamesMayBeCalledBack) {
  for (const char* name : {"cb", "QVX.client.cb_7", "$", "_a1", "a.$b", "A.B.C"})
    EXPECT_TRUE(qv::is_plain_script_name(name)) << name;
  for (const char* name :
       {"", "1a", "a..b", ".a", "a.", "a b", "a(1)", "a;alert(1)", "a-b", "a.1b", "\xc3\xa9", "a\nb", "a[0]", "a/**/"})
    EXPECT_FALSE(qv::is_plain_script_name(name)) << name;
}

TEST(PageMessage, SessionLengthsAreWholeMinutesAndAnyPositiveRequestIsAtLeastOne) {
  EXPECT_EQ(qv::page_session_minutes(90, true), 1);
  EXPECT_EQ(qv::page_session_minutes(30, true), 1);
  EXPECT_EQ(qv::page_session_minutes(1, true), 1);
  EXPECT_EQ(qv::page_session_minutes(179, true), 2);
  EXPECT_EQ(qv::page_session_minutes(90, false), 90);
  EXPECT_EQ(qv::page_session_minutes(0, true), 0);
  EXPECT_EQ(qv::page_session_minutes(0, false), 0);
  EXPECT_EQ(qv::page_session_minutes(-90, true), 0);
  EXPECT_EQ(qv::page_session_minutes(INT64_MAX, true), INT64_MAX / 60);
}

TEST(PageMessage, IntegersAreJsonIntegersWithinRange) {
  const auto minutes = [](const json& duration) {
    const qv::page_message read = qv::read_page_message({{"event", "pause"}, {"duration", duration}});
    const auto* pause = std::get_if<qv::page::pause>(&read);
    return pause && pause->minutes ? *pause->minutes : -1;
  };
  EXPECT_EQ(minutes(15), 15);
  EXPECT_EQ(minutes(json::parse("18446744073709551615")), INT_MAX);
  EXPECT_EQ(minutes(json::parse("-9223372036854775808")), INT_MIN);
  EXPECT_EQ(minutes(15.0), -1);
  EXPECT_EQ(minutes(true), -1);

  const qv::page_message start = qv::read_page_message(
      {{"event", "start_vantorel"}, {"duration", json::parse("18446744073709551615")}, {"duration_unit", "seconds"}});
  ASSERT_TRUE(std::holds_alternative<qv::page::start_session>(start));
  EXPECT_EQ(std::get<qv::page::start_session>(start).duration, INT64_MAX);
  EXPECT_TRUE(std::get<qv::page::start_session>(start).in_seconds);
}

TEST(PageMessage, WebMessageTextsOutsideTheLimitsAreNotRead) {
  using fault = qv::web_message_text::fault;
  EXPECT_EQ(qv::parse_web_message(R"({"event":"quit"})").document, json({{"event", "quit"}}));
  EXPECT_EQ(qv::parse_web_message(std::string(64, '[') + std::string(64, ']')).problem, fault::none);
  EXPECT_EQ(qv::parse_web_message(std::string(65, '[') + std::string(65, ']')).problem, fault::too_deep);
  EXPECT_EQ(qv::parse_web_message("{").problem, fault::not_json);
  EXPECT_TRUE(qv::parse_web_message("{").document.is_null());
  const std::string longest = "\"" + std::string(qv::max_page_message_bytes - 2, 'a') + "\"";
  EXPECT_EQ(qv::parse_web_message(longest).problem, fault::none);
  EXPECT_EQ(qv::parse_web_message(longest + " ").problem, fault::too_long);
}

TEST(PageMessage, LongTextsAreLoggedByTheirSize) {
  EXPECT_EQ(qv::text_for_log(std::string(2048, 'a')), std::string(2048, 'a'));
  EXPECT_EQ(qv::text_for_log(std::string(2049, 'a')), "[2049 bytes]");
}

TEST(PageMessage, RequestBodiesAreJsonNestedAtMostAsDeeplyAsReplies) {
  EXPECT_EQ(qv::read_page_request_body(R"({"a":[1]})"), json::parse(R"({"a":[1]})"));
  EXPECT_EQ(qv::read_page_request_body(std::string(512, '[') + std::string(512, ']')).has_value(), true);
  EXPECT_EQ(qv::read_page_request_body(std::string(513, '[') + std::string(513, ']')), std::nullopt);
  EXPECT_EQ(qv::read_page_request_body("{a:1}"), std::nullopt);
  EXPECT_EQ(qv::read_page_request_body(""), std::nullopt);
}

}  // namespace
