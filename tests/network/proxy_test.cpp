// Service requests through a real HTTP proxy (tinyproxy) started by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/config.h"
#include "core/debug_log.h"
#include "core/paths.h"
#include "network/exception.h"
#include "network/recording_relay.h"
#include "network/request.h"
#include "support/eventually.h"
#include "support/service_fixture.h"

namespace {

using qv_fake::operation;

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A tinyproxy in the foreground on a free loopback port, stopped with the test.
class tinyproxy {
 public:
  tinyproxy(const std::string& folder, const std::string& basic_auth) : port_(free_port()) {
    const std::string conf = folder + "/tinyproxy.conf";
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\nAllow 127.0.0.1\n"
                        << "LogFile \"" << folder << "/tinyproxy.log\"\nLogLevel Info\n"
                        << (::geteuid() == 0 ? "User root\nGroup root\n" : "")
                        << (basic_auth.empty() ? "" : "BasicAuth " + basic_auth + "\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    qv_test::eventually([this] { return accepts_connections(port_); });
  }
  ~tinyproxy() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  bool running() const { return accepts_connections(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
};

// The CONNECT requests that open each connection, before its tunnel carries TLS.
std::vector<std::string> connect_requests(const std::vector<std::string>& streams) {
  std::vector<std::string> heads;
  for (const std::string& stream : streams) {
    for (std::size_t at = 0; stream.compare(at, 8, "CONNECT ") == 0;) {
      const std::size_t end = stream.find("\r\n\r\n", at);
      if (end == std::string::npos) break;
      heads.push_back(stream.substr(at, end - at));
      at = end + 4;
    }
  }
  return heads;
}

class Proxy : public qv_test::service_test {
 protected:
  std::string folder(const std::string& name = "proxy") {
    const std::string path = box.root() + "/" + name;
    std::filesystem::create_directories(path);
    return path;
  }

  void use_proxy(int port) {
    config& settings = config::instance();
    settings.proxy_server.set("127.0.0.1");
    settings.proxy_port.set(std::to_string(port));
    settings.proxy_username.set("proxyuser-77");
    settings.proxy_password_hash.set("proxypass-SECRET");
  }

  void send_alerts_request() {
    network::request request("/api/alerts", fake.host(), "acct-3f9a1c");
    request.add_header("Accept", "application/json");
    EXPECT_EQ(request.perform(network::http_post).http_code, 200);
  }
};

TEST_F(Proxy, RequestsGoThroughTheProxyWithCredentials) {
  tinyproxy proxy(folder(), "proxyuser-77 proxypass-SECRET");
  ASSERT_TRUE(proxy.running());
  config& settings = config::instance();
  settings.debug_log_level.set(0xFFFF);
  settings.proxy_server.set("127.0.0.1");
  settings.proxy_port.set(std::to_string(proxy.port()) + "x");  // the leading number counts
  settings.proxy_username.set("proxyuser-77");
  settings.proxy_password_hash.set("proxypass-SECRET");

  send_alerts_request();
  EXPECT_EQ(fake.request_count(operation::get_alerts), 1u);
  EXPECT_NE(qv_test::read_file(folder() + "/tinyproxy.log").find("CONNECT"), std::string::npos);

  const std::string log = qv_test::read_file(debug_log_file_path());
  EXPECT_EQ(log.find("proxypass-SECRET"), std::string::npos);
  EXPECT_EQ(log.find("proxyuser-77"), std::string::npos);
}

TEST_F(Proxy, CredentialsGoOnlyToAProxyThatAsksForThem) {
  // A proxy that asks nothing never sees them.
  tinyproxy open_proxy(folder("open"), "");
  ASSERT_TRUE(open_proxy.running());
  {
    qv_test::recording_relay relay(open_proxy.port());
    use_proxy(relay.port());
    send_alerts_request();
    const auto requests = connect_requests(relay.sent());
    ASSERT_FALSE(requests.empty());
    for (const auto& head : requests) EXPECT_EQ(head.find("Proxy-Authorization"), std::string::npos) << head;
  }

  // One that asks gets them only after its challenge, in the scheme it named.
  tinyproxy asking_proxy(folder("asking"), "proxyuser-77 proxypass-SECRET");
  ASSERT_TRUE(asking_proxy.running());
  qv_test::recording_relay relay(asking_proxy.port());
  use_proxy(relay.port());
  send_alerts_request();
  const auto requests = connect_requests(relay.sent());
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front().find("Proxy-Authorization"), std::string::npos) << requests.front();
  EXPECT_NE(requests.back().find("Proxy-Authorization: Basic "), std::string::npos) << requests.back();
  EXPECT_EQ(fake.request_count(operation::get_alerts), 2u);
}

TEST_F(Proxy, ATunnelIsKeptUntilTheProxySettingsChange) {
  tinyproxy proxy(folder(), "");
  ASSERT_TRUE(proxy.running());
  qv_test::recording_relay relay(proxy.port());
  use_proxy(relay.port());
  send_alerts_request();
  send_alerts_request();
  EXPECT_EQ(relay.sent().size(), 1u);
  EXPECT_EQ(connect_requests(relay.sent()).size(), 1u);

  // Credentials this proxy never asks for still make a connection of their own.
  config::instance().proxy_password_hash.set("another-SECRET");
  send_alerts_request();
  EXPECT_EQ(relay.sent().size(), 2u);
  EXPECT_EQ(connect_requests(relay.sent()).size(), 2u);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 3u);
}

TEST_F(Proxy, AProxyThatWantsCredentialsRefusesARequestWithout) {
  tinyproxy proxy(folder(), "proxyuser-77 proxypass-SECRET");
  ASSERT_TRUE(proxy.running());
  config::instance().proxy_server.set("127.0.0.1");
  config::instance().proxy_port.set(std::to_string(proxy.port()));

  network::request request("/api/alerts", fake.host(), "acct-3f9a1c");
  request.add_header("Accept", "application/json");
  EXPECT_THROW(request.perform(network::http_post), QVCore::Network::CurlError);
  EXPECT_EQ(fake.request_count(operation::get_alerts), 0u);
}

TEST_F(Proxy, WithoutCredentialsAndWithoutAProxy) {
  tinyproxy proxy(folder(), "");
  ASSERT_TRUE(proxy.running());
  config& settings = config::instance();
  settings.proxy_server.set("127.0.0.1");
  settings.proxy_port.set(std::to_string(proxy.port()));
  settings.proxy_username.set("someone");  // no password: no credentials are sent
  send_alerts_request();
  EXPECT_NE(qv_test::read_file(folder() + "/tinyproxy.log").find("CONNECT"), std::string::npos);

  // A port without a number is no proxy the client can reach.
  settings.proxy_port.set("abc");
  network::request unreachable("/api/alerts", fake.host(), "acct-3f9a1c");
  unreachable.add_header("Accept", "application/json");
  EXPECT_THROW(unreachable.perform(network::http_post), QVCore::Network::CurlError);

  // An empty server or port means a direct connection.
  settings.proxy_server.set("");
  send_alerts_request();
  EXPECT_EQ(fake.request_count(operation::get_alerts), 2u);
}

}  // namespace
