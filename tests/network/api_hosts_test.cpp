// Which host each endpoint sends to: messages, configuration and the
// activity upload (whose caller passes the API host) go to `api_url` when it
// is set; every other endpoint goes to `url` whatever `api_url` holds.
#include <optional>
#include <utility>

#include "core/paths.h"
#include "network/api_block_list.h"
#include "network/api_fixture.h"
#include "network/api_pull.h"
#include "network/api_push.h"
#include "network/api_sign_in.h"

namespace {

using namespace qv_test::api_names;

class ApiHosts : public qv_test::api_test {
 protected:
  ApiHosts() { extra_secrets = {"tok-host-1", "team-host-2"}; }

  // Calls every endpoint once.
  void call_every_endpoint() {
    const std::string key = qv_test::test_data_key;
    const std::string file = box.root() + "/0f3c.qvg";
    qv_test::write_file(file, "activity");
    API::download_file("/installers/QuorvelInstaller_X.exe", box.root() + "/setup.exe");
    API::activate_enterprise("team-host-2");
    API::activate_silent();
    API::activate_with_token("tok-host-1");
    API::get_released_client_version();
    API::get_browser_support_list();
    API::get_messages();
    API::get_config();
    API::get_alerts();
    API::get_unread_web_notifications(key);
    API::get_user_global_state(key);
    API::upload_tz_event(key, {"UTC", 1.0});
    API::upload_client_event(key, "menu_selected", 1.0, json::object());
    API::set_allow_fs_escape(key, true);
    API::upload_debug_log("a line");
    API::upload_activity_log(file, API::api_host(), config::instance().account_key.get());
    API::get_blocked_list(false, 0, nullptr, false, true);
    API::post_webview_ajax_request(key, "/api/resource/goals", json::object());
    API::cache_qvx_assistant_html(key, box.root() + "/page.html");
  }

  // "<operation> <Host>" of every request, in order.
  std::vector<std::string> hosts_seen() const {
    std::vector<std::string> seen;
    for (const auto& r : fake.requests())
      seen.push_back(std::string(r.op ? qv_fake::name_of(*r.op) : "unknown") + " " + r.header("Host").value_or(""));
    return seen;
  }

  std::vector<std::string> expected(const std::string& api) const {
    const std::string web = fake.host();
    return {"download_file " + web,
            "perform_activate " + web,
            "perform_activate " + web,
            "activate_with_token " + web,
            "get_released_client_version " + web,
            "get_browser_support_list " + web,
            "get_messages " + api,
            "get_config " + api,
            "get_alerts " + web,
            "get_unread_web_notifications " + web,
            "get_user_global_state " + web,
            "upload_tz_event " + web,
            "upload_client_event " + web,
            "set_allow_fs_escape " + web,
            "upload_debug_log " + web,
            "upload_activity_log " + api,
            "get_blocked_list " + web,
            "post_webview_ajax_request " + web,
            "cache_qvx_assistant_html " + web};
  }
};

TEST_F(ApiHosts, WithAnApiHostOnlyMessagesConfigurationAndActivityUploadsGoThere) {
  config::instance().api_url.set(fake.api_host());
  call_every_endpoint();
  EXPECT_EQ(hosts_seen(), expected(fake.api_host()));
}

TEST_F(ApiHosts, WithoutOneEverythingGoesToTheWebHost) {
  config::instance().api_url.set("");
  call_every_endpoint();
  EXPECT_EQ(hosts_seen(), expected(fake.host()));
}

// A host the service's configuration moved to is used at once, but the file
// takes it only after a request to it succeeded; one that cannot be reached
// before that gives way to the host the file kept, so no host that goes
// nowhere outlives a request, let alone the run.
TEST_F(ApiHosts, AMovedHostIsSavedOnlyOnceARequestToItSucceeded) {
  config& cfg = config::instance();
  const auto saved = [] {
    config reread;
    reread.set_defaults();
    reread.save_enabled.set(false);
    reread.load_from_disk(config::file_path());
    return std::make_pair(reread.url.get(), reread.api_url.get());
  };
  // Two names of the one fake: the file's host and the one moved to.
  cfg.url.set(fake.api_host());
  cfg.api_url.set("");
  cfg.save();
  cfg.take_service_hosts(fake.host(), std::nullopt);
  EXPECT_EQ(cfg.url.get(), fake.host());
  cfg.save();  // any save meanwhile keeps the old host
  EXPECT_EQ(saved(), std::make_pair(fake.api_host(), std::string()));
  fake.queue(operation::get_alerts, reply::json(500, R"({"error":"down"})"));
  EXPECT_THROW(API::get_alerts(), Exception);
  EXPECT_EQ(saved().first, fake.api_host()) << "an answer that is no success confirms nothing";
  API::get_alerts();
  EXPECT_EQ(saved(), std::make_pair(fake.host(), std::string()));

  // Moved to a host that cannot be reached: the next request fails, and the
  // host the file kept is used again.
  cfg.take_service_hosts(std::nullopt, "127.0.0.1:1");
  EXPECT_EQ(cfg.api_url.get(), "127.0.0.1:1");
  EXPECT_THROW(API::get_messages(), QVCore::Network::CurlError);
  EXPECT_EQ(cfg.api_url.get(), "");
  EXPECT_EQ(saved(), std::make_pair(fake.host(), std::string()));
  API::get_messages();
  EXPECT_EQ(fake.requests(operation::get_messages).back().header("Host"), fake.host());
}

}  // namespace
