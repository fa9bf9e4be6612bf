#include "testutil/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kelvane::testutil {
namespace {

constexpr int kTick = 50;  // ms between checks of the stop flag while waiting

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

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
  std::string_view head(buffered_.data(), head_end);
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 <= sp1) return false;
  out.method = std::string(line.substr(0, sp1));
  out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  out.path = out.target.substr(0, out.target.find('?'));
  size_t content_length = 0;
  for (size_t i = eol == std::string_view::npos ? head.size() : eol + 2; i < head.size();) {
    size_t end = std::min(head.find("\r\n", i), head.size());
    std::string_view field = head.substr(i, end - i);
    if (size_t colon = field.find(':'); colon != std::string_view::npos) {
      std::string name(field.substr(0, colon));
      std::string value(field.substr(colon + 1));
      value.erase(0, value.find_first_not_of(' '));
      if (EqualFold(name, "Content-Length")) content_length = std::stoul(value);
      out.headers.emplace_back(std::move(name), std::move(value));
    }
    i = end + 2;
  }
  buffered_.erase(0, head_end + 4);
  while (buffered_.size() < content_length) {
    if (!receive()) return false;
  }
  out.body = buffered_.substr(0, content_length);
  buffered_.erase(0, content_length);
  return true;
}

bool FaultConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    pollfd p{fd_, POLLOUT, 0};
    int ready = ::poll(&p, 1, kTick);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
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
  linger reset{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::shutdown(fd_, SHUT_RD);
}

FaultServer::FaultServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return;
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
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

FaultServer::~FaultServer() {
  stopping_ = true;
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& worker : workers_) worker.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::string FaultServer::URL(std::string_view path, std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string FaultServer::Head(int status, const HeaderList& headers) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
  return out + "\r\n";
}

void FaultServer::Loop() {
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ++accepted_;
    std::lock_guard lock(mu_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] {
      FaultConnection connection(fd, stopping_);
      handler_(connection);
      std::lock_guard inner(mu_);
      open_fds_.erase(std::find(open_fds_.begin(), open_fds_.end(), fd));
      ::close(fd);
    });
  }
}

}  // namespace kelvane::testutil
