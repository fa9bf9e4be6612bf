#include "net/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "net/url.h"

namespace kelvane::net {
namespace {

using IP = std::array<unsigned char, 16>;  // IPv4 as IPv4-mapped IPv6

std::string GetEnvAny(const char* a, const char* b) {
  for (const char* n : {a, b}) {
    const char* v = std::getenv(n);
    if (v != nullptr && *v != '\0') return v;
  }
  return {};
}

std::optional<IP> ParseIP(std::string_view s) {
  std::string str(s);
  IP ip{};
  in_addr v4;
  if (inet_pton(AF_INET, str.c_str(), &v4) == 1) {
    ip[10] = ip[11] = 0xFF;
    std::memcpy(ip.data() + 12, &v4, 4);
    return ip;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, str.c_str(), &v6) == 1) {
    std::memcpy(ip.data(), &v6, 16);
    return ip;
  }
  return std::nullopt;
}

bool IsV4(const IP& ip) {
  static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(ip.data(), prefix, 12) == 0;
}

bool IsLoopback(const IP& ip) {
  if (IsV4(ip)) return ip[12] == 127;
  IP one{};
  one[15] = 1;
  return ip == one;
}

bool PrefixMatch(const IP& a, const IP& b, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    unsigned char mask = bits >= 8 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

// Splits "host:port" / "[v6]:port"; false when there is no port part.
bool SplitHostPort(std::string_view s, std::string& host, std::string& port) {
  if (s.starts_with("[")) {
    size_t close = s.find(']');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    host = std::string(s.substr(1, close - 1));
    port = std::string(s.substr(close + 2));
    return true;
  }
  size_t colon = s.rfind(':');
  if (colon == std::string_view::npos || s.find(':') != colon) return false;  // none, or a bare IPv6
  host = std::string(s.substr(0, colon));
  port = std::string(s.substr(colon + 1));
  return true;
}

// True when NO_PROXY exempts host:port.
bool Exempt(std::string_view no_proxy, const std::string& host, const std::string& port) {
  std::optional<IP> ip = ParseIP(host);
  for (std::string_view item : SplitCommaList(no_proxy)) {
    std::string p = AsciiLower(item);
    if (p == "*") return true;
    // CIDR
    if (size_t slash = p.find('/'); slash != std::string::npos) {
      auto net = ParseIP(p.substr(0, slash));
      std::string bits_text = p.substr(slash + 1);
      if (net && !bits_text.empty() && bits_text.size() <= 3 &&
          std::all_of(bits_text.begin(), bits_text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int bits = std::stoi(bits_text);
        int max = IsV4(*net) ? 32 : 128;
        if (bits <= max) {
          if (ip && PrefixMatch(*ip, *net, IsV4(*net) ? bits + 96 : bits) && IsV4(*ip) == IsV4(*net)) return true;
          continue;
        }
      }
    }
    std::string phost = p, pport;
    if (SplitHostPort(p, phost, pport)) {
      if (phost.empty()) continue;
    } else {
      phost = p;
      pport.clear();
    }
    if (auto pip = ParseIP(phost)) {
      if (ip && *ip == *pip && (pport.empty() || pport == port)) return true;
      continue;
    }
    if (phost.starts_with("*.")) phost = phost.substr(1);
    bool match_host = false;
    if (phost[0] != '.') {
      match_host = true;
      phost = "." + phost;
    }
    if (host.ends_with(phost) || (match_host && host == phost.substr(1))) {
      if (pport.empty() || pport == port) return true;
    }
  }
  return false;
}

Result<std::string> NormaliseProxy(const std::string& value) {
  auto u = ParseURL(value);
  if (u && (u->scheme == "http" || u->scheme == "https" || u->scheme == "socks5" || u->scheme == "socks5h"))
    return value;
  auto with = ParseURL("http://" + value);
  if (!with) return Fail("invalid proxy address " + Quote(Redacted(value)) + ": " + with.error().message());
  return "http://" + value;
}

}  // namespace

ProxyEnv ProxyEnv::FromEnvironment() {
  ProxyEnv env;
  env.http_proxy = GetEnvAny("HTTP_PROXY", "http_proxy");
  env.https_proxy = GetEnvAny("HTTPS_PROXY", "https_proxy");
  env.no_proxy = GetEnvAny("NO_PROXY", "no_proxy");
  const char* rm = std::getenv("REQUEST_METHOD");
  env.cgi = rm != nullptr && *rm != '\0';
  return env;
}

Result<std::string> ProxyForURL(const ProxyEnv& env, std::string_view url) {
  auto u = ParseURL(url);
  if (!u) return std::unexpected(u.error());
  const std::string* proxy = nullptr;
  if (u->scheme == "https") {
    proxy = &env.https_proxy;
  } else if (u->scheme == "http") {
    proxy = &env.http_proxy;
    if (!proxy->empty() && env.cgi)
      return Fail("refusing to use HTTP_PROXY value in CGI environment");
  }
  if (proxy == nullptr || proxy->empty()) return std::string();
  std::string host = u->Hostname();
  std::string port = u->port.empty() ? (u->scheme == "https" ? "443" : "80") : u->port;
  if (host == "localhost") return std::string();
  if (auto ip = ParseIP(host); ip && IsLoopback(*ip)) return std::string();
  if (Exempt(env.no_proxy, host, port)) return std::string();
  return NormaliseProxy(*proxy);
}

std::string CurlNoProxyList(const ProxyEnv& env) {
  std::string out = "localhost,127.0.0.1,::1";
  for (std::string_view item : SplitCommaList(env.no_proxy)) {
    std::string p = AsciiLower(item);
    if (p == "*") return "*";
    if (p.starts_with("*.")) p = p.substr(1);
    out += "," + p;
  }
  return out;
}

}  // namespace kelvane::net
