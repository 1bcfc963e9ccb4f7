// An endpoint test: the fake service, a data key, every debug-log level on,
// and at the end two checks over the whole test: the fake saw only requests
// of the right shape, and no credential reached the debug log.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "network/api.h"
#include "network/exception.h"
#include "support/sandbox.h"
#include "support/service_fixture.h"

namespace qv_test {

// The names the endpoint tests share; a test file takes them with
// `using namespace qv_test::api_names;` inside its own unnamed namespace.
namespace api_names {
using nlohmann::json;
using qv_fake::operation;
using qv_fake::reply;
using QVCore::Network::Exception;
using QVCore::Network::InvalidKey;
using QVCore::Network::ParseError;
using QVCore::Network::UnexpectedHTTPCode;
using testing::ElementsAre;
namespace API = QVCore::Network::API;
}  // namespace api_names

inline constexpr const char* test_data_key = "data-9d2e77";

class api_test : public service_test {
 protected:
  api_test() {
    debug_log::init();
    config::instance().debug_log_level.set(0xFFFF);
    config::instance().data_key.set(test_data_key);
  }

  void TearDown() override {
    EXPECT_THAT(fake.violations(), testing::IsEmpty());
    std::vector<std::string> secrets{"acct-3f9a1c", test_data_key, qv_fake::default_account_key,
                                     qv_fake::default_data_key};
    secrets.insert(secrets.end(), extra_secrets.begin(), extra_secrets.end());
    for (const std::string& line : log_lines())
      for (const std::string& secret : secrets)
        EXPECT_EQ(line.find(secret), std::string::npos) << "the debug log shows " << secret << ": " << line;
  }

  // The exception `call` ends with, which must be exactly of type E; fails
  // the test when it returns or throws another type.
  template <typename E, typename Call>
  E failure(Call&& call) {
    try {
      call();
    } catch (const QVCore::Network::Exception& e) {
      if (typeid(e) == typeid(E)) return static_cast<const E&>(e);
      ADD_FAILURE() << "another exception (" << typeid(e).name() << "): " << e.message;
      return make_failure<E>();
    }
    ADD_FAILURE() << "no exception";
    return make_failure<E>();
  }

  // Texts besides the standard ones that must never be logged.
  std::vector<std::string> extra_secrets;

 private:
  template <typename E>
  static E make_failure() {
    if constexpr (std::is_same_v<E, QVCore::Network::UnexpectedHTTPCode>)
      return E(0, "none");
    else
      return E("none");
  }
};

}  // namespace qv_test
