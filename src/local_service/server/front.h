// What the connections of the HTTP front share: the options and limits, the routes with
// their compiled paths, the work pool, the counts of open connections, the request log and
// the stop state; and how a request's method and target find what answers it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "extract/document.h"
#include "server/form.h"
#include "server/routes.h"
#include "server/server.h"
#include "server/work_pool.h"

namespace kelvane::server {

// What a request's method and target came to.
struct Target {
  enum Kind { kHealth, kReady, kRoute, kSnippet, kNotAllowed, kNotFound } kind = kNotFound;
  std::string raw_path;
  QueryParams query;
  const Route* route = nullptr;  // kRoute
  SnippetKeys snippet;           // kSnippet
  std::string_view allowed;      // kNotAllowed
  bool document() const { return kind == kRoute && route->method == "POST"; }
};

// One line of the request log.
struct LogLine {
  std::string_view method, path;
  int status = 0;
  size_t bytes_in = 0, bytes_out = 0;
  std::chrono::steady_clock::duration time{};
  size_t reserved = 0;
};

// `options` with its defaults filled in: the workers (one per core) and the memory budget
// (half the physical memory).
ServerOptions Resolved(ServerOptions options);

// The memory a document request is expected to take at its peak, from its upload's format
// and size.
size_t WorkEstimate(extract::Format format, size_t upload_size);

class Front {
 public:
  Front(const ServerOptions& options, const ConnectionLimits& limits);

  const ServiceRoutes& routes() const { return routes_; }
  Target Resolve(std::string_view method, std::string_view target) const;
  void Log(const LogLine& line);

  // Counts a new connection from `address`; false when the caps refuse it.
  bool Admit(const std::string& address);
  void Leave(const std::string& address);
  size_t open_connections() const { return open_.load(); }

  bool ready() const { return !stopping.load() && pool.accepting() && pool.queued() < pool.options().max_queued; }

  const ServerOptions options;
  const ConnectionLimits limits;
  std::atomic<bool> stopping{false};

 private:
  ServiceRoutes routes_;
  std::vector<std::unique_ptr<re2::RE2>> route_paths_, known_paths_;
  std::mutex log_mutex_, count_mutex_;
  std::map<std::string, size_t> per_client_;
  std::atomic<size_t> open_{0};

 public:
  // Last, so that its workers have ended before the routes they use go.
  WorkPool pool;
};

// The query of a target, decoded ("+" for a space, percent escapes).
QueryParams ParseQuery(std::string_view query);

}  // namespace kelvane::server
