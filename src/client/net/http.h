// The HTTP client shared by every request of the process: service calls and web input
// fetches. Built on libcurl; response bodies are pull streams, never buffered whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/stream.h"

namespace kelvane::net {

// Header fields in arrival order; names compare case-insensitively.
class Headers {
 public:
  // Replaces every value of `name` with `value`.
  void Set(std::string_view name, std::string_view value);
  void Add(std::string_view name, std::string_view value);
  void Del(std::string_view name);
  // The first value of `name`, or empty.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// A request body: pieces sent in order. A piece is owned by the body, or borrowed from the
// caller, who keeps the borrowed bytes alive until the response is closed; borrowing lets a
// large upload go out without a copy.
class Body {
 public:
  Body() = default;
  Body(std::string owned) { Append(std::move(owned)); }  // NOLINT(google-explicit-constructor)
  Body(const char* owned) : Body(std::string(owned)) {}  // NOLINT(google-explicit-constructor)
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  Body(Body&&) = default;
  Body& operator=(Body&&) = default;

  void Append(std::string owned);
  void AppendBorrowed(std::string_view bytes);
  const std::vector<std::string_view>& Pieces() const { return pieces_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The whole body in one string (tests and small bodies).
  std::string ToString() const;

 private:
  std::deque<std::string> owned_;  // a deque keeps the owned pieces' addresses stable
  std::vector<std::string_view> pieces_;
  size_t size_ = 0;
};

struct Request {
  Context context;
  std::string method;
  std::string url;  // absolute http or https URL
  Headers headers;
  Body body;  // sent as is; empty means no body
  // Follow a redirect from https to http. Off for the service's requests, whose document and
  // answer must not travel in clear text; web inputs (public pages) turn it on.
  bool allow_https_downgrade = false;
};

class Response {
 public:
  virtual ~Response() = default;
  int status = 0;
  Headers headers;
  std::string url;  // the URL of the final request, after redirects
  // The body as sent by the server (no transparent decoding). Reading ends with 0.
  virtual InputStream& Body() = 0;
  // Releases the connection; reading afterwards is not allowed. Safe to call twice.
  virtual void Close() = 0;
};

// Time and size limits of a client.
struct Limits {
  std::chrono::milliseconds connect{15'000};        // connection set-up, handshake included
  std::chrono::milliseconds tls_handshake{10'000};  // from TCP connected to the request going out
  std::chrono::milliseconds total{60'000};          // the whole exchange: redirects and full body
  // One response's header block; below libcurl's own cap (300 KB), so that every oversized
  // header gets the same message.
  size_t max_header_bytes = size_t{256} << 10;
};

// The limits of the program: the values above unless a test build replaced them.
Limits DefaultLimits();
// Replaces DefaultLimits for clients built afterwards. Only a test build of the program calls
// it, before anything runs, so that a limit can be checked without waiting for it.
void SetDefaultLimitsForTesting(const Limits& limits);

// How far one transfer has got: the request body sent and the response body received, in
// bytes. A total is 0 while unknown (a response without Content-Length).
struct TransferProgress {
  uint64_t sent = 0;
  uint64_t send_total = 0;
  uint64_t received = 0;
  uint64_t receive_total = 0;
  // Set on the last report of a transfer: it ended (completed, failed or abandoned).
  bool finished = false;
};

// Called while a transfer runs (at least once a second, and more often as bytes move), then
// once with `finished` set. It runs on the thread driving the transfer, mostly from within
// libcurl, so it must be quick and must not use the client.
using ProgressFunc = std::function<void(const TransferProgress&)>;

struct ClientOptions {
  bool verify_tls = true;
  Limits limits = DefaultLimits();
  ProgressFunc on_progress;  // optional
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request and returns once the status line and headers are in.
  // Transport failures (connect, TLS, time limit, redirects) are errors.
  virtual Result<std::unique_ptr<Response>> Do(Request request) = 0;
};

// The libcurl client with the program's transport settings (proxies from the environment,
// time limits, connection cache, redirects only to http and https and never from https to
// http unless the request allows it, TLS switch). Error texts show URLs without passwords.
std::shared_ptr<Client> NewClient(const ClientOptions& options);

}  // namespace kelvane::net
