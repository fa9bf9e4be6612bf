/*
 * Drives the HTTP client against servers running in the test process and compares what the server
 * recorded with what the caller got back. The usual path is to register a handler, build a request
 * with Make, pass it to Do and then read the body as a stream. Do reports failures up to the
 * response headers, while a body that breaks off later fails in the read. The last tests open
 * libcurl itself and check its function table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "net/curl_library.h"
#include "net/http.h"
#include "testutil/build_paths.h"
#include "testutil/http_test_server.h"

namespace kelvane::net {
namespace {

using testutil::HttpTestServer;
using testutil::RawHttpTestServer;
using testutil::RecordedRequest;
using testutil::TestResponse;

// Without a body argument the request has an empty body, which must go out as "Content-Length: 0"
// on a POST and with no length at all on a DELETE.
Request Make(std::string method, std::string url, std::string body = "") {
  Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.body = std::move(body);
  return r;
}

// Uses EXPECT because an ASSERT cannot be used in a function that returns a value. A failed read
// gives "", and the caller's own comparison goes on from there.
std::string ReadBody(Response& response) {
  auto body = ReadAll(response.Body());
  EXPECT_TRUE(body.has_value()) << body.error().message();
  return body.value_or("");
}

class ClientTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against a server that did not start.
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }
  // Declared first: the client (and its idle connections) goes before the server.
  HttpTestServer server_;
  // Default options; tests that need a progress callback, other TLS settings or a changed
  // environment build their own client.
  std::shared_ptr<Client> client_ = NewClient({});
};

struct HeaderCase {
  std::string name;
  std::string method;
  std::string body;
  testutil::HeaderList set;
  testutil::HeaderList expect;        // exact values received
  std::vector<std::string> absent;    // headers that must not arrive
};
// gtest finds this by overload lookup and prints the name instead of the bytes of the struct. The
// other case types do the same.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class RequestHeadersTest : public ClientTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(RequestHeadersTest, SentExactly) {
  const HeaderCase& c = GetParam();
  server_.Handle("*", "/h", TestResponse::Make(200, "text/plain", "ok"));
  Request request = Make(c.method, server_.URL("/h"), c.body);
  for (const auto& [n, v] : c.set) request.headers.Add(n, v);
  auto response = client_->Do(std::move(request));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ((*response)->status, 200);
  RecordedRequest got = server_.LastRequest();
  EXPECT_EQ(got.method, c.method);
  EXPECT_EQ(got.body, c.body);
  for (const auto& [n, v] : c.expect) {
    // Compares the whole list of values, so a header that arrives twice fails even when both
    // copies are right.
    EXPECT_EQ(got.HeaderValues(n), std::vector<std::string>{v}) << n;
  }
  for (const auto& n : c.absent) EXPECT_FALSE(got.HasHeader(n)) << n << ": " << got.Header(n);
}

INSTANTIATE_TEST_SUITE_P(
    Client, RequestHeadersTest,
    ::testing::Values(
        HeaderCase{"Get", "GET", "", {{"User-Agent", "kelvane/1.0 (cli)"}}, {{"User-Agent", "kelvane/1.0 (cli)"}},
                   {"Accept", "Expect", "Content-Type", "Content-Length", "Accept-Encoding", "Authorization"}},
        HeaderCase{"BodilessPost", "POST", "", {}, {{"Content-Length", "0"}}, {"Content-Type", "Accept", "Expect"}},
        // Above 1 MiB libcurl would otherwise wait for "100 Continue".
        HeaderCase{"LargePost",
                   "POST",
                   std::string(2 * 1024 * 1024 + 7, 'x'),
                   {{"Content-Type", "multipart/form-data; boundary=abc"}, {"Authorization", "Bearer t"}},
                   {{"Content-Type", "multipart/form-data; boundary=abc"}, {"Authorization", "Bearer t"},
                    {"Content-Length", "2097159"}},
                   {"Expect", "Accept"}},
        HeaderCase{"CallerAccept",
                   "GET",
                   "",
                   {{"Accept", "application/protobuf"}},
                   {{"Accept", "application/protobuf"}},
                   {}},
        HeaderCase{"PutWithBody", "PUT", "data", {}, {{"Content-Length", "4"}}, {"Content-Type"}},
        HeaderCase{"DeleteWithoutBody", "DELETE", "", {}, {}, {"Content-Length", "Content-Type"}}),
    [](const auto& tc) { return tc.param.name; });

// The whole header block as it arrives: nothing added beyond Host and the body length.
TEST_F(ClientTest, HeaderLinesOnTheWire) {
  RawHttpTestServer raw([](const RecordedRequest&) { return RawHttpTestServer::Response(200, {}, ""); });
  ASSERT_TRUE(raw.ok());
  // Host carries the port because it is not the default one for http.
  const std::string host = "127.0.0.1:" + std::to_string(raw.port());
  struct Case {
    std::string method;
    testutil::HeaderList set;
    testutil::HeaderList want;
  };
  // X-Empty must arrive with an empty value. libcurl reads a header given as "Name:" with nothing
  // after it as one to leave out, so an empty value needs its own treatment in the client.
  const Case cases[] = {
      {"GET", {{"User-Agent", "kelvane/1.0 (cli)"}, {"X-Empty", ""}},
       {{"Host", host}, {"User-Agent", "kelvane/1.0 (cli)"}, {"X-Empty", ""}}},
      {"POST", {{"Authorization", "Bearer t"}}, {{"Host", host}, {"Authorization", "Bearer t"}, {"Content-Length", "0"}}},
  };
  for (const Case& c : cases) {
    Request request = Make(c.method, raw.URL("/"));
    for (const auto& [n, v] : c.set) request.headers.Add(n, v);
    auto response = client_->Do(std::move(request));
    ASSERT_TRUE(response) << response.error().message();
    // Compares the full list in order, so an extra, missing or moved header fails.
    EXPECT_EQ(raw.LastRequest().headers, c.want) << c.method;
  }
}

struct BadHeader {
  std::string name;
  std::string header;
  std::string value;
};
void PrintTo(const BadHeader& c, std::ostream* os) { *os << c.name; }

class BadHeaderTest : public ClientTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(BadHeaderTest, RejectedBeforeSending) {
  // Accepts any method and path, so a request that slipped through would succeed and be counted
  // instead of failing for another reason.
  server_.Handle("*", "*", TestResponse::Make(200, "text/plain", "ok"));
  Request request = Make("GET", server_.URL("/x"));
  request.headers.Set(GetParam().header, GetParam().value);
  auto response = client_->Do(std::move(request));
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().message().find("invalid header field"), std::string::npos) << response.error().message();
  // The error alone could also come from a failed exchange; the zero count shows that nothing
  // reached the server.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Written out as it stands, "v\r\nX-Injected: 1" would become a second header line. The NUL case
// gives its length of 3, since a string built from the bare literal would stop at the NUL and hold
// a valid "v".
INSTANTIATE_TEST_SUITE_P(Client, BadHeaderTest,
                         ::testing::Values(BadHeader{"CRLFInValue", "X-A", "v\r\nX-Injected: 1"},
                                           BadHeader{"LFInValue", "X-A", "v\nw"},
                                           BadHeader{"CRInValue", "X-A", "v\rw"},
                                           BadHeader{"NulInValue", "X-A", std::string("v\0w", 3)},
                                           BadHeader{"CRLFInName", "X-A\r\nX-B", "v"},
                                           BadHeader{"ColonInName", "X-A:", "v"},
                                           BadHeader{"EmptyName", "", "v"}),
                         [](const auto& tc) { return tc.param.name; });

struct RedirectCase {
  std::string name;
  int status;
  std::string method;
  std::string final_method;
  std::string final_body;
  bool pieces = false;  // send the body as several pieces (read back through the read callback)
};
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class RedirectTest : public ClientTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectTest, FollowedToFinalResponse) {
  const RedirectCase& c = GetParam();
  // The location is relative, so the client has to resolve it against the first URL; the check on
  // `url` below expects the absolute result with its query.
  server_.Handle("*", "/from", TestResponse::Redirect(c.status, "/to?q=1"));
  TestResponse final = TestResponse::Make(200, "text/plain", "final");
  final.headers.emplace_back("X-Final", "yes");
  server_.Handle("*", "/to", final);
  Request request = Make(c.method, server_.URL("/from"), c.pieces ? "" : "payload");
  // The pieces "pay", "lo" and "ad" add up to the same "payload" as the single string. The last is
  // a literal, which lives for the whole program, so borrowing it needs no copy.
  if (c.pieces) {
    request.body.Append("pay");
    request.body.Append("lo");
    request.body.AppendBorrowed("ad");
  }
  auto response = client_->Do(std::move(request));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ((*response)->status, 200);
  EXPECT_EQ((*response)->url, server_.URL("/to?q=1"));
  EXPECT_EQ((*response)->headers.Get("X-Final"), "yes");
  // The headers must be those of the final answer alone; a Location here would have been left over
  // from the redirect.
  EXPECT_FALSE((*response)->headers.Has("Location"));
  EXPECT_EQ(ReadBody(**response), "final");
  RecordedRequest last = server_.LastRequest();
  EXPECT_EQ(last.method, c.final_method);
  EXPECT_EQ(last.body, c.final_body);
  // One request for each hop: nothing was retried, and the redirect was followed once.
  EXPECT_EQ(server_.RequestCount(), 2u);
}

// After 302 and 303 a POST goes on as a GET without its body. 307 and 308 repeat the method and
// the body, so the client must be able to send the body a second time from its start, also when it
// is in pieces.
INSTANTIATE_TEST_SUITE_P(Client, RedirectTest,
                         ::testing::Values(RedirectCase{"Found", 302, "POST", "GET", ""},
                                           RedirectCase{"SeeOther", 303, "POST", "GET", ""},
                                           RedirectCase{"Temporary", 307, "POST", "POST", "payload"},
                                           RedirectCase{"Permanent", 308, "POST", "POST", "payload"},
                                           RedirectCase{"TemporaryPieces", 307, "POST", "POST", "payload", true},
                                           RedirectCase{"PermanentPieces", 308, "POST", "POST", "payload", true},
                                           RedirectCase{"GetMoved", 301, "GET", "GET", ""}),
                         [](const auto& tc) { return tc.param.name; });

TEST_F(ClientTest, RedirectChainLimit) {
  // /r/N redirects to /r/N-1; /r/0 answers.
  server_.Handle("GET", "*", [this](const RecordedRequest& r) {
    // Drops the three characters "/r/", so "/r/10" gives 10.
    int n = std::stoi(r.path.substr(3));
    if (n == 0) return TestResponse::Make(200, "text/plain", "end");
    return TestResponse::Redirect(302, server_.URL("/r/" + std::to_string(n - 1)));
  });
  // From 10 down to 0 takes ten redirects, the most that are followed; starting at 11 needs one
  // more and fails.
  auto ten = client_->Do(Make("GET", server_.URL("/r/10")));
  ASSERT_TRUE(ten) << ten.error().message();
  EXPECT_EQ((*ten)->url, server_.URL("/r/0"));

  auto eleven = client_->Do(Make("GET", server_.URL("/r/11")));
  ASSERT_FALSE(eleven);
  // Leaves out the first letter so that both "Redirect" and "redirect" match.
  EXPECT_NE(eleven.error().message().find("edirect"), std::string::npos) << eleven.error().message();
}

TEST_F(ClientTest, RedirectToOtherSchemeFails) {
  // Following either target would let a server point the client at a local file or at another
  // protocol.
  for (std::string target : {"ftp://127.0.0.1/file", "file:///etc/passwd"}) {
    server_.Handle("GET", "/away", TestResponse::Redirect(302, target));
    auto response = client_->Do(Make("GET", server_.URL("/away")));
    ASSERT_FALSE(response) << target;
    // rfind from position 0 tests for a prefix. The error names the URL the caller asked for, not
    // the redirect target.
    EXPECT_EQ(response.error().message().rfind("Get \"" + server_.URL("/away") + "\": ", 0), 0u)
        << response.error().message();
  }
}

TEST_F(ClientTest, RequestURLMustBeHttp) {
  // Two other schemes, a URL with an empty host and an IPv6 address whose bracket is not closed.
  for (std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http:///nohost", "http://[::1"}) {
    auto response = client_->Do(Make("GET", url));
    EXPECT_FALSE(response) << url;
  }
}

TEST_F(ClientTest, TransportErrorNamesMethodAndURL) {
  // Nothing is expected to listen on port 1 of the loopback address, so the connection is refused
  // without any outside network.
  auto response = client_->Do(Make("POST", "http://127.0.0.1:1/v1/document.process"));
  ASSERT_FALSE(response);
  const std::string& text = response.error().message();
  EXPECT_EQ(text.rfind("Post \"http://127.0.0.1:1/v1/document.process\": ", 0), 0u) << text;
  EXPECT_NE(text.find("Couldn't connect to server"), std::string::npos) << text;
}

TEST_F(ClientTest, GzipBodyDeliveredRaw) {
  // The length is given because the data holds zero bytes, and a string built from the literal
  // alone would end at the first of them.
  const std::string gz(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\x56\xca\x48\xcd\xc9\xc9\x57\xb2\x52\x2a\xcf\x2f\xca\x49\x51\xaa"
      "\xe5\x02\x00\x90\xed\xdb\xc3\x12\x00\x00\x00",
      38);
  TestResponse r = TestResponse::Make(200, "application/json", gz);
  r.headers.emplace_back("Content-Encoding", "gzip");
  server_.Handle("GET", "/gz", r);
  Request request = Make("GET", server_.URL("/gz"));
  request.headers.Set("Accept-Encoding", "gzip");
  auto response = client_->Do(std::move(request));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ((*response)->headers.Get("Content-Encoding"), "gzip");
  // The bytes must be the ones the server sent: even though the caller asked for gzip, unpacking
  // is left to the caller, who can tell from the Content-Encoding header that is still there.
  EXPECT_EQ(ReadBody(**response), gz);
  EXPECT_EQ(server_.LastRequest().HeaderValues("Accept-Encoding"), std::vector<std::string>{"gzip"});
}

TEST_F(ClientTest, ResponseHeadersAsReceived) {
  RawHttpTestServer raw([](const RecordedRequest&) {
    return RawHttpTestServer::Response(201, {{"X-Multi", "a"}, {"X-Multi", "b"}, {"X-Space", "  padded  "}}, "x");
  });
  ASSERT_TRUE(raw.ok());
  auto response = client_->Do(Make("GET", raw.URL("/")));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ((*response)->status, 201);
  // The server sent no type, and none may be made up.
  EXPECT_FALSE((*response)->headers.Has("Content-Type"));
  // Looked up in lower case to show that names match regardless of case. Repeated headers stay
  // separate and in order, while blanks around a value are trimmed.
  EXPECT_EQ((*response)->headers.Values("x-multi"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((*response)->headers.Get("X-Space"), "padded");
  EXPECT_EQ(ReadBody(**response), "x");
}

TEST_F(ClientTest, HeadHasNoBody) {
  server_.Handle("GET", "/page", TestResponse::Make(200, "text/html", "<p>hello</p>"));
  auto response = client_->Do(Make("HEAD", server_.URL("/page")));
  ASSERT_TRUE(response) << response.error().message();
  // The 12 is the length of "<p>hello</p>", 3 + 5 + 4, which a GET would have returned. No body
  // follows, so the client must not wait for those bytes.
  EXPECT_EQ((*response)->headers.Get("Content-Length"), "12");
  EXPECT_EQ(ReadBody(**response), "");
}

// Do returns as soon as the headers are in, and the body arrives while the server is
// still producing it.
TEST_F(ClientTest, BodyStreamsBeforeItIsComplete) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server_.Handle("GET", "/stream", [released](const RecordedRequest&) {
    TestResponse r = TestResponse::Make(200, "application/octet-stream", "");
    // Kept behind a shared pointer so that copies of the callback go on with the same count.
    auto step = std::make_shared<int>(0);
    // An empty string ends the body. The second chunk waits until the test has read the first. If
    // Do held out for the whole body, the release would never come, and the ten-second limit lets
    // the test fail instead of hanging.
    r.next_chunk = [released, step]() -> std::string {
      switch ((*step)++) {
        case 0: return "first";
        case 1: released.wait_for(std::chrono::seconds(10)); return "second";
        default: return "";
      }
    };
    return r;
  });
  auto response = client_->Do(Make("GET", server_.URL("/stream")));
  ASSERT_TRUE(response) << response.error().message();
  char buf[64];
  auto n = (*response)->Body().Read(buf);
  ASSERT_TRUE(n) << n.error().message();
  // The server cannot have sent "second" yet, so the read must return what is there without
  // waiting for the 64-byte buffer to fill.
  EXPECT_EQ(std::string(buf, *n), "first");
  release.set_value();
  EXPECT_EQ(ReadBody(**response), "second");
}

// A body the reader does not consume stays mostly in the server: the transfer pauses
// instead of buffering it.
TEST_F(ClientTest, SlowReaderHoldsBackTheTransfer) {
  constexpr size_t kChunk = 64 * 1024, kChunks = 1024;  // 64 MiB
  // Raised by the server while the test looks at it, hence atomic; shared, because the handler and
  // the chunk callback each keep hold of it.
  auto produced = std::make_shared<std::atomic<size_t>>(0);
  server_.Handle("GET", "/big", [produced](const RecordedRequest&) {
    TestResponse r = TestResponse::Make(200, "application/octet-stream", "");
    r.next_chunk = [produced]() -> std::string {
      // The bytes produced so far give the chunk's number, and each chunk is filled with one
      // letter: chunk 0 with 'a', chunk 25 with 'z', chunk 26 with 'a' again.
      size_t i = produced->load() / kChunk;
      if (i == kChunks) return "";
      produced->fetch_add(kChunk);
      return std::string(kChunk, static_cast<char>('a' + i % 26));
    };
    return r;
  });
  auto response = client_->Do(Make("GET", server_.URL("/big")));
  ASSERT_TRUE(response) << response.error().message();
  std::vector<char> buf(kChunk);
  auto n = (*response)->Body().Read(buf);
  ASSERT_TRUE(n && *n > 0);
  // Gives the transfer time to run ahead as far as the buffers on the way allow.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Half is 32 MiB. The limit is loose because socket buffers on both sides take some data no
  // matter what the client does.
  EXPECT_LT(produced->load(), kChunk * kChunks / 2) << "the whole body was pulled without being read";

  size_t total = *n;
  bool ordered = true;
  for (;;) {
    auto m = (*response)->Body().Read(buf);
    ASSERT_TRUE(m) << m.error().message();
    if (*m == 0) break;
    // Checks the first byte of each read against the letter for its offset: at 131072 bytes, chunk
    // 2, it must be 'c'. Because it goes by the offset, it works however the reads are split, and
    // it catches data lost or repeated over a pause.
    ordered &= buf[0] == static_cast<char>('a' + (total / kChunk) % 26);
    total += *m;
  }
  EXPECT_EQ(total, kChunk * kChunks);
  EXPECT_TRUE(ordered);
}

TEST_F(ClientTest, TruncatedBodyIsAReadError) {
  TestResponse r = TestResponse::Make(200, "application/octet-stream", std::string(100000, 'z'));
  // The body breaks off after 5000 of its 100000 bytes. The headers are complete by then, so Do
  // succeeds and the error comes out of the read.
  r.cut_after = 5000;
  server_.Handle("GET", "/cut", r);
  auto response = client_->Do(Make("GET", server_.URL("/cut")));
  ASSERT_TRUE(response) << response.error().message();
  auto body = ReadAll((*response)->Body());
  ASSERT_FALSE(body);
  // A read error starts with the same method and URL as an error from Do.
  EXPECT_EQ(body.error().message().rfind("Get \"" + server_.URL("/cut") + "\": ", 0), 0u) << body.error().message();
}

TEST_F(ClientTest, CloseEarlyThenReuseClient) {
  server_.Handle("GET", "/big", TestResponse::Make(200, "application/octet-stream", std::string(8 << 20, 'b')));
  server_.Handle("GET", "/small", TestResponse::Make(200, "text/plain", "small"));
  // Three rounds, so that anything an abandoned transfer leaves behind in the client gets in the
  // way of a later request.
  for (int i = 0; i < 3; ++i) {
    auto big = client_->Do(Make("GET", server_.URL("/big")));
    ASSERT_TRUE(big) << big.error().message();
    char buf[1000];
    // Takes at most 1000 bytes of 8 MiB, so the transfer is still under way when it is closed.
    ASSERT_TRUE((*big)->Body().Read(buf));
    (*big)->Close();
    (*big)->Close();  // twice is fine
    auto after = (*big)->Body().Read(buf);
    // Reading after Close is an error, not an end of body, so a caller cannot mistake a cut body
    // for a complete one.
    EXPECT_FALSE(after);
    auto small = client_->Do(Make("GET", server_.URL("/small")));
    ASSERT_TRUE(small) << small.error().message();
    EXPECT_EQ(ReadBody(**small), "small");
  }
}

// The progress callback: counts that only grow, up to the sizes of both bodies, and one last
// report with `finished` set, whether the transfer completes, is cut short by the reader or
// never connects.
TEST(ClientProgressTest, CountsThenOneFinalReport) {
  HttpTestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  server.Handle("POST", "/p", TestResponse::Make(200, "application/octet-stream", std::string(300000, 'r')));
  // Declared before the client, which holds a callback that refers to it and is therefore
  // destroyed first.
  std::vector<TransferProgress> reports;
  auto client = NewClient({.on_progress = [&](const TransferProgress& p) { reports.push_back(p); }});
  // Every report but the last must be unfinished, so a second final report fails here. Clearing
  // the list at the end makes the next stage start from nothing.
  auto check = [&](const std::string& what, uint64_t sent, uint64_t received) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(reports.empty());
    // Written as i + 1 < size, so the last report is left for the checks below.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
      EXPECT_FALSE(reports[i].finished);
      if (i > 0) {
        EXPECT_GE(reports[i].received, reports[i - 1].received);
      }
    }
    const TransferProgress& last = reports.back();
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(last.sent, sent);
    EXPECT_EQ(last.received, received);
    reports.clear();
  };

  {
    auto response = client->Do(Make("POST", server.URL("/p"), std::string(200000, 's')));
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(ReadBody(**response).size(), 300000u);
    // Looked at before Close, to show that reading the body to its end is enough to bring the
    // final report.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back().finished) << "reported when the body is complete, before Close";
    EXPECT_EQ(reports.back().send_total, 200000u);
    EXPECT_EQ(reports.back().receive_total, 300000u);
    (*response)->Close();
  }
  // Runs after Close and the response's destruction, so it also shows that neither of them reports
  // a second time.
  check("complete", 200000, 300000);

  {
    auto response = client->Do(Make("POST", server.URL("/p"), "s"));
    ASSERT_TRUE(response) << response.error().message();
  }  // closed unread
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back().finished);
  // How much was received before the response went away depends on timing, so only the number of
  // final reports is checked, not the counts.
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const auto& p) { return p.finished; }), 1);
  reports.clear();

  // With no connection there is still one final report, with both counts at zero.
  EXPECT_FALSE(client->Do(Make("GET", "http://127.0.0.1:1/")));
  check("no connection", 0, 0);
}

TEST_F(ClientTest, ConcurrentRequestsShareTheClient) {
  server_.Handle("POST", "/echo", [](const RecordedRequest& r) { return TestResponse::Make(200, "text/plain", r.body); });
  // 8 threads with 40 requests each make 320 exchanges.
  constexpr int kThreads = 8, kEach = 40;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Unique to each request, such as "3:17", so an answer that reached the wrong caller is
        // not counted as a success.
        std::string body = std::to_string(t) + ":" + std::to_string(i);
        auto response = client_->Do(Make("POST", server_.URL("/echo"), body));
        if (response && (*response)->status == 200 && ReadAll((*response)->Body()).value_or("") == body) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), kThreads * kEach);
}

// A raised cancel flag stops a transfer waiting on a silent server within about a second,
// long before the request's own time limit.
TEST_F(ClientTest, CancelFlagStopsTheTransfer) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  server_.Handle("GET", "/hang", [released](const RecordedRequest&) {
    // Holds the answer back for much longer than the five seconds allowed below, so only the
    // cancel can end the request in time.
    released.wait_for(std::chrono::seconds(20));
    return TestResponse::Make(200, "text/plain", "late");
  });
  CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
  Request request = Make("GET", server_.URL("/hang"));
  request.context = Context{}.WithCancelFlag(flag);
  // Waits until the server has the request, so that the flag goes up in the middle of the transfer
  // and not before it starts.
  std::thread canceller([&] {
    while (server_.RequestCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    flag->store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  auto response = client_->Do(std::move(request));
  canceller.join();
  // Lets the handler go, so that the server does not sit out the rest of its wait when the test
  // ends.
  release.set_value();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().message(), "Get \"" + server_.URL("/hang") + "\": request cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// HTTP_PROXY (upper case, which libcurl itself ignores) sends plain-http requests through
// the proxy in absolute form.
TEST(ProxyClientTest, UpperCaseHttpProxyIsUsed) {
  RawHttpTestServer proxy([](const RecordedRequest&) { return RawHttpTestServer::Response(200, {}, "via proxy"); });
  ASSERT_TRUE(proxy.ok());
  // All six are cleared, since an exclusion or another proxy set on the machine running the tests
  // would change the route.
  const char* names[] = {"HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* n : names) {
    // The value is copied into a string before unsetenv, after which the pointer from getenv may
    // no longer be valid.
    if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
    unsetenv(n);
  }
  setenv("HTTP_PROXY", proxy.URL().c_str(), 1);
  // Built while the variable is set and used after it is gone, so the client has to take its proxy
  // from the environment at creation.
  auto client = NewClient({});
  unsetenv("HTTP_PROXY");
  for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);

  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  auto response = client->Do(Make("GET", "http://service.invalid/v1/x?y=1"));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(ReadBody(**response), "via proxy");
  EXPECT_EQ(proxy.LastRequest().target, "http://service.invalid/v1/x?y=1");
  EXPECT_EQ(proxy.LastRequest().Header("Host"), "service.invalid");
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }
  // The fixture has no client of its own, because the test needs two with different verification
  // settings.
  HttpTestServer server_{HttpTestServer::Mode::kHttps};
};

TEST_F(TlsTest, SelfSignedCertificateNeedsVerificationOff) {
  server_.Handle("GET", "/secure", TestResponse::Make(200, "text/plain", "secret"));
  auto verifying = NewClient({});
  auto refused = verifying->Do(Make("GET", server_.URL("/secure")));
  ASSERT_FALSE(refused);
  // The text must mention the certificate, so that a failure of another kind, such as a refused
  // connection, does not pass.
  EXPECT_NE(refused.error().message().find("certificate"), std::string::npos) << refused.error().message();

  auto trusting = NewClient({.verify_tls = false});
  auto accepted = trusting->Do(Make("GET", server_.URL("/secure")));
  ASSERT_TRUE(accepted) << accepted.error().message();
  EXPECT_EQ(ReadBody(**accepted), "secret");
}

// libcurl, opened at the first request.
TEST(CurlLibraryTest, LoadErrorsNameTheLibraryAndTheMissingFunction) {
  struct LoadCase {
    std::string soname;
    std::string want;
  };
  const std::string fake = testutil::kFakeLibcurl;
  // The first name cannot be opened at all. The second library opens but lacks a needed function,
  // which must be an error at load time and not a crash at the first call.
  for (const LoadCase& c : {
           LoadCase{"libkelvane-absent.so.4",
                "cannot load libcurl: libkelvane-absent.so.4: cannot open shared object file: No such file or "
                "directory"},
           LoadCase{fake, "cannot load libcurl: " + fake + ": undefined symbol: curl_share_init"},
       }) {
    auto lib = OpenCurlLibrary(c.soname.c_str());
    ASSERT_FALSE(lib) << c.soname;
    EXPECT_EQ(lib.error().message(), c.want);
  }
}

TEST(CurlLibraryTest, LoadedOnceWithEveryFunction) {
  auto first = LoadCurl();
  ASSERT_TRUE(first) << first.error().message();
  auto again = LoadCurl();
  ASSERT_TRUE(again);
  // Compares the pointers themselves: the second call must return the same table, not an equal
  // copy.
  EXPECT_EQ(*first, *again);
  const CurlLibrary& lib = **first;
  // Every slot is filled (a function added to the table but not resolved would be null): the
  // table is a run of function pointers.
  static_assert(sizeof(CurlLibrary) % sizeof(void*) == 0);
  // Walks the table as a row of pointer-sized slots, so a function added to it later is checked
  // without a change here.
  for (size_t i = 0; i < sizeof(CurlLibrary) / sizeof(void*); ++i) {
    void* slot = nullptr;
    // memcpy reads the slot's bytes without treating a function pointer as an object of type
    // void*, which the aliasing rules do not allow.
    std::memcpy(&slot, reinterpret_cast<const char*>(&lib) + i * sizeof(void*), sizeof slot);
    EXPECT_NE(slot, nullptr) << "slot " << i;
  }
}

}  // namespace
}  // namespace kelvane::net
