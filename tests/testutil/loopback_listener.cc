/*
 * Binds a TCP socket to loopback and hands its connections one at a time to a callback on a single
 * thread. Socket setup finishes before that thread starts, so the port is settled when the
 * constructor returns. The descriptor is closed only after the thread is joined, so the accept
 * loop never runs on a closed or reused descriptor.
 */
#include "testutil/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kelvane::testutil {

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return;
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Accepted sockets inherit it: small scripted writes go out at once.
  setsockopt(listen_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // The zeroed sin_port asks the kernel for a free port, which getsockname() reads back below.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Loop(); });
}

LoopbackListener::~LoopbackListener() {
  Stop();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void LoopbackListener::Stop() {
  stopping_ = true;
  // Shutting the listening socket down makes the blocked accept() return.
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
}

void LoopbackListener::Loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Blocks the accept loop, so Stop() also waits for a running callback.
    serve_(fd);
  }
}

}  // namespace kelvane::testutil
