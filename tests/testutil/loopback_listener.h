// A TCP listener on 127.0.0.1 at a free port whose accept loop runs on its own thread, for the
// hand-written test servers (RawHttpTestServer, FaultServer). Each accepted connection goes to
// the `serve` callback, which owns the descriptor and closes it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kelvane::testutil {

class LoopbackListener {
 public:
  using Serve = std::function<void(int fd)>;
  explicit LoopbackListener(Serve serve);
  // Stops accepting and joins the accept loop.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // 0 when no socket could be bound.
  int port() const { return port_; }
  // Wakes the accept loop and waits for it to end; connections already handed to `serve` are
  // the caller's to end. Safe to call more than once.
  void Stop();

 private:
  void Loop();

  Serve serve_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kelvane::testutil
