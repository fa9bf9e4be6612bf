// The HTTP client shared by every request of the process: service calls and web input
// fetches. Built on libcurl; response bodies are pull streams, never buffered whole.
#pragma once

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

struct Request {
  Context context;
  std::string method;
  std::string url;  // absolute http or https URL
  Headers headers;
  std::string body;  // sent as is; empty means no body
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
