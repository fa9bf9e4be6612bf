// Contexts known without a network: the schema.org context under its usual addresses.
#pragma once

#include <string_view>

#include "jsonld/json.h"

namespace kelvane::jsonld {

// The parsed context document for `iri`, or null when none is built in.
const JsonDocument* BuiltinContext(std::string_view iri);

}  // namespace kelvane::jsonld
