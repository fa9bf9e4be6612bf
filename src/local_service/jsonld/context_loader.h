// Where remote contexts come from: the service gives the JSON-LD reader a loader (local
// files, a cache, the network as its options allow); without one only built-in contexts
// resolve.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "jsonld/json.h"

namespace kelvane::jsonld {

class ContextLoader {
 public:
  virtual ~ContextLoader() = default;
  // The document at `iri` (absolute), or why it is not there, in words that follow
  // "the context <iri> is not loaded: ". Called from any thread.
  virtual std::expected<std::shared_ptr<const JsonDocument>, std::string> Load(const std::string& iri) const = 0;
};

}  // namespace kelvane::jsonld
