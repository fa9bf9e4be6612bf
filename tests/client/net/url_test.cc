#include "net/url.h"

#include <gtest/gtest.h>

namespace kelvane::net {
namespace {

struct Resolution {
  std::string base;
  std::string ref;
  std::string want;
};
void PrintTo(const Resolution& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.base) << " + " << ::testing::PrintToString(c.ref);
}

class ResolveTest : public ::testing::TestWithParam<Resolution> {};

TEST_P(ResolveTest, Resolves) {
  auto got = ResolveReference(GetParam().base, GetParam().ref);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, GetParam().want) << GetParam().base << " + " << GetParam().ref;
}

// RFC 3986 section 5.4, normal and abnormal examples.
constexpr const char* kRfcBase = "http://a/b/c/d;p?q";
INSTANTIATE_TEST_SUITE_P(
    Rfc3986, ResolveTest,
    ::testing::Values(
        Resolution{kRfcBase, "g:h", "g:h"}, Resolution{kRfcBase, "g", "http://a/b/c/g"},
        Resolution{kRfcBase, "./g", "http://a/b/c/g"}, Resolution{kRfcBase, "g/", "http://a/b/c/g/"},
        Resolution{kRfcBase, "/g", "http://a/g"}, Resolution{kRfcBase, "//g", "http://g"},
        Resolution{kRfcBase, "?y", "http://a/b/c/d;p?y"}, Resolution{kRfcBase, "g?y", "http://a/b/c/g?y"},
        Resolution{kRfcBase, "#s", "http://a/b/c/d;p?q#s"}, Resolution{kRfcBase, "g#s", "http://a/b/c/g#s"},
        Resolution{kRfcBase, "g?y#s", "http://a/b/c/g?y#s"}, Resolution{kRfcBase, ";x", "http://a/b/c/;x"},
        Resolution{kRfcBase, "g;x", "http://a/b/c/g;x"}, Resolution{kRfcBase, "g;x?y#s", "http://a/b/c/g;x?y#s"},
        Resolution{kRfcBase, "", "http://a/b/c/d;p?q"}, Resolution{kRfcBase, ".", "http://a/b/c/"},
        Resolution{kRfcBase, "./", "http://a/b/c/"}, Resolution{kRfcBase, "..", "http://a/b/"},
        Resolution{kRfcBase, "../", "http://a/b/"}, Resolution{kRfcBase, "../g", "http://a/b/g"},
        Resolution{kRfcBase, "../..", "http://a/"}, Resolution{kRfcBase, "../../", "http://a/"},
        Resolution{kRfcBase, "../../g", "http://a/g"}, Resolution{kRfcBase, "../../../g", "http://a/g"},
        Resolution{kRfcBase, "../../../../g", "http://a/g"}, Resolution{kRfcBase, "/./g", "http://a/g"},
        Resolution{kRfcBase, "/../g", "http://a/g"}, Resolution{kRfcBase, "g.", "http://a/b/c/g."},
        Resolution{kRfcBase, ".g", "http://a/b/c/.g"}, Resolution{kRfcBase, "g..", "http://a/b/c/g.."},
        Resolution{kRfcBase, "..g", "http://a/b/c/..g"}, Resolution{kRfcBase, "./../g", "http://a/b/g"},
        Resolution{kRfcBase, "./g/.", "http://a/b/c/g/"}, Resolution{kRfcBase, "g/./h", "http://a/b/c/g/h"},
        Resolution{kRfcBase, "g/../h", "http://a/b/c/h"}, Resolution{kRfcBase, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        Resolution{kRfcBase, "g;x=1/../y", "http://a/b/c/y"}, Resolution{kRfcBase, "g?y/./x", "http://a/b/c/g?y/./x"},
        Resolution{kRfcBase, "g?y/../x", "http://a/b/c/g?y/../x"},
        Resolution{kRfcBase, "g#s/./x", "http://a/b/c/g#s/./x"},
        Resolution{kRfcBase, "g#s/../x", "http://a/b/c/g#s/../x"}, Resolution{kRfcBase, "http:g", "http:g"}));

INSTANTIATE_TEST_SUITE_P(
    ServiceRoutes, ResolveTest,
    ::testing::Values(
        // An absolute path replaces the server URL's own path prefix and query.
        Resolution{"https://api.example.com/prefix/", "/v1/document.process", "https://api.example.com/v1/document.process"},
        Resolution{"https://api.example.com:8443/p/q?x=1#f", "/client.v1/profile",
                   "https://api.example.com:8443/client.v1/profile"},
        Resolution{"https://api.example.com", "/v1/document.validate", "https://api.example.com/v1/document.validate"},
        Resolution{"https://api.example.com/prefix/", "?a=b", "https://api.example.com/prefix/?a=b"},
        Resolution{"https://api.example.com", "/examples.v1/collection.list?page.limit=10&page.token=a%2Bb",
                   "https://api.example.com/examples.v1/collection.list?page.limit=10&page.token=a%2Bb"},
        // Escapes in the reference are kept as written.
        Resolution{"https://api.example.com", "/examples.v1/collection=a%2Fb/example=%7Bp1%7D/snippet=x",
                   "https://api.example.com/examples.v1/collection=a%2Fb/example=%7Bp1%7D/snippet=x"},
        Resolution{"http://user:pw@127.0.0.1:8080/base", "//other.example/x", "http://other.example/x"},
        Resolution{"http://[::1]:8080/a/", "b", "http://[::1]:8080/a/b"},
        // Bytes that cannot appear in a URL are percent-encoded.
        Resolution{"https://h", "/a b/\xc3\xa9", "https://h/a%20b/%C3%A9"}));

struct BadURL {
  std::string text;
  std::string want;  // the reason after `parse "<text>": `
};
void PrintTo(const BadURL& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ParseErrorTest : public ::testing::TestWithParam<BadURL> {};

TEST_P(ParseErrorTest, Fails) {
  auto got = ParseURL(GetParam().text);
  ASSERT_FALSE(got) << GetParam().text;
  EXPECT_EQ(got.error().message(), "parse \"" + GetParam().text + "\": " + GetParam().want);
  auto resolved = ResolveReference(GetParam().text, "/v1/x");
  EXPECT_FALSE(resolved);
  resolved = ResolveReference("https://ok.example", GetParam().text);
  EXPECT_FALSE(resolved);
}

INSTANTIATE_TEST_SUITE_P(Url, ParseErrorTest,
                         ::testing::Values(BadURL{"://x", "missing protocol scheme"},
                                           BadURL{"http://h:port/", "invalid port \":port\" after host"},
                                           BadURL{"http://[::1/", "missing ']' in host"},
                                           BadURL{"http://a b/", "invalid character \" \" in host name"},
                                           BadURL{"/a%zzb", "invalid URL escape \"%zz\""},
                                           BadURL{"/a%2", "invalid URL escape \"%2\""},
                                           BadURL{"1a:b/c", "first path segment in URL cannot contain colon"}));

TEST(UrlTest, ControlCharactersRejected) {
  auto got = ParseURL("http://h/a\nb");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "parse \"http://h/a\\nb\": net/url: invalid control character in URL");
}

TEST(UrlTest, Components) {
  auto u = ParseURL("HTTPS://User@[2001:DB8::1]:8443/p/a%2Fb?q=1#frag");
  ASSERT_TRUE(u) << u.error().message();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->userinfo, "User");
  EXPECT_EQ(u->Hostname(), "2001:db8::1");
  EXPECT_EQ(u->port, "8443");
  EXPECT_EQ(u->path, "/p/a%2Fb");
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "frag");
}

// What parses prints as text that parses back to the same parts.
TEST(UrlTest, StringReadsBackTheSame) {
  for (std::string text : {"http://a:b:/x", "http://a:b:8080//p", "https://u:p@[::1]/", "http://h:/"}) {
    auto u = ParseURL(text);
    ASSERT_TRUE(u) << text << ": " << u.error().message();
    auto again = ParseURL(u->String());
    ASSERT_TRUE(again) << u->String() << ": " << again.error().message();
    EXPECT_EQ(again->host, u->host) << text;
    EXPECT_EQ(again->port, u->port) << text;
    EXPECT_EQ(again->path, u->path) << text;
  }
}

struct Encoding {
  std::string in;
  std::string want;
};
void PrintTo(const Encoding& c, std::ostream* os) { *os << ::testing::PrintToString(c.in); }

class EscapePathSegmentTest : public ::testing::TestWithParam<Encoding> {};

TEST_P(EscapePathSegmentTest, Escapes) { EXPECT_EQ(EscapePathSegment(GetParam().in), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Url, EscapePathSegmentTest,
                         ::testing::Values(Encoding{"", ""}, Encoding{"AZaz09-_.~", "AZaz09-_.~"},
                                           Encoding{"$&+:=@", "$&+:=@"}, Encoding{"a/b", "a%2Fb"},
                                           Encoding{";,?%{}", "%3B%2C%3F%25%7B%7D"}, Encoding{"a b", "a%20b"},
                                           Encoding{"{p0}", "%7Bp0%7D"}, Encoding{"\xc3\xa9", "%C3%A9"},
                                           Encoding{"#!*'()[]\"", "%23%21%2A%27%28%29%5B%5D%22"},
                                           Encoding{"..", ".."}));

struct QueryCase {
  std::vector<std::pair<std::string, std::string>> params;
  std::string want;
};
void PrintTo(const QueryCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.params); }

class EncodeQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(EncodeQueryTest, Encodes) { EXPECT_EQ(EncodeQuery(GetParam().params), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Url, EncodeQueryTest,
    ::testing::Values(QueryCase{{}, ""}, QueryCase{{{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
                      // Byte order: "." before upper case before lower case.
                      QueryCase{{{"page.limit", "10"}, {"Z", "z"}, {".x", ""}}, ".x=&Z=z&page.limit=10"},
                      QueryCase{{{"form.baseUrl", "https://x.example/a b?c=d&e"}},
                                "form.baseUrl=https%3A%2F%2Fx.example%2Fa+b%3Fc%3Dd%26e"},
                      QueryCase{{{"q", "a+b*~"}}, "q=a%2Bb%2A~"}, QueryCase{{{"q", "\xc3\xa9"}}, "q=%C3%A9"},
                      QueryCase{{{"a b", "="}}, "a+b=%3D"},
                      // Values of one name keep their order.
                      QueryCase{{{"x", "2"}, {"a", ""}, {"x", "1"}}, "a=&x=2&x=1"}));

// Only a password is hidden, wherever the text comes from; everything else stays as written.
TEST(RedactedTest, HidesThePasswordOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://user:secret@host/p?q#f", "http://user:xxxxx@host/p?q#f"},
      {"https://user:@host:8443", "https://user:xxxxx@host:8443"},
      {"http://u:p:q@h@host/x@y", "http://u:xxxxx@host/x@y"},  // the last "@" of the authority ends it
      {"//user:secret@host/", "//user:xxxxx@host/"},
      {"http://user:secret@host:bad port/", "http://user:xxxxx@host:bad port/"},  // does not parse
      {"ht!tp://user:secret@127.0.0.1/", "ht!tp://user:xxxxx@127.0.0.1/"},      // nor does its scheme
      {"://user:secret@host/", "://user:xxxxx@host/"},
      {" http://user:secret@host/", " http://user:xxxxx@host/"},
      {"http://user:secret@[bad/x.html", "http://user:xxxxx@[bad/x.html"},
      {"a/b://user:secret@host/", "a/b://user:secret@host/"},  // a path, not a scheme, before "://"
      {"http://user@host/", "http://user@host/"},
      {"http://host/a:b@c", "http://host/a:b@c"},  // "@" in the path, not in the authority
      {"http://host?u:p@x", "http://host?u:p@x"},
      {"/path/u:p@x", "/path/u:p@x"},
      {"mailto:user:pw@host", "mailto:user:pw@host"},  // no authority
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Redacted(text), want) << text;
}

}  // namespace
}  // namespace kelvane::net
