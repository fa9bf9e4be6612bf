// The path steps of RFC 3986 reference resolution (section 5.2), shared by the URL resolver
// of the client and the IRI resolver of the document readers, which differ in what they
// accept and encode but not in how paths combine.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Removes "." and ".." segments (section 5.2.4).
std::string RemoveDotSegments(std::string_view path);
// The reference's relative path merged with the base's (section 5.2.3): appended to the
// base path up to its last "/", or to "/" when the base has an authority and an empty path.
std::string MergePaths(bool base_has_authority, std::string_view base_path, std::string_view ref_path);

}  // namespace kelvane
