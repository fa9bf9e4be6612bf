// The `key=value` words of an `api` method command, turned into the request's path and query.
#pragma once

#include <string>
#include <vector>

#include "api/route.h"
#include "core/error.h"

namespace kelvane::api {

// The request reference for `words`: the route's path with every placeholder filled by its
// escaped path key, followed by "?" and the encoded query when a query key was given.
// Fails at the first bad word ("arg[=KEY]: already specified", "unknown argument",
// "value must be provided", "value must not be empty"), then at the first path key
// missing ("arg[=KEY]: must be provided").
Result<std::string> RequestReference(const Route& route, const std::vector<std::string>& words);

}  // namespace kelvane::api
