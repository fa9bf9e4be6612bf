// The HTTP side of the local service (cpp-httplib): routes, multipart forms, content
// negotiation between JSON and the protobuf wire form, errors as google.rpc.Status JSON,
// the upload limit, and one log line per request.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "core/error.h"

namespace kelvane::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  size_t max_upload = size_t{64} << 20;
  FILE* log = stderr;  // one line per request; null for none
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
