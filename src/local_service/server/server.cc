// The HTTP/1.1 front of kelvane-local-service, on Boost.Beast over Asio: reads, timers and
// limits are per connection and asynchronous, so a slow or idle client costs a socket and a
// little memory, not a worker. A few threads carry every connection (connection.h); the
// document work runs on the work pool (work_pool.h). It serves the routes of routes.h and
// GET /healthz (alive) and /readyz (accepting work).
#include "server/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include <list>
#include <mutex>
#include <thread>

#include <fmt/core.h>

#include "server/connection.h"
#include "server/front.h"

namespace kelvane::server {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Threads that carry the connections: their work is small, the documents' is on the pool.
constexpr int kIoThreads = 2;
// After Stop, the running work has this long to end before Run returns.
constexpr auto kGrace = std::chrono::milliseconds(1500);

// The whole answer to a connection over the caps, written before it is closed.
const std::string& TooManyConnections() {
  static const std::string text = [] {
    Reply r = ErrorReply(503, google::rpc::UNAVAILABLE, "too many connections; try again shortly");
    return fmt::format(
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: {}\r\nRetry-After: 1\r\nConnection: close\r\n"
        "Content-Length: {}\r\n\r\n{}",
        r.content_type, r.body.size(), r.body);
  }();
  return text;
}

}  // namespace

struct Server::Impl {
  Impl(ServerOptions o, ConnectionLimits l) : front(o, l) {}
  ~Impl() { front.pool.Stop(Clock::time_point::max()); }

  Front front;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::steady_timer accept_pause{ioc}, stop_timer{ioc};
  std::mutex connections_mutex;
  std::list<std::weak_ptr<Connection>> connections;
  Clock::time_point stop_at;

  void Accept();
  void Open(tcp::socket socket);
  void Refuse(tcp::socket socket);
  void BeginStop();
  void WaitForConnections();
};

void Server::Impl::Accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](boost::system::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors, most likely: wait a moment rather than spin.
      accept_pause.expires_after(std::chrono::milliseconds(50));
      accept_pause.async_wait([this](boost::system::error_code) { Accept(); });
      return;
    }
    Open(std::move(socket));
    Accept();
  });
}

void Server::Impl::Open(tcp::socket socket) {
  boost::system::error_code ec;
  std::string address = socket.remote_endpoint(ec).address().to_string();
  if (ec) return;
  if (!front.Admit(address)) return Refuse(std::move(socket));
  auto connection = std::make_shared<Connection>(front, std::move(socket), address);
  {
    std::lock_guard lock(connections_mutex);
    if (connections.size() > 2 * front.open_connections() + 64)
      connections.remove_if([](const std::weak_ptr<Connection>& c) { return c.expired(); });
    connections.push_back(connection);
  }
  connection->Start();
}

void Server::Impl::Refuse(tcp::socket socket) {
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  net::async_write(*s, net::buffer(TooManyConnections()), [s](boost::system::error_code, size_t) {
    boost::system::error_code ignored;
    s->shutdown(tcp::socket::shutdown_both, ignored);
    s->close(ignored);
  });
}

void Server::Impl::BeginStop() {
  if (front.stopping.exchange(true)) return;
  stop_at = Clock::now();
  boost::system::error_code ignored;
  acceptor.close(ignored);
  accept_pause.cancel();
  {
    std::lock_guard lock(connections_mutex);
    for (auto& weak : connections)
      if (auto c = weak.lock()) c->Shutdown();
  }
  // The queued requests are answered 503 now; the running ones see their stop flag.
  front.pool.Stop(Clock::now());
  WaitForConnections();
}

void Server::Impl::WaitForConnections() {
  if (front.open_connections() == 0 || Clock::now() - stop_at >= kGrace) return ioc.stop();
  stop_timer.expires_after(std::chrono::milliseconds(20));
  stop_timer.async_wait([this](boost::system::error_code) { WaitForConnections(); });
}

Server::Server(ServerOptions options, ConnectionLimits limits)
    : impl_(std::make_unique<Impl>(std::move(options), limits)) {}

Server::~Server() = default;

Result<int> Server::Bind() {
  const ServerOptions& o = impl_->front.options;
  boost::system::error_code ec;
  tcp::resolver resolver(impl_->ioc);
  auto found = resolver.resolve(o.host, std::to_string(o.port), tcp::resolver::passive, ec);
  auto fail = [&] {
    if (o.port == 0) return kelvane::Fail(fmt::format("cannot listen on {}: no free port", o.host));
    return kelvane::Fail(
        fmt::format("cannot listen on {}:{}: the address is in use or not available", o.host, o.port));
  };
  if (ec || found.empty()) return fail();
  tcp::endpoint endpoint = found.begin()->endpoint();
  tcp::acceptor& a = impl_->acceptor;
  a.open(endpoint.protocol(), ec);
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(endpoint, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    a.close(ec);
    return fail();
  }
  return static_cast<int>(a.local_endpoint().port());
}

bool Server::Run() {
  impl_->Accept();
  std::vector<std::thread> threads;
  for (int i = 1; i < kIoThreads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (std::thread& t : threads) t.join();
  Clock::time_point deadline = impl_->front.stopping ? impl_->stop_at + kGrace + std::chrono::milliseconds(300)
                                                     : Clock::time_point::max();
  return impl_->front.pool.Stop(deadline);
}

void Server::Stop() {
  net::post(impl_->ioc, [impl = impl_.get()] { impl->BeginStop(); });
}

}  // namespace kelvane::server
