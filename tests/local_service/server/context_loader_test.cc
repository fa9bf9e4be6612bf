// Remote contexts of the service: off unless started to fetch, from a folder by URL, and
// from the network within their bounds (size, redirects, private addresses).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "server/context_loader.h"
#include "testutil/http_test_server.h"

namespace kelvane::server {
namespace {

// Loads one small context through RemoteContexts objects with different options and compares
// either the IRI its term maps to or the exact error text. Loaded folds both outcomes into one
// string, so an expectation is a single comparison. The folder test reads a temporary tree that it
// builds and removes; the network test asks an HttpTestServer on 127.0.0.1.
constexpr std::string_view kContext = R"({"@context": {"name": "http://v.test/name"}})";

// Success gives the IRI that "name" maps to, which shows the document was parsed and not merely
// found.
std::string Loaded(const RemoteContexts& contexts, const std::string& iri) {
  auto r = contexts.Load(iri);
  return r ? std::string((*r)->root().Find("@context").Find("name").String()) : "error: " + r.error();
}

TEST(RemoteContextsTest, OffUnlessStartedToFetch) {
  RemoteContexts off({});
  EXPECT_EQ(Loaded(off, "https://ctx.test/c.jsonld"),
            "error: remote contexts are not fetched (start the service with --fetch-contexts to fetch them), only "
            "schema.org and the credentials, security and DID contexts are built in");
}

TEST(RemoteContextsTest, FromAFolderByUrl) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("kelvane-contexts-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "ctx.test" / "a");
  std::ofstream(dir / "ctx.test" / "a" / "c.jsonld") << kContext;
  // One byte over the limit, and placed at the root, where the ".." path below would lead if it
  // were followed.
  std::ofstream(dir / "big.jsonld") << std::string(RemoteContexts::kMaxBytes + 1, ' ');
  RemoteContexts folder({.dir = dir.string()});
  // The folder is laid out by host and then path, without the scheme: ctx.test/a/c.jsonld.
  EXPECT_EQ(Loaded(folder, "https://ctx.test/a/c.jsonld"), "http://v.test/name");
  EXPECT_EQ(Loaded(folder, "http://ctx.test/a/../../big.jsonld"), "error: the path has \"..\" in it");
  EXPECT_EQ(Loaded(folder, "http://../big.jsonld"), "error: only http and https contexts are loaded");
  EXPECT_EQ(Loaded(folder, "https://ctx.test/a/none.jsonld"),
            "error: it is not in the context folder " + dir.string() +
                ", and remote contexts are not fetched (start the service with --fetch-contexts to fetch them), "
                "only schema.org and the credentials, security and DID contexts are built in");
  std::filesystem::remove_all(dir);
}

TEST(RemoteContextsTest, FetchedWithinBounds) {
  testutil::HttpTestServer web;
  ASSERT_TRUE(web.ok()) << web.error();
  web.Handle("GET", "/c.jsonld", testutil::TestResponse{.body = std::string(kContext)});
  web.Handle("GET", "/big.jsonld", testutil::TestResponse{.body = std::string(RemoteContexts::kMaxBytes + 1, ' ')});
  web.Handle("GET", "/missing.jsonld", testutil::TestResponse{.status = 404});
  // The Location is relative, so it has to be resolved against the URL that was asked for.
  web.Handle("GET", "/moved", testutil::TestResponse{.status = 302, .headers = {{"Location", "/c.jsonld"}}});
  web.Handle("GET", "/loop", testutil::TestResponse{.status = 302, .headers = {{"Location", "/loop"}}});

  RemoteContexts careful({.fetch = true});
  EXPECT_EQ(Loaded(careful, web.URL("/c.jsonld")),
            "error: \"127.0.0.1\" is a loopback or private address, which contexts are not fetched from (start the "
            "service with --fetch-private-contexts to allow it)");
  // The test server is on loopback, so the remaining cases need fetch_private to reach it.
  RemoteContexts open({.fetch = true, .fetch_private = true});
  EXPECT_EQ(Loaded(open, web.URL("/c.jsonld")), "http://v.test/name");
  EXPECT_EQ(Loaded(open, web.URL("/moved")), "http://v.test/name");
  EXPECT_EQ(Loaded(open, web.URL("/loop")), "error: more than 5 redirects");
  EXPECT_EQ(Loaded(open, web.URL("/big.jsonld")), "error: it is larger than 1 MiB");
  EXPECT_EQ(Loaded(open, web.URL("/missing.jsonld")), "error: the server answered 404");
  EXPECT_EQ(Loaded(open, "ftp://ctx.test/c.jsonld"), "error: only http and https contexts are fetched");
}

}  // namespace
}  // namespace kelvane::server
