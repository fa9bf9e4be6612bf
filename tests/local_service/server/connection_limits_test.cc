// The per-connection limits of the HTTP front, shortened so that each takes a moment: a
// client that sends no head, half a head, a body slower than the floor rate, or nothing after
// a kept-alive answer is closed; one that keeps pace is answered.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/server.h"

namespace kelvane::server {
namespace {

using namespace std::chrono_literals;

// Reads until the service closes the connection or `wait` runs out; what came, and whether
// it closed.
std::pair<std::string, bool> ReadUntilClosed(int fd, std::chrono::milliseconds wait) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0ms || poll(&p, 1, static_cast<int>(left.count())) <= 0) return {got, false};
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {got, true};
    got.append(buf, static_cast<size_t>(n));
  }
}

TEST(ConnectionLimitsTest, SlowAndIdleClientsAreClosed) {
  ServerOptions options;
  options.log = nullptr;
  options.workers = 1;
  ConnectionLimits limits;
  limits.head_time = 300ms;
  limits.idle_time = 300ms;
  limits.body_window = 300ms;
  limits.body_floor = 10 << 10;
  Server server(options, limits);
  auto port = server.Bind();
  ASSERT_TRUE(port.has_value());
  std::thread run([&] { server.Run(); });

  const std::string post =
      "POST /v1/document.validate HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=b\r\n";
  struct Case {
    std::string name;
    std::vector<std::string> sends;  // one a 100 ms apart
    bool answered;                   // whether an answer comes before the close
    bool cut_off = false;            // closed while the client still sends
  };
  // A byte every 100 ms: each read finds something, but far less than the floor.
  std::vector<std::string> trickle = {post + "Content-Length: 100000\r\n\r\n--b"};
  for (int i = 0; i < 20; ++i) trickle.push_back("x");
  const std::vector<Case> cases = {
      {"no head at all", {}, false},
      {"half a head", {post}, false},
      {"a body slower than the floor rate", trickle, false, true},
      {"nothing after a kept-alive answer", {"GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(*port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    auto start = std::chrono::steady_clock::now();
    bool refused = false;
    for (const std::string& bytes : c.sends) {
      refused = refused || send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(refused, c.cut_off);
    auto [got, closed] = ReadUntilClosed(fd, 3000ms);
    EXPECT_TRUE(closed);
    EXPECT_EQ(got.starts_with("HTTP/1.1 200 OK"), c.answered) << got;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    close(fd);
  }
  server.Stop();
  run.join();
}

}  // namespace
}  // namespace kelvane::server
