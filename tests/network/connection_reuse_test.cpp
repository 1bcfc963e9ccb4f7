// Requests keep their connection for the next one: same host and settings,
// one connection; other settings, a new one; a kept connection the service
// closed is replaced, and a request it dropped on one is sent once more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "core/config.h"
#include "network/connection_pool.h"
#include "network/exception.h"
#include "network/request.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/service_fixture.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::IsEmpty;

class ConnectionReuse : public qv_test::service_test {
 protected:
  int alerts(const std::string& host = {}) {
    network::request request("/api/alerts", host.empty() ? fake.host() : host, "acct-3f9a1c");
    request.add_header("Accept", "application/json");
    return request.perform(network::http_post).http_code;
  }

  int client_event() {
    network::request request("/api/resource/user_client_events", fake.host(), "acct-3f9a1c");
    request.add_header("Authorization", "Bearer: data-77");
    request.add_header("Accept", "application/json");
    request.add_header("Content-Type", "application/json; charset=utf-8");
    request.body = R"({"user_client_event":{"details":{},"event_description":"reuse","start_time":1.5}})";
    return request.perform(network::http_post).http_code;
  }
};

TEST_F(ConnectionReuse, RequestsToOneHostShareOneConnectionAndSendTheSameBytes) {
  ASSERT_EQ(client_event(), 201);
  ASSERT_EQ(client_event(), 201);
  ASSERT_EQ(alerts(), 200);
  EXPECT_EQ(fake.connections(), 1);
  EXPECT_THAT(fake.violations(), IsEmpty());

  const auto events = fake.requests(operation::upload_client_event);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].headers, events[0].headers);
  EXPECT_EQ(events[1].body, events[0].body);
}

TEST_F(ConnectionReuse, AChangeOfHostOrProxySettingsOpensANewConnection) {
  config& c = config::instance();
  struct change {
    const char* name;
    std::function<void()> apply;
  };
  // Each leaves the requests going straight to the fake's web host.
  const change changes[] = {
      {"api host", [&] { c.api_url.set(fake.api_host()); }},
      {"web host", [&] { c.url.set(fake.api_host()); }},
      {"proxy server (no port: not used)", [&] { c.proxy_server.set("127.0.0.1"); }},
      {"proxy user", [&] { c.proxy_username.set("proxyuser-77"); }},
      {"proxy password", [&] { c.proxy_password_hash.set("proxypass-SECRET"); }},
      {"revocation check", [&] { c.corporate_network_workaround.set(true); }},
  };
  ASSERT_EQ(alerts(), 200);
  int expected = 1;
  for (const change& ch : changes) {
    SCOPED_TRACE(ch.name);
    ch.apply();
    ASSERT_EQ(alerts(), 200);
    EXPECT_EQ(fake.connections(), ++expected);
    // Kept again under the new settings.
    ASSERT_EQ(alerts(), 200);
    EXPECT_EQ(fake.connections(), expected);
  }
  EXPECT_THAT(fake.violations(), IsEmpty());
}

TEST_F(ConnectionReuse, AKeptConnectionTheServiceClosedIsReplacedWithoutSendingTwice) {
  ASSERT_EQ(alerts(), 200);
  fake.drop_kept_connections();
  ASSERT_EQ(alerts(), 200);
  EXPECT_EQ(fake.connections(), 2);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 2u);
}

TEST_F(ConnectionReuse, ARequestDroppedOnAKeptConnectionIsSentOnceMoreOnANewOne) {
  ASSERT_EQ(alerts(), 200);
  fake.queue(operation::get_alerts, reply::dropped());
  EXPECT_EQ(alerts(), 200);
  EXPECT_EQ(fake.connections(), 2);
  const auto sent = fake.requests(operation::get_alerts);
  ASSERT_EQ(sent.size(), 3u);
  // The same form again, on the new connection.
  EXPECT_EQ(sent[2].field_names(), sent[1].field_names());
  EXPECT_EQ(sent[2].field("account_key")->value, "acct-3f9a1c");

  // Once only: dropped again on the new connection, the request fails.
  fake.set_standing(operation::get_alerts, reply::dropped());
  EXPECT_THROW(alerts(), QVCore::Network::CurlError);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 5u);
  EXPECT_EQ(fake.connections(), 3);
  EXPECT_THAT(fake.violations(), IsEmpty());
}

TEST_F(ConnectionReuse, AConnectionIdleLongerThanTheLibraryWouldKeepItIsClosed) {
  const ULONGLONG start = 50'000'000;
  platform::driver::freeze_tick_count(start);
  ASSERT_EQ(alerts(), 200);
  platform::driver::freeze_tick_count(start + network::connection_pool::max_idle_ms);
  ASSERT_EQ(alerts(), 200);
  EXPECT_EQ(fake.connections(), 1);
  platform::driver::freeze_tick_count(start + 2 * network::connection_pool::max_idle_ms + 1);
  ASSERT_EQ(alerts(), 200);
  EXPECT_EQ(fake.connections(), 2);
  // Its TLS session outlives it: the new connection resumes it.
  EXPECT_EQ(fake.resumed_handshakes(), 1);
}

// Two handles that may run at once never hold the same TLS session (OpenSSL
// changes and frees a session during one connection's handshake while
// another reads it); each keeps its own for its next connection.
TEST_F(ConnectionReuse, AHandleInUseLendsItsTlsSessionToNoOtherAndKeepsItForItsNextConnection) {
  const ULONGLONG start = 50'000'000;
  platform::driver::freeze_tick_count(start);
  // The first handle (and its connection) stays lent while its reply is
  // held, so the second request takes a handle of its own.
  const auto two_at_once = [&] {
    std::atomic<bool> release{false};
    const std::size_t before = fake.request_count(operation::get_alerts);
    fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":[]})").when([&] { return release.load(); }));
    auto held = std::async(std::launch::async, [this] { return alerts(); });
    ASSERT_TRUE(qv_test::eventually([&] { return fake.request_count(operation::get_alerts) == before + 1; }));
    EXPECT_EQ(alerts(), 200);
    release = true;
    EXPECT_EQ(held.get(), 200);
  };
  ASSERT_EQ(alerts(), 200);
  two_at_once();
  EXPECT_EQ(fake.connections(), 2);
  EXPECT_EQ(fake.resumed_handshakes(), 0) << "the second handle resumed the session of the one in use";

  // Both handles' connections grow too old; the new ones resume each its
  // handle's own session.
  platform::driver::freeze_tick_count(start + network::connection_pool::max_idle_ms + 1);
  two_at_once();
  EXPECT_EQ(fake.connections(), 4);
  EXPECT_EQ(fake.resumed_handshakes(), 2);
  EXPECT_THAT(fake.violations(), IsEmpty());
}

// Requests one at a time from several threads, as the pushing and pulling
// threads make them at their intervals (longer than a connection is kept):
// after the first one, every new connection resumes a session.
TEST_F(ConnectionReuse, RequestsOneAtATimeAtLongIntervalsFromSeveralThreadsEachResumeASession) {
  const ULONGLONG start = 50'000'000;
  constexpr int passes = 8;
  for (int i = 0; i < passes; ++i) {
    platform::driver::freeze_tick_count(start + static_cast<ULONGLONG>(i) * 180'000);
    EXPECT_EQ(std::async(std::launch::async, [this] { return alerts(); }).get(), 200);
  }
  EXPECT_EQ(fake.connections(), passes);
  EXPECT_EQ(fake.resumed_handshakes(), passes - 1);
}

TEST_F(ConnectionReuse, RequestsFromSeveralThreadsAtOnceEachGetAConnectionOfTheirOwn) {
  constexpr int threads = 4;
  constexpr int each = 10;
  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < each; ++i) answered += alerts() == 200 ? 1 : 0;
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(answered.load(), threads * each);
  // No more handles than requests at once, each with its one connection.
  EXPECT_LE(fake.connections(), threads);
  EXPECT_THAT(fake.violations(), IsEmpty());
}

}  // namespace
