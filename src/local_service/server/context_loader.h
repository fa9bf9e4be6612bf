// Remote JSON-LD contexts for the service: from a folder of local files by URL, from a cache
// that all requests share, and, when the service is started so, from the network (HTTP and
// HTTPS only, bounded in size, time and redirects, and away from loopback and private
// addresses unless allowed).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "jsonld/context_loader.h"

namespace kelvane::server {

struct ContextLoading {
  bool fetch = false;          // --fetch-contexts
  bool fetch_private = false;  // --fetch-private-contexts: loopback and private addresses too
  std::string dir;             // --context-dir: DIR/<host>/<path> holds the context of http(s)://<host>/<path>
};

class RemoteContexts : public jsonld::ContextLoader {
 public:
  explicit RemoteContexts(ContextLoading options) : options_(std::move(options)) {}

  std::expected<std::shared_ptr<const jsonld::JsonDocument>, std::string> Load(const std::string& iri) const override;

  static constexpr size_t kMaxBytes = size_t{1} << 20;
  static constexpr int kMaxRedirects = 5;
  static constexpr std::chrono::seconds kTimeout{5};
  // The cache forgets everything once it holds more than this.
  static constexpr size_t kMaxCachedBytes = size_t{64} << 20;

 private:
  // The file's text; nullopt when the folder does not hold it.
  std::expected<std::optional<std::string>, std::string> FromDir(const std::string& iri) const;
  std::expected<std::string, std::string> Fetch(std::string url) const;

  ContextLoading options_;
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::shared_ptr<const jsonld::JsonDocument>> cache_;
  mutable size_t cached_bytes_ = 0;
};

}  // namespace kelvane::server
