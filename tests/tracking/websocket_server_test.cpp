#include "tracking/websocket_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/debug_log.h"
#include "harness/websocket_test_client.h"
#include "platform/driver.h"
#include "support/eventually.h"
#include "support/sandbox.h"
#include "tracking/detail/websocket_port_lock.h"

namespace {

using namespace std::chrono_literals;
using qv_test::eventually;
using qv_test::websocket_client;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string account_key = "ak-5f3e9c1d7b2a4e60";
const std::string extension_origin = "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe";
const std::string extension_resource = "/?qvext";

std::string hello(const std::string& key, int version = 1) {
  return R"({"message_id":0,"account_key":")" + key + R"(","protocol_version":)" + std::to_string(version) + "}";
}
std::string url_message(const std::string& url) { return R"({"message_id":2,"url":")" + url + R"("})"; }

const std::string valid_reply = R"({"message_id":1,"protocol_version":1,"valid":true})";
const std::string invalid_reply = R"({"message_id":1,"protocol_version":1,"valid":false})";

std::size_t candidate_index(std::uint16_t port) {
  const auto& ports = websocket_server::candidate_ports;
  return static_cast<std::size_t>(std::find(ports.begin(), ports.end(), port) - ports.begin());
}

// The address the server holds for the browser of the tests' extensions.
websocket_server::current_address current() { return websocket_server::current_url("chrome"); }

class WebsocketServer : public ::testing::Test {
 protected:
  WebsocketServer() {
    config::instance().debug_log_level.set(LOG_ERRORS | LOG_URL_CAPTURING | LOG_SERVICE);
    config::instance().account_key.set(account_key);
    // Tests that do not test the hello's time limit take their time.
    websocket_server::set_hello_time_limit(std::chrono::minutes(10));
    // Nor the wrong hello's late answer.
    websocket_server::set_wrong_hello_delay(0ms);
  }
  ~WebsocketServer() override {
    clients.clear();
    while (websocket_server::port() != 0) websocket_server::stop();
    websocket_server::set_hello_time_limit(websocket_server::default_hello_time_limit);
    websocket_server::set_wrong_hello_delay(websocket_server::default_wrong_hello_delay);
  }

  void start() {
    ASSERT_TRUE(websocket_server::start());
    ASSERT_NE(websocket_server::port(), 0);
  }

  websocket_client& connect(const std::string& resource = extension_resource,
                            const std::string& origin = extension_origin, const std::string& user_agent = {}) {
    clients.push_back(std::make_unique<websocket_client>(websocket_server::port(), resource, origin, user_agent));
    return *clients.back();
  }
  // An extension that passed the hello.
  websocket_client& connect_valid() {
    websocket_client& c = connect();
    EXPECT_TRUE(c.is_open());
    c.send(hello(account_key));
    EXPECT_EQ(c.receive(), valid_reply);
    return c;
  }
  // Messages of one connection are handled in order: once a later hello is
  // answered, everything sent before it has been handled.
  static void settle(websocket_client& c) {
    c.send(hello(account_key));
    EXPECT_EQ(c.receive(), valid_reply);
  }
  static std::string whole_log() { return debug_log::read_all(); }

  qv_test::websocket_port_lock ports;
  qv_test::sandbox box;
  std::vector<std::unique_ptr<websocket_client>> clients;
};

// ---- Ports and holds

TEST_F(WebsocketServer, MovesToTheNextCandidateWhenItsPortIsTaken) {
  start();
  const std::uint16_t first = websocket_server::port();
  ASSERT_LT(candidate_index(first), websocket_server::candidate_ports.size());
  EXPECT_TRUE(qv_test::log_contains("[websocket_server] Connected on port: " + std::to_string(first)));
  websocket_server::stop();
  EXPECT_EQ(websocket_server::port(), 0);

  qv_test::port_holder other_program(first);
  ASSERT_TRUE(other_program.held());
  start();
  const std::uint16_t next = websocket_server::port();
  EXPECT_GT(candidate_index(next), candidate_index(first));
  EXPECT_LT(candidate_index(next), websocket_server::candidate_ports.size());
  EXPECT_TRUE(qv_test::log_contains("[websocket_server] Failed to start listen on websocket server: "));
  EXPECT_TRUE(qv_test::log_contains("[websocket_server] Connected on port: " + std::to_string(next)));
  EXPECT_TRUE(connect().is_open());
}

TEST_F(WebsocketServer, FailsWhenEveryCandidateIsTakenAndRetriesLater) {
  std::vector<std::unique_ptr<qv_test::port_holder>> others;
  for (const std::uint16_t p : websocket_server::candidate_ports)
    others.push_back(std::make_unique<qv_test::port_holder>(p));  // one held elsewhere is as taken

  EXPECT_FALSE(websocket_server::start());
  EXPECT_EQ(websocket_server::port(), 0);
  EXPECT_TRUE(qv_test::log_contains(
      "Caught std::exception while starting websocket server: \"[websocket_server] Found no valid port to connect.\""));

  // The failure took no hold: one stop after the next start ends the server.
  others.clear();
  start();
  websocket_server::stop();
  EXPECT_EQ(websocket_server::port(), 0);
}

TEST_F(WebsocketServer, ListensUntilTheLastHolderStops) {
  websocket_server::stop();  // without a hold: nothing happens
  EXPECT_FALSE(qv_test::log_contains("Failed to stop listening"));

  start();
  start();
  const std::uint16_t port = websocket_server::port();
  websocket_client& a = connect_valid();
  websocket_client& b = connect_valid();

  websocket_server::stop();
  EXPECT_EQ(websocket_server::port(), port);
  EXPECT_TRUE(a.is_open());
  EXPECT_TRUE(connect().is_open());

  websocket_server::stop();  // joins the network thread
  EXPECT_EQ(websocket_server::port(), 0);
  for (websocket_client* c : {&a, &b}) {
    const auto closed = c->wait_closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, 1000);
    EXPECT_EQ(closed->reason, "QVApp Terminating Connection");
  }
  EXPECT_FALSE(websocket_client(port, extension_resource, extension_origin).is_open());
  EXPECT_FALSE(qv_test::log_contains("Failed to stop listening"));

  start();  // runs again after a stop
  EXPECT_TRUE(connect_valid().is_open());
}

TEST_F(WebsocketServer, AHolderWhoseStartFailedDoesNotStopTheServer) {
  auto others = std::make_unique<std::vector<std::unique_ptr<qv_test::port_holder>>>();
  for (const std::uint16_t p : websocket_server::candidate_ports)
    others->push_back(std::make_unique<qv_test::port_holder>(p));
  auto failed = std::make_unique<websocket_server::hold>();
  EXPECT_FALSE(failed->held());
  others.reset();

  websocket_server::hold daemon;
  ASSERT_TRUE(daemon.held());
  failed.reset();
  EXPECT_NE(websocket_server::port(), 0);
  EXPECT_TRUE(connect().is_open());
}

// A plain TCP peer that speaks the upgrade by hand, so a test can choose
// the moment it sends it.
class raw_peer {
 public:
  explicit raw_peer(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    timeval wait{60, 0};  // a bound for a failing test
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~raw_peer() { ::close(fd_); }
  raw_peer(const raw_peer&) = delete;
  raw_peer& operator=(const raw_peer&) = delete;

  bool connected() const { return connected_; }
  void send_upgrade() {
    const std::string request =
        "GET /?qvext HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " +
        extension_origin + "\r\n\r\n";
    ASSERT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  }
  // What the server sends until `end` has come (or it ends the connection,
  // or 60 s pass).
  std::string read_until(const std::string& end) {
    std::string bytes;
    char buffer[512];
    for (ssize_t n; bytes.find(end) == std::string::npos && (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
  }
  void hang_up() { ::shutdown(fd_, SHUT_RDWR); }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(WebsocketServer, StopClosesAConnectionThatOpensWhileItWaits) {
  start();
  raw_peer late(websocket_server::port());
  ASSERT_TRUE(late.connected());
  // Accepts come in order: once this one has opened, the peer's connection
  // was accepted and waits for its upgrade.
  websocket_client& first = connect_valid();

  std::thread stopping([] { websocket_server::stop(); });
  ASSERT_TRUE(first.wait_closed());  // the stop has closed what it listed
  late.send_upgrade();
  const std::string answer = late.read_until("QVApp Terminating Connection");
  late.hang_up();
  stopping.join();

  EXPECT_THAT(answer, HasSubstr("HTTP/1.1 101"));
  // The close frame: 1000 and the reason.
  EXPECT_THAT(answer, HasSubstr(std::string("\x88\x1e\x03\xe8") + "QVApp Terminating Connection"));
  EXPECT_EQ(websocket_server::port(), 0);
  // Still opening is no failure to close.
  EXPECT_FALSE(qv_test::log_contains("Failed to stop listening"));
}

// Lines written at a level that shares a bit with `level`, from line `since` on.
std::vector<std::string> lines_at(log_level level, std::size_t since) {
  std::vector<std::string> found;
  const std::vector<std::string> lines = qv_test::log_lines();
  for (std::size_t i = since; i < lines.size(); ++i) {
    // "<local time>:<level>:<message>"; the time has no colon of its own.
    const std::string& line = lines[i];
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const unsigned long bits = std::stoul(line.substr(first + 1, second - first - 1));
    if (bits & level) found.push_back(line);
  }
  return found;
}

TEST_F(WebsocketServer, StopClosesEveryConnectionWithoutWaitingForHellosOrLoggingAnError) {
  // The fixture's hello deadline is minutes away: a stop that waited for it
  // would outlast the bound below.
  start();
  std::vector<websocket_client*> open;
  for (std::size_t i = 0; i + 1 < websocket_server::max_connections; ++i) {
    open.push_back(i % 4 == 0 ? &connect_valid() : &connect());
    ASSERT_TRUE(open.back()->is_open()) << i;
  }
  // One that never answers a close: the stop drops it soon, not on the
  // library's own close time-out.
  raw_peer deaf(websocket_server::port());
  ASSERT_TRUE(deaf.connected());
  deaf.send_upgrade();
  EXPECT_THAT(deaf.read_until("\r\n\r\n"), HasSubstr("HTTP/1.1 101"));
  const std::size_t mark = qv_test::log_lines().size();

  auto stopped = std::async(std::launch::async, [] { websocket_server::stop(); });
  for (websocket_client* c : open) {
    const auto closed = c->wait_closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, 1000);
    EXPECT_EQ(closed->reason, "QVApp Terminating Connection");
  }
  EXPECT_THAT(deaf.read_until("QVApp Terminating Connection"),
              HasSubstr(std::string("\x88\x1e\x03\xe8") + "QVApp Terminating Connection"));
  ASSERT_EQ(stopped.wait_for(qv_test::event_bound), std::future_status::ready);
  EXPECT_EQ(websocket_server::port(), 0);
  // Its own aborted accept is no failed connection.
  EXPECT_THAT(lines_at(LOG_ERRORS, mark), ::testing::IsEmpty());
  EXPECT_FALSE(qv_test::log_contains("Failed websocket connection attempt"));
}

TEST_F(WebsocketServer, NoOtherProgramCanTakeItsPort) {
  // Windows hands a port held with SO_REUSEADDR to any other socket that
  // asks for reuse, with the extensions' next connections (and hellos).
  start();
  EXPECT_FALSE(platform::driver::another_user_can_bind(websocket_server::port()));
  EXPECT_TRUE(connect_valid().is_open());
}

// ---- Upgrades

TEST_F(WebsocketServer, AcceptsOnlyExtensionsWithTheTokenInTheirQuery) {
  struct row {
    const char* resource;
    const char* origin;
    bool accepted;
  };
  const row rows[] = {
      {"/?qvext", "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", true},
      {"/ws?v=3&qvext&x=1", "moz-extension://0f6a3c2e-1b4d-4e8a-9c7f-2d5b8e1a6c30", true},
      {"/?qvext", "safari-web-extension://8D3A1F2C-7E4B-4C9A-B5D6-1E2F3A4B5C6D", true},
      {"/?qvext", "Chrome-Extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", true},
      {"/", "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", false},
      {"/?qvex", "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", false},
      {"/?abcd", "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", false},
      {"/?other-query", "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", false},
      {"/qvext", "chrome-extension://kpbdfmjelhnoecgaigbbjkfhmbdlfcbe", false},
      // Web pages the user visits must not reach the server.
      {"/?qvext", "https://evil.example", false},
      {"/?qvext", "http://localhost:8080", false},
      {"/?qvext", "null", false},
      {"/?qvext", "", false},
      {"/?qvext", "chrome-extension://", false},
      {"/?qvext", "https://chrome-extension.example", false},
  };
  start();
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.resource) + " from " + r.origin);
    websocket_client c(websocket_server::port(), r.resource, r.origin);
    EXPECT_EQ(c.is_open(), r.accepted);
    if (!r.accepted) {
      EXPECT_NE(c.response_status(), 101);
    }
  }
  EXPECT_TRUE(qv_test::log_contains("[websocket server] Extension connecting (1 connection(s))"));
  EXPECT_TRUE(qv_test::log_contains("[websocket server] Failed websocket connection attempt: "));
  EXPECT_TRUE(qv_test::log_contains(
      "[websocket server] Extension connection failed (was not in the list) (0 connection(s) left)"));
  EXPECT_TRUE(qv_test::log_contains("[websocket server] Extension connection closed (0 connection(s) left)"));
  // The library's own log lines come through as well.
  EXPECT_TRUE(qv_test::log_contains("[websocketpp log]: "));
}

// This process's sockets whose local end is `port` and that have a peer:
// the connections accepted there (the listening socket has none).
std::vector<int> accepted_sockets(std::uint16_t port) {
  std::vector<int> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port)
      continue;
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) found.push_back(fd);
  }
  return found;
}

TEST_F(WebsocketServer, AcceptedConnectionsSendWithoutDelay) {
  start();
  connect_valid();
  connect_valid();
  const auto sockets = accepted_sockets(websocket_server::port());
  ASSERT_EQ(sockets.size(), 2u);
  for (int fd : sockets) {
    int on = 0;
    socklen_t length = sizeof on;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
    EXPECT_NE(on, 0) << "socket " << fd;
  }
}

TEST_F(WebsocketServer, CapsTheNumberOfConnections) {
  start();
  for (std::size_t i = 0; i < websocket_server::max_connections; ++i) ASSERT_TRUE(connect_valid().is_open()) << i;
  EXPECT_FALSE(connect().is_open());

  clients.front()->close();
  ASSERT_TRUE(eventually([] {
    return qv_test::log_contains("Extension connection closed (" +
                                 std::to_string(websocket_server::max_connections - 1) + " connection(s) left)");
  }));
  EXPECT_TRUE(connect().is_open());
}

TEST_F(WebsocketServer, ANewcomerAtTheCapTakesThePlaceOfTheOldestWithoutAValidHello) {
  start();
  websocket_client& first = connect_valid();
  std::vector<websocket_client*> silent;
  while (clients.size() < websocket_server::max_connections) {
    silent.push_back(&connect());
    ASSERT_TRUE(silent.back()->is_open());
    if (clients.size() == websocket_server::max_connections / 2) {
      ASSERT_TRUE(connect_valid().is_open());
    }
  }
  websocket_client& middle = *clients[websocket_server::max_connections / 2];

  // A program holding every place it can get, and opening more: each
  // newcomer is let in, in place of the oldest silent one.
  for (std::size_t round = 0; round < 2 * websocket_server::max_connections; ++round) {
    SCOPED_TRACE(round);
    websocket_client& newcomer = connect();
    ASSERT_TRUE(newcomer.is_open());
    websocket_client* oldest = silent.front();
    silent.erase(silent.begin());
    EXPECT_TRUE(oldest->wait_closed());
    silent.push_back(&newcomer);
  }
  // A real extension among them still gets in and says its hello.
  EXPECT_TRUE(connect_valid().is_open());
  for (websocket_client* c : {&first, &middle}) {
    EXPECT_TRUE(c->is_open());
    settle(*c);
  }
  EXPECT_TRUE(qv_test::log_contains(
      "[websocket server] Dropping the oldest extension connection without a valid hello to make room"));
}

TEST_F(WebsocketServer, ConnectionsWithoutAValidHelloAreClosedAndFreeTheirPlaces) {
  websocket_server::set_hello_time_limit(2s);
  start();
  websocket_client& extension = connect_valid();
  websocket_client& lost_it = connect_valid();
  lost_it.send(hello(account_key, 2));
  EXPECT_EQ(lost_it.receive(), invalid_reply);
  websocket_client& wrong_key = connect();
  wrong_key.send(hello("ak-wrong"));
  EXPECT_EQ(wrong_key.receive(), invalid_reply);
  std::vector<websocket_client*> closing{&lost_it, &wrong_key};
  while (clients.size() < websocket_server::max_connections) {
    ASSERT_TRUE(connect().is_open());  // silent
    closing.push_back(clients.back().get());
  }

  for (websocket_client* c : closing) {
    const auto closed = c->wait_closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, 1008);
  }
  // Its time ran out first, but it had passed the hello.
  EXPECT_TRUE(extension.is_open());
  settle(extension);
  EXPECT_TRUE(connect_valid().is_open());
  EXPECT_TRUE(qv_test::log_contains("[websocket server] Closing extension connection without a valid hello"));
}

// ---- Hello

TEST_F(WebsocketServer, AnswersEachHello) {
  struct row {
    const char* name;
    std::string configured_key;
    std::string message;
    bool valid;
  };
  const row rows[] = {
      {"right key", account_key, hello(account_key), true},
      {"fractional ids and versions count by their whole part", account_key,
       R"({"message_id":0.9,"account_key":")" + account_key + R"(","protocol_version":1.5})", true},
      {"wrong version", account_key, hello(account_key, 2), false},
      {"version 0", account_key, hello(account_key, 0), false},
      {"wrong key", account_key, hello("ak-wrong"), false},
      {"key differs in case", account_key, hello("AK-5F3E9C1D7B2A4E60"), false},
      {"key with more after it", account_key, hello(account_key + "0"), false},
      {"no key", account_key, R"({"message_id":0,"protocol_version":1})", false},
      {"no version", account_key, R"({"message_id":0,"account_key":")" + account_key + R"("})", false},
      {"key is a number", account_key, R"({"message_id":0,"account_key":5,"protocol_version":1})", false},
      {"version is a text", account_key,
       R"({"message_id":0,"account_key":")" + account_key + R"(","protocol_version":"1"})", false},
      {"version is a boolean", account_key,
       R"({"message_id":0,"account_key":")" + account_key + R"(","protocol_version":true})", false},
      {"signed out: empty key against empty key", "", hello(""), false},
  };
  start();
  // A second passes between rows: the rows fail more hellos than one
  // second allows.
  ULONGLONG tick = 10'000'000;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    platform::driver::freeze_tick_count(tick += 1000);
    config::instance().account_key.set(r.configured_key);
    websocket_client& c = connect();
    ASSERT_TRUE(c.is_open());
    c.send(r.message);
    EXPECT_EQ(c.receive(), r.valid ? valid_reply : invalid_reply);
    // Only a valid hello opens the connection to addresses.
    c.send(url_message("https://news.example/" + std::to_string(&r - rows)));
    config::instance().account_key.set(account_key);
    settle(c);  // the later good hello makes it valid, but the address came before
    EXPECT_EQ(current().url, r.valid ? "https://news.example/" + std::to_string(&r - rows) : std::string());
    c.close();
    ASSERT_TRUE(eventually([] { return current().url.empty(); }));
  }
}

TEST_F(WebsocketServer, ALaterBadHelloTakesValidityAway) {
  start();
  websocket_client& c = connect_valid();
  c.send(url_message("https://a.example/"));
  c.send(hello(account_key, 2));
  EXPECT_EQ(c.receive(), invalid_reply);
  EXPECT_EQ(current().url, "https://a.example/");

  c.send(url_message("https://b.example/"));
  c.send(R"({"message_id":0,"account_key":null,"protocol_version":1})");
  EXPECT_EQ(c.receive(), invalid_reply);
  EXPECT_EQ(current().url, "https://a.example/");  // ignored while not valid

  EXPECT_TRUE(websocket_server::send_to_all(websocket_server::block_instruction("https://a.example/", "x", 1)));
  EXPECT_FALSE(c.receive(300ms));
}

TEST_F(WebsocketServer, ClosesAConnectionThatFailsTheHelloRepeatedly) {
  start();
  websocket_client& c = connect();
  for (int i = 1; i < websocket_server::max_failed_hellos; ++i) {
    c.send(hello("guess-" + std::to_string(i)));
    EXPECT_EQ(c.receive(), invalid_reply);
  }
  EXPECT_FALSE(c.wait_closed(200ms));
  c.send(hello("guess-last"));
  EXPECT_EQ(c.receive(), invalid_reply);
  const auto closed = c.wait_closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 1008);

  // Failures short of the limit leave a connection that can still succeed.
  websocket_client& d = connect();
  d.send(hello("typo"));
  EXPECT_EQ(d.receive(), invalid_reply);
  d.send(hello(account_key));
  EXPECT_EQ(d.receive(), valid_reply);
  EXPECT_FALSE(d.wait_closed(200ms));
}

TEST_F(WebsocketServer, WrongHellosAreAnsweredLateAndNeverHoldARightOneUp) {
  // Their answers wait for longer than the test runs.
  websocket_server::set_wrong_hello_delay(std::chrono::minutes(10));
  start();
  platform::driver::freeze_tick_count(20'000'000);  // all within one second
  std::vector<websocket_client*> guessers;
  int guesses = 0;
  for (int c = 0; c < 6; ++c) {
    guessers.push_back(&connect());
    for (int i = 0; i < websocket_server::max_failed_hellos; ++i)
      guessers.back()->send(hello("ak-guess-" + std::to_string(++guesses)));
  }
  // A right hello behind a wrong one on the same connection waits for it.
  guessers.front()->send(hello(account_key));
  // Every other connection's right hello is answered at once.
  websocket_client& extension = connect_valid();
  settle(extension);
  EXPECT_TRUE(connect_valid().is_open());
  for (websocket_client* g : guessers) {
    EXPECT_FALSE(g->receive(0ms));
    EXPECT_TRUE(g->is_open());
  }

  // Once the delay has passed, the answers come in order, one guess at a
  // time, and the connection's last failure closes it.
  websocket_server::set_wrong_hello_delay(0ms);
  websocket_client& typo = connect();
  typo.send(hello("ak-typo"));
  typo.send(hello(account_key));
  EXPECT_EQ(typo.receive(), invalid_reply);
  EXPECT_EQ(typo.receive(), valid_reply);
  websocket_client& guesser = connect();
  for (int i = 0; i < websocket_server::max_failed_hellos + 2; ++i) guesser.send(hello("ak-next-" + std::to_string(i)));
  for (int i = 0; i < websocket_server::max_failed_hellos; ++i) EXPECT_EQ(guesser.receive(), invalid_reply) << i;
  const auto closed = guesser.wait_closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 1008);
  EXPECT_FALSE(guesser.receive(0ms));
}

TEST_F(WebsocketServer, NeverLogsTheAccountKey) {
  start();
  websocket_client& c = connect();
  c.send(hello(account_key));  // not yet valid: logged by its size
  EXPECT_EQ(c.receive(), valid_reply);
  c.send(R"({"nested":{"account_key":")" + account_key + R"("},"message_id":9})");
  c.send(hello(account_key));  // logged redacted, checked whole
  EXPECT_EQ(c.receive(), valid_reply);
  c.send(hello(account_key, 7));  // valid until it is read
  EXPECT_EQ(c.receive(), invalid_reply);
  c.send(R"({"message_id":0,"account_key":")" + account_key);  // cut off: not JSON
  settle(c);
  c.send(R"({"message_id":0,"account_key":")" + account_key);  // the same, valid
  settle(c);
  c.close();

  const std::string log = whole_log();
  EXPECT_THAT(log, HasSubstr("[websocket server] Incoming message: [73 bytes]"));
  EXPECT_THAT(log, HasSubstr(R"({"message_id":9,"nested":{"account_key":"[redacted]"}})"));
  EXPECT_THAT(
      log,
      HasSubstr(
          R"([websocket server] Incoming message: {"account_key":"[redacted]","message_id":0,"protocol_version":7})"));
  EXPECT_THAT(log, HasSubstr("[websocket server] Incoming message: [not JSON, 50 bytes]"));
  EXPECT_THAT(log, HasSubstr("Caught std::exception while handling websocket message: \"JSON parse error 101 at byte"));
  EXPECT_THAT(log, Not(HasSubstr(account_key)));
  EXPECT_THAT(log, Not(HasSubstr("5f3e9c1d")));
}

TEST_F(WebsocketServer, IgnoresMessagesItDoesNotKnow) {
  start();
  websocket_client& c = connect_valid();
  c.send(url_message("https://kept.example/"));
  for (const std::string& m : {std::string("not json"), std::string(R"([0,1])"), std::string(R"("text")"),
                               std::string(R"({"message_id":"2","url":"https://x.example/"})"),
                               std::string(R"({"message_id":true,"url":"https://x.example/"})"),
                               std::string(R"({"message_id":5,"url":"https://x.example/"})"),
                               std::string(R"({"message_id":1,"protocol_version":1,"valid":true})"),
                               std::string(R"({"message_id":2,"url":42})"), std::string(R"({"message_id":2})"),
                               std::string(R"({"url":"https://x.example/"})")})
    c.send(m);
  settle(c);
  EXPECT_TRUE(c.is_open());
  EXPECT_EQ(current().url, "https://kept.example/");
  EXPECT_TRUE(qv_test::log_contains("[websocket server] Incoming message: [not JSON, 8 bytes]"));
}

// A message no extension sends, from anyone on this machine: key holders
// and others.
TEST_F(WebsocketServer, DeeplyNestedAndOversizedMessagesAreRefusedUnread) {
  start();
  // 100,000 levels in 2 MB, the walks over it recursed until the stack ran
  // out: past the largest message, the library closes the connection.
  std::string attack;
  for (int i = 0; i < 100'000; ++i) attack += "[         ";
  for (int i = 0; i < 100'000; ++i) attack += "]         ";
  websocket_client& attacker = connect();
  ASSERT_TRUE(attacker.send(attack));
  const auto closed = attacker.wait_closed();
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->code, 1009);

  // Within the size, too deep is refused before anything walks it, before
  // the hello and after it.
  const std::string deep = std::string(30'000, '[') + std::string(30'000, ']');
  auto nested_url = [](int depth) {
    return R"({"message_id":2,"url":"https://depth-)" + std::to_string(depth) + R"(.example/","x":)" +
           std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
  };
  websocket_client& c = connect();
  c.send(deep);
  settle(c);
  c.send(deep);
  c.send(nested_url(websocket_server::max_message_depth));
  c.send(nested_url(websocket_server::max_message_depth + 1));
  settle(c);
  EXPECT_TRUE(c.is_open());
  EXPECT_EQ(current().url, "https://depth-16.example/");
  EXPECT_TRUE(
      qv_test::log_contains("[websocket server] Incoming message: [nested deeper than 16 levels, 60000 bytes]"));
  EXPECT_TRUE(connect_valid().is_open());
}

TEST_F(WebsocketServer, WhatAMessageLeavesInTheLog) {
  struct row {
    const char* name;
    log_level level;
    bool after_hello;
    std::string message;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const std::string planted = R"({"message_id":5,"note":"planted\n20260101T000000:2:forged line"})";
  const std::string report = url_message("https://news.example/story/41?reader=jane#comments");
  const row rows[] = {
      // Before a hello anyone may write: nothing reaches the default log.
      {"planted, default log", LOG_ERRORS, false, planted, {}, {"planted", "forged", "Incoming message"}},
      {"not JSON, default log", LOG_ERRORS, false, "forged line", {}, {"forged", "Incoming message", "Caught"}},
      {"planted, address capturing",
       LOG_URL_CAPTURING,
       false,
       planted,
       {"[websocket server] Incoming message: [" + std::to_string(planted.size()) + " bytes]"},
       {"planted", "forged"}},
      {"address before the hello", LOG_URL_CAPTURING, false, report, {}, {"news.example"}},
      // After it: the host in the default log, the whole address only where
      // the configuration asks for addresses.
      {"address, default log",
       LOG_ERRORS,
       true,
       report,
       {R"([websocket server] Incoming message: {"message_id":2,"url":"https://news.example"})"},
       {"story", "jane", "comments"}},
      {"address, address capturing",
       LOG_ERRORS | LOG_URL_CAPTURING,
       true,
       report,
       {R"({"message_id":2,"url":"https://news.example/story/41?reader=jane#comments"})"},
       {}},
  };
  start();
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    config::instance().debug_log_level.set(r.level);
    debug_log::truncate();
    websocket_client& c = r.after_hello ? connect_valid() : connect();
    c.send(r.message);
    settle(c);
    c.close();
    const std::string log = whole_log();
    for (const std::string& text : r.shown) EXPECT_THAT(log, HasSubstr(text));
    for (const std::string& text : r.hidden) EXPECT_THAT(log, Not(HasSubstr(text)));
  }
}

TEST_F(WebsocketServer, TheLibrarysLogGoesOnAfterAnOverlongLine) {
  start();
  // The library logs each upgrade's resource on one line.
  EXPECT_TRUE(connect("/?qvext&pad=" + std::string(6000, 'p')).is_open());
  EXPECT_TRUE(connect(extension_resource, extension_origin, "after-the-long-line/1.0").is_open());
  EXPECT_TRUE(eventually([] { return qv_test::log_contains("\"after-the-long-line/1.0\" /?qvext 101"); }));
  EXPECT_TRUE(qv_test::log_contains(" [line cut]"));
}

// ---- The current address

TEST_F(WebsocketServer, AnAddressCountsFrom180SecondsAfterItArrivedWhileItsSenderIsOpen) {
  using platform::driver::file_time;
  const file_time at{std::chrono::seconds(1'772'355'600)};
  constexpr ULONGLONG tick = 50'000'000;
  struct row {
    const char* name;
    std::chrono::seconds wall;
    std::chrono::seconds steady;
    bool fresh;
  };
  const row rows[] = {
      {"at once", 0s, 0s, true},
      {"180 s", 180s, 180s, true},
      {"181 s", 181s, 181s, false},
      {"wall clock 181 s", 181s, 180s, false},
      {"steady 181 s", 180s, 181s, false},
      {"clock set back an hour", -3600s, 181s, false},
      {"clock set back, little time", -3600s, 10s, true},
  };
  start();
  websocket_client& c = connect_valid();
  EXPECT_EQ(current().url, "");
  EXPECT_FALSE(current().fresh);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    platform::driver::freeze_clock(at);
    platform::driver::freeze_tick_count(tick);
    c.send(url_message("https://docs.example/page"));
    settle(c);
    platform::driver::advance_clock(r.wall);
    platform::driver::freeze_tick_count(tick + static_cast<ULONGLONG>(r.steady.count()) * 1000);
    const auto now = current();
    EXPECT_EQ(now.url, "https://docs.example/page");
    EXPECT_EQ(now.fresh, r.fresh);
  }

  platform::driver::freeze_clock(at);
  platform::driver::freeze_tick_count(tick);
  c.send(url_message("https://docs.example/last"));
  settle(c);
  EXPECT_TRUE(current().fresh);
  c.close();
  ASSERT_TRUE(eventually([] { return current().url.empty(); }));
  EXPECT_FALSE(current().fresh);
  EXPECT_TRUE(qv_test::log_contains(
      "[websocket server] Extension connection closed, current URL cleared (0 connection(s) left)"));
}

TEST_F(WebsocketServer, ClosingAnotherConnectionKeepsTheAddress) {
  start();
  websocket_client& sender = connect_valid();
  websocket_client& other = connect_valid();
  sender.send(url_message("https://mail.example/inbox"));
  settle(sender);
  other.close();
  ASSERT_TRUE(eventually([] { return qv_test::log_contains("Extension connection closed (1 connection(s) left)"); }));
  EXPECT_TRUE(current().fresh);
  EXPECT_EQ(current().url, "https://mail.example/inbox");
}

// ---- Block instructions

TEST_F(WebsocketServer, BuildsTheBlockInstructionWithItsMembersInOrder) {
  EXPECT_EQ(websocket_server::block_instruction("https://social.example/feed?a=1&b=\"2\"",
                                                "https://app.quorvel.example/focus/blocked", 1499),
            R"({"block_url":"https://app.quorvel.example/focus/blocked","message_id":3,)"
            R"("url":"https://social.example/feed?a=1&b=\"2\"","vantorel_duration":1499})");
}

TEST_F(WebsocketServer, SendsTheBlockInstructionToValidConnectionsOnly) {
  start();
  websocket_client& first = connect_valid();
  websocket_client& refused = connect();
  refused.send(hello("ak-wrong"));
  EXPECT_EQ(refused.receive(), invalid_reply);
  websocket_client& silent = connect();
  websocket_client& second = connect_valid();

  const std::string expected =
      R"({"block_url":"https://focus.example/blocked","message_id":3,"url":"https://video.example/watch","vantorel_duration":1200})";
  EXPECT_TRUE(
      websocket_server::send_block_instruction("https://video.example/watch", "https://focus.example/blocked", 1200));
  EXPECT_EQ(first.receive(), expected);
  EXPECT_EQ(second.receive(), expected);
  EXPECT_FALSE(refused.receive(300ms));
  EXPECT_FALSE(silent.receive(10ms));
  EXPECT_TRUE(qv_test::log_contains("[websocket server] sending (next line):"));
  EXPECT_TRUE(qv_test::log_contains("\"" + expected + "\""));
}

TEST_F(WebsocketServer, SendToAllWithoutConnectionsSucceeds) {
  start();
  EXPECT_TRUE(websocket_server::send_to_all("{}"));
}

}  // namespace
