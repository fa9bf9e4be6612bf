// The client against a server that misbehaves: each fault must end in its own exact error,
// at the point where it happens (sending, or reading the body), within the client's limits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http.h"
#include "testutil/fault_server.h"
#include "testutil/http_test_server.h"

namespace kelvane::net {
namespace {

using std::chrono::milliseconds;
using testutil::FaultConnection;
using testutil::FaultServer;
using testutil::HttpTestServer;
using testutil::RecordedRequest;
using testutil::TestResponse;

// Short limits, so that a fault that runs into one ends quickly.
const Limits kShort{.connect = milliseconds(3000), .tls_handshake = milliseconds(300), .total = milliseconds(1000)};

Request Get(std::string url) {
  Request r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

// Replaces "{url}" in `pattern` with `url`.
std::string Fill(std::string pattern, const std::string& url) {
  if (size_t at = pattern.find("{url}"); at != std::string::npos) pattern.replace(at, 5, url);
  return pattern;
}

void Respond(FaultConnection& c, int status, const testutil::HeaderList& headers, std::string_view body = "") {
  RecordedRequest request;
  if (!c.ReadRequest(request)) return;
  c.Send(FaultServer::Head(status, headers));
  c.Send(body);
}

struct FaultCase {
  std::string name;
  FaultServer::Handler serve;
  std::string scheme = "http";
  bool fails_on_read = false;  // the status and headers arrive; the body read fails
  std::string want;            // the error text; "{url}" stands for the request URL
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TransportFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TransportFaultTest, ExactError) {
  const FaultCase& c = GetParam();
  FaultServer server(c.serve);
  ASSERT_TRUE(server.ok());
  const std::string url = server.URL("/doc", c.scheme);
  auto client = NewClient({.verify_tls = false, .limits = kShort});

  auto response = client->Do(Get(url));
  std::string error;
  if (c.fails_on_read) {
    ASSERT_TRUE(response) << response.error().message();
    auto body = ReadAll((*response)->Body());
    ASSERT_FALSE(body) << "read " << body->size() << " bytes";
    error = body.error().message();
  } else {
    ASSERT_FALSE(response) << "status " << (*response)->status;
    error = response.error().message();
  }
  EXPECT_EQ(error, Fill(c.want, url));
}

INSTANTIATE_TEST_SUITE_P(
    Client, TransportFaultTest,
    ::testing::Values(
        FaultCase{"ResetMidBody",
                  [](FaultConnection& c) {
                    Respond(c, 200, {{"Content-Length", "100000"}}, std::string(5000, 'a'));
                    std::this_thread::sleep_for(milliseconds(50));
                    c.Reset();
                  },
                  "http", true, "Get \"{url}\": Recv failure: Connection reset by peer"},
        FaultCase{"TruncatedBody",
                  [](FaultConnection& c) { Respond(c, 200, {{"Content-Length", "100000"}}, std::string(5000, 'a')); },
                  "http", true, "Get \"{url}\": transfer closed with 95000 bytes remaining to read"},
        FaultCase{"StallInBodyPastTheLimit",
                  [](FaultConnection& c) {
                    Respond(c, 200, {{"Content-Length", "100000"}}, std::string(5000, 'a'));
                    c.Hold(milliseconds(5000));
                  },
                  "http", true, "Get \"{url}\": Operation timed out with 5000 out of 100000 bytes received"},
        FaultCase{"StallBeforeTheHeaders",
                  [](FaultConnection& c) {
                    RecordedRequest r;
                    c.ReadRequest(r);
                    c.Hold(milliseconds(5000));
                  },
                  "http", false, "Get \"{url}\": Operation timed out with 0 bytes received"},
        FaultCase{"RedirectLoop",
                  [](FaultConnection& c) {
                     Respond(c, 302, {{"Location", "/doc"}, {"Content-Length", "0"}, {"Connection", "close"}});
                  },
                  "http", false, "Get \"{url}\": Maximum (10) redirects followed"},
        FaultCase{"RedirectToAnotherScheme",
                  [](FaultConnection& c) {
                    Respond(c, 302, {{"Location", "ftp://127.0.0.1/doc"}, {"Content-Length", "0"}});
                  },
                  "http", false, "Get \"{url}\": Protocol \"ftp\" not supported or disabled in libcurl"},
        // libcurl refuses a single line over 100 KB; the client caps the whole block.
        FaultCase{"HeaderLineOver100KB",
                  [](FaultConnection& c) { Respond(c, 200, {{"X-Big", std::string(110 * 1024, 'h')}}); },
                  "http", false, "Get \"{url}\": response header too large"},
        FaultCase{"HeaderBlockOverTheCap",
                  [](FaultConnection& c) {
                    RecordedRequest r;
                    if (!c.ReadRequest(r)) return;
                    c.Send("HTTP/1.1 200 OK\r\n");
                    const std::string line = "X-Many: " + std::string(1000, 'm') + "\r\n";
                    for (int i = 0; i < 280 && c.Send(line); ++i) {
                    }
                  },
                  "http", false, "Get \"{url}\": response header too large"},
        // Accepts the connection and never answers the TLS hello.
        FaultCase{"SilentTLSHandshake", [](FaultConnection& c) { c.Hold(milliseconds(5000)); }, "https", false,
                  "Get \"{url}\": net/http: TLS handshake timeout"}),
    [](const auto& tc) { return tc.param.name; });

// The handshake limit is the handshake's own: it ends a silent server well before the
// connection limit would.
TEST(TlsHandshakeTest, OwnLimitEndsItBeforeTheConnectLimit) {
  FaultServer silent([](FaultConnection& c) { c.Hold(milliseconds(10000)); });
  ASSERT_TRUE(silent.ok());
  auto client = NewClient({.limits = {.connect = milliseconds(8000), .tls_handshake = milliseconds(200)}});
  auto started = std::chrono::steady_clock::now();
  auto response = client->Do(Get(silent.URL("/", "https")));
  ASSERT_FALSE(response);
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(4000)) << response.error().message();
}

// A body far larger than the time allows, read by a consumer that falls behind now and
// then (as a growing buffer does when it moves): the limit still ends the read on time.
TEST(TimeLimitTest, HoldsOnAHugeBodyWithALaggingReader) {
  FaultServer server([](FaultConnection& c) {
    RecordedRequest r;
    if (!c.ReadRequest(r)) return;
    constexpr size_t kHuge = size_t{64} << 30;
    c.Send(FaultServer::Head(200, {{"Content-Length", std::to_string(kHuge)}}));
    c.Stream(kHuge);
  });
  ASSERT_TRUE(server.ok());
  auto client = NewClient({.limits = {.total = milliseconds(1000)}});
  auto started = std::chrono::steady_clock::now();
  auto response = client->Do(Get(server.URL("/huge")));
  ASSERT_TRUE(response) << response.error().message();
  std::vector<char> buffer(1 << 20);
  size_t reads = 0;
  Result<size_t> n = 0;
  while ((n = (*response)->Body().Read(buffer)) && *n > 0) {
    if (++reads % 64 == 0) std::this_thread::sleep_for(milliseconds(300));
  }
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().message().find("Operation timed out with ") != std::string::npos) << n.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(2500));
}

class DowngradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(secure_.ok()) << secure_.error();
    ASSERT_TRUE(plain_.ok()) << plain_.error();
    plain_.Handle("*", "/landing", TestResponse::Make(200, "text/plain", "in clear"));
  }
  HttpTestServer secure_{HttpTestServer::Mode::kHttps};
  HttpTestServer plain_;
  std::shared_ptr<Client> client_ = NewClient({.verify_tls = false});
};

// A redirect from https to http is refused before anything is sent in clear text, unless
// the request allows it (a web page); a password in the target stays hidden.
TEST_F(DowngradeTest, RefusedUnlessAllowed) {
  struct Case {
    std::string name;
    std::string method;
    int status;
    bool allow;
  };
  const std::string target = "http://user:secret@127.0.0.1:" + std::to_string(plain_.port()) + "/landing";
  const std::string shown = "\"http://user:xxxxx@127.0.0.1:" + std::to_string(plain_.port()) + "/landing\"";
  for (const Case& c : {Case{"document resent on 307", "POST", 307, false}, Case{"GET moved", "GET", 301, false},
                        Case{"web page", "GET", 302, true}}) {
    SCOPED_TRACE(c.name);
    plain_.ClearRequests();
    secure_.Handle("*", "/from", TestResponse::Redirect(c.status, target));
    Request request = Get(secure_.URL("/from"));
    request.method = c.method;
    request.body = c.method == "POST" ? "the document" : "";
    request.allow_https_downgrade = c.allow;
    auto response = client_->Do(std::move(request));
    if (c.allow) {
      ASSERT_TRUE(response) << response.error().message();
      EXPECT_EQ(ReadAll((*response)->Body()).value_or(""), "in clear");
      EXPECT_EQ(plain_.RequestCount(), 1u);
      continue;
    }
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), (c.method == "POST" ? "Post \"" : "Get \"") + secure_.URL("/from") +
                                              "\": refused redirect from https to http " + shown);
    EXPECT_EQ(plain_.RequestCount(), 0u);
  }
}

TEST_F(DowngradeTest, HttpsRedirectsStillFollowed) {
  secure_.Handle("GET", "/from", TestResponse::Redirect(302, "/to"));
  secure_.Handle("GET", "/to", TestResponse::Make(200, "text/plain", "still secure"));
  auto response = client_->Do(Get(secure_.URL("/from")));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(ReadAll((*response)->Body()).value_or(""), "still secure");
}

// Every error that shows the request URL shows it without its password.
TEST(RedactionTest, PasswordNeverInErrors) {
  FaultServer reset([](FaultConnection& c) {
    RecordedRequest r;
    if (c.ReadRequest(r)) c.Reset();
  });
  ASSERT_TRUE(reset.ok());
  const std::string port = std::to_string(reset.port());
  auto client = NewClient({});
  struct Case {
    std::string url;
    std::string want;
  };
  const Case cases[] = {
      {"http://user:secret@127.0.0.1:" + port + "/x",
       "Post \"http://user:xxxxx@127.0.0.1:" + port + "/x\": Recv failure: Connection reset by peer"},
      {"http://user:secret@127.0.0.1:bad/x",
       "Post \"http://user:xxxxx@127.0.0.1:bad/x\": parse \"http://user:xxxxx@127.0.0.1:bad/x\": invalid port "
       "\":bad\" after host"},
      {"http://user:se%zzcret@127.0.0.1/x",
       "Post \"http://user:xxxxx@127.0.0.1/x\": parse \"http://user:xxxxx@127.0.0.1/x\": net/url: invalid userinfo"},
  };
  for (const Case& c : cases) {
    Request request = Get(c.url);
    request.method = "POST";
    auto response = client->Do(std::move(request));
    ASSERT_FALSE(response) << c.url;
    EXPECT_EQ(response.error().message(), c.want);
  }
}

}  // namespace
}  // namespace kelvane::net
