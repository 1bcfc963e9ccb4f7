#include "network/parse_user_global_state.h"

#include "network/api_fixture.h"
#include "network/api_pull.h"
#include "platform/driver.h"

namespace {

using namespace qv_test::api_names;

constexpr int frozen_seconds = 1'717'243'200;  // 2024-06-01 12:00:00 UTC

class GlobalState : public qv_test::api_test {
 protected:
  GlobalState() { platform::driver::freeze_clock(platform::driver::file_time(std::chrono::seconds(frozen_seconds))); }
};

TEST_F(GlobalState, StateTypeTable) {
  struct row {
    const char* object;
    bool valid;
    int state_type;
    bool block_apps_sites;
  };
  const row rows[] = {
      {R"({})", true, 0, false},
      {R"({"state_type":null})", true, 0, false},
      {R"({"state_type":1})", true, 1, true},
      {R"({"state_type":2})", true, 2, true},
      {R"({"state_type":3})", false, 0, false},
      {R"({"state_type":0})", false, 0, false},
      {R"({"state_type":1.0})", false, 0, false},
      {R"({"state_type":"1"})", false, 0, false},
      {R"({"state_type":true})", false, 0, false},
      {R"({"state_type":[1]})", false, 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.object);
    // Through the endpoint (an array reply) and directly.
    fake.queue(operation::get_user_global_state, reply::json(200, std::string("[") + r.object + "]"));
    if (r.valid) {
      const auto state = API::get_user_global_state(qv_test::test_data_key);
      EXPECT_EQ(state.state_type, r.state_type);
      EXPECT_EQ(state.block_apps_sites, r.block_apps_sites);
      EXPECT_EQ(state.raw_json, r.state_type == 0 ? "{\"state_type\": 0}" : json::parse(r.object).dump());
      EXPECT_EQ(state.updated_at_epoch, frozen_seconds);
      EXPECT_FALSE(state.start_time_epoch);
      EXPECT_FALSE(state.expiration);
    } else {
      failure<ParseError>([] { API::get_user_global_state(qv_test::test_data_key); });
      EXPECT_THROW(API::parse_user_global_state(json::parse(r.object)), ParseError);
    }
  }
}

TEST_F(GlobalState, MembersAreTakenOnlyOfTheirKind) {
  const auto state = API::parse_user_global_state(json::parse(
      R"({"state_type":1,"start_time_epoch":1717240000,"expiration":1717241500.5,"updated_at_epoch":1717239999,
          "originator":true,"state":{"is_timer":true,"block_apps_sites":"no","strict_focus":true}})"));
  EXPECT_EQ(state.start_time_epoch, 1'717'240'000);
  EXPECT_FALSE(state.expiration);  // a fraction
  EXPECT_EQ(state.updated_at_epoch, 1'717'239'999);
  EXPECT_TRUE(state.originator);
  EXPECT_TRUE(state.is_timer);
  EXPECT_TRUE(state.block_apps_sites);  // the text is ignored
  EXPECT_TRUE(state.strict_focus);

  // The top level wins over "state".
  EXPECT_TRUE(API::parse_user_global_state(
                  json::parse(R"({"state_type":1,"state":{"strict_focus":false},"strict_focus":true})"))
                  .strict_focus);
  EXPECT_FALSE(API::parse_user_global_state(
                   json::parse(R"({"state_type":1,"state":{"strict_focus":true},"strict_focus":false})"))
                   .strict_focus);
  const auto kind_two =
      API::parse_user_global_state(json::parse(R"({"state_type":2,"state":{"block_apps_sites":false}})"));
  EXPECT_FALSE(kind_two.block_apps_sites);
  EXPECT_FALSE(kind_two.is_timer);
  // A number an int cannot hold is left out, not wrapped.
  EXPECT_FALSE(API::parse_user_global_state(json::parse(R"({"start_time_epoch":4294967296})")).start_time_epoch);
  // The raw text is compact with members in ascending order.
  EXPECT_EQ(API::parse_user_global_state(json::parse(R"({"z": 1, "state_type": 2, "a": {"b": [1, 2]}})")).raw_json,
            R"({"a":{"b":[1,2]},"state_type":2,"z":1})");
}

TEST_F(GlobalState, ReplyShapes) {
  // An empty array and null read as no session; an object reply fails.
  for (const char* body : {"[]", "null"}) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_user_global_state, reply::json(200, body));
    const auto state = API::get_user_global_state(qv_test::test_data_key);
    EXPECT_EQ(state.state_type, 0);
    EXPECT_EQ(state.raw_json, "{\"state_type\": 0}");
    EXPECT_EQ(state.updated_at_epoch, frozen_seconds);
  }
  for (const char* body : {R"({"state_type":1})", "7", R"(["x"])"}) {
    SCOPED_TRACE(body);
    fake.queue(operation::get_user_global_state, reply::json(200, body));
    failure<ParseError>([] { API::get_user_global_state(qv_test::test_data_key); });
  }
  EXPECT_TRUE(qv_test::log_contains("[API::get_user_global_state] Caught nlohmann::json::exception: "));
  // Only the first element counts.
  fake.queue(operation::get_user_global_state, reply::json(200, R"([{"state_type":2},{"state_type":"bad"}])"));
  EXPECT_EQ(API::get_user_global_state(qv_test::test_data_key).state_type, 2);

  fake.queue(operation::get_user_global_state, reply::json(404, "[]"));
  EXPECT_EQ(failure<UnexpectedHTTPCode>([] { API::get_user_global_state(qv_test::test_data_key); }).http_code, 404);
  const auto sent = fake.requests(operation::get_user_global_state);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].header("Authorization"), std::string("Bearer: ") + qv_test::test_data_key);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_TRUE(qv_test::log_contains("[API:get_user_global_state]"));
}

}  // namespace
