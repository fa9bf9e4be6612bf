// URL parsing, RFC 3986 reference resolution, path-segment escaping and query encoding.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace kelvane::net {

// A parsed URL or URL reference. Components are kept as written (still percent-encoded);
// only the scheme is lower-cased.
struct URL {
  std::string scheme;  // empty for a relative reference
  bool has_authority = false;
  std::string userinfo;  // without the "@"
  bool has_userinfo = false;
  std::string host;  // as written; an IPv6 literal keeps its brackets
  std::string port;  // digits only, possibly empty
  std::string path;
  bool has_query = false;
  std::string query;  // without the "?"
  bool has_fragment = false;
  std::string fragment;  // without the "#"

  // The host without IPv6 brackets, lower-cased.
  std::string Hostname() const;
  // The URL as text. Bytes that may never appear in a URL (space, non-ASCII, `"<>\^`{|}`)
  // are percent-encoded with upper-case hex; everything else is written as parsed.
  std::string String() const;
};

// Parses an absolute URL or a relative reference (lenient about paths and queries, strict about hosts, ports and escapes). Errors read
// `parse "<text>": <reason>`.
Result<URL> ParseURL(std::string_view text);

// `text` with the password of its user information replaced by "xxxxx"
// ("http://user:xxxxx@host/"), for every message that shows a URL. Works on text that does
// not parse as well; text without a password comes back unchanged.
std::string Redacted(std::string_view text);

// Resolves `ref` against `base` by RFC 3986 section 5.2 and returns the target as text.
// Parse errors of either are returned as ParseURL's errors; callers wrap them
// ("invalid server URL: " or "invalid path: " before the parse error).
Result<std::string> ResolveReference(std::string_view base, std::string_view ref);
Result<URL> ResolveReference(const URL& base, const URL& ref);

// Path segment escaping for the generated commands: A-Z a-z 0-9 - _ . ~ $ & + : = @ are kept, every other
// byte becomes %XX with upper-case hex.
std::string EscapePathSegment(std::string_view s);

// Query encoding for the generated commands (application/x-www-form-urlencoded): parameters sorted by name
// in byte order (values of one name keep their order), "name=value" joined by "&";
// A-Z a-z 0-9 - _ . ~ kept, space -> "+", every other byte %XX with upper-case hex.
std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> params);
// One name or value in the query encoding.
std::string QueryEscape(std::string_view s);

}  // namespace kelvane::net
