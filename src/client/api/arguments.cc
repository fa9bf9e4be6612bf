#include "api/arguments.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "net/url.h"

namespace kelvane::api {
namespace {

// The escaped value for `placeholder` in `path`. A value that would form a whole "." or ".."
// segment has its dots escaped too: resolving the reference would otherwise drop the segment
// or climb out of the route's path.
std::string SegmentValue(std::string_view path, size_t at, size_t placeholder_size, std::string_view value) {
  const size_t end = at + placeholder_size;
  const bool whole_segment = at > 0 && path[at - 1] == '/' && (end == path.size() || path[end] == '/');
  if (whole_segment && (value == "." || value == "..")) return value == "." ? "%2E" : "%2E%2E";
  return net::EscapePathSegment(value);
}

}  // namespace

Result<std::string> RequestReference(const Route& route, const std::vector<std::string>& words) {
  if (!route.takes_arguments) return route.path;
  std::string path = route.path;
  std::vector<std::pair<std::string, std::string>> query;
  std::set<std::string, std::less<>> accepted;
  for (const std::string& word : words) {
    const size_t eq = word.find('=');
    const std::string_view key = std::string_view(word).substr(0, eq);
    if (accepted.contains(key)) return Fail(fmt::format("arg[={}]: already specified", key));
    const auto path_key =
        std::find_if(route.path_keys.begin(), route.path_keys.end(), [&](const PathKey& k) { return k.key == key; });
    const bool is_path_key = path_key != route.path_keys.end();
    if (!is_path_key && !std::binary_search(route.query_keys.begin(), route.query_keys.end(), key))
      return Fail(fmt::format("arg[={}]: unknown argument", key));
    if (eq == std::string::npos) return Fail(fmt::format("arg[={}]: value must be provided", key));
    const std::string_view value = std::string_view(word).substr(eq + 1);
    if (is_path_key) {
      if (value.empty()) return Fail(fmt::format("arg[={}]: value must not be empty", key));
      // An escaped value holds no "/" and no braces: it stays one segment and never forms
      // a placeholder of a later key.
      const size_t at = path.find(path_key->placeholder);
      const size_t size = path_key->placeholder.size();
      path.replace(at, size, SegmentValue(path, at, size, value));
    } else {
      query.emplace_back(key.substr(1), value);  // query keys start with "."
    }
    accepted.emplace(key);
  }
  for (const PathKey& k : route.path_keys)
    if (!accepted.contains(k.key)) return Fail(fmt::format("arg[={}]: must be provided", k.key));
  if (query.empty()) return path;
  return fmt::format("{}?{}", path, net::EncodeQuery(std::move(query)));
}

}  // namespace kelvane::api
