// IRI helpers for readers: absolute-IRI test and RFC 3986 reference resolution on IRIs.
// Not the URL resolver of the client: IRIs keep non-ASCII characters and spaces as they are,
// where URLs encode or reject them. The path steps are the shared ones of core/uri_path.h.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::rdf {

// True when `s` starts with a scheme ("ALPHA *( ALPHA / DIGIT / + - . ) :").
bool HasScheme(std::string_view s);
// True for an absolute IRI: a scheme, and no space, angle bracket or quote in it.
bool IsAbsoluteIri(std::string_view s);
// `ref` resolved against `base` (RFC 3986 section 5.2). With an empty or relative base, an
// absolute `ref` is returned as it is and a relative one unresolved.
std::string ResolveIri(std::string_view base, std::string_view ref);

}  // namespace kelvane::rdf
