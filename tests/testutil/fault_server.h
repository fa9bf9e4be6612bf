// A local server that misbehaves on purpose: every accepted connection goes to a handler
// that reads the request and then writes, stalls, cuts or resets as the test scripts it.
// Connections are served concurrently, each on its own thread, so a stalled one does not
// hold back the next; the destructor wakes and joins them all.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testutil/http_test_server.h"
#include "testutil/loopback_listener.h"

namespace kelvane::testutil {

// One accepted connection, as the handler sees it.
class FaultConnection {
 public:
  explicit FaultConnection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

  // Reads one request (head and Content-Length body). False when the peer sent none.
  bool ReadRequest(RecordedRequest& out);
  // Writes all of `bytes`; false once the peer is gone.
  bool Send(std::string_view bytes);
  // Sends `total` body bytes in `piece`-sized writes of one repeated letter, until done, the
  // peer goes away or the server stops.
  void Stream(size_t total, size_t piece = 64 * 1024);
  // Waits up to `limit` for the peer to close (or the server to stop), sending nothing.
  void Hold(std::chrono::milliseconds limit);
  // Ends the connection with a TCP reset instead of an orderly close.
  void Reset();

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  std::string buffered_;
};

class FaultServer {
 public:
  using Handler = std::function<void(FaultConnection&)>;
  explicit FaultServer(Handler handler);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool ok() const { return port() > 0; }
  int port() const { return listener_.port(); }
  // "http://127.0.0.1:PORT" (or another scheme, for a server that never speaks HTTP)
  // followed by `path`.
  std::string URL(std::string_view path = "", std::string_view scheme = "http") const;
  // Connections accepted so far.
  size_t Connections() const { return accepted_.load(); }

  // The head of a response: status line, `headers` and the blank line.
  static std::string Head(int status, const HeaderList& headers);

 private:
  // Runs the handler on a thread of its own for the accepted connection `fd`.
  void Start(int fd);

  Handler handler_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> accepted_{0};
  std::mutex mu_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  LoopbackListener listener_;  // last: its thread uses the members above
};

}  // namespace kelvane::testutil
