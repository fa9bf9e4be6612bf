// A Model Context Protocol server over a byte stream, one JSON-RPC 2.0 message per line.
//
// It speaks both eras of the protocol: the handshake revisions (`initialize`, then requests
// in the negotiated revision) and the stateless revision, whose every request names its
// revision in `params._meta`. Requests other than tools/call are answered on the reading
// thread at once; tool calls run on a worker pool, so a slow call holds up neither `ping`
// nor `tools/list` nor other calls. Each answer is written whole, on one line, under a lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/stream.h"
#include "mcp/tool.h"

namespace kelvane::mcp {

struct Implementation {
  std::string name;
  std::string version;
};

struct ServerOptions {
  size_t max_workers = 32;    // tool calls running at once
  size_t max_queued = 1024;   // tool calls waiting for a worker before reading pauses
  // How long the calls cancelled by a stop may take to end.
  std::chrono::milliseconds stop_grace{1000};
  // Called when calls still run once stop_grace has passed after a stop (a call blocked in
  // the system, which no cancellation reaches). It must end the process: those calls still
  // use the server and what Serve was given. Without it, Serve waits for them.
  std::function<void()> abandon;
};

class Server {
 public:
  explicit Server(Implementation info, ServerOptions options = {});

  // Tools are listed in the order added. Add them all before serving.
  void AddTool(Tool tool, ToolHandler handler);

  // Reads messages from `in_fd` and writes answers to `out` until the input ends, then lets
  // the running calls finish and returns. When `stop_fd` is given and becomes readable,
  // serving stops early: running calls are cancelled and their answers dropped, and those
  // not ended within the stop grace are abandoned (see ServerOptions). A failed
  // read of the input or write of an answer ends serving with that error.
  Result<> Serve(const Context& ctx, int in_fd, OutputStream& out, int stop_fd = -1);

 private:
  friend class Session;
  struct Entry {
    Tool tool;
    ToolHandler handler;
  };

  Implementation info_;
  ServerOptions options_;
  std::vector<Entry> tools_;
};

}  // namespace kelvane::mcp
