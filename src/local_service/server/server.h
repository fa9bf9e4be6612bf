// The HTTP/1.1 front of the local service (Boost.Beast over Asio): it listens, carries the
// routes of routes.h, reads upload bodies as they arrive, runs the document work on a pool
// of workers apart from the connections, and logs one line per request.
#pragma once

#include <chrono>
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
  size_t max_upload = size_t{64} << 20;  // of the decoded body
  size_t workers = 0;                    // 0: as many as cores
  size_t max_memory = 0;                 // the work's memory budget; 0: half the physical memory
  std::chrono::milliseconds max_request_time{60000};
  size_t max_connections = 4096;
  size_t max_client_connections = 512;  // from one address
  FILE* log = stderr;                   // one line per request; null for none
  ContextLoading contexts;              // where remote JSON-LD contexts come from
};

// The limits each connection is held to.
struct ConnectionLimits {
  std::chrono::milliseconds head_time{10000};  // the request line and headers must arrive within
  size_t head_size = 64 << 10;
  std::chrono::milliseconds idle_time{30000};  // between requests on a kept-alive connection
  // A body is dropped when less than `body_floor` bytes came in `body_window`.
  std::chrono::milliseconds body_window{10000};
  size_t body_floor = 10 << 10;
  std::chrono::milliseconds write_time{30000};  // for each piece of an answer
};

class Server {
 public:
  explicit Server(ServerOptions options, ConnectionLimits limits = {});
  ~Server();

  // Binds the listening socket; returns the port.
  Result<int> Bind();
  // Serves until Stop(); returns when the server has stopped. False when work was still
  // running at the end of the grace period (the caller should then exit without waiting).
  bool Run();
  // Safe from any thread: stops accepting, cancels running work and answers queued
  // requests with 503; Run() returns within about 1.5 s.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvane::server
