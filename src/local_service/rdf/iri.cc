/*
 * Resolves IRI references against a base and tells whether a text is an absolute IRI. ResolveIri
 * splits both texts, picks each part from the reference or the base, and joins them again; the
 * has_ flags travel along so that a part present but empty keeps its delimiter.
 */
#include "rdf/iri.h"

#include "core/uri_path.h"

#include <cctype>

namespace kelvane::rdf {
namespace {

struct Parts {
  std::string_view scheme, authority, path, query, fragment;
  bool has_scheme = false, has_authority = false, has_query = false, has_fragment = false;
};

// The fragment is cut before the query, since it may hold a '?', and both before the authority, so
// that their slashes are not taken for the path: "s:/a?x#y?z" gives query "x" and fragment "y?z".
// The parts view the given text, which must outlive them.
Parts Split(std::string_view s) {
  Parts p;
  if (HasScheme(s)) {
    size_t colon = s.find(':');
    p.scheme = s.substr(0, colon);
    p.has_scheme = true;
    s.remove_prefix(colon + 1);
  }
  if (size_t hash = s.find('#'); hash != std::string_view::npos) {
    p.fragment = s.substr(hash + 1);
    p.has_fragment = true;
    s = s.substr(0, hash);
  }
  if (size_t q = s.find('?'); q != std::string_view::npos) {
    p.query = s.substr(q + 1);
    p.has_query = true;
    s = s.substr(0, q);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    size_t slash = s.find('/');
    p.authority = s.substr(0, slash);
    p.has_authority = true;
    s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
  }
  p.path = s;
  return p;
}

}  // namespace

// A colon counts only after scheme characters alone: "a/b:c" has no scheme.
bool HasScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool IsAbsoluteIri(std::string_view s) {
  if (!HasScheme(s)) return false;
  // Bytes from 0x80 up pass, so UTF-8 text is accepted; as signed chars they would compare below
  // 0x20.
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' ||
        c == '|' || c == '\\' || c == '^' || c == '`')
      return false;
  return true;
}

std::string ResolveIri(std::string_view base_text, std::string_view ref_text) {
  Parts r = Split(ref_text);
  if (r.has_scheme) {
    std::string out(r.scheme);
    out += ':';
    if (r.has_authority) out.append("//").append(r.authority);
    out += RemoveDotSegments(r.path);
    if (r.has_query) out.append("?").append(r.query);
    if (r.has_fragment) out.append("#").append(r.fragment);
    return out;
  }
  // With no scheme to take from the base, the reference comes back unchanged.
  if (!HasScheme(base_text)) return std::string(ref_text);
  Parts b = Split(base_text);
  std::string authority, path, query;
  bool has_authority, has_query;
  if (r.has_authority) {
    authority = r.authority;
    has_authority = true;
    path = RemoveDotSegments(r.path);
    query = r.query;
    has_query = r.has_query;
  } else {
    authority = b.authority;
    has_authority = b.has_authority;
    // An empty path keeps the base's path, and its query unless the reference has one; the base's
    // fragment is dropped. Against "s:/a?q#f", "#x" gives "s:/a?q#x" and "?" gives "s:/a?".
    if (r.path.empty()) {
      path = b.path;
      query = r.has_query ? r.query : b.query;
      has_query = r.has_query || b.has_query;
    } else {
      path = RemoveDotSegments(r.path[0] == '/' ? std::string(r.path) : MergePaths(b.has_authority, b.path, r.path));
      query = r.query;
      has_query = r.has_query;
    }
  }
  std::string out(b.scheme);
  out += ':';
  if (has_authority) out.append("//").append(authority);
  out += path;
  if (has_query) out.append("?").append(query);
  if (r.has_fragment) out.append("#").append(r.fragment);
  return out;
}

}  // namespace kelvane::rdf
