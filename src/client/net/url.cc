// Own parser and resolver: curl_url deviates from RFC 3986 for some references (an empty
// reference or a lone fragment drops the base's last segment, "g:h" is rejected).
#include "net/url.h"

#include <algorithm>
#include <cctype>

#include "core/strings.h"
#include "core/uri_path.h"

namespace kelvane::net {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kUpperHex[c >> 4]);
  out.push_back(kUpperHex[c & 15]);
}

// Bytes that may never appear in a URL as written.
bool NeverInURL(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
         c == '{' || c == '|' || c == '}';
}

std::string Sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (NeverInURL(c))
      AppendEscaped(out, c);
    else
      out.push_back(ch);
  }
  return out;
}

std::unexpected<Error> ParseError(std::string_view text, std::string_view reason) {
  return Fail("parse " + Quote(Redacted(text)) + ": " + std::string(reason));
}

// Checks the percent escapes of `s`; returns the first bad escape or empty.
std::string BadEscape(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return std::string(s.substr(i, 3));
    i += 2;
  }
  return {};
}

bool ValidHostByte(char c) {
  if (static_cast<unsigned char>(c) >= 0x80) return true;  // internationalised names
  if (IsUnreserved(c)) return true;
  switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
    case '=': case '%': case ':': case '[': case ']':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string URL::Hostname() const {
  std::string_view h = host;
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return AsciiLower(h);
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (has_authority) {
    out += "//";
    if (has_userinfo) out += Sanitize(userinfo) + "@";
    out += host;
    // A host that holds a colon itself keeps the port's colon, empty or not, or the text
    // would split at the host's own colon when read again.
    if (!port.empty() || (host.find(':') != std::string::npos && !host.starts_with("["))) out += ":" + port;
  }
  // A path that would read as an authority or a scheme needs protecting; RFC 3986 5.3
  // recomposition leaves these cases to the caller, and they do not arise from parsing.
  out += Sanitize(path);
  if (has_query) out += "?" + Sanitize(query);
  if (has_fragment) out += "#" + Sanitize(fragment);
  return out;
}

std::string Redacted(std::string_view text) {
  // The authority follows "//" at the start or right after the first ":", as ParseURL reads
  // it. The scheme before that ":" is not checked: a URL whose scheme does not parse is still
  // shown in the parse error, and its password must not be.
  size_t start = 0;
  if (!text.starts_with("//")) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.substr(0, colon).find_first_of("/?#") != std::string_view::npos)
      return std::string(text);
    if (text.substr(colon + 1, 2) != "//") return std::string(text);
    start = colon + 1;
  }
  start += 2;
  size_t end = text.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = text.size();
  size_t at = text.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  at += start;
  size_t colon = text.substr(start, at - start).find(':');
  if (colon == std::string_view::npos) return std::string(text);
  colon += start;
  std::string out(text.substr(0, colon + 1));
  out += "xxxxx";
  out += text.substr(at);
  return out;
}

Result<URL> ParseURL(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return ParseError(text, "net/url: invalid control character in URL");
  }
  URL u;
  std::string_view rest = text;

  // Fragment and query.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    u.has_fragment = true;
    u.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" before any "/", "?".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (IsAlpha(c)) continue;
    if ((IsDigit(c) || c == '+' || c == '-' || c == '.') && i > 0) continue;
    if (c == ':') {
      if (i == 0) return ParseError(text, "missing protocol scheme");
      u.scheme = AsciiLower(rest.substr(0, i));
      rest.remove_prefix(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.has_query = true;
    u.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t end = rest.find('/');
    if (end == std::string_view::npos) end = rest.size();
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    u.has_authority = true;
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      u.has_userinfo = true;
      u.userinfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
      // The bad escape is not shown: it may be part of a password.
      if (!BadEscape(u.userinfo).empty()) return ParseError(text, "net/url: invalid userinfo");
    }
    std::string_view hostport = authority;
    std::string_view host = hostport, port;
    if (hostport.starts_with("[")) {
      size_t close = hostport.find(']');
      if (close == std::string_view::npos) return ParseError(text, "missing ']' in host");
      host = hostport.substr(0, close + 1);
      std::string_view after = hostport.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return ParseError(text, "invalid port " + Quote(after) + " after host");
        port = after.substr(1);
      }
    } else if (size_t colon = hostport.rfind(':'); colon != std::string_view::npos) {
      host = hostport.substr(0, colon);
      port = hostport.substr(colon + 1);
    }
    if (!std::all_of(port.begin(), port.end(), IsDigit))
      return ParseError(text, "invalid port " + Quote(std::string(":") + std::string(port)) + " after host");
    for (char c : host) {
      if (!ValidHostByte(c)) return ParseError(text, "invalid character " + Quote(std::string(1, c)) + " in host name");
    }
    if (std::string bad = BadEscape(host); !bad.empty()) return ParseError(text, "invalid URL escape " + Quote(bad));
    u.host = std::string(host);
    u.port = std::string(port);
  } else if (u.scheme.empty()) {
    size_t slash = rest.find('/');
    if (rest.substr(0, slash).find(':') != std::string_view::npos)
      return ParseError(text, "first path segment in URL cannot contain colon");
  }
  u.path = std::string(rest);
  if (std::string bad = BadEscape(u.path); !bad.empty()) return ParseError(text, "invalid URL escape " + Quote(bad));
  if (std::string bad = BadEscape(u.fragment); !bad.empty())
    return ParseError(text, "invalid URL escape " + Quote(bad));
  return u;
}

Result<URL> ResolveReference(const URL& base, const URL& ref) {
  URL t;
  if (!ref.scheme.empty()) {
    t = ref;
    t.path = RemoveDotSegments(ref.path);
  } else {
    if (ref.has_authority) {
      t = ref;
      t.path = RemoveDotSegments(ref.path);
    } else {
      if (ref.path.empty()) {
        t.path = base.path;
        t.has_query = ref.has_query || base.has_query;
        t.query = ref.has_query ? ref.query : base.query;
      } else {
        if (ref.path.starts_with("/")) {
          t.path = RemoveDotSegments(ref.path);
        } else {
          t.path = RemoveDotSegments(MergePaths(base.has_authority, base.path, ref.path));
        }
        t.has_query = ref.has_query;
        t.query = ref.query;
      }
      t.has_authority = base.has_authority;
      t.has_userinfo = base.has_userinfo;
      t.userinfo = base.userinfo;
      t.host = base.host;
      t.port = base.port;
    }
    t.scheme = base.scheme;
  }
  t.has_fragment = ref.has_fragment;
  t.fragment = ref.fragment;
  return t;
}

Result<std::string> ResolveReference(std::string_view base, std::string_view ref) {
  auto b = ParseURL(base);
  if (!b) return std::unexpected(b.error());
  auto r = ParseURL(ref);
  if (!r) return std::unexpected(r.error());
  auto t = ResolveReference(*b, *r);
  if (!t) return std::unexpected(t.error());
  return t->String();
}

std::string EscapePathSegment(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(ch) || ch == '$' || ch == '&' || ch == '+' || ch == ':' || ch == '=' || ch == '@')
      out.push_back(ch);
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(ch))
      out.push_back(ch);
    else if (ch == ' ')
      out.push_back('+');
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params) {
  std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [name, value] : params) {
    if (!out.empty()) out.push_back('&');
    out += QueryEscape(name);
    out.push_back('=');
    out += QueryEscape(value);
  }
  return out;
}

}  // namespace kelvane::net
