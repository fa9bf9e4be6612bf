// kelvane process end to end: the upload it sends and what it prints.
#include <sys/stat.h>

#include "e2e.h"
#include "testutil/gzip.h"

namespace kelvane::e2e_test {
namespace {

// Compact, and with &, < and > inside a string, so that the printed form shows both the new
// indentation and the escaping.
const char* kDataset = R"({"source":{"contentDigest":"d1","contentLength":3,"contentType":"text/html"},"dataset":{"graphs":[{"statements":[{"s":{"iri":"https://e.test/a?x=1&y=<2>"}}]}]}})";
const char* kDatasetOut =
    "{\n"
    "\t\"source\": {\n"
    "\t\t\"contentDigest\": \"d1\",\n"
    "\t\t\"contentLength\": 3,\n"
    "\t\t\"contentType\": \"text/html\"\n"
    "\t},\n"
    "\t\"dataset\": {\n"
    "\t\t\"graphs\": [\n"
    "\t\t\t{\n"
    "\t\t\t\t\"statements\": [\n"
    "\t\t\t\t\t{\n"
    "\t\t\t\t\t\t\"s\": {\n"
    "\t\t\t\t\t\t\t\"iri\": \"https://e.test/a?x=1\\u0026y=\\u003c2\\u003e\"\n"
    "\t\t\t\t\t\t}\n"
    "\t\t\t\t\t}\n"
    "\t\t\t\t]\n"
    "\t\t\t}\n"
    "\t\t]\n"
    "\t}\n"
    "}\n";

using testutil::Gzip;

class ProcessTest : public E2ETest {
 protected:
  // The base version runs first because it checks server_ and creates dir_. A test that needs
  // another answer registers the same route again, as Failures does.
  void SetUp() override {
    E2ETest::SetUp();
    server_.Handle("POST", "/v1/document.process", TestResponse::Make(200, "application/json", kDataset));
  }
};

TEST_F(ProcessTest, UploadsTheDocumentWithItsFields) {
  WriteFile("page.html", "<p>file</p>");
  // The filter=none row below calls Gzip() again for its expected bytes, so equal input must give
  // equal output.
  WriteFile("doc.jsonld.gz", Gzip("{\"zipped\":true}"));
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string stdin_data;
    std::vector<Part> want;
  };
  // captureOffsets is sent in every row, as "false" when switched off, whereas canonicalize is
  // left out unless it is true. The file name is "stdin" when --in is absent but "-" when that was
  // typed, and a decompressed file keeps its .gz name.
  const std::vector<Case> cases = {
      {"defaults read stdin", {"process"}, "<p>hi</p>", {{"sourceFile", "stdin", "<p>hi</p>"}, {"captureOffsets", "-", "true"}}},
      {"dash keeps its name", {"process", "--in", "-"}, "x", {{"sourceFile", "-", "x"}, {"captureOffsets", "-", "true"}}},
      {"empty input is uploaded", {"process"}, "", {{"sourceFile", "stdin", ""}, {"captureOffsets", "-", "true"}}},
      {"all fields",
       {"process", "-i", "page.html", "--in-base", "https://base.test/x", "--canonicalize"},
       "",
       {{"sourceFile", "page.html", "<p>file</p>"},
        {"baseUrl", "-", "https://base.test/x"},
        {"captureOffsets", "-", "true"},
        {"canonicalize", "-", "true"}}},
      {"false flags",
       {"process", "-i", "page.html", "--canonicalize=false", "--capture-offsets=false"},
       "",
       {{"sourceFile", "page.html", "<p>file</p>"}, {"captureOffsets", "-", "false"}}},
      {"gzip file is decompressed",
       {"process", "--in", "doc.jsonld.gz"},
       "",
       {{"sourceFile", "doc.jsonld.gz", "{\"zipped\":true}"}, {"captureOffsets", "-", "true"}}},
      {"gzip kept with filter=none",
       {"process", "--in", "doc.jsonld.gz", "--in-param-io", "filter=none"},
       "",
       {{"sourceFile", "doc.jsonld.gz", Gzip("{\"zipped\":true}")}, {"captureOffsets", "-", "true"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row at zero, so the count of one below means that this run sent exactly one
    // request.
    server_.ClearRequests();
    RunResult r = Run(c.args, {.stdin_data = c.stdin_data});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kDatasetOut);
    ASSERT_EQ(server_.RequestCount(), 1u);
    RecordedRequest req = server_.LastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/v1/document.process");
    EXPECT_EQ(Parts(req), c.want);
    // The part's type is the same for HTML, JSON-LD and gzip input; it does not follow the file
    // name.
    EXPECT_EQ(req.parts.front().content_type, "application/octet-stream");
    EXPECT_TRUE(req.Header("Content-Type").starts_with("multipart/form-data; boundary="));
    EXPECT_EQ(req.Header("User-Agent"), "kelvane/" KELVANE_TEST_VERSION " (cli)");
    EXPECT_FALSE(req.HasHeader("Authorization"));
    EXPECT_FALSE(req.HasHeader("Accept"));
    EXPECT_FALSE(req.HasHeader("Expect"));
  }
}

TEST_F(ProcessTest, FetchesAWebInputFirst) {
  server_.Handle("GET", "/pages/article.html", TestResponse::Make(200, "text/html", "<p>web</p>"));
  RunResult r = Run({"process", "-i", server_.URL("/pages/article.html")});
  EXPECT_EQ(r.status, 0) << r.err;
  // One server plays both the web site and the service, so the order of its requests shows that
  // the page is fetched before the upload. The count is asserted because the indexing below
  // depends on it. The part is named after the last path segment: /pages/article.html becomes
  // article.html.
  auto reqs = server_.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].Header("Accept-Encoding"), "gzip");
  EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
  EXPECT_EQ(Parts(reqs[1]).front(), (Part{"sourceFile", "article.html", "<p>web</p>"}));
}

TEST_F(ProcessTest, TokenAndOutputFile) {
  WriteFile("out.json", "old content that is longer than the new one ........................................");
  RunResult r = Run({"process", "--api-token", "secret-token", "-o", "out.json"}, {.stdin_data = "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile("out.json"), kDatasetOut);
  EXPECT_EQ(server_.LastRequest().Header("Authorization"), "Bearer secret-token");

  // The bare token above is sent with "Bearer " in front, while this value, which already starts
  // with a scheme word, is sent unchanged. It also comes from the environment instead of the
  // option.
  r = Run({"process", "-o", "new.json"}, {.stdin_data = "x", .env = {{"KELVANE_API_TOKEN", "Token abc def"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(server_.LastRequest().Header("Authorization"), "Token abc def");
  struct stat st{};
  ASSERT_EQ(stat(Path("new.json").c_str(), &st), 0);
  // umask() can report the current mask only by replacing it, so it is set to 0 and put back at
  // once. A new file should get 0666 without the masked bits: with a mask of 0022 that is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ProcessTest, Failures) {
  struct Case {
    std::string name;
    TestResponse response;
    std::vector<std::string> extra_args;
    std::string want_err;
  };
  // A successful answer must be exactly application/json, without parameters, and hold only known
  // fields. An error body that is not JSON is shown in Base64, which turns "down" into ZG93bg==.
  // The token rows have a service that would answer 200, so their failure comes from building the
  // request.
  const std::vector<Case> cases = {
      {"status json",
       TestResponse::Make(400, "application/json", R"({"code":3,"message":"bad document"})"),
       {},
       "{\n\t\"code\": 3,\n\t\"message\": \"bad document\"\n}\nrequest failed with an error from the server\n"},
      {"unreadable error body", TestResponse::Make(503, "text/plain", "down"), {},
       "unexpected response [status=503]: ZG93bg==\n"},
      {"content type with a parameter", TestResponse::Make(200, "application/json; charset=utf-8", "{}"), {},
       "decode response: unexpected content type: application/json; charset=utf-8\n"},
      {"unknown field", TestResponse::Make(200, "application/json", R"({"surprise":1})"), {},
       "decode response: failed to parse response: "},
      {"missing token file", TestResponse::Make(200, "application/json", "{}"), {"--api-token", "@missing.txt"},
       "failed to build request: read auth token file: open missing.txt: no such file or directory\n"},
      {"token with a line break", TestResponse::Make(200, "application/json", "{}"),
       {"--api-token", "a\r\nX-Injected: 1"},
       "failed to build request: auth token contains a line break or NUL character\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    server_.Handle("POST", "/v1/document.process", c.response);
    std::vector<std::string> args = {"process", "-o", "out.json"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    RunResult r = Run(args, {.stdin_data = "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Compares only the beginning, because the row with the unknown field leaves the parser's own
    // details open.
    EXPECT_TRUE(r.err.starts_with(c.want_err)) << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos);
    // The rows share one directory, so a file left by an earlier row would also fail the later
    // ones.
    EXPECT_FALSE(std::filesystem::exists(Path("out.json")));
  }
}

TEST_F(ProcessTest, FailsBeforeSendingAnything) {
  struct Case {
    std::vector<std::string> args;
    std::string want_err;
  };
  // Covers surplus arguments, an unreadable input and bad input parameters: "filter" without "="
  // lacks a value, whereas "filter=xz" has one that is not supported.
  const std::vector<Case> cases = {
      {{"process", "extra"}, "accepts 0 arg(s), received 1\n"},
      {{"process", "-i", "no-such-file.html"}, "input: open no-such-file.html: no such file or directory\n"},
      {{"process", "--in-param-io", "filter"}, "input: params: key[filter]: missing value\n"},
      {{"process", "--in-param-io", "filter=xz"}, "input: unknown filter \"xz\"\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args, {.stdin_data = "doc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.want_err);
    EXPECT_EQ(r.out, "");
  }
  // Checked once after the loop, since nothing clears the requests in between and one sent by any
  // row would still be counted.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Needs neither the fixture nor a server, as it relies on nothing listening on port 1. Only the
// start of the message is compared, leaving the connection error's wording open.
TEST(ProcessTransport, RefusedConnection) {
  RunResult r = RunKelvane({"process", "--api-server", "http://127.0.0.1:1"}, {.stdin_data = "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("failed to execute request: ")) << r.err;
}

TEST(ProcessTransport, UnsafeSwitchTurnsOffVerificationOnlyWhenBare) {
  HttpTestServer tls(HttpTestServer::Mode::kHttps);
  // Skips the test where the HTTPS server cannot start, instead of reporting a failure of the
  // client.
  if (!tls.ok()) GTEST_SKIP() << tls.error();
  tls.Handle("POST", "/v1/document.process", TestResponse::Make(200, "application/json", "{}"));
  struct Case {
    std::vector<std::string> flags;
    int want_status;
  };
  // Without the switch the test server's certificate is rejected, and the bare switch accepts it.
  // Giving the switch a value, even "=true", must not turn verification off, so that run fails
  // like the first.
  for (const Case& c : std::vector<Case>{{{}, 1}, {{"--thisisunsafe"}, 0}, {{"--thisisunsafe=true"}, 1}}) {
    std::vector<std::string> args = {"process", "--api-server", tls.URL()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    RunResult r = RunKelvane(args, {.stdin_data = "x"});
    EXPECT_EQ(r.status, c.want_status) << r.err;
    if (c.want_status == 0) EXPECT_EQ(r.out, "{}\n");
    else EXPECT_TRUE(r.err.starts_with("failed to execute request: ")) << r.err;
  }
}

}  // namespace
}  // namespace kelvane::e2e_test
