#include "tracking/qvlog_stream.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/config.h"
#include "support/sandbox.h"

namespace {

class QvlogStream : public qv_test::sandboxed_test {
 protected:
  QvlogStream() { config::instance().debug_log_level.set(LOG_URL_CAPTURING); }

  impl::qvlog_stream buffer;
  std::ostream out{&buffer};
};

TEST_F(QvlogStream, WritesEachCompleteLineToTheDebugLog) {
  out << "[2026-03-01 09:00:00] [connect] WebSocket Connection 127.0.0.1:50312" << std::flush;
  EXPECT_FALSE(qv_test::log_contains("WebSocket Connection"));  // not a whole line yet
  out << "\n[2026-03-01 09:00:01] [error] second\n";
  EXPECT_TRUE(qv_test::log_contains(
      ":512:[websocketpp log]: [2026-03-01 09:00:00] [connect] WebSocket Connection 127.0.0.1:50312"));
  EXPECT_TRUE(qv_test::log_contains("[websocketpp log]: [2026-03-01 09:00:01] [error] second"));
  EXPECT_TRUE(out.good());
}

TEST_F(QvlogStream, ALineTooLongFailsTheStreamForGood) {
  out << std::string(impl::qvlog_stream::max_line, 'x');
  EXPECT_TRUE(out.good());
  out << "y\n";
  EXPECT_TRUE(out.bad());
  out.clear();  // the buffer still holds the long line and refuses more
  out << "later\n";
  EXPECT_FALSE(qv_test::log_contains("later"));
  EXPECT_FALSE(qv_test::log_contains("[websocketpp log]"));
}

}  // namespace
