#include "network/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "core/text_catalogue.h"
#include "core/version.h"
#include "network/exception.h"
#include "network/transfer_settings.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"

namespace {

using qv_fake::operation;
using qv_fake::reply;
using testing::ElementsAre;
using testing::IsEmpty;

class Request : public qv_test::service_test {
 protected:
  // The message of the failure `call` ends with.
  template <typename Call>
  std::string failure_of(Call&& call) {
    try {
      call();
    } catch (const QVCore::Network::Exception& e) {
      return e.message;
    }
    return "no failure";
  }
};

TEST_F(Request, PostSendsTheSixStandardFields) {
  network::request request("/api/alerts", fake.host(), "acct-3f9a1c");
  request.add_header("Accept", "application/json");
  const auto answer = request.perform(network::http_post);
  EXPECT_EQ(answer.http_code, 200);
  EXPECT_THAT(fake.violations(), IsEmpty());

  const auto recorded = fake.requests(operation::get_alerts);
  ASSERT_EQ(recorded.size(), 1u);
  const auto& sent = recorded[0];
  EXPECT_THAT(sent.field_names(),
              ElementsAre("account_key", "computer_name", "os_username", "client_version", "os_id", "data_version"));
  EXPECT_EQ(sent.field("account_key")->value, "acct-3f9a1c");
  EXPECT_EQ(sent.field("computer_name")->value, "DESK-01");
  EXPECT_EQ(sent.field("os_username")->value, "j.doe");
  EXPECT_EQ(sent.field("client_version")->value, qv::version);
  EXPECT_EQ(sent.field("os_id")->value, "1");
  EXPECT_EQ(sent.field("data_version")->value, "2");
  EXPECT_EQ(sent.header("User-Agent"), std::string("Quorvel Client v") + qv::version);
}

TEST_F(Request, GetSendsNoFormAndAPostWithABodySendsOnlyTheBody) {
  {
    network::request request("/api/client_browser_support?os_id=1&browser_support_version=1", fake.host(), "k");
    request.add_header("Accept", "application/json");
    request.add_param("ignored", "x");
    request.perform(network::http_get);
  }
  {
    network::request request("/api/resource/user_client_events", fake.host(), "k");
    request.add_header("Authorization", "Bearer: data-77");
    request.add_header("Accept", "application/json");
    request.add_header("Content-Type", "application/json; charset=utf-8");
    request.body = R"({"event_description":"x"})";
    request.perform(network::http_post);
  }
  const auto all = fake.requests();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].method, "GET");
  EXPECT_EQ(all[0].query, "os_id=1&browser_support_version=1");
  EXPECT_TRUE(all[0].body.empty());
  EXPECT_EQ(all[1].method, "POST");
  EXPECT_EQ(all[1].body, R"({"event_description":"x"})");
  EXPECT_TRUE(all[1].form.empty());
}

TEST_F(Request, ReplyStatusBodyAndFirstOfRepeatedHeaders) {
  fake.queue(
      operation::get_alerts,
      reply::json(503, R"({"busy":true})").with_header("Set-Cookie", "first=1").with_header("Set-Cookie", "second=2"));
  network::request request("/api/alerts", fake.host(), "k");
  request.add_header("Accept", "application/json");
  const auto answer = request.perform(network::http_post);
  EXPECT_EQ(answer.http_code, 503);  // any status comes back unchanged
  EXPECT_EQ(answer.body, R"({"busy":true})");
  EXPECT_EQ(answer.headers.at("Set-Cookie"), "first=1");
}

TEST_F(Request, TransferFailuresBecomeCurlErrorsWithTheStatusTexts) {
  struct row {
    const char* name;
    std::function<void()> setup;
    std::string host;
    std::string expected;
  };
  const std::string closed_port = "127.0.0.1:1";
  const row rows[] = {
      {"refused", [] {}, closed_port, get_text_for_key("status_error_internet_unavailable")},
      {"unresolvable, probe answers", [] {}, "no-such-host.invalid",
       get_text_for_key("status_error_unable_to_resolve")},
      {"unresolvable, no network", [this] { fake.set_probe_reachable(false); }, "no-such-host.invalid",
       get_text_for_key("status_error_internet_unavailable")},
      {"timed out",
       [this] {
         // The reply never comes, so the bound is met however long the rest takes.
         network::transfer_settings::instance().total_timeout_ms.set(300);
         fake.queue(operation::get_alerts, reply::silent());
       },
       fake.host(), get_text_for_key("status_error_connection_timeout")},
      {"TLS handshake reset", [this] { fake.set_tls_mode(qv_fake::tls_mode::reset); }, fake.host(),
       get_text_for_key("status_error_firewall_blocking")},
      {"untrusted certificate", [this] { fake.set_tls_mode(qv_fake::tls_mode::untrusted_certificate); }, fake.host(),
       get_text_for_key("status_error_unhandled_error") + " (60): SSL peer certificate or SSH remote key was not OK"},
      {"wrong host certificate", [this] { fake.set_tls_mode(qv_fake::tls_mode::wrong_host_certificate); }, fake.host(),
       get_text_for_key("status_error_unhandled_error") + " (60): SSL peer certificate or SSH remote key was not OK"},
  };
  const long total_timeout = network::transfer_settings::instance().total_timeout_ms.get();
  for (const auto& r : rows) {
    fake.clear_scripts();
    network::transfer_settings::instance().total_timeout_ms.set(total_timeout);
    r.setup();
    debug_log::truncate();
    network::request request("/api/alerts", r.host, "k");
    request.add_header("Accept", "application/json");
    std::string message;
    try {
      request.perform(network::http_post);
      message = "no failure";
    } catch (const QVCore::Network::CurlError& e) {
      message = e.message;
    }
    EXPECT_EQ(message, r.expected) << r.name;
    EXPECT_TRUE(qv_test::log_contains("qv::network::request::perform() CURLcode = ")) << r.name;
  }
}

TEST_F(Request, AHeaderWithAControlCharacterIsRefusedAndNothingIsSent) {
  const std::string values[] = {"data-1\r\nX-Injected: yes",
                                "data-1\nX-Injected: yes",
                                "data-1\rX",
                                "a\tb",
                                std::string("a\0b", 3),
                                "a\x01",
                                "a\x7f"};
  for (const std::string& value : values) {
    SCOPED_TRACE(testing::PrintToString(value));
    debug_log::truncate();
    EXPECT_EQ(failure_of([&] {
                network::request request("/api/resource/user_global_states", fake.host(), "k");
                request.add_header("Authorization", "Bearer: " + value);
                request.add_header("Accept", "application/json");
                request.add_header("Content-Type", "application/json; charset=utf-8");
                request.perform(network::http_get);
              }),
              get_text_for_key("status_error_unhandled_error"));
    EXPECT_TRUE(
        qv_test::log_contains("[network::request] add_header refused: a control character in header "
                              "Authorization"));
    EXPECT_FALSE(qv_test::log_contains("data-1"));
  }
  EXPECT_THROW(network::request("/x", fake.host(), "k").add_header("X-A\r\nB", "1"), QVCore::Network::Exception);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Request, CorporateWorkaroundKeepsVerifyingThePeer) {
  config::instance().corporate_network_workaround.set(true);
  fake.set_tls_mode(qv_fake::tls_mode::untrusted_certificate);
  network::request refused("/api/alerts", fake.host(), "k");
  refused.add_header("Accept", "application/json");
  EXPECT_THROW(refused.perform(network::http_post), QVCore::Network::CurlError);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 0u);
  fake.set_tls_mode(qv_fake::tls_mode::normal);
  network::request trusted("/api/alerts", fake.host(), "k");
  trusted.add_header("Accept", "application/json");
  EXPECT_EQ(trusted.perform(network::http_post).http_code, 200);
}

TEST_F(Request, CodesWithoutAStatusTextOfTheirOwn) {
  EXPECT_EQ(network::request::curl_code_to_status_text(0), "CURLE_OK");
  EXPECT_EQ(network::request::curl_code_to_status_text(52),
            get_text_for_key("status_error_unhandled_error") + " (52): Server returned nothing (no headers, no data)");
  EXPECT_EQ(network::request::curl_code_to_status_text(5), get_text_for_key("status_error_proxy_settings"));
}

TEST_F(Request, DownloadWritesTheReplyIntoTheFile) {
  fake.queue(operation::download_file,
             reply::text(200, std::string("MZ\0\x01installer", 12), "application/octet-stream"));
  const std::string target = box.root() + "/installer.exe";
  network::request request("/installers/QuorvelSetup.exe", fake.host(), "k");
  const auto answer = request.perform_download_request(target, network::installer_download());
  EXPECT_EQ(answer.http_code, 200);
  EXPECT_TRUE(answer.body.empty());
  EXPECT_EQ(qv_test::read_file(target), std::string("MZ\0\x01installer", 12));
}

TEST_F(Request, DownloadIntoAMissingFolderIsAnUnhandledError) {
  network::request request("/installers/QuorvelSetup.exe", fake.host(), "k");
  try {
    request.perform_download_request(box.root() + "/no/such/folder/setup.exe", network::installer_download());
    FAIL() << "no failure";
  } catch (const QVCore::Network::CurlError&) {
    FAIL() << "a transfer failure";
  } catch (const QVCore::Network::Exception& e) {
    EXPECT_EQ(e.message, get_text_for_key("status_error_unhandled_error"));
  }
  EXPECT_TRUE(qv_test::log_contains("[network::request:get_response] unable to open file: "));
  EXPECT_TRUE(
      qv_test::log_contains("qv::network::perform_curl_request() Caught std::exception: Unable to open file: \""));
  EXPECT_EQ(fake.request_count(operation::download_file), 0u);
}

TEST_F(Request, RedirectsStayOnHttpsAndFormsStayOnTheirHost) {
  const std::string other_host = "https://" + fake.api_host() + "/api/alerts";
  // A POST carries the account key in its form: it never follows to another host.
  fake.queue(operation::get_alerts, reply::json(307, "").with_header("Location", other_host));
  network::request post("/api/alerts", fake.host(), "acct-3f9a1c");
  post.add_header("Accept", "application/json");
  EXPECT_THROW(post.perform(network::http_post), QVCore::Network::CurlError);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 1u);

  // Never down to plain http.
  fake.queue(operation::download_file, reply::json(302, "").with_header(
                                           "Location", "http://127.0.0.1:" + std::to_string(fake.probe_port()) + "/"));
  network::request plain("/installers/QuorvelInstaller_X.exe", fake.host(), "k");
  EXPECT_THROW(plain.perform(network::http_get), QVCore::Network::CurlError);

  // The same host over https is followed.
  fake.queue(
      operation::download_file,
      reply::json(302, "").with_header("Location", "https://" + fake.host() + "/installers/QuorvelInstaller_Y.exe"));
  network::request followed("/installers/QuorvelInstaller_X.exe", fake.host(), "k");
  EXPECT_EQ(followed.perform(network::http_get).http_code, 200);
  EXPECT_EQ(fake.requests().back().path, "/installers/QuorvelInstaller_Y.exe");
}

TEST_F(Request, NoSecretReachesTheLog) {
  config& settings = config::instance();
  settings.debug_log_level.set(0xFFFF);
  const std::string key = "acct-SECRET-91", team = "team-SECRET-42", data = "data-SECRET-17";
  {
    network::request request("/activate", fake.host(), key);
    request.mark_credentials();
    request.add_header("Accept", "application/json");
    request.add_param("enterprise_team_key", team);
    request.perform(network::http_post);
  }
  {
    network::request request("/qvx/activation", fake.host(), key);
    request.mark_credentials();
    request.add_header("Accept", "application/json");
    request.add_header("Content-Type", "application/json");
    request.body = R"({"token":"tok-SECRET-33"})";
    fake.queue(operation::activate_with_token,
               reply::json(200, R"({"account_key":"acct-SECRET-91","data_key":"data-SECRET-17"})")
                   .with_header("Set-Cookie", "session=cookie-SECRET-5"));
    request.perform(network::http_post);
  }
  {
    network::request request("/api/resource/user_global_states", fake.host(), key);
    request.add_header("Authorization", "Bearer: " + data);
    request.add_header("Accept", "application/json");
    request.add_header("Content-Type", "application/json; charset=utf-8");
    request.perform(network::http_get);
  }
  const std::string log = qv_test::read_file(debug_log_file_path());
  ASSERT_FALSE(log.empty());
  for (const char* secret : {"SECRET"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
  EXPECT_NE(log.find("[network::request] add_param account_key=[redacted]"), std::string::npos);
  EXPECT_NE(log.find("[network::request] add_header Authorization: [redacted]"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Request, TheUploadedDebugLogShowsInTheLogByItsLengthOnly) {
  config::instance().debug_log_level.set(LOG_NETWORK);
  const std::string uploaded(5'000, 'L');
  network::request request("/debug_log", fake.host(), "k");
  request.add_param("debug_log", uploaded);
  request.perform(network::http_post);
  EXPECT_EQ(fake.requests(operation::upload_debug_log).at(0).field("debug_log")->value, uploaded);
  const std::string log = qv_test::read_file(debug_log_file_path());
  EXPECT_EQ(log.find(std::string(100, 'L')), std::string::npos);
  EXPECT_NE(log.find("debug_log=[5000 bytes]"), std::string::npos);
}

}  // namespace

namespace {

// The limit of a reply held in memory, lowered for one test.
class reply_limit {
 public:
  explicit reply_limit(std::size_t bytes) : saved_(network::transfer_settings::instance().max_reply_bytes.get()) {
    network::transfer_settings::instance().max_reply_bytes.set(bytes);
  }
  ~reply_limit() { network::transfer_settings::instance().max_reply_bytes.set(saved_); }
  reply_limit(const reply_limit&) = delete;
  reply_limit& operator=(const reply_limit&) = delete;

 private:
  std::size_t saved_;
};

TEST_F(Request, AReplyOverTheLimitEndsTheTransferWithoutLoggingIt) {
  config::instance().debug_log_level.set(LOG_ERRORS | LOG_NETWORK);
  constexpr std::size_t limit = 64 * 1024;
  const reply_limit bound(limit);
  struct row {
    const char* name;
    std::size_t bytes;
    bool accepted;
  };
  const row rows[] = {
      {"exactly the limit", limit, true},
      {"one byte over", limit + 1, false},
      // Packed on the wire to a few kB: the limit counts what it unpacks to.
      {"8 MiB that unpack from a few kB", std::size_t{8} << 20, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    debug_log::truncate();
    fake.queue(operation::get_alerts, reply::oversized_json(r.bytes));
    network::request request("/api/alerts", fake.host(), "k");
    request.add_header("Accept", "application/json");
    std::string message = "no failure";
    try {
      EXPECT_EQ(request.perform(network::http_post).body.size(), r.bytes);
    } catch (const QVCore::Network::CurlError& e) {
      message = e.message;
    }
    EXPECT_TRUE(qv_test::log_contains("Content-Encoding: "));  // packed on the wire
    if (r.accepted) {
      EXPECT_EQ(message, "no failure");
      EXPECT_FALSE(qv_test::log_contains("[network::request] reply larger than"));
      continue;
    }
    EXPECT_EQ(message, get_text_for_key("status_error_invalid_response"));
    EXPECT_TRUE(qv_test::log_contains("[network::request] reply larger than 65536 bytes, transfer ended: https://" +
                                      fake.host() + "/api/alerts"));
    EXPECT_TRUE(qv_test::log_contains("qv::network::request::perform() CURLcode = 23"));
    EXPECT_FALSE(qv_test::log_contains(std::string(64, 'x')));
  }

  // A download streams to its file: its own bound holds, not this one.
  fake.queue(operation::cache_qvx_assistant_html, reply::oversized_json(4 * limit));
  const std::string target = box.root() + "/page.html";
  network::request download("/ts_client", fake.host(), "k");
  download.add_header("Authorization", "Bearer: data-77");
  EXPECT_EQ(download.perform_download_request(target, network::page_download()).http_code, 200);
  EXPECT_EQ(qv_test::read_file(target).size(), 4 * limit);
}

TEST_F(Request, ReplyHeadersAreBoundedByTheLibrary) {
  // libcurl refuses a reply whose headers pass 300 KiB, so the header map
  // cannot grow without end either.
  reply flood = reply::json(200, "{}");
  for (int i = 0; i < 4'000; ++i) flood.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(100, 'h'));
  fake.queue(operation::get_alerts, flood);
  network::request request("/api/alerts", fake.host(), "k");
  request.add_header("Accept", "application/json");
  EXPECT_THROW(request.perform(network::http_post), QVCore::Network::CurlError);
}

}  // namespace
