// Proxy selection from the environment variables HTTP_PROXY, HTTPS_PROXY and NO_PROXY.
// libcurl's own reading of the variables differs (it ignores HTTP_PROXY and honours
// ALL_PROXY), so the client decides itself and passes the result to libcurl.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace kelvane::net {

struct ProxyEnv {
  std::string http_proxy;   // HTTP_PROXY, else http_proxy
  std::string https_proxy;  // HTTPS_PROXY, else https_proxy
  std::string no_proxy;     // NO_PROXY, else no_proxy
  bool cgi = false;         // REQUEST_METHOD is set: HTTP_PROXY may not be trusted

  // Reads the variables (upper case first; an empty value counts as unset).
  static ProxyEnv FromEnvironment();
};

// The proxy URL for a request to `url`, or "" for a direct connection:
// - the scheme picks https_proxy ("https") or http_proxy ("http"); other schemes go direct;
// - "localhost" and loopback addresses always go direct;
// - NO_PROXY is a comma-separated list: "*" (everything), IP addresses, CIDR blocks, and
//   host names ("example.com" matches it and its subdomains, ".example.com" and
//   "*.example.com" only subdomains), each optionally with ":port";
// - a proxy value without a scheme (or with one other than http, https, socks5, socks5h)
//   gets "http://" in front.
// Fails for an http URL in a CGI environment with HTTP_PROXY set, and for an invalid proxy value.
Result<std::string> ProxyForURL(const ProxyEnv& env, std::string_view url);

// NO_PROXY rewritten for CURLOPT_NOPROXY (which applies to redirect hops), always listing
// the loopback names.
std::string CurlNoProxyList(const ProxyEnv& env);

}  // namespace kelvane::net
