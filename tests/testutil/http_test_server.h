// In-process HTTP(S) servers for tests. HttpTestServer wraps cpp-httplib: it records every
// request (method, raw path and query, headers, raw body, multipart parts in arrival order)
// and answers from handlers registered per method and path. RawHttpTestServer answers with
// bytes written by the test, for responses cpp-httplib cannot produce (no Content-Type at
// all, broken framing).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testutil/loopback_listener.h"

namespace httplib {
class Server;
struct Response;
}

namespace kelvane::testutil {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct MultipartPart {
  HeaderList headers;        // the part's own header fields, in order
  std::string name;          // Content-Disposition parameter, unescaped
  std::string filename;      // Content-Disposition parameter, unescaped; empty when absent
  bool has_filename = false;
  std::string content_type;  // the part's Content-Type, empty when absent
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: raw path and query
  std::string path;    // raw (still percent-encoded)
  std::string query;   // raw, without "?"; empty when absent
  HeaderList headers;  // names as sent; grouped by name (arrival order across names is not kept)
  std::string body;    // raw bytes as received (after de-chunking)
  // Parts of a multipart/form-data body in arrival order; multipart_error tells what was
  // malformed (empty when the body parsed cleanly or is not multipart).
  std::vector<MultipartPart> parts;
  std::string multipart_error;

  bool HasHeader(std::string_view name) const;
  // The first value of `name` (case-insensitive), or empty.
  std::string Header(std::string_view name) const;
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

struct TestResponse {
  int status = 200;
  // Sent as given. Without a Content-Type here, cpp-httplib sends "text/plain" for a
  // non-empty body (use RawHttpTestServer for a truly absent header).
  HeaderList headers;
  std::string body;  // sent byte for byte: never compressed, whatever the request accepts
  // Transfer-Encoding: chunked, in pieces of chunk_size with chunk_delay before each.
  bool chunked = false;
  size_t chunk_size = 16 * 1024;
  std::chrono::milliseconds chunk_delay{0};
  // When set, the body is streamed (chunked) from this generator instead of `body`: each
  // call returns the next piece, an empty string ends the body. It runs on the server thread
  // and may block (to hold the body back until the test lets it go).
  std::function<std::string()> next_chunk;
  // Ends the connection after this many body bytes (the client sees a truncated body).
  size_t cut_after = static_cast<size_t>(-1);
  std::chrono::milliseconds delay{0};  // before the status line is sent

  static TestResponse Make(int status, std::string content_type, std::string body);
  static TestResponse Redirect(int status, std::string location);
};

using Handler = std::function<TestResponse(const RecordedRequest&)>;

// Records requests; shared by both servers.
class RequestLog {
 public:
  void Add(RecordedRequest r);
  std::vector<RecordedRequest> All() const;
  size_t Count() const;
  // The latest request; an empty record when there is none.
  RecordedRequest Last() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
};

class HttpTestServer {
 public:
  enum class Mode { kHttp, kHttps };
  // Starts listening on 127.0.0.1 at a free port; kHttps uses a self-signed certificate
  // for 127.0.0.1 and localhost made at start.
  explicit HttpTestServer(Mode mode = Mode::kHttp);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // False when the server could not start; error() says why.
  bool ok() const { return port_ > 0; }
  const std::string& error() const { return error_; }

  // Answers `method` ("*" for any) on the raw `path` ("*" for any). The most specific
  // registration wins; a later registration of the same pair replaces the earlier one.
  // Unmatched requests get 404 "no handler".
  void Handle(const std::string& method, const std::string& path, Handler handler);
  void Handle(const std::string& method, const std::string& path, TestResponse response);
  // From now on no answer waits out its delay: those on hold go at once, later ones get none.
  // For a test that knows when the program has waited long enough (a line on its terminal).
  void ReleaseAnswers();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by `path`.
  std::string URL(std::string_view path = "") const;
  // The certificate of an HTTPS server, PEM-encoded.
  const std::string& CertificatePEM() const { return cert_pem_; }

  std::vector<RecordedRequest> Requests() const { return log_.All(); }
  size_t RequestCount() const { return log_.Count(); }
  RecordedRequest LastRequest() const { return log_.Last(); }
  void ClearRequests() { log_.Clear(); }

 private:
  void Respond(const RecordedRequest& request, httplib::Response& response) const;
  Handler Find(const std::string& method, const std::string& path) const;

  Mode mode_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listen_done_{false};
  int port_ = 0;
  std::string error_;
  std::string cert_pem_;
  void* cert_ = nullptr;  // X509*
  void* key_ = nullptr;   // EVP_PKEY*
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  bool released_ = false;  // set by ReleaseAnswers() and the destructor: no more delays
  mutable std::condition_variable released_cv_;
  RequestLog log_;
};

// Answers every request with the bytes `handler` returns, then closes the connection.
// Requests are served one at a time.
class RawHttpTestServer {
 public:
  using RawHandler = std::function<std::string(const RecordedRequest&)>;
  explicit RawHttpTestServer(RawHandler handler);
  RawHttpTestServer(const RawHttpTestServer&) = delete;
  RawHttpTestServer& operator=(const RawHttpTestServer&) = delete;

  bool ok() const { return port() > 0; }
  int port() const { return listener_.port(); }
  std::string URL(std::string_view path = "") const;

  std::vector<RecordedRequest> Requests() const { return log_.All(); }
  size_t RequestCount() const { return log_.Count(); }
  RecordedRequest LastRequest() const { return log_.Last(); }

  // A complete HTTP/1.1 response with exactly `headers`, plus Content-Length and
  // "Connection: close".
  static std::string Response(int status, const HeaderList& headers, std::string_view body);

 private:
  void ServeConnection(int fd);

  RawHandler handler_;
  RequestLog log_;
  LoopbackListener listener_;  // last: its thread uses the members above
};

// Reads a request head (the request line and the header fields, without the blank line that
// ends them) into `out`'s method, target, path, query and headers. Returns the Content-Length
// (0 when absent), or nothing when the request line is malformed.
std::optional<size_t> ParseRequestHead(std::string_view head, RecordedRequest& out);

// Parses a multipart/form-data body with the boundary from `content_type` into `out`;
// returns an error description, empty on success.
std::string ParseMultipart(std::string_view content_type, std::string_view body, std::vector<MultipartPart>& out);

}  // namespace kelvane::testutil
