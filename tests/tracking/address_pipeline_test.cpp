// The address pipeline of the foreground grabber: the chain walk, its outcome
// texts, the full-address and whitelist settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/sandbox.h"
#include "tracking/current_foreground.h"
#include "tracking/detail/scripted_grabbers.h"
#include "tracking/grabber.h"

namespace {

using qv_test::address_step;

class AddressPipeline : public qv_test::sandboxed_test {
 protected:
  AddressPipeline() {
    config& c = config::instance();
    c.debug_log_level.set(LOG_ERRORS | LOG_URL_CAPTURING);
    c.browser_support_changed.set(false);
    c.full_urls_enabled.set(true);
    c.whitelist_enabled.set(false);
    c.whitelist.set({});
    c.url_source.set("earlier: websocket");
    c.url_grabber_outcome.set("stale");
    qv::current_foreground::set("a title", "chrome");
  }
  void use_chain(const std::vector<address_step>& steps) {
    grabber.factory().insert("42:chrome", qv_test::chain_of(steps));
  }
  static bool logged(log_level level, const std::string& message) {
    return debug_log::read_all().find(":" + std::to_string(level) + ":" + message + "\n") != std::string::npos;
  }
  qv_test::fixed_grabber grabber;
};

TEST_F(AddressPipeline, TheChainsOutcomeNamesTheWinnerAndTheFailures) {
  struct row {
    const char* what;
    std::vector<address_step> chain;
    std::string address;
    std::string outcome;
    std::string source;
  };
  const std::vector<row> rows = {
      {"first answers",
       {{"websocket", "https://a.example/x"}, {"accessibility", "unused"}},
       "https://a.example/x",
       "websocket",
       "chrome: websocket"},
      {"second answers",
       {{"websocket", ""}, {"accessibility", "https://b.example/y"}},
       "https://b.example/y",
       "accessibility (websocket failed)",
       "chrome: accessibility (websocket failed)"},
      {"none answers",
       {{"websocket", ""}, {"accessibility", ""}},
       "",
       "none (websocket, accessibility failed)",
       "chrome: none (websocket, accessibility failed)"},
      {"an unnamed grabber fails quietly", {{"", ""}}, "", "", "earlier: websocket"},
      {"unnamed then named", {{"", ""}, {"dde", "https://c.example/"}}, "https://c.example/", "dde", "chrome: dde"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    config::instance().url_source.set("earlier: websocket");
    grabber.factory().clear_cache();
    use_chain(r.chain);
    EXPECT_EQ(grabber.get_extended_info(), r.address);
    EXPECT_EQ(config::instance().url_grabber_outcome.get(), r.outcome);
    EXPECT_EQ(config::instance().url_source.get(), r.source);
  }
  EXPECT_TRUE(logged(LOG_URL_CAPTURING, "Found url using: [accessibility]"));
  EXPECT_TRUE(logged(LOG_URL_CAPTURING, "Failed to get url using: [websocket]"));
  EXPECT_TRUE(logged(LOG_URL_CAPTURING, "No further grabbers to try"));
}

TEST_F(AddressPipeline, TheWalkStopsAtTheFirstAnswer) {
  auto chain = qv_test::chain_of({{"websocket", "https://a.example/"}, {"accessibility", "x"}});
  auto* second = static_cast<qv_test::scripted_address*>(chain->next());
  grabber.factory().insert("42:chrome", std::move(chain));
  grabber.get_extended_info();
  EXPECT_EQ(second->calls, 0);
}

TEST_F(AddressPipeline, NoChainLeavesTheOutcomeEmptyAndTheLastBrowserSeen) {
  qv::current_foreground::set("Untitled - Notepad", "notepad");
  EXPECT_EQ(grabber.get_extended_info(), "");
  EXPECT_EQ(config::instance().url_grabber_outcome.get(), "");
  EXPECT_EQ(config::instance().url_source.get(), "earlier: websocket");
  EXPECT_FALSE(logged(LOG_URL_CAPTURING, "Failed to get url using: [null-grabber]"));
  EXPECT_EQ(grabber.last_page_address(), "");
}

TEST_F(AddressPipeline, AFailingGrabberGivesAnEmptyAddressAndTheErrorOutcome) {
  use_chain({{"websocket", ""}, {"accessibility", "", "tree gone"}});
  EXPECT_EQ(grabber.get_extended_info(), "");
  EXPECT_EQ(config::instance().url_grabber_outcome.get(), "none (error)");
  EXPECT_EQ(config::instance().url_source.get(), "chrome: none (error)");
  EXPECT_TRUE(logged(LOG_ERRORS, "[grabber:get_extended_info] Caught std::exception for process [chrome]: tree gone"));

  grabber.factory().clear_cache();
  use_chain({{"websocket", "", "..."}});
  EXPECT_EQ(grabber.get_extended_info(), "");
  EXPECT_EQ(config::instance().url_grabber_outcome.get(), "none (error)");
  EXPECT_TRUE(logged(
      LOG_ERRORS, "[grabber:get_extended_info] Caught unknown exception for process [chrome], error not available "));
}

TEST_F(AddressPipeline, WithoutFullAddressesOnlySchemeAndHostAreRecorded) {
  config::instance().full_urls_enabled.set(false);
  use_chain({{"websocket", "https://docs.example.com/sheets/1?id=7"}});
  EXPECT_EQ(grabber.get_extended_info(), "https://docs.example.com");
  // The page's own address stays known for the unblocking check.
  EXPECT_EQ(grabber.last_page_address(), "https://docs.example.com/sheets/1?id=7");
}

TEST_F(AddressPipeline, TheWhitelistDecidesWhatIsRecorded) {
  config& c = config::instance();
  c.whitelist_enabled.set(true);
  c.whitelist.set({"example"});
  use_chain({{"websocket", "https://WWW.EXAMPLE.com/Page"}});
  EXPECT_EQ(grabber.get_extended_info(), "https://WWW.EXAMPLE.com/Page");  // recorded as read
  EXPECT_TRUE(logged(LOG_URL_CAPTURING, "[grabber]data is whitelisted "));

  c.whitelist.set({"Example"});
  EXPECT_EQ(grabber.get_extended_info(), "non-whitelisted website");

  // An application without an address passes only with an empty entry.
  qv::current_foreground::set("Untitled - Notepad", "notepad");
  EXPECT_EQ(grabber.get_extended_info(), "non-whitelisted website");
  c.whitelist.set({"example", ""});
  EXPECT_EQ(grabber.get_extended_info(), "");
}

TEST(Whitelist, Table) {
  qv_test::sandbox box;
  config& c = config::instance();
  c.debug_log_level.set(LOG_URL_CAPTURING);
  struct row {
    bool enabled;
    std::vector<std::string> list;
    std::string address;
    bool whitelisted;
  };
  const std::vector<row> rows = {
      {false, {}, "https://anything.example/", true},
      {false, {"other"}, "", true},
      {true, {}, "https://anything.example/", false},
      {true, {"example"}, "https://www.Example.COM/", true},
      {true, {"Example"}, "https://www.Example.COM/", false},         // entries are not lower-cased
      {true, {"example.com/very/long/entry"}, "example.com", false},  // longer than the address
      {true, {"nomatch", ""}, "https://x.example/", true},
      {true, {""}, "", true},
      {true, {"a"}, "", false},
      {true, {"ü"}, "https://Ü.example/ü", true},  // bytes above 0x7F compared as they are
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.address);
    c.whitelist_enabled.set(r.enabled);
    c.whitelist.set(r.list);
    EXPECT_EQ(qv::grabber::is_data_whitelisted(r.address), r.whitelisted);
  }
  EXPECT_NE(debug_log::read_all().find(":512:[grabber]is_data_whitelisted \n"), std::string::npos);
}

}  // namespace
