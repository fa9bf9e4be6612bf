/*
 * Combines a base path with a relative one and resolves dot segments: MergePaths leaves any dots
 * in its result, which RemoveDotSegments can then take out in one pass from input to output.
 */
#include "core/uri_path.h"

namespace kelvane {

std::string RemoveDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Drops the last segment together with its slash: for "/a/b/../c", out goes from "/a/b" to
      // "/a" while "/c" remains to be read. At the root there is nothing to drop and out stays
      // empty.
      size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // Searching past a leading slash keeps it with its segment and makes sure that this branch
      // consumes at least one character.
      size_t end = in.find('/', in[0] == '/' ? 1 : 0);
      if (end == std::string_view::npos) end = in.size();
      out.append(in.substr(0, end));
      in.remove_prefix(end);
    }
  }
  return out;
}

std::string MergePaths(bool base_has_authority, std::string_view base_path, std::string_view ref_path) {
  std::string out;
  if (base_has_authority && base_path.empty()) {
    out.reserve(ref_path.size() + 1);
    out += '/';
  } else if (size_t slash = base_path.rfind('/'); slash != std::string_view::npos) {
    out.reserve(slash + 1 + ref_path.size());
    out.append(base_path.substr(0, slash + 1));
  }
  out.append(ref_path);
  return out;
}

}  // namespace kelvane
