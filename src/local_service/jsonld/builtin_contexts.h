// Contexts known without a network: schema.org under its usual addresses, and the common
// contexts of the W3C verifiable credentials (v1, v2 and its undefined-terms context), security
// (v1, v2) and DID (v1) vocabularies under theirs.
#pragma once

#include <string_view>

#include "jsonld/json.h"

namespace kelvane::jsonld {

// The parsed context document for `iri`, or null when none is built in.
const JsonDocument* BuiltinContext(std::string_view iri);

}  // namespace kelvane::jsonld
