#include "server/connection.h"

#include <sys/socket.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <cerrno>
#include <future>
#include <limits>

#include <fmt/core.h>

#include "core/strings.h"
#include "rdf/cancellation.h"
#include "server/upload_reader.h"

namespace kelvane::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kPieceSize = 64 << 10;     // of a body read, and of the drain before a close
constexpr size_t kStreamPiece = 256 << 10;  // a streamed answer is written in chunks of this size
constexpr size_t kDrainLimit = 1 << 20;     // unread body discarded before a close, at most
constexpr size_t kReserveStep = 1 << 20;    // an upload reserves its memory in steps of this

enum class StopReason : int { kNone, kGone, kTimeLimit, kShutdown };

ServiceError Unavailable(std::string message) { return {503, google::rpc::UNAVAILABLE, std::move(message)}; }

Reply WithRetry(Reply reply) {
  reply.retry_after = "1";
  return reply;
}

Reply StoppedReply(StopReason reason, std::chrono::milliseconds limit) {
  if (reason == StopReason::kTimeLimit)
    return ErrorReply(504, google::rpc::DEADLINE_EXCEEDED,
                      fmt::format("the request took longer than this service allows ({} s)", limit.count() / 1000.0));
  return WithRetry(ErrorReply(Unavailable("the service is shutting down")));
}

bool IsHttpError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

// One request, shared between its connection and the worker that answers it.
struct Exchange {
  std::string method, accept, remote;
  Target target;
  bool head = false, keep_alive = true;
  Clock::time_point start = Clock::now();
  size_t bytes_in = 0, bytes_out = 0, reserved = 0;
  int status = 0;
  std::optional<UploadReader> upload;
  std::optional<DocumentForm> form;
  std::atomic<bool> stop{false};
  std::atomic<int> reason{0};
  WorkPool* pool = nullptr;
  size_t held = 0;  // reserved in `pool` for the upload, until a job takes it over

  ~Exchange() {
    if (held > 0) pool->Release(held);
  }

  void Cancel(StopReason why) {
    int none = 0;
    reason.compare_exchange_strong(none, static_cast<int>(why));
    stop = true;
  }
  StopReason stopped() const { return static_cast<StopReason>(reason.load()); }
};

Connection::Connection(Front& front, tcp::socket socket, std::string address)
    : front_(front), stream_(std::move(socket)), address_(std::move(address)), deadline_(stream_.get_executor()) {
  beast::error_code ignored;
  stream_.socket().set_option(tcp::no_delay(true), ignored);
}

Connection::~Connection() { front_.Leave(address_); }

void Connection::Start() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHead(); });
}

void Connection::Shutdown() {
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    switch (self->phase_) {
      case Phase::kIdle:
      case Phase::kHead:
      case Phase::kBody: self->Close(false); break;
      case Phase::kWork:
        if (self->ex_) self->ex_->Cancel(StopReason::kShutdown);
        self->close_after_ = true;
        break;
      case Phase::kWrite: self->close_after_ = true; break;
      case Phase::kClosing: break;
    }
  });
}

void Connection::ReadHead() {
  if (front_.stopping) return Close(false);
  phase_ = Phase::kIdle;
  parser_.emplace();
  parser_->header_limit(static_cast<std::uint32_t>(front_.limits.head_size));
  // The upload limit applies to the decoded body, below. (Not boost::none: Beast 1.74 then
  // refuses every body with a length.)
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  if (requests_ == 0 || buffer_.size() > 0) return ReadHeadNow();
  // A kept-alive connection may wait this long for its next request.
  stream_.expires_after(front_.limits.idle_time);
  stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t n) {
    self->buffer_.commit(n);
    if (ec) return self->Close(false);
    self->ReadHeadNow();
  });
}

void Connection::ReadHeadNow() {
  phase_ = Phase::kHead;
  stream_.expires_after(front_.limits.head_time);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHead(ec); });
}

void Connection::OnHead(beast::error_code ec) {
  if (ec) {
    ex_ = std::make_shared<Exchange>();
    ex_->remote = address_;
    ex_->pool = &front_.pool;
    // Logged with as much of the request line as was read.
    std::string_view method = parser_->get().method_string(), target = parser_->get().target();
    ex_->method = method.empty() ? "-" : std::string(method);
    ex_->target.raw_path = target.empty() ? "-" : std::string(target.substr(0, target.find('?')));
    if (ec == http::error::header_limit)
      return Refuse({431, google::rpc::INVALID_ARGUMENT, "the request head is larger than this service accepts"});
    if (IsHttpError(ec)) return Refuse(ServiceError::BadRequest("the request could not be read: " + ec.message()));
    ex_.reset();  // not a request: no log line
    return Close(false);  // the client went, or sent no whole head in time
  }
  ++requests_;
  const auto& req = parser_->get();
  ex_ = std::make_shared<Exchange>();
  ex_->method = std::string(req.method_string());
  ex_->accept = std::string(req[http::field::accept]);
  ex_->remote = address_;
  ex_->head = req.method() == http::verb::head;
  ex_->keep_alive = req.keep_alive();
  ex_->target = front_.Resolve(ex_->method, req.target());
  ex_->pool = &front_.pool;
  bool chunked = parser_->chunked();
  auto length = parser_->content_length();
  if (req.count(http::field::transfer_encoding) > 0) {
    if (!chunked || req.count(http::field::transfer_encoding) > 1 ||
        !EqualFold(TrimSpace(req[http::field::transfer_encoding]), "chunked"))
      return Refuse(ServiceError::BadRequest("Transfer-Encoding: only chunked is supported"));
    if (req.count(http::field::content_length) > 0)
      return Refuse(ServiceError::BadRequest("the request has both Content-Length and Transfer-Encoding"));
  }
  if (!chunked && (!length || *length == 0)) return Dispatch();
  std::string_view encoding = req[http::field::content_encoding];
  auto coding = ParseContentEncoding(encoding);
  if (!coding) return Refuse(UnsupportedEncoding(encoding));
  // Refused before any of it is read.
  if (length && *length > front_.options.max_upload) return Refuse(UploadTooLarge());
  if (ex_->target.document())
    ex_->upload.emplace(req[http::field::content_type], *coding, front_.options.max_upload,
                        length ? static_cast<size_t>(*length) : 0);
  if (!EqualFold(req[http::field::expect], "100-continue")) return ReadBody();
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  stream_.expires_after(front_.limits.write_time);
  net::async_write(stream_, net::buffer(kContinue), [self = shared_from_this()](beast::error_code e, size_t) {
    if (e) return self->Close(false);
    self->ReadBody();
  });
}

void Connection::ReadBody() {
  phase_ = Phase::kBody;
  if (!piece_) piece_ = std::make_unique<char[]>(kPieceSize);
  // Beast reads no more than the buffer's free room at a time: a body comes in large reads.
  buffer_.reserve(kPieceSize);
  window_start_ = Clock::now();
  window_bytes_ = 0;
  ReadBodyPiece();
}

void Connection::ReadBodyPiece() {
  auto& body = parser_->get().body();
  body.data = piece_.get();
  body.size = kPieceSize;
  body.more = true;
  // Nothing at all for a window is as slow as too little.
  stream_.expires_after(front_.limits.body_window);
  http::async_read_some(stream_, buffer_, *parser_,
                        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnBodyPiece(ec); });
}

void Connection::OnBodyPiece(beast::error_code ec) {
  if (ec == http::error::need_buffer) ec = {};
  if (ec) {
    if (IsHttpError(ec)) return Refuse(ServiceError::BadRequest("the request body could not be read: " + ec.message()));
    return Close(false);
  }
  size_t got = kPieceSize - parser_->get().body().size;
  ex_->bytes_in += got;
  window_bytes_ += got;
  if (ex_->upload) {
    if (auto r = ex_->upload->Feed(std::string_view(piece_.get(), got)); !r) return Refuse(r.error());
    if (!ReserveUpload()) return;
  } else if (ex_->bytes_in > front_.options.max_upload) {
    return Refuse(UploadTooLarge());
  }
  ContinueBody();
}

void Connection::ContinueBody() {
  if (parser_->is_done()) return Dispatch();
  auto now = Clock::now();
  if (now - window_start_ >= front_.limits.body_window) {
    if (window_bytes_ < front_.limits.body_floor) return Close(false);  // too slow: dropped
    window_start_ = now;
    window_bytes_ = 0;
  }
  ReadBodyPiece();
}

// The upload's memory comes out of the budget as it grows. Without room, the body waits
// (unread) while work that will give memory back runs or is queued, up to the request's
// time limit; then, or with nothing that would give memory back, it is refused with 503.
bool Connection::ReserveUpload() {
  while (ex_->upload->decoded_size() > ex_->held) {
    if (front_.pool.TryReserve(kReserveStep, ex_->upload->decoded_size())) {
      ex_->held += kReserveStep;
      continue;
    }
    if (front_.pool.pending() == 0 || Clock::now() - ex_->start > front_.options.max_request_time) {
      Refuse(Unavailable("the service is busy; try again shortly"));
      return false;
    }
    deadline_.expires_after(std::chrono::milliseconds(20));
    deadline_.async_wait([self = shared_from_this(), ex = ex_](beast::error_code ec) {
      if (ec || ex != self->ex_ || self->phase_ != Phase::kBody || !self->ReserveUpload()) return;
      self->window_start_ = Clock::now();  // the wait is not the client's slowness
      self->window_bytes_ = 0;
      self->ContinueBody();
    });
    return false;
  }
  return true;
}

void Connection::Dispatch() {
  stream_.expires_never();
  piece_.reset();
  if (buffer_.size() == 0) buffer_.shrink_to_fit();
  const Target& t = ex_->target;
  Call call{ex_->method, ex_->accept, ex_->remote, t.query};
  switch (t.kind) {
    case Target::kHealth: return WriteReply({.status = 200, .content_type = "text/plain", .body = "ok\n"});
    case Target::kReady:
      if (front_.ready()) return WriteReply({.status = 200, .content_type = "text/plain", .body = "ready\n"});
      return WriteReply(WithRetry({.status = 503, .content_type = "text/plain", .body = "not ready\n"}));
    case Target::kNotFound: return WriteReply(UnansweredReply(404, ex_->method, t.raw_path));
    case Target::kNotAllowed: return WriteReply(NotAllowed(ex_->method, t.allowed));
    case Target::kSnippet: return WriteReply(front_.routes().Snippet(t.snippet, call));
    case Target::kRoute: break;
  }
  if (!t.document()) return WriteReply(t.route->answer(call));
  UploadBody none;
  auto body = ex_->upload ? ex_->upload->Finish() : std::expected<UploadBody, ServiceError>(std::move(none));
  ex_->upload.reset();
  if (!body) return Refuse(body.error());
  auto form = ReadDocumentForm(*body, t.query);
  if (!form) return WriteReply(ErrorReply(form.error()));
  Submit(std::move(*form));
}

void Connection::Submit(DocumentForm form) {
  ex_->form = std::move(form);
  Job job;
  job.upload_size = ex_->form->source_file.size();
  job.reservation = ex_->reserved = WorkEstimate(UploadFormat(*ex_->form), job.upload_size);
  job.held = ex_->held;
  auto self = shared_from_this();
  job.run = [self, ex = ex_] { self->Work(ex); };
  job.refuse = [self, ex = ex_] {
    ex->Cancel(StopReason::kShutdown);
    net::post(self->stream_.get_executor(), [self, ex] { self->Finish(ex, StoppedReply(StopReason::kShutdown, {})); });
  };
  phase_ = Phase::kWork;
  if (front_.pool.Submit(std::move(job))) {
    ex_->held = 0;  // the job holds it now
  } else {
    ex_->form.reset();
    ex_->reserved = 0;
    close_after_ = true;
    return WriteReply(WithRetry(ErrorReply(Unavailable("the service is busy; try again shortly"))));
  }
  Watch();
  deadline_.expires_after(front_.options.max_request_time);
  deadline_.async_wait([ex = ex_](beast::error_code ec) {
    if (!ec) ex->Cancel(StopReason::kTimeLimit);
  });
}

// Notices a client that has gone while its request is at work.
void Connection::Watch() {
  watching_ = true;
  stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this(), ex = ex_](beast::error_code ec) {
    if (ec == net::error::operation_aborted || ex != self->ex_ || self->phase_ != Phase::kWork) return;
    self->watching_ = false;
    char c;
    ssize_t n = ::recv(self->stream_.socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (ec || n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ex->Cancel(StopReason::kGone);
    // Otherwise the next request came early; it waits until this one is answered.
  });
}

void Connection::StopWatching() {
  if (!watching_) return;
  watching_ = false;
  beast::error_code ignored;
  stream_.socket().cancel(ignored);
}

// On a worker.
void Connection::Work(const std::shared_ptr<Exchange>& ex) {
  Reply reply;
  if (!ex->stop) {
    rdf::StopScope scope(&ex->stop);
    Call call{ex->method, ex->accept, ex->remote, ex->target.query, &*ex->form};
    reply = ex->target.route->answer(call);
  }
  ex->form.reset();  // the upload goes now; a streamed answer holds what it still needs
  if (ex->stop) reply = StoppedReply(ex->stopped(), front_.options.max_request_time);
  if (reply.stream) return Stream(ex, std::move(reply));
  net::post(stream_.get_executor(),
            [self = shared_from_this(), ex, reply = std::move(reply)]() mutable { self->Finish(ex, std::move(reply)); });
}

// On a worker: writes a streamed answer in chunks, each handed to the connection and waited for.
void Connection::Stream(const std::shared_ptr<Exchange>& ex, Reply reply) {
  rdf::StopScope scope(&ex->stop);  // an answer converted as it is sent stops with its request
  bool ok = StreamPiece(ex, reply.content_type, true, false, reply.status);
  std::string pending;
  ok = ok && reply.stream([&](std::string_view bytes) {
    if (ex->stop) return false;
    pending.append(bytes);
    if (pending.size() < kStreamPiece) return true;
    if (StreamPiece(ex, std::exchange(pending, {}), false, false)) return true;
    ex->Cancel(StopReason::kGone);  // nobody takes the rest: the work that makes it stops too
    return false;
  });
  ok = ok && StreamPiece(ex, std::move(pending), false, true);
  net::post(stream_.get_executor(), [self = shared_from_this(), ex, ok] {
    if (ex != self->ex_ || self->phase_ == Phase::kClosing) return;
    self->deadline_.cancel();
    self->stream_serializer_.reset();
    self->stream_head_.reset();
    self->Done(ok && ex->keep_alive && !self->close_after_ && !self->front_.stopping, ok ? beast::error_code() : net::error::broken_pipe);
  });
}

bool Connection::StreamPiece(const std::shared_ptr<Exchange>& ex, std::string piece, bool head, bool last,
                             int status) {
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  auto data = std::make_shared<std::string>(std::move(piece));
  net::post(stream_.get_executor(), [self = shared_from_this(), ex, done, data, head, last, status] {
    auto finish = [done](beast::error_code ec, size_t) { done->set_value(!ec); };
    if (ex != self->ex_ || ex->stop) return done->set_value(false);
    self->stream_.expires_after(self->front_.limits.write_time);
    if (head) {
      self->StopWatching();
      self->phase_ = Phase::kWrite;
      ex->status = status;
      auto& res = self->stream_head_.emplace(static_cast<http::status>(status), 11);
      res.set(http::field::content_type, *data);
      res.chunked(true);
      res.keep_alive(ex->keep_alive && !self->close_after_);
      self->stream_serializer_.emplace(res);
      return http::async_write_header(self->stream_, *self->stream_serializer_, finish);
    }
    ex->bytes_out += data->size();
    auto then = [data, finish](beast::error_code ec, size_t n) { finish(ec, n); };
    if (data->empty()) {
      if (!last) return finish({}, 0);
      return net::async_write(self->stream_, http::make_chunk_last(), then);
    }
    if (!last) return net::async_write(self->stream_, http::make_chunk(net::buffer(*data)), then);
    net::async_write(self->stream_, http::make_chunk(net::buffer(*data)), [self, then](beast::error_code ec, size_t n) {
      if (ec) return then(ec, n);
      net::async_write(self->stream_, http::make_chunk_last(), then);
    });
  });
  // A stalled client fails the write at its time limit; a stop ends the wait sooner.
  while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (ex->stop || front_.stopping) return false;
  return result.get();
}

void Connection::Finish(const std::shared_ptr<Exchange>& ex, Reply reply) {
  if (ex != ex_ || phase_ != Phase::kWork) return;
  deadline_.cancel();
  StopWatching();
  if (ex->stopped() == StopReason::kGone) return Close(false);
  if (ex->stopped() == StopReason::kShutdown) close_after_ = true;
  WriteReply(std::move(reply));
}

void Connection::Refuse(const ServiceError& e) {
  // The rest of the request is not read, so the connection cannot carry another.
  close_after_ = true;
  WriteReply(e.http_status == 503 ? WithRetry(ErrorReply(e)) : ErrorReply(e));
}

template <typename Body>
void SetHeaders(http::response<Body>& res, const Reply& reply) {
  if (!reply.content_type.empty()) res.set(http::field::content_type, reply.content_type);
  if (!reply.allow.empty()) res.set(http::field::allow, reply.allow);
  if (!reply.retry_after.empty()) res.set(http::field::retry_after, reply.retry_after);
}

void Connection::WriteReply(Reply reply) {
  phase_ = Phase::kWrite;
  ex_->status = reply.status;
  bool keep = ex_->keep_alive && !close_after_ && !front_.stopping;
  stream_.expires_after(front_.limits.write_time);
  auto self = shared_from_this();
  if (ex_->head) {
    auto res = std::make_shared<http::response<http::empty_body>>(static_cast<http::status>(reply.status), 11);
    SetHeaders(*res, reply);
    res->content_length(reply.body.size());
    res->keep_alive(keep);
    return http::async_write(stream_, *res, [self, res, keep](beast::error_code ec, size_t) { self->Done(keep, ec); });
  }
  ex_->bytes_out = reply.body.size();
  // A large answer may take longer, at no less than the floor rate of bodies.
  stream_.expires_after(front_.limits.write_time +
                        reply.body.size() / std::max<size_t>(1, front_.limits.body_floor) * front_.limits.body_window);
  auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), 11,
                                                                 std::move(reply.body));
  SetHeaders(*res, reply);
  res->prepare_payload();
  res->keep_alive(keep);
  http::async_write(stream_, *res, [self, res, keep](beast::error_code ec, size_t) { self->Done(keep, ec); });
}

void Connection::Done(bool keep_alive, beast::error_code ec) {
  Log();
  ex_.reset();
  if (ec || !keep_alive) return Close(!ec);
  ReadHead();
}

void Connection::Log() {
  if (!ex_ || ex_->method.empty()) return;
  front_.Log({ex_->method, ex_->target.raw_path, ex_->status, ex_->bytes_in, ex_->bytes_out, Clock::now() - ex_->start,
              ex_->reserved});
}

void Connection::Close(bool graceful) {
  if (phase_ == Phase::kClosing) return;
  if (ex_ && ex_->status == 0) Log();  // a request that got no answer
  if (ex_) ex_->Cancel(StopReason::kGone);
  phase_ = Phase::kClosing;
  deadline_.cancel();
  beast::error_code ignored;
  if (!graceful) {
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    return;
  }
  // The client may still be sending the body this answer refused: reading a little of it
  // first lets it see the answer rather than a reset.
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  Drain(kDrainLimit);
}

void Connection::Drain(size_t left) {
  buffer_.consume(buffer_.size());
  if (left == 0) return stream_.close();
  stream_.expires_after(std::chrono::seconds(2));
  stream_.async_read_some(buffer_.prepare(kPieceSize), [self = shared_from_this(), left](beast::error_code ec, size_t n) {
    if (ec) return self->stream_.close();
    self->buffer_.commit(n);
    self->Drain(n >= left ? 0 : left - n);
  });
}

}  // namespace kelvane::server
