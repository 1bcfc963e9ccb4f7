// Lifting block-list entries by the title of the service's own page.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/recording_ui.h"
#include "support/sandbox.h"
#include "tracking/common_grabber.h"
#include "tracking/detail/counting_grabber.h"
#include "tracking/detail/scan_desktop.h"
#include "tracking/focus_manager.h"
#include "tracking/scanner.h"

namespace {

using strings = std::vector<std::string>;

constexpr char service_page[] = "https://quorvel.app/focus/url/https%3A%2F%2Fexample.com";

class Unblock : public qv_test::sandboxed_test {
 protected:
  Unblock() {
    config::instance().debug_log_level.set(LOG_URL_CAPTURING);
    config::instance().url.set("quorvel.app");
    session(1, {"example.com", "www.example.com", "other.org", ""});
  }
  static void session(int state, strings list) {
    FocusManager& f = FocusManager::instance();
    std::lock_guard lock(f.mutex);
    f.state_type = state;
    f.block_apps = true;
    f.block_list = std::move(list);
    f.extended_domain_list = {"docs.example.com/sheets"};
  }
  static strings list() {
    FocusManager& f = FocusManager::instance();
    std::lock_guard lock(f.mutex);
    return f.block_list;
  }
  static bool logged(const std::string& message) {
    return debug_log::read_all().find(":512:" + message + "\n") != std::string::npos;
  }
};

TEST_F(Unblock, ASiteRemovesEveryEntryItsTextHolds) {
  common_grabber::unblock_by_window_title("Blocked - Quorvel Unblock: Example.COM", service_page);
  EXPECT_EQ(list(), (strings{"www.example.com", "other.org"}));  // the longer www. entry stays
  EXPECT_TRUE(
      logged("[common_grabber:unblock_by_window_title] checking Blocked - Quorvel Unblock: Example.COM for unblock."));
  EXPECT_TRUE(logged("[common_grabber:unblock_by_window_title] found unblock string, unblock_url: example.com"));
  EXPECT_TRUE(logged("[common_grabber:unblock_by_window_title] checking \"other.org\""));
  EXPECT_TRUE(logged("[common_grabber:unblock_by_window_title] removing \"example.com\" from blocked list."));
  EXPECT_TRUE(logged("[common_grabber:unblock_by_window_title] removing \"\" from blocked list."));

  common_grabber::unblock_by_window_title("Quorvel Unblock: www.example.com/page", service_page);
  EXPECT_EQ(list(), strings{"other.org"});
  FocusManager& f = FocusManager::instance();
  std::lock_guard lock(f.mutex);
  EXPECT_EQ(f.extended_domain_list, strings{"docs.example.com/sheets"});
  EXPECT_TRUE(f.block_apps);
}

TEST_F(Unblock, AllClearsBothLists) {
  common_grabber::unblock_by_window_title("Quorvel Unblock: ALL", "quorvel.app/focus");
  FocusManager& f = FocusManager::instance();
  std::lock_guard lock(f.mutex);
  EXPECT_TRUE(f.block_list.empty());
  EXPECT_TRUE(f.extended_domain_list.empty());
  EXPECT_FALSE(f.block_apps);
}

TEST_F(Unblock, OnlyThePagesOfTheServicesOwnSiteAreObeyed) {
  const strings full = list();
  struct row {
    const char* address;
    bool obeyed;
  };
  const row rows[] = {
      {"https://QUORVEL.app/focus", true},
      {"http://quorvel.app:443/x", true},
      {"quorvel.app/focus/url/x", true},
      {"https://app.quorvel.app/focus", true},  // the service's own subdomains
      {"https://www.quorvel.app/", true},
      {"https://a.b.quorvel.app./x", true},
      {"", false},
      {"https://evil.example/Quorvel", false},
      {"https://quorvel.app.evil.example/", false},
      {"https://evil-quorvel.app/", false},
      {"https://evilquorvel.app/", false},
      {"https://evil.example/?r=quorvel.app", false},
      {"https://evil.example/app.quorvel.app", false},
      {"ftp://quorvel.app/", false},
      {"ftp://app.quorvel.app/", false},
      {"https://quorvel.app@evil.example/", false},
      {"https://app.quorvel.app@evil.example/", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.address);
    EXPECT_EQ(common_grabber::is_service_page(r.address), r.obeyed);
    session(1, full);
    common_grabber::unblock_by_window_title("Quorvel Unblock: other.org", r.address);
    EXPECT_EQ(list(), r.obeyed ? (strings{"example.com", "www.example.com"}) : full);
    common_grabber::unblock_by_window_title("Quorvel Unblock: all", r.address);
    EXPECT_EQ(list().empty(), r.obeyed);
  }

  // A service set up under its www. host owns the whole site too.
  config::instance().url.set("https://www.quorvel.app/");
  EXPECT_TRUE(common_grabber::is_service_page("https://quorvel.app/focus"));
  EXPECT_TRUE(common_grabber::is_service_page("https://app.quorvel.app/focus"));
  EXPECT_FALSE(common_grabber::is_service_page("https://app.www-quorvel.app/focus"));
}

TEST_F(Unblock, OutsideASessionOrWithoutAListNothingHappensOrIsLogged) {
  const strings full = list();
  session(0, full);
  common_grabber::unblock_by_window_title("Quorvel Unblock: example.com", service_page);
  EXPECT_EQ(list(), full);
  session(2, {});
  common_grabber::unblock_by_window_title("Quorvel Unblock: all", service_page);
  EXPECT_EQ(debug_log::read_all().find("unblock_by_window_title"), std::string::npos);
  session(2, full);
  common_grabber::unblock_by_window_title("quorvel unblock: example.com", service_page);  // the marker has its case
  EXPECT_EQ(list(), full);
}

TEST_F(Unblock, TheScannerPassesTheBrowsersTitleAndThePageItShows) {
  qv_test::recording_ui::install();
  config& c = config::instance();
  c.account_key.set("account");
  c.data_key.set("data");
  c.paused_until.set(invalid_time());
  c.logging_schedule_override_until.set(invalid_time());
  c.browser_support_changed.set(false);
  c.full_urls_enabled.set(false);  // the page's own address still decides
  qv_test::scan_desktop desk;
  auto made = std::make_unique<qv_test::counting_grabber>();
  qv_test::counting_grabber& grabber = *made;
  scanner s(std::make_shared<qv::activities_manager>(), std::move(made));

  // A program of its own with the marker in its title changes nothing.
  desk.show(1001, "notepad.exe", "Quorvel Unblock: all");
  desk.wait(1);
  s.scan();
  EXPECT_EQ(list().size(), 4u);

  grabber.factory().insert("1002:chrome", qv_test::chain_of({{"websocket", service_page}}));
  desk.show(1002, "chrome.exe", "Site blocked - Quorvel Unblock: other.org");
  desk.wait(1);
  s.scan();
  EXPECT_EQ(list(), (strings{"example.com", "www.example.com"}));
  EXPECT_EQ(s.entry().extended_info, "https://quorvel.app");
  EXPECT_EQ(s.entry().window_title, "Site blocked - Quorvel Unblock: other.org");
}

}  // namespace
