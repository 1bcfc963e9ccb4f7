#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "fake_service/fake_service.h"
#include "support/sandbox.h"
#include "well_formed.h"

namespace {

using namespace std::chrono_literals;
using qv_fake::operation;
using qv_fake::reply;
using qv_fake::tls_mode;
using qv_fake_test::perform;
using qv_fake_test::well_formed;
using ::testing::IsEmpty;

class fake_service_faults_test : public qv_test::sandboxed_test {
 protected:
  // A client that gives up soon, tried with ever longer patience until a
  // request has reached the fake (a loaded machine may need more than the
  // first time-out just to send it); the outcome of the last try. A request
  // may reach the fake after its client gave up, so every try must meet the
  // same script: a standing one.
  qv_fake_test::outcome impatient_until_recorded(qv_fake_test::call c, operation op) {
    const std::size_t before = fake.request_count(op);
    qv_fake_test::outcome last;
    for (c.timeout_ms = 100; c.timeout_ms <= 60'000 && fake.request_count(op) == before; c.timeout_ms *= 2)
      last = perform(c);
    return last;
  }

  qv_fake::service fake{box.root() + "/fake"};
};

TEST_F(fake_service_faults_test, a_slow_reply_outlasts_a_short_client_time_out_and_arrives_for_a_patient_one) {
  // Far longer than any of the impatient client's tries.
  fake.set_standing(operation::get_user_global_state, reply::json(200, "[]").after(600s));
  EXPECT_EQ(
      impatient_until_recorded(well_formed(operation::get_user_global_state, fake), operation::get_user_global_state)
          .code,
      CURLE_OPERATION_TIMEDOUT);
  // The request was read and recorded before the reply was held.
  EXPECT_GE(fake.request_count(operation::get_user_global_state), 1u);

  fake.set_standing(operation::get_user_global_state, reply::json(200, "[]").after(30ms));
  const auto patient = perform(well_formed(operation::get_user_global_state, fake));
  EXPECT_EQ(patient.code, CURLE_OK);
  EXPECT_EQ(patient.body, "[]");
}

TEST_F(fake_service_faults_test, a_held_reply_goes_out_when_released) {
  std::atomic<bool> release{false};
  fake.queue(operation::get_alerts, reply::json(200, R"({"alerts":[]})").when([&] { return release.load(); }));
  auto waiting =
      std::async(std::launch::async, [request = well_formed(operation::get_alerts, fake)] { return perform(request); });
  ASSERT_TRUE(qv_fake_test::eventually([&] { return fake.request_count(operation::get_alerts) == 1; }));
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);  // still held
  release = true;
  const auto released = waiting.get();
  EXPECT_EQ(released.code, CURLE_OK);
  EXPECT_EQ(released.body, R"({"alerts":[]})");
}

TEST_F(fake_service_faults_test, a_silent_reply_never_comes) {
  fake.set_standing(operation::get_config, reply::silent());
  const auto result = impatient_until_recorded(well_formed(operation::get_config, fake), operation::get_config);
  EXPECT_EQ(result.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(result.status, 0);
  EXPECT_GE(fake.request_count(operation::get_config), 1u);
  // Only the script was silent.
  fake.clear_standing(operation::get_config);
  EXPECT_EQ(perform(well_formed(operation::get_config, fake)).status, 200);
}

TEST_F(fake_service_faults_test, a_reset_connection_fails_the_receive) {
  fake.queue(operation::upload_activity_log, reply::reset());
  const auto result = perform(well_formed(operation::upload_activity_log, fake));
  EXPECT_EQ(result.code, CURLE_RECV_ERROR) << curl_easy_strerror(result.code);
  EXPECT_EQ(result.status, 0);
  // The whole upload was read first.
  ASSERT_EQ(fake.request_count(operation::upload_activity_log), 1u);
  EXPECT_NE(fake.requests().front().field("file_uuid"), nullptr);
}

TEST_F(fake_service_faults_test, a_cut_off_reply_resets_after_part_of_its_announced_body) {
  // What arrives is whole JSON; only the transfer's result tells it is not the reply.
  const std::string whole = R"({"alerts":[]})";
  fake.queue(operation::get_alerts, reply::cut_off(200, whole + std::string(20, ' '), whole.size()));
  const auto result = perform(well_formed(operation::get_alerts, fake));
  EXPECT_EQ(result.code, CURLE_RECV_ERROR) << curl_easy_strerror(result.code);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, whole);
  EXPECT_THAT(result.header_lines, ::testing::Contains("Content-Length: " + std::to_string(whole.size() + 20)));
  // The next connection is served as usual.
  EXPECT_EQ(perform(well_formed(operation::get_alerts, fake)).status, 200);
}

// A client handle that keeps its connection from one call to the next.
struct kept_handle {
  kept_handle() : easy(curl_easy_init(), &curl_easy_cleanup) {}
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy;
};

TEST_F(fake_service_faults_test, connections_stay_open_between_requests_until_dropped) {
  kept_handle client;
  const auto call = well_formed(operation::get_alerts, fake);
  EXPECT_EQ(perform(call, client.easy.get()).status, 200);
  EXPECT_EQ(perform(call, client.easy.get()).status, 200);
  EXPECT_EQ(fake.connections(), 1);

  // The client notices the close before it sends: nothing goes out twice.
  fake.drop_kept_connections();
  EXPECT_EQ(perform(call, client.easy.get()).status, 200);
  EXPECT_EQ(fake.connections(), 2);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 3u);
  // A new TLS mode is met by the next request, not kept away by a connection.
  fake.set_tls_mode(tls_mode::untrusted_certificate);
  EXPECT_EQ(perform(call, client.easy.get()).code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 3u);
}

TEST_F(fake_service_faults_test, a_reset_meets_a_new_connection_and_a_dropped_request_comes_again_on_one) {
  kept_handle client;
  const auto call = well_formed(operation::get_alerts, fake);
  EXPECT_EQ(perform(call, client.easy.get()).status, 200);
  // On the kept connection the client would only send the request again:
  // the reset waits for the new connection, and is recorded once.
  fake.queue(operation::get_alerts, reply::reset());
  EXPECT_EQ(perform(call, client.easy.get()).code, CURLE_RECV_ERROR);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 2u);
  EXPECT_EQ(fake.connections(), 2);

  EXPECT_EQ(perform(call, client.easy.get()).status, 200);
  fake.queue(operation::get_alerts, reply::dropped());
  EXPECT_EQ(perform(call, client.easy.get()).status, 200);
  // Recorded where it was dropped, then again on a new connection.
  EXPECT_EQ(fake.request_count(operation::get_alerts), 5u);
  EXPECT_EQ(fake.connections(), 4);
}

struct mode_case {
  tls_mode mode;
  CURLcode expected;
  bool handshake_fails;  // the fake sees the refusal during the handshake
};

TEST_F(fake_service_faults_test, each_connection_mode_fails_the_transfer_as_a_real_peer_would) {
  const mode_case cases[] = {
      {tls_mode::untrusted_certificate, CURLE_PEER_FAILED_VERIFICATION, true},
      // The library checks the name once the handshake is done.
      {tls_mode::wrong_host_certificate, CURLE_PEER_FAILED_VERIFICATION, false},
      {tls_mode::silent, CURLE_OPERATION_TIMEDOUT, false},
      {tls_mode::reset, CURLE_SSL_CONNECT_ERROR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const int failures_before = fake.handshake_failures();
    fake.set_tls_mode(c.mode);
    auto request = well_formed(operation::get_messages, fake);
    // Only the silent peer waits for the time-out; the others fail as soon as
    // the handshake does, however slow the machine.
    if (c.mode == tls_mode::silent) request.connect_timeout_ms = 150;
    const auto result = perform(request);
    EXPECT_EQ(result.code, c.expected) << curl_easy_strerror(result.code);
    // The fake learns of a refused certificate just after the client gives up.
    if (c.handshake_fails) {
      EXPECT_TRUE(qv_fake_test::eventually([&] { return fake.handshake_failures() > failures_before; }));
    }
    EXPECT_EQ(fake.request_count(operation::get_messages), 0u);
  }
  fake.set_tls_mode(tls_mode::normal);
  EXPECT_EQ(perform(well_formed(operation::get_messages, fake)).status, 200);
}

TEST_F(fake_service_faults_test, the_probe_answers_plain_http_until_made_unreachable) {
  const auto probe = well_formed(operation::connectivity_probe, fake);
  const auto reached = perform(probe);
  ASSERT_EQ(reached.code, CURLE_OK);
  EXPECT_EQ(reached.status, 200);
  ASSERT_EQ(fake.request_count(operation::connectivity_probe), 1u);
  const auto recorded = fake.requests(operation::connectivity_probe).front();
  EXPECT_EQ(recorded.method, "GET");
  EXPECT_EQ(recorded.target, "/");

  fake.set_probe_reachable(false);
  EXPECT_NE(perform(probe).code, CURLE_OK);
  EXPECT_EQ(fake.request_count(operation::connectivity_probe), 1u);
  // The HTTPS listener is not affected.
  EXPECT_EQ(perform(well_formed(operation::get_alerts, fake)).status, 200);

  fake.clear_scripts();
  EXPECT_EQ(perform(probe).code, CURLE_OK);
  EXPECT_THAT(fake.violations(), IsEmpty());
}

TEST_F(fake_service_faults_test, stopping_ends_a_held_reply_at_once) {
  fake.queue(operation::get_alerts, reply::silent());
  fake.queue(operation::get_config, reply::json(200, "{}").after(60s));
  const auto held = [this](operation op) {
    return std::async(std::launch::async, [request = well_formed(op, fake)]() mutable {
      request.timeout_ms = 600'000;
      return perform(request).code;
    });
  };
  auto silent = held(operation::get_alerts);
  auto slow = held(operation::get_config);
  ASSERT_TRUE(qv_fake_test::eventually([&] { return fake.request_count(operation::get_alerts) == 1; }));
  ASSERT_TRUE(qv_fake_test::eventually([&] { return fake.request_count(operation::get_config) == 1; }));
  fake.stop();
  // Both transfers end with the connection, long before their time-outs.
  ASSERT_EQ(silent.wait_for(120s), std::future_status::ready);
  ASSERT_EQ(slow.wait_for(120s), std::future_status::ready);
  EXPECT_NE(silent.get(), CURLE_OK);
  EXPECT_NE(slow.get(), CURLE_OK);
}

}  // namespace
