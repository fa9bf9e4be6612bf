/*
 * Exercises opening http URLs as readers against a local test server: body decoding, media type,
 * file name, magic bytes, and which names the web manager accepts. The fixture registers its
 * canned responses in SetUp, and Open passes a URL and optional filter params to the test's
 * manager. Gzip can be undone at two layers, first the response's Content-Encoding and then the
 * filter on the body, and the cases vary the two separately. Tests outside the fixture build their
 * own manager, for a raw response or for names with no test server behind them.
 */
#include <gtest/gtest.h>

#include "rdfio/file_resource.h"
#include "rdfio/web_resource.h"
#include "test_util.h"
#include "testutil/http_test_server.h"

namespace kelvane::rdfio {
namespace {

using test_util::Gzip;
using test_util::ReadToEnd;
using testutil::HttpTestServer;
using testutil::RawHttpTestServer;
using testutil::TestResponse;

// Takes and returns the response by value so that calls can be wrapped around a freshly built one.
// The header is appended and does not replace an existing one of the same name.
TestResponse With(TestResponse r, std::string name, std::string value) {
  r.headers.emplace_back(std::move(name), std::move(value));
  return r;
}

class WebResource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    auto ok = [](std::string type, std::string body) { return TestResponse::Make(200, std::move(type), std::move(body)); };
    server_.Handle("GET", "/plain", With(ok("text/plain; charset=utf-8", "hello"), "X-Test", "seen"));
    server_.Handle("GET", "/empty", TestResponse::Make(204, "", ""));
    server_.Handle("GET", "/moved", TestResponse::Redirect(302, "/dir/final.jsonld"));
    server_.Handle("GET", "/dir/final.jsonld", ok("application/ld+json", "{}"));
    server_.Handle("GET", "/enc-upper", With(ok("text/plain", Gzip("abc")), "Content-Encoding", "GZIP"));
    server_.Handle("GET", "/enc-br", With(ok("text/plain", "x"), "Content-Encoding", "br"));
    server_.Handle("GET", "/enc-broken", With(ok("text/plain", "not gzip"), "Content-Encoding", "gzip"));
    server_.Handle("GET", "/octet", ok("application/octet-stream; charset=binary", Gzip("abc")));
    // The outer gzip layer is undone as Content-Encoding and the inner one by the default filter,
    // which looks for gzip under application/octet-stream. /html-gz has the same kind of body
    // under text/html, where the default filter leaves it compressed.
    server_.Handle("GET", "/twice", With(ok("application/octet-stream", Gzip(Gzip("abc"))), "Content-Encoding", "gzip"));
    server_.Handle("GET", "/html-gz", ok("text/html", Gzip("<p>")));
    server_.Handle("GET", "/html", ok("text/html", "<p>"));
    // 3000 bytes exceed both the 1024 magic bytes and the 1000-byte buffer of ReadToEnd, so
    // reading has to cross both boundaries.
    server_.Handle("GET", "/long", ok("application/octet-stream", std::string(3000, 'L')));
  }

  Result<std::unique_ptr<Reader>> Open(const std::string& name, std::vector<std::string> params = {}) {
    return manager_->OpenReader(Context{}, ReaderOptions{.name = name, .params = std::move(params)});
  }

  HttpTestServer server_;
  std::shared_ptr<ResourceManager> manager_ = NewWebManager(net::NewClient({}));
};

TEST_F(WebResource, BodiesAndFailures) {
  struct Case {
    std::string path;
    std::vector<std::string> params;
    std::string want;  // the body, or the open error after "ERR:"
  };
  // Each row names Case because the loop deduces the element type of the braced list from it.
  for (const Case& c : {
           Case{"/plain", {}, "hello"},
           Case{"/empty", {}, ""},
           Case{"/nothing-here", {}, "ERR:web: unexpected status code: 404"},
           Case{"/enc-upper", {}, "abc"},
           Case{"/enc-br", {}, "ERR:web: unexpected encoding \"br\""},
           Case{"/enc-broken", {}, "ERR:web: encoding[=gzip]: gzip: invalid header"},
           Case{"/octet", {}, "abc"},
           Case{"/twice", {}, "abc"},
           Case{"/html-gz", {}, Gzip("<p>")},
           Case{"/html-gz", {"filter=gzip"}, "<p>"},
           Case{"/octet", {"filter=none"}, Gzip("abc")},
           Case{"/html", {"filter=gzip"}, "ERR:filter[=gzip]: gzip: invalid header"},
           Case{"/html", {"filter=xz"}, "ERR:unknown filter \"xz\""},
           Case{"/html", {"filter"}, "ERR:params: key[filter]: missing value"},
       }) {
    SCOPED_TRACE(c.path);
    auto r = Open(server_.URL(c.path), c.params);
    // Open errors start with "ERR:", while ReadToEnd marks read errors with "|ERR|", so the
    // expected text also fixes when a failure appears: a bad gzip header must be reported by the
    // open, not by the first read.
    std::string got = r ? ReadToEnd(**r) : "ERR:" + r.error().message();
    EXPECT_TRUE(got == c.want) << got;
    if (r) {
      EXPECT_TRUE((*r)->Close());
    }
  }
}

TEST_F(WebResource, SendsOneGetWithOnlyItsAcceptEncoding) {
  auto r = Open(server_.URL("/plain"));
  ASSERT_TRUE(r) << r.error().message();
  auto req = server_.LastRequest();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.Header("Accept-Encoding"), "gzip");
  EXPECT_FALSE(req.HasHeader("Authorization"));
  EXPECT_FALSE(req.HasHeader("Cookie"));
  // Opening must not send an extra probing request ahead of the GET.
  EXPECT_EQ(server_.RequestCount(), 1u);
}

TEST_F(WebResource, IdentityAfterRedirect) {
  auto r = Open(server_.URL("/moved"));
  ASSERT_TRUE(r) << r.error().message();
  // Both the IRI and the file name come from the redirect's target, not from the requested /moved.
  EXPECT_EQ((*r)->GetIRI().String(), server_.URL("/dir/final.jsonld"));
  EXPECT_EQ((*r)->GetFileName(), "final.jsonld");
  auto mt = (*r)->GetMediaType();
  ASSERT_TRUE(mt);
  EXPECT_EQ(mt->type, "application");
  EXPECT_EQ(mt->subtype, "ld+json");
}

TEST_F(WebResource, MediaTypeAndOriginHeaders) {
  auto r = Open(server_.URL("/plain"));
  ASSERT_TRUE(r);
  auto mt = (*r)->GetMediaType();
  ASSERT_TRUE(mt);
  EXPECT_EQ(mt->type + "/" + mt->subtype, "text/plain");
  EXPECT_EQ(mt->parameters, (std::map<std::string, std::string>{{"charset", "utf-8"}}));
  // The origin headers are reachable only through WebReader, so the reader handed out under the
  // default filter must itself be one. The lookup in lower case also shows that header names
  // ignore case.
  auto* web = dynamic_cast<WebReader*>(r->get());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->GetOriginHeaders().Get("x-test"), "seen");
}

TEST_F(WebResource, FileNames) {
  struct Case {
    std::string path;
    std::string disposition;  // empty: no header
    std::optional<std::string> want;
  };
  // Without a usable header the name is the last path segment, with its query kept and a trailing
  // slash dropped. A disposition with no filename, or an empty one, falls back to that segment,
  // but one that cannot be parsed yields no name at all.
  for (const Case& c : {
           Case{"/dir/page.html?x=1", "", "page.html?x=1"},
           Case{"/dir/sub/", "", "sub"},
           Case{"/d", "attachment; filename=\"data.jsonld\"", "data.jsonld"},
           Case{"/d", "attachment; filename*=UTF-8''%C3%A9t%C3%A9.jsonld", "\xC3\xA9t\xC3\xA9.jsonld"},
           Case{"/d", "inline", "d"},
           Case{"/d", "attachment; filename=\"\"", "d"},
           Case{"/d", "attachment; filename=\"open", std::nullopt},
       }) {
    SCOPED_TRACE(c.path + " " + c.disposition);
    TestResponse resp = TestResponse::Make(200, "text/plain", "x");
    if (!c.disposition.empty()) resp.headers.emplace_back("Content-Disposition", c.disposition);
    // Handlers are registered by path, so the query is cut off; without a '?', find returns npos
    // and substr keeps the whole path. Several cases reuse /d, so the latest registration has to
    // win.
    server_.Handle("GET", c.path.substr(0, c.path.find('?')), resp);
    auto r = Open(server_.URL(c.path));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)->GetFileName(), c.want);
  }
}

TEST_F(WebResource, MagicBytesThenFullRead) {
  auto r = Open(server_.URL("/long"));
  ASSERT_TRUE(r);
  // Peeking at the first 1024 bytes must not consume them: the read that follows still delivers
  // all 3000.
  EXPECT_EQ((*r)->GetMagicBytes(), std::string(1024, 'L'));
  EXPECT_EQ(ReadToEnd(**r), std::string(3000, 'L'));
}

TEST(WebResourceRaw, UndeclaredTypeIsProbedForGzip) {
  RawHttpTestServer server([](const testutil::RecordedRequest&) {
    return RawHttpTestServer::Response(200, {}, Gzip("no type"));
  });
  ASSERT_TRUE(server.ok());
  // The manager is a temporary whose handle goes away at the end of this statement, so the reader
  // has to keep working without the caller holding its manager.
  auto r = NewWebManager(net::NewClient({}))->OpenReader(Context{}, ReaderOptions{.name = server.URL("/x")});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)->GetMediaType(), std::nullopt);
  EXPECT_EQ(ReadToEnd(**r), "no type");
}

TEST(WebResourceNames, WhoHandlesWhichName) {
  auto web = NewWebManager(net::NewClient({}));
  // The web manager comes first, so a name it declines as unsupported moves on to the file
  // manager. The file manager's "open ..." error is the evidence that this happened, also for the
  // upper-case HTTP scheme and the malformed hosts.
  ResourceManagerList list({web, NewFileManager()});
  for (std::string name : {"ftp://host/x", "HTTP://127.0.0.1:1/x", "http://exa mple.com/x", "http://",
                                  "https://bad<host>/x", "file:///nonexistent-dir/x"}) {
    SCOPED_TRACE(name);
    auto direct = web->OpenReader(Context{}, ReaderOptions{.name = name});
    ASSERT_FALSE(direct);
    EXPECT_TRUE(direct.error().IsExactly(ErrUnsupportedResource));
    auto r = list.OpenReader(Context{}, ReaderOptions{.name = name});
    ASSERT_FALSE(r);
    std::string path = name.starts_with("file://") ? name.substr(7) : name;
    EXPECT_EQ(r.error().message(), "open " + path + ": no such file or directory");
  }
  auto w = web->OpenWriter(Context{}, WriterOptions{.name = "http://127.0.0.1:1/x"});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().message(), "resource not supported");
}

TEST(WebResourceNames, TransportFailuresAreFinal) {
  auto r = NewWebManager(net::NewClient({}))->OpenReader(Context{}, ReaderOptions{.name = "http://127.0.0.1:1/x"});
  ASSERT_FALSE(r);
  // A refused connection must not look like an unsupported name, or a manager list would pass the
  // URL on and report a file error in place of the network one.
  EXPECT_FALSE(r.error().Is(ErrUnsupportedResource)) << r.error().message();
}

}  // namespace
}  // namespace kelvane::rdfio
