/*
 * Listener callbacks go to Start, which files the socket under a mutex and runs the test's handler
 * on a new thread with a FaultConnection around it. The connection's reads, sends and waits poll
 * in short ticks and look at the server's stop flag between them, so a waiting handler notices
 * shutdown. The thread that ran the handler, not FaultConnection, closes the socket.
 */
#include "testutil/fault_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kelvane::testutil {
namespace {

constexpr int kTick = 50;  // ms between checks of the stop flag while waiting

}  // namespace

bool FaultConnection::ReadRequest(RecordedRequest& out) {
  char buf[16384];
  size_t head_end;
  auto receive = [&] {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, kTick);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      buffered_.append(buf, static_cast<size_t>(n));
      return true;
    }
    return false;
  };
  while ((head_end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    if (!receive()) return false;
  }
  out = RecordedRequest{};
  auto content_length = ParseRequestHead(std::string_view(buffered_.data(), head_end), out);
  if (!content_length) return false;
  // Bytes past this request stay in buffered_, so a second call can serve a pipelined request
  // without reading the socket.
  buffered_.erase(0, head_end + 4);
  while (buffered_.size() < *content_length) {
    if (!receive()) return false;
  }
  out.body = buffered_.substr(0, *content_length);
  buffered_.erase(0, *content_length);
  return true;
}

bool FaultConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    pollfd p{fd_, POLLOUT, 0};
    int ready = ::poll(&p, 1, kTick);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    // The send does not block even after poll says writable, so a large piece goes out in parts
    // and the stop flag is looked at between them.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void FaultConnection::Stream(size_t total, size_t piece) {
  std::string chunk(piece, 'x');
  for (size_t sent = 0; sent < total;) {
    size_t n = std::min(piece, total - sent);
    if (!Send(std::string_view(chunk).substr(0, n))) return;
    sent += n;
  }
}

void FaultConnection::Hold(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kTick) > 0 && ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) == 0) return;  // peer closed
  }
}

void FaultConnection::Reset() {
  // With linger on and a time of zero, the later close in Start discards unsent data and sends
  // RST.
  linger reset{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::shutdown(fd_, SHUT_RD);
}

FaultServer::FaultServer(Handler handler)
    : handler_(std::move(handler)), listener_([this](int fd) { Start(fd); }) {}

FaultServer::~FaultServer() {
  stopping_ = true;
  listener_.Stop();
  {
    // shutdown wakes blocked workers; the lock is dropped before the joins because a worker needs
    // mu_ to finish.
    std::lock_guard lock(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.join();
}

std::string FaultServer::URL(std::string_view path, std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::string FaultServer::Head(int status, const HeaderList& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

void FaultServer::Start(int fd) {
  ++accepted_;
  std::lock_guard lock(mu_);
  open_fds_.push_back(fd);
  workers_.emplace_back([this, fd] {
    FaultConnection connection(fd, stopping_);
    handler_(connection);
    // Erasing and closing under one lock keeps the destructor from shutting down a descriptor
    // number that the system has already given to another socket.
    std::lock_guard inner(mu_);
    open_fds_.erase(std::find(open_fds_.begin(), open_fds_.end(), fd));
    ::close(fd);
  });
}

}  // namespace kelvane::testutil
