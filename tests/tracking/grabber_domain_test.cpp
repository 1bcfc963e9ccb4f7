// grabber::get_domain: an address cut after its host, callable without a
// grabber.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/sandbox.h"
#include "tracking/grabber.h"

namespace {

TEST(GetDomain, Table) {
  qv_test::sandbox box;
  config::instance().debug_log_level.set(LOG_URL_CAPTURING);
  struct row {
    std::string address;
    std::string with_scheme;
    std::string host_only;
  };
  const std::vector<row> rows = {
      {"https://example.com/path/page?q=1", "https://example.com", "example.com"},
      {"https://example.com", "https://example.com", "example.com"},
      {"http://example.com:8080/x", "http://example.com:8080", "example.com:8080"},
      {"example.com/path", "example.com", "example.com"},  // no marker: up to the first "/" in both forms
      {"example.com", "example.com", "example.com"},
      {"file:///C:/Users/x.txt", "file:///C:", "C:"},  // the host starts after ":///"
      {"https://", "https://", ""},
      {"a:///", "a:///", ""},
      {"://host/x", "://host", "://host"},  // a marker at 0 keeps it
      {"", "", ""},
      {"/", "", ""},
      {"ab", "ab", "ab"},
      {":/", ":", ":"},
      {"chrome://newtab/", "chrome://newtab", "newtab"},
      {"https://a.example/x://b/", "https://a.example", "a.example"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.address);
    EXPECT_EQ(qv::grabber::get_domain(r.address, false), r.with_scheme);
    EXPECT_EQ(qv::grabber::get_domain(r.address, true), r.host_only);
  }
}

TEST(GetDomain, LogsTheHostsBounds) {
  qv_test::sandbox box;
  config::instance().debug_log_level.set(LOG_URL_CAPTURING);
  qv::grabber::get_domain("https://example.com/path", true);
  const std::string log = debug_log::read_all();
  EXPECT_NE(log.find(":512:[grabber]get_domain \n"), std::string::npos);
  EXPECT_NE(log.find(":512:[grabber:get_domain] position1 = 8\n"), std::string::npos);
  EXPECT_NE(log.find(":512:[grabber:get_domain] position2 = 19\n"), std::string::npos);
}

}  // namespace
