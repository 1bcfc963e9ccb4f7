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

TEST_F(QvlogStream, ALineTooLongIsCutAndTheNextOneComesThrough) {
  const std::string kept(impl::qvlog_stream::max_line, 'x');
  out << kept << std::string(100, 'y') << "\nlater\n";
  EXPECT_TRUE(out.good());
  EXPECT_TRUE(qv_test::log_contains("[websocketpp log]: " + kept + " [line cut]"));
  EXPECT_FALSE(qv_test::log_contains("xy"));
  EXPECT_TRUE(qv_test::log_contains("[websocketpp log]: later"));
  out << "short\n";  // a line cut does not cut the next
  EXPECT_TRUE(qv_test::log_contains("[websocketpp log]: short"));
  EXPECT_FALSE(qv_test::log_contains("short [line cut]"));
}

}  // namespace
