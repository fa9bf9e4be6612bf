// The HTTP client shared by every request of the process: service calls and web input
// fetches. Built on libcurl; response bodies are pull streams, never buffered whole.
#pragma once

#include <deque>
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

struct ClientOptions {
  bool verify_tls = true;
};

class Client {
 public:
  virtual ~Client() = default;
  // Sends the request and returns once the status line and headers are in.
  // Transport failures (connect, TLS, time limit, redirects) are errors.
  virtual Result<std::unique_ptr<Response>> Do(Request request) = 0;
};

// The libcurl client with the program's transport settings (proxies from the environment,
// time limits, connection cache, redirects only to http and https, TLS switch).
std::shared_ptr<Client> NewClient(const ClientOptions& options);

}  // namespace kelvane::net
