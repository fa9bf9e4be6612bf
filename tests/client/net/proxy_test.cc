#include "net/proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvane::net {
namespace {

struct ProxyCase {
  std::string name;
  ProxyEnv env;
  std::string url;
  std::string want;  // "" = direct
};
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }

class ProxyForURLTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyForURLTest, Selects) {
  auto got = ProxyForURL(GetParam().env, GetParam().url);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, GetParam().want);
}

ProxyEnv Env(std::string http, std::string https, std::string no = "") {
  return ProxyEnv{std::move(http), std::move(https), std::move(no), false};
}

const ProxyEnv kBoth = Env("http://hp:3128", "http://sp:3129");

INSTANTIATE_TEST_SUITE_P(
    Proxy, ProxyForURLTest,
    ::testing::Values(
        ProxyCase{"HttpBySchemeHttp", kBoth, "http://example.com/x", "http://hp:3128"},
        ProxyCase{"HttpsByScheme", kBoth, "https://example.com/x", "http://sp:3129"},
        ProxyCase{"HttpsWithoutHttpsProxy", Env("http://hp:3128", ""), "https://example.com/", ""},
        ProxyCase{"NoVariables", Env("", ""), "http://example.com/", ""},
        ProxyCase{"SchemelessValue", Env("hp:3128", ""), "http://example.com/", "http://hp:3128"},
        ProxyCase{"SocksKept", Env("socks5://s:1080", ""), "http://example.com/", "socks5://s:1080"},
        ProxyCase{"Localhost", kBoth, "http://localhost:8080/", ""},
        ProxyCase{"LoopbackV4", kBoth, "http://127.3.2.1/", ""},
        ProxyCase{"LoopbackV6", kBoth, "https://[::1]:8443/", ""},
        ProxyCase{"NoProxyStar", Env("http://hp:3128", "", "*"), "http://example.com/", ""},
        ProxyCase{"NoProxyDomainItself", Env("http://hp:3128", "", "example.com"), "http://example.com/", ""},
        ProxyCase{"NoProxyDomainSub", Env("http://hp:3128", "", "example.com"), "http://a.example.com/", ""},
        ProxyCase{"NoProxyDomainNotSuffixWord", Env("http://hp:3128", "", "example.com"), "http://badexample.com/",
                  "http://hp:3128"},
        ProxyCase{"NoProxyDotOnlySubdomains", Env("http://hp:3128", "", ".example.com"), "http://example.com/",
                  "http://hp:3128"},
        ProxyCase{"NoProxyDotSub", Env("http://hp:3128", "", ".example.com"), "http://a.example.com/", ""},
        ProxyCase{"NoProxyWildcardSub", Env("http://hp:3128", "", "*.example.com"), "http://a.example.com/", ""},
        ProxyCase{"NoProxyListSpacesCase", Env("http://hp:3128", "", " other.org , Example.COM "),
                  "http://www.example.com/", ""},
        ProxyCase{"NoProxyPortMatches", Env("http://hp:3128", "", "example.com:8080"), "http://example.com:8080/", ""},
        ProxyCase{"NoProxyPortDiffers", Env("http://hp:3128", "", "example.com:8080"), "http://example.com/",
                  "http://hp:3128"},
        ProxyCase{"NoProxyDefaultPort", Env("", "http://sp:3129", "example.com:443"), "https://example.com/", ""},
        ProxyCase{"NoProxyIP", Env("http://hp:3128", "", "192.168.1.1"), "http://192.168.1.1/", ""},
        ProxyCase{"NoProxyIPOther", Env("http://hp:3128", "", "192.168.1.1"), "http://192.168.1.2/", "http://hp:3128"},
        ProxyCase{"NoProxyCidr", Env("http://hp:3128", "", "10.0.0.0/8"), "http://10.20.30.40/", ""},
        ProxyCase{"NoProxyCidrOutside", Env("http://hp:3128", "", "10.0.0.0/8"), "http://11.0.0.1/", "http://hp:3128"},
        ProxyCase{"NoProxyCidrV6", Env("", "http://sp:3129", "2001:db8::/32"), "https://[2001:db8::5]/", ""},
        ProxyCase{"NoProxyIPNotForNames", Env("http://hp:3128", "", "10.0.0.0/8"), "http://ten.example/",
                  "http://hp:3128"}),
    [](const auto& tc) { return tc.param.name; });

TEST(ProxyTest, CgiRefusesHttpProxy) {
  ProxyEnv env = kBoth;
  env.cgi = true;
  EXPECT_FALSE(ProxyForURL(env, "http://example.com/"));
  auto https = ProxyForURL(env, "https://example.com/");
  ASSERT_TRUE(https);
  EXPECT_EQ(*https, "http://sp:3129");
}

TEST(ProxyTest, EnvironmentUpperCaseFirst) {
  const char* names[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy",
                         "REQUEST_METHOD"};
  for (const char* n : names) unsetenv(n);
  setenv("HTTP_PROXY", "http://upper:1", 1);
  setenv("http_proxy", "http://lower:1", 1);
  setenv("HTTPS_PROXY", "", 1);  // empty counts as unset
  setenv("https_proxy", "http://lower:2", 1);
  setenv("no_proxy", "internal", 1);
  ProxyEnv env = ProxyEnv::FromEnvironment();
  for (const char* n : names) unsetenv(n);
  EXPECT_EQ(env.http_proxy, "http://upper:1");
  EXPECT_EQ(env.https_proxy, "http://lower:2");
  EXPECT_EQ(env.no_proxy, "internal");
  EXPECT_FALSE(env.cgi);
}

TEST(ProxyTest, CurlNoProxyList) {
  EXPECT_EQ(CurlNoProxyList(Env("", "", "")), "localhost,127.0.0.1,::1");
  EXPECT_EQ(CurlNoProxyList(Env("", "", " *.A.com, b.com,,10.0.0.0/8")), "localhost,127.0.0.1,::1,.a.com,b.com,10.0.0.0/8");
  EXPECT_EQ(CurlNoProxyList(Env("", "", "x, *")), "*");
}

}  // namespace
}  // namespace kelvane::net
