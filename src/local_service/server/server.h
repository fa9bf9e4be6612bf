// The HTTP server of the local service (cpp-httplib): it listens, carries the routes of
// routes.h, reads multipart uploads up to a limit, and logs one line per request.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/error.h"
#include "server/context_loader.h"

namespace kelvane::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  size_t max_upload = size_t{64} << 20;
  FILE* log = stderr;  // one line per request; null for none
  ContextLoading contexts;  // where remote JSON-LD contexts come from
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();

  // Binds the listening socket; returns the port.
  Result<int> Bind();
  // Serves until Stop(); returns when the server has stopped.
  void Run();
  // Safe from any thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::server
