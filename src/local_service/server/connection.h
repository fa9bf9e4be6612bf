// One client connection of the HTTP front (Boost.Beast): it reads requests one after another
// (pipelined ones in order), each head within its time and size, each body at no less than
// the floor rate and decoded as it comes; answers the light routes at once and hands the
// document routes to the work pool, watching meanwhile whether the client has gone and
// whether the request ran past its time; then writes the answer and keeps the connection
// or closes it as the client asked.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>

#include <memory>
#include <optional>
#include <string>

#include "server/front.h"
#include "server/reply.h"
#include "server/service_error.h"

namespace kelvane::server {

struct Exchange;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Front& front, boost::asio::ip::tcp::socket socket, std::string address);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start();
  // From any thread: a connection between requests closes, a request at work is cancelled
  // and answered 503, one being answered closes after it.
  void Shutdown();

 private:
  enum class Phase { kIdle, kHead, kBody, kWork, kWrite, kClosing };

  void ReadHead();
  void ReadHeadNow();
  void OnHead(boost::beast::error_code ec);
  void ReadBody();
  void ReadBodyPiece();
  void OnBodyPiece(boost::beast::error_code ec);
  bool ReserveUpload();
  void ContinueBody();
  void Dispatch();
  void Submit(DocumentForm form);
  void Watch();
  void StopWatching();
  void Work(const std::shared_ptr<Exchange>& ex);
  void Stream(const std::shared_ptr<Exchange>& ex, Reply reply);
  bool StreamPiece(const std::shared_ptr<Exchange>& ex, std::string piece, bool head, bool last, int status = 200);
  void Finish(const std::shared_ptr<Exchange>& ex, Reply reply);
  void Refuse(const ServiceError& e);
  void WriteReply(Reply reply);
  void Done(bool keep_alive, boost::beast::error_code ec);
  void Log();
  void Close(bool graceful);
  void Drain(size_t left);

  Front& front_;
  boost::beast::tcp_stream stream_;
  std::string address_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> parser_;
  std::unique_ptr<char[]> piece_;  // a body piece, while a body is read
  std::shared_ptr<Exchange> ex_;  // the request being answered
  boost::asio::steady_timer deadline_;
  std::chrono::steady_clock::time_point window_start_;
  size_t window_bytes_ = 0;
  size_t requests_ = 0;
  Phase phase_ = Phase::kIdle;
  bool watching_ = false, close_after_ = false;
  // A streamed answer's head, written before its chunks.
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> stream_head_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>> stream_serializer_;
};

}  // namespace kelvane::server
