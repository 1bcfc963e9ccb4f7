#include "network/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/config.h"
#include "core/debug_log.h"
#include "support/sandbox.h"

namespace {

using namespace QVCore::Network;

class NetworkException : public qv_test::sandboxed_test {};

TEST_F(NetworkException, EachTypeLogsOneLineWhenMadeAndNoneWhenCopied) {
  struct row {
    std::function<std::unique_ptr<Exception>()> make;
    const char* line;
  };
  const row rows[] = {
      {[] { return std::make_unique<Exception>("Server down"); }, "QVCore::Network::Exception(\"Server down\" )"},
      {[] { return std::make_unique<ParseError>("Invalid response"); },
       "QVCore::Network::ParseError(\"Invalid response\" )"},
      {[] { return std::make_unique<UnexpectedHTTPCode>(404, "Invalid response"); },
       "QVCore::Network::UnexpectedHTTPCode(\"Invalid response\" )"},
      {[] { return std::make_unique<InvalidKey>("Invalid key"); }, "QVCore::Network::InvalidKey(\"Invalid key\" )"},
      {[] { return std::make_unique<TwoFactorRequired>("2fa"); }, "QVCore::Network::TwoFactorRequired(\"2fa\" )"},
      {[] { return std::make_unique<CurlError>("No internet"); }, "QVCore::Network::CurlError(\"No internet\" )"},
      {[] { return std::make_unique<Exception>(""); }, "QVCore::Network::Exception(\"\" )"},
  };
  for (const auto& r : rows) {
    debug_log::truncate();
    auto made = r.make();
    const auto lines = qv_test::log_lines();
    ASSERT_EQ(lines.size(), 1u) << r.line;
    EXPECT_TRUE(lines[0].ends_with(std::string(":130:") + r.line)) << lines[0];
    EXPECT_STREQ(made->what(), "Unknown exception");
    Exception copy = *made;
    EXPECT_EQ(copy.message, made->message);
    EXPECT_EQ(qv_test::log_lines().size(), 1u) << "a copy logged";
  }
}

TEST_F(NetworkException, HandlerForTheBaseReceivesEverySubclassWithItsFields) {
  const auto caught = [](auto&& thrower) -> std::string {
    try {
      thrower();
    } catch (const Exception& e) {
      return e.message;
    }
    return "not caught";
  };
  EXPECT_EQ(caught([] { throw ParseError("p"); }), "p");
  EXPECT_EQ(caught([] { throw InvalidKey("k"); }), "k");
  EXPECT_EQ(caught([] { throw TwoFactorRequired("t"); }), "t");
  EXPECT_EQ(caught([] { throw CurlError("c"); }), "c");
  try {
    throw UnexpectedHTTPCode(404, "u");
  } catch (const Exception& e) {
    auto* http = dynamic_cast<const UnexpectedHTTPCode*>(&e);
    ASSERT_NE(http, nullptr);
    EXPECT_EQ(http->http_code, 404);
    UnexpectedHTTPCode copy = *http;
    EXPECT_EQ(copy.http_code, 404);
  }
}

}  // namespace
