// The HTTP front of kelvane-local-service (cpp-httplib). It carries the routes of routes.h:
//   POST /v1/document.process, /v1/document.validate, /v1/document.export: a document form,
//        its body read here as it streams in;
//   GET  /client.v1/profile, /examples.v1/collection.list, /examples.v1/collection/example.list
//        and /examples.v1/collection=C/example=E/snippet=S (matched before the router decodes
//        the path);
// other methods on those paths get 405, other paths 404, every error a google.rpc.Status
// JSON body; it logs one line per request.
#include "server/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <mutex>

#include <fmt/core.h>

#include "core/memory.h"
#include "server/catalogue.h"
#include "server/routes.h"

namespace kelvane::server {
namespace {

using httplib::Request;
using httplib::Response;

std::string RawPath(const Request& req) { return req.target.substr(0, req.target.find('?')); }

Call CallOf(const Request& req, const DocumentForm* form = nullptr) {
  return {req.method, req.get_header_value("Accept"), req.remote_addr, req.params, form};
}

// The bytes of the last answer this thread sent in chunks, for the request log (which runs
// on the same thread once the answer is out).
thread_local size_t streamed_bytes = 0;

void Send(Reply reply, Response& res) {
  // A 200 is left to the router, which answers a range request with 206.
  if (reply.status != 200) res.status = reply.status;
  if (!reply.allow.empty()) res.set_header("Allow", reply.allow);
  if (!reply.stream) {
    res.set_content(reply.body, reply.content_type);
    return;
  }
  auto provider = [write = std::move(reply.stream)](size_t, httplib::DataSink& sink) {
    streamed_bytes = 0;
    bool sent = write([&](std::string_view bytes) {
      streamed_bytes += bytes.size();
      return sink.write(bytes.data(), bytes.size());
    });
    if (sent) sink.done();
    return sent;
  };
  res.set_chunked_content_provider(reply.content_type, std::move(provider));
}

// The body of a document request, read as it streams in: each part straight into its own
// buffer (the document's sized from the request's length), in arrival order.
std::expected<UploadBody, ServiceError> ReadUploadBody(const Request& req, const Response& res,
                                                       const httplib::ContentReader& reader) {
  UploadBody body;
  body.multipart = req.is_multipart_form_data();
  std::vector<FormPart>& parts = *body.parts;
  bool read = true;
  if (body.multipart) {
    size_t length = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
    read = reader(
        [&](const httplib::MultipartFormData& file) {
          parts.push_back({file.name, file.filename, file.content_type, {}});
          if (file.name == "sourceFile" && length > 0) {
            parts.back().content.reserve(length);
            PreferHugePages(parts.back().content.data(), length);
          }
          return true;
        },
        [&](const char* data, size_t n) {
          body.has_body = true;
          if (!parts.empty()) parts.back().content.append(data, n);
          return true;
        });
  } else {
    read = reader([&](const char*, size_t n) {
      body.has_body = body.has_body || n > 0;
      return true;
    });
  }
  // The reader marks a body over the upload limit with 413.
  if (!read) return std::unexpected(res.status == 413 ? UploadTooLarge() : UnreadableBody());
  return body;
}

void Register(httplib::Server& http, std::string_view method, const std::string& path,
              httplib::Server::Handler handler) {
  if (method == "GET") http.Get(path, std::move(handler));
  else if (method == "POST") http.Post(path, std::move(handler));
  else if (method == "PUT") http.Put(path, std::move(handler));
  else if (method == "PATCH") http.Patch(path, std::move(handler));
  else if (method == "DELETE") http.Delete(path, std::move(handler));
}

}  // namespace

struct Server::Impl {
  explicit Impl(ServerOptions o) : options(std::move(o)), routes(Catalogue::Builtin(), options.contexts) {}
  ServerOptions options;
  httplib::Server http;
  ServiceRoutes routes;
  std::mutex log_mutex;

  void AddRoutes();
  void AddHandlers();
};

void Server::Impl::AddRoutes() {
  for (const Route& route : routes.table()) {
    if (route.method != "POST") {
      Register(http, route.method, std::string(route.path),
               [&route](const Request& req, Response& res) { Send(route.answer(CallOf(req)), res); });
      continue;
    }
    auto read_then_answer = [&route](const Request& req, Response& res, const httplib::ContentReader& reader) {
      auto body = ReadUploadBody(req, res, reader);
      if (!body) return Send(ErrorReply(body.error()), res);
      auto form = ReadDocumentForm(*body, req.params);
      if (!form) return Send(ErrorReply(form.error()), res);
      Send(route.answer(CallOf(req, &*form)), res);
    };
    http.Post(std::string(route.path), read_then_answer);
  }
  for (const KnownPath& known : kKnownPaths)
    for (std::string_view method : kRefusedMethods)
      if (method != known.allowed)
        Register(http, method, std::string(known.path), [allowed = known.allowed](const Request& req, Response& res) {
          Send(NotAllowed(req.method, allowed), res);
        });
  // The snippet keys are single path segments that may hold an encoded "/", so the snippet
  // route is matched on the raw path, before the router decodes it.
  http.set_pre_routing_handler([this](const Request& req, Response& res) {
    if (req.method != "GET" && req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    auto keys = MatchSnippetPath(RawPath(req));
    if (!keys) return httplib::Server::HandlerResponse::Unhandled;
    Send(routes.Snippet(*keys, CallOf(req)), res);
    return httplib::Server::HandlerResponse::Handled;
  });
}

void Server::Impl::AddHandlers() {
  http.set_error_handler([](const Request& req, Response& res) {
    if (res.body.empty()) Send(UnansweredReply(res.status, req.method, RawPath(req)), res);
  });
  http.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
    Send(ErrorReply(500, google::rpc::INTERNAL, "internal error"), res);
  });
  http.set_logger([this](const Request& req, const Response& res) {
    if (!options.log) return;
    std::lock_guard lock(log_mutex);
    size_t bytes = res.is_chunked_content_provider_ ? streamed_bytes : res.body.size();
    fmt::print(options.log, "{} {} {} {}\n", req.method, RawPath(req), res.status, bytes);
    std::fflush(options.log);
  });
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  impl_->http.set_payload_max_length(impl_->options.max_upload);
  impl_->http.set_keep_alive_max_count(100);
  impl_->http.set_socket_options([](int sock) {
    int one = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  });
  impl_->AddRoutes();
  impl_->AddHandlers();
}

Server::~Server() = default;

Result<int> Server::Bind() {
  const ServerOptions& o = impl_->options;
  if (o.port == 0) {
    int port = impl_->http.bind_to_any_port(o.host);
    if (port <= 0) return kelvane::Fail(fmt::format("cannot listen on {}: no free port", o.host));
    return port;
  }
  if (!impl_->http.bind_to_port(o.host, o.port))
    return kelvane::Fail(fmt::format("cannot listen on {}:{}: the address is in use or not available", o.host, o.port));
  return o.port;
}

void Server::Run() { impl_->http.listen_after_bind(); }
void Server::Stop() { impl_->http.stop(); }

}  // namespace kelvane::server
