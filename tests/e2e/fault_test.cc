// The program against services and web inputs that fail on purpose: each fault ends the
// command with its exact error on standard error, status 1, nothing on standard output and
// no --out file. Faults that run into a time limit use kelvane-short-limits.
#include <chrono>
#include <thread>

#include "e2e.h"
#include "short_limits.h"
#include "testutil/build_paths.h"
#include "testutil/fault_server.h"

namespace kelvane::e2e_test {
namespace {

using std::chrono::milliseconds;
using testutil::FaultConnection;
using testutil::FaultServer;

// Reads the request before answering and sends nothing if that fails. The body goes out as given,
// even when it is shorter than the Content-Length in the headers, which is how the handlers below
// fake a broken answer. What happens to the connection afterwards is left to the caller.
void Respond(FaultConnection& c, int status, const testutil::HeaderList& headers, std::string_view body) {
  RecordedRequest request;
  if (!c.ReadRequest(request)) return;
  c.Send(FaultServer::Head(status, headers));
  c.Send(body);
}

// Answers with `content_length` announced and `sent` bytes of body, then closes.
FaultServer::Handler Truncated(size_t content_length, size_t sent) {
  // The sizes are captured by copy because the handler runs after Truncated() has returned.
  // Truncated(1000, 10) leaves 990 bytes outstanding, the number its two rows expect in the error.
  return [=](FaultConnection& c) {
    Respond(c, 200, {{"Content-Type", "application/json"}, {"Content-Length", std::to_string(content_length)}},
            std::string(sent, ' '));
  };
}

// Resets before a single byte of the answer, so the client fails while executing the request and
// not while decoding a response.
void ResetAfterRequest(FaultConnection& c) {
  RecordedRequest request;
  if (c.ReadRequest(request)) c.Reset();
}

// One row of the table below. The fields with defaults come last so that most rows can stop after
// want_err.
struct FaultCase {
  std::string name;
  FaultServer::Handler serve;
  // "service": the fault server is the service; "input": it serves the -i page while the
  // service answers normally. `url` is the URL the fault server is reached at.
  std::string role;
  // Written without the final line break, which the test adds. It must contain {url}, or the
  // replacement in the test throws.
  std::string want_err;  // "{url}" stands for the URL of the failing request
  std::string scheme = "http";
  // Includes the closing "@", as in "user:secret@", because it is pasted straight between "://"
  // and the host.
  std::string userinfo;        // put in front of the host of the fault server's URL
  std::string shown_userinfo;  // how messages show it
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter;
// otherwise a failing row would be shown as the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest names these tests ExactErrorNoOutput/ plus the row's name, so dir_ is one directory
// inside another, and SetUp() needs create_directories to make both levels.
class FaultTest : public E2ETest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, ExactErrorNoOutput) {
  const FaultCase& c = GetParam();
  server_.Handle("POST", "/v1/document.process", TestResponse::Make(200, "application/json", "{}"));
  FaultServer faulty(c.serve);
  ASSERT_TRUE(faulty.ok());
  const std::string host = "127.0.0.1:" + std::to_string(faulty.port());
  const std::string base = c.scheme + "://" + c.userinfo + host;
  const std::string shown = c.scheme + "://" + c.shown_userinfo + host;

  std::vector<std::string> args = {"process", "-o", "out.json", "--thisisunsafe"};
  std::string url;
  if (c.role == "service") {
    url = shown + "/v1/document.process";
    args.insert(args.end(), {"--api-server", base});
  } else {
    url = shown + "/page.html";
    args.insert(args.end(), {"-i", base + "/page.html", "--api-server", server_.URL()});
  }
  RunResult r =
      RunKelvane(args, {.stdin_data = "<p>doc</p>", .cwd = dir_.string(), .binary = testutil::kShortLimitsKelvane});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  std::string want = c.want_err;
  want.replace(want.find("{url}"), 5, url);
  EXPECT_EQ(r.err, want + "\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out.json")));
  if (c.role == "input") {
    EXPECT_EQ(server_.RequestCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2E, FaultTest,
    ::testing::Values(
        FaultCase{"AnswerResetMidBody",
                  [](FaultConnection& c) {
                    Respond(c, 200, {{"Content-Type", "application/json"}, {"Content-Length", "1000"}},
                            "{\"dataset\":");
                    std::this_thread::sleep_for(milliseconds(50));
                    c.Reset();
                  },
                  "service",
                  "decode response: failed to read response: Post \"{url}\": Recv failure: Connection reset by "
                  "peer"},
        FaultCase{"AnswerTruncated", Truncated(1000, 10), "service",
                  "decode response: failed to read response: Post \"{url}\": transfer closed with 990 bytes "
                  "remaining to read"},
        FaultCase{"AnswerStallsPastTheLimit",
                  [](FaultConnection& c) {
                    Respond(c, 200, {{"Content-Type", "application/json"}, {"Content-Length", "1000"}},
                            "{\"dataset\":");
                    c.Hold(milliseconds(10000));
                  },
                  "service",
                  "decode response: failed to read response: Post \"{url}\": Operation timed out with 11 out of "
                  "1000 bytes received"},
        FaultCase{"InputTruncated", Truncated(1000, 10), "input",
                  "input: Get \"{url}\": transfer closed with 990 bytes remaining to read"},
        FaultCase{"InputRedirectLoop",
                  [](FaultConnection& c) {
                    Respond(c, 302, {{"Location", "/page.html"}, {"Content-Length", "0"}, {"Connection", "close"}}, "");
                  },
                  "input", "input: Get \"{url}\": Maximum (10) redirects followed"},
        FaultCase{"InputRedirectToAnotherScheme",
                  [](FaultConnection& c) {
                    Respond(c, 302, {{"Location", "file:///etc/passwd"}, {"Content-Length", "0"}}, "");
                  },
                  "input", "input: Get \"{url}\": Protocol \"file\" not supported or disabled in libcurl"},
        FaultCase{"AnswerHeaderTooLarge",
                  [](FaultConnection& c) { Respond(c, 200, {{"X-Big", std::string(110 * 1024, 'h')}}, ""); }, "service",
                  "failed to execute request: Post \"{url}\": response header too large"},
        FaultCase{"InputHeaderTooLarge",
                  [](FaultConnection& c) { Respond(c, 200, {{"X-Big", std::string(110 * 1024, 'h')}}, ""); }, "input",
                  "input: Get \"{url}\": response header too large"},
        FaultCase{"ServiceNeverSpeaksTLS", [](FaultConnection& c) { c.Hold(milliseconds(10000)); }, "service",
                  "failed to execute request: Post \"{url}\": net/http: TLS handshake timeout", "https"},
        // RFC 9112 section 6.3: the body's length is unknown, so the answer is broken.
        FaultCase{"AnswerWithTwoContentLengths",
                  [](FaultConnection& c) {
                    Respond(c, 200, {{"Content-Type", "application/json"}, {"Content-Length", "2"}, {"Content-Length", "12"}},
                            "{}          ");
                  },
                  "service", "failed to execute request: Post \"{url}\": net/http: differing Content-Length values \"2\" and \"12\""},
        FaultCase{"AnswerWithAListOfContentLengths",
                  [](FaultConnection& c) {
                    Respond(c, 200, {{"Content-Type", "application/json"}, {"Content-Length", "2, 12"}}, "{}          ");
                  },
                  "service", "failed to execute request: Post \"{url}\": net/http: differing Content-Length values \"2\" and \"12\""},
        FaultCase{"ServicePasswordHidden", ResetAfterRequest, "service",
                  "failed to execute request: Post \"{url}\": Recv failure: Connection reset by peer", "http",
                  "user:secret@", "user:xxxxx@"},
        FaultCase{"InputPasswordHidden", ResetAfterRequest, "input",
                  "input: Get \"{url}\": Recv failure: Connection reset by peer", "http", "user:secret@",
                  "user:xxxxx@"}),
    [](const auto& tc) { return tc.param.name; });

// A web input far larger than the time limit allows ends on time, with the limit's error.
TEST_F(E2ETest, HugeInputEndsAtTheTimeLimit) {
  FaultServer huge([](FaultConnection& c) {
    RecordedRequest request;
    if (!c.ReadRequest(request)) return;
    constexpr size_t kSize = size_t{64} << 30;
    c.Send(FaultServer::Head(200, {{"Content-Length", std::to_string(kSize)}}));
    c.Stream(kSize);
  });
  ASSERT_TRUE(huge.ok());
  auto started = std::chrono::steady_clock::now();
  RunResult r = RunKelvane({"process", "-i", huge.URL("/big.html"), "-o", "out.json", "--api-server", server_.URL()},
                           {.cwd = dir_.string(), .binary = testutil::kShortLimitsKelvane});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(r.status, 1);
  const std::string prefix = "input: Get \"" + huge.URL("/big.html") + "\": Operation timed out with ";
  EXPECT_TRUE(r.err.starts_with(prefix) && r.err.ends_with(" out of 68719476736 bytes received\n")) << r.err;
  EXPECT_LT(took, kShortLimits.total + milliseconds(3000));  // the process start included
  EXPECT_FALSE(std::filesystem::exists(Path("out.json")));
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// The service's document and answer never travel in clear text after a redirect; a web
// input may still move from https to http.
TEST_F(E2ETest, DowngradeRefusedForTheServiceOnly) {
  HttpTestServer secure(HttpTestServer::Mode::kHttps);
  ASSERT_TRUE(secure.ok()) << secure.error();
  // A 307 asks the client to repeat the POST with its body, so following it would send the
  // document over plain HTTP. The target answers normally, which leaves the refusal as the only
  // reason for the run to fail.
  secure.Handle("POST", "/v1/document.process",
                TestResponse::Redirect(307, server_.URL("/v1/document.process")));
  server_.Handle("POST", "/v1/document.process", TestResponse::Make(200, "application/json", "{}"));
  // The switch lets the client accept the test server's certificate and so get as far as the
  // redirect.
  RunResult r = RunKelvane({"process", "--thisisunsafe", "--api-server", secure.URL(), "-o", "out.json"},
                           {.stdin_data = "doc", .cwd = dir_.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "failed to execute request: Post \"" + secure.URL("/v1/document.process") +
                       "\": refused redirect from https to http \"" + server_.URL("/v1/document.process") + "\"\n");
  // Has to be checked before the second half, which does send requests to server_.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("out.json")));

  secure.Handle("GET", "/page.html", TestResponse::Redirect(301, server_.URL("/page.html")));
  server_.Handle("GET", "/page.html", TestResponse::Make(200, "text/html", "<p>moved</p>"));
  r = Run({"process", "--thisisunsafe", "-i", secure.URL("/page.html")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The last request is the upload, and its first part carries the page fetched through the
  // redirect.
  EXPECT_EQ(server_.LastRequest().parts.at(0).content, "<p>moved</p>");
}

// libcurl is opened at the first request: a run that makes none starts without it, and one
// that does fails with the loader's reason.
TEST_F(E2ETest, WithoutAUsableLibcurl) {
  const std::string fake = testutil::kFakeLibcurl;
  const RunOptions options = {.stdin_data = "doc",
                              .env = {{"LD_LIBRARY_PATH", std::filesystem::path(fake).parent_path().string()}},
                              .cwd = dir_.string()};
  RunResult r = RunKelvane({"--version"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("cli name=kelvane version=")) << r.out;

  r = Run({"process", "-o", "out.json"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "failed to execute request: Post \"" + server_.URL("/v1/document.process") +
                       "\": cannot load libcurl: " + fake + ": undefined symbol: curl_share_init\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("out.json")));
}

// On Linux a directory can be opened for reading and only the read fails, hence "read tokens" here
// where a missing token file gives "open". The relative name resolves in dir_, the working
// directory set by Run().
TEST_F(E2ETest, TokenFileThatIsADirectory) {
  std::filesystem::create_directory(Path("tokens"));
  RunResult r = Run({"process", "--api-token", "@tokens", "-o", "out.json"}, {.stdin_data = "doc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "failed to build request: read auth token file: read tokens: is a directory\n");
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("out.json")));
}

// A URL that does not parse, or that no input manager takes, is shown without its password.
TEST_F(E2ETest, PasswordHiddenInURLsThatDoNotParse) {
  server_.Handle("POST", "*", TestResponse::Make(200, "application/json", "{}"));
  WriteFile("doc.html", "<p>doc</p>");
  const std::string service = server_.URL();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"validate", "--api-server", "ht!tp://user:PW@127.0.0.1/", "-i", "doc.html"},
       "failed to build request: invalid server URL: parse \"ht!tp://user:xxxxx@127.0.0.1/\": first path segment in "
       "URL cannot contain colon\n"},
      {{"validate", "--api-server", service, "-i", "http://user:PW@[bad/x.html"},
       "input: open http://user:xxxxx@[bad/x.html: no such file or directory\n"},
      {{"export", "--api-server", service, "-i", "ftp://user:PW@127.0.0.1/x.html"},
       "input: open ftp://user:xxxxx@127.0.0.1/x.html: no such file or directory\n"},
      {{"process", "--api-server", service, "-i", "doc.html", "-o", "http://user:PW@127.0.0.1/out.json"},
       "output: open http://user:xxxxx@127.0.0.1/out.json: no such file or directory\n"},
  };
  for (const auto& [args, want] : cases) {
    SCOPED_TRACE(args.back());
    RunResult r = RunKelvane(args, {.cwd = dir_.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.out, "");
  }
}

// A report that cannot be written fails the command, as JSON output does.
TEST_F(E2ETest, ValidateReportToAFullDisk) {
  // The answer is valid and holds one finding, so there is something to print in either format and
  // only the writing can fail.
  server_.Handle("POST", "/v1/document.validate",
                 TestResponse::Make(200, "application/json", R"({"data":[{"info":{"kind":"k","severity":"ERROR"}}]})"));
  for (std::string out_type : {"text", "json"}) {
    SCOPED_TRACE(out_type);
    // On Linux every write to /dev/full fails with "No space left on device", while opening it
    // succeeds.
    RunResult r = Run({"validate", "--out-type", out_type, "-o", "/dev/full"}, {.stdin_data = "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "output: write: No space left on device\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace kelvane::e2e_test
