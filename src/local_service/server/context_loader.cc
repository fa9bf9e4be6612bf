/*
 * Turns a context IRI into a parsed JSON document, looking in the shared cache, then the local
 * folder, then the network. `Load` drives this; `FromDir` and `Fetch` both take the IRI through
 * `ParseUrl`, so file paths and requests are built from the same checked parts. A fetch resolves
 * the host itself, judges the address and ties the connection to it, and does so again for each
 * redirect. The mutex guards the cache and its byte count alone: it is not held while a file is
 * read, a server answers or text is parsed.
 */
#include "server/context_loader.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>

#include "rdf/iri.h"

namespace kelvane::server {
namespace {

// The parts of a URL that passed the checks: `scheme` is in lower case, `target` begins with '/'
// and has no fragment, `port` lies between 1 and 65535, and `host` keeps its case and the brackets
// of an IPv6 address.
struct Url {
  std::string scheme, host, target;
  int port = 0;
};

// http(s)://host[:port]/path?query, the only URLs contexts are loaded from.
std::optional<Url> ParseUrl(std::string_view url) {
  Url u;
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  u.scheme = std::string(url.substr(0, sep));
  for (char& c : u.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (u.scheme != "http" && u.scheme != "https") return std::nullopt;
  std::string_view rest = url.substr(sep + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // For "h/a?b#c", `end` is 1 and '#' stands at 5, so the target is the 4 characters "/a?b".
  // Without a '#', `npos - end` is a huge count, which `substr` cuts to what is left.
  u.target = end == std::string_view::npos ? "/" : std::string(rest.substr(end, rest.find('#', end) - end));
  if (u.target.empty() || u.target[0] != '/') u.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos || authority.empty()) return std::nullopt;
  u.port = u.scheme == "https" ? 443 : 80;
  // The last ':' begins a port unless the authority ends in ']': "[::1]" is all address,
  // "[::1]:8080" has port 8080. An empty port, as in "h:", leaves 0 and is refused below.
  if (size_t colon = authority.rfind(':'); colon != std::string_view::npos && authority.back() != ']') {
    int port = 0;
    for (char c : authority.substr(colon + 1)) {
      // Testing `port` before each digit is added keeps it from overflowing: it is at most 65535
      // here, so at most 655359 after the step.
      if (c < '0' || c > '9' || port > 65535) return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port == 0 || port > 65535) return std::nullopt;
    u.port = port;
    authority = authority.substr(0, colon);
  }
  u.host = std::string(authority);
  // A name or an address: nothing a file path could climb out of the context folder with.
  bool name = !u.host.empty() && u.host.front() != '.' && std::all_of(u.host.begin(), u.host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' ||
           c == ']';
  });
  if (!name) return std::nullopt;
  return u;
}

// Loopback, private, link-local, shared, multicast and unspecified addresses.
bool IsPrivate(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
    auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
           in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) || in(0xE0000000, 3);
  }
  if (sa->sa_family == AF_INET6) {
    const auto* b = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr;
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, kMapped, 12) == 0) {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      std::memcpy(&v4.sin_addr, b + 12, 4);
      return IsPrivate(reinterpret_cast<const sockaddr*>(&v4));
    }
    bool zero = std::all_of(b, b + 15, [](uint8_t x) { return x == 0; });
    return (zero && (b[15] == 0 || b[15] == 1)) || (b[0] & 0xfe) == 0xfc || (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) ||
           b[0] == 0xff;
  }
  // Any other address family cannot be judged, so it counts as private.
  return true;
}

// The address `host` is reached at, refused when it is a private one and they are not
// allowed; the connection goes to this address, so a second look-up cannot change it.
std::expected<std::string, std::string> Address(const std::string& host, bool allow_private) {
  std::string name = host.size() > 2 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
    return std::unexpected("the host \"" + host + "\" is not found");
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);
  // The first result is the one judged and also the one returned, so the check and the connection
  // concern the same address.
  if (!allow_private && IsPrivate(found->ai_addr))
    return std::unexpected("\"" + host +
                           "\" is a loopback or private address, which contexts are not fetched from (start the "
                           "service with --fetch-private-contexts to allow it)");
  char text[INET6_ADDRSTRLEN] = {};
  const void* addr = found->ai_family == AF_INET
                         ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr)
                         : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr);
  inet_ntop(found->ai_family, addr, text, sizeof text);
  return std::string(text);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> RemoteContexts::FromDir(const std::string& iri) const {
  auto url = ParseUrl(iri);
  if (!url) return std::unexpected(std::string("only http and https contexts are loaded"));
  std::string path = url->target.substr(0, url->target.find('?'));
  // The target begins with '/', so a ".." segment at the front or in the middle shows up as "/../"
  // and one at the end as "/..".
  if (path.find("/../") != std::string::npos || path.ends_with("/..") || path.find('\0') != std::string::npos)
    return std::unexpected(std::string("the path has \"..\" in it"));
  std::ifstream in(options_.dir + "/" + url->host + path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is asked for, so an oversized file is noticed without reading the
  // rest of it.
  std::string text(kMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxBytes) return std::unexpected(std::string("it is larger than 1 MiB"));
  return text;
}

std::expected<std::string, std::string> RemoteContexts::Fetch(std::string url) const {
  // Set once before the loop, so all redirects share it, while the client's own timeouts start
  // afresh with each request.
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  // Hop 0 is the URL itself: up to 6 requests are made and 5 redirects followed.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    auto u = ParseUrl(url);
    if (!u) return std::unexpected(std::string("only http and https contexts are fetched"));
    auto address = Address(u->host, options_.fetch_private);
    if (!address) return std::unexpected(address.error());
    httplib::Client client(u->scheme + "://" + u->host + ":" + std::to_string(u->port));
    client.set_hostname_addr_map({{u->host, *address}});
    client.set_connection_timeout(kTimeout);
    client.set_read_timeout(kTimeout);
    client.set_write_timeout(kTimeout);
    // The client must not follow redirects by itself, or their targets would skip `ParseUrl` and
    // the address check at the top of the loop.
    client.set_follow_location(false);
    std::string body;
    bool too_large = false, too_slow = false;
    auto res = client.Get(
        u->target, {{"Accept", "application/ld+json, application/json"}},
        [&](const httplib::Response&) { return true; },
        [&](const char* data, size_t n) {
          too_large = body.size() + n > kMaxBytes;
          too_slow = std::chrono::steady_clock::now() > deadline;
          if (too_large || too_slow) return false;
          body.append(data, n);
          return true;
        });
    // Returning false from the receiver makes the request fail, so these two causes are tested
    // before `res`; otherwise the caller would get only a general fetch error.
    if (too_large) return std::unexpected(std::string("it is larger than 1 MiB"));
    if (too_slow) return std::unexpected(std::string("it took longer than 5 seconds"));
    if (!res) return std::unexpected("fetching it failed (" + httplib::to_string(res.error()) + ")");
    if (res->status >= 300 && res->status < 400 && res->has_header("Location")) {
      url = rdf::ResolveIri(url, res->get_header_value("Location"));
      continue;
    }
    if (res->status != 200) return std::unexpected("the server answered " + std::to_string(res->status));
    return body;
  }
  return std::unexpected("more than " + std::to_string(kMaxRedirects) + " redirects");
}

std::expected<std::shared_ptr<const jsonld::JsonDocument>, std::string> RemoteContexts::Load(
    const std::string& iri) const {
  {
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(iri); it != cache_.end()) return it->second;
  }
  // Starts as an error so that `!text` below means "not found so far".
  std::expected<std::string, std::string> text = std::unexpected(std::string());
  if (!options_.dir.empty()) {
    auto file = FromDir(iri);
    if (!file) return std::unexpected(file.error());
    if (*file) text = std::move(**file);
  }
  if (!text && options_.fetch) {
    text = Fetch(iri);
  } else if (!text) {
    std::string where = options_.dir.empty() ? "" : "it is not in the context folder " + options_.dir + ", and ";
    return std::unexpected(where +
                           "remote contexts are not fetched (start the service with --fetch-contexts to fetch "
                           "them), only schema.org and the credentials, security and DID contexts are built in");
  }
  if (!text) return std::unexpected(text.error());
  // The parse points into its text: the two live together.
  struct Held {
    std::string text;
    std::optional<jsonld::JsonDocument> doc;
  };
  // The text is moved to its final place before it is parsed, since moving it afterwards could
  // leave the parse pointing at the old characters.
  auto held = std::make_shared<Held>();
  held->text = std::move(*text);
  auto doc = jsonld::JsonDocument::Parse(held->text);
  if (!doc) return std::unexpected("it is not JSON (" + doc.error().message + ")");
  held->doc.emplace(std::move(*doc));
  // Points at the document but shares ownership of the whole `Held`, so the text lives as long as
  // any user of the document.
  std::shared_ptr<const jsonld::JsonDocument> out(held, &*held->doc);
  std::lock_guard lock(mutex_);
  cached_bytes_ += held->text.size();
  // Clearing drops only the cache's references: documents that requests still hold stay valid. The
  // count then restarts with the one document about to be added.
  if (cached_bytes_ > kMaxCachedBytes) {
    cache_.clear();
    cached_bytes_ = held->text.size();
  }
  cache_.emplace(iri, out);
  return out;
}

}  // namespace kelvane::server
