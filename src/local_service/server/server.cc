#include "server/server.h"

#include <google/protobuf/util/json_util.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>

#include <fmt/core.h>

#include "core/memory.h"
#include "google/rpc/status.pb.h"
#include "kelvane/api/client_v1/client_profile__resource.pb.h"
#include "server/catalogue.h"
#include "server/document_service.h"
#include "server/examples_api.h"

namespace kelvane::server {
namespace {

constexpr std::string_view kProtobuf = "application/protobuf";
constexpr std::string_view kJson = "application/json";

// Whether the caller prefers the protobuf wire form: it names application/protobuf (or
// application/x-protobuf) with a weight at least that of JSON.
bool WantsProtobuf(const std::string& accept) {
  double proto_q = -1, json_q = -1;
  size_t start = 0;
  while (start < accept.size()) {
    size_t comma = accept.find(',', start);
    std::string_view item = std::string_view(accept).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    start = comma == std::string::npos ? accept.size() : comma + 1;
    std::string_view type = item.substr(0, item.find(';'));
    while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    double q = 1;
    if (size_t qp = item.find("q="); qp != std::string_view::npos) q = std::atof(std::string(item.substr(qp + 2)).c_str());
    if (type == kProtobuf || type == "application/x-protobuf") proto_q = std::max(proto_q, q);
    if (type == kJson) json_q = std::max(json_q, q);
  }
  return proto_q > 0 && proto_q >= json_q;
}

void Answer(const httplib::Request& req, httplib::Response& res, const google::protobuf::Message& message) {
  if (WantsProtobuf(req.get_header_value("Accept"))) {
    res.set_content(message.SerializeAsString(), std::string(kProtobuf));
    return;
  }
  std::string json;
  google::protobuf::util::JsonPrintOptions options;
  if (!google::protobuf::util::MessageToJsonString(message, &json, options).ok()) {
    res.status = 500;
    res.set_content(R"({"code":13,"message":"the answer could not be encoded as JSON"})", std::string(kJson));
    return;
  }
  res.set_content(json, std::string(kJson));
}

void Fail(httplib::Response& res, int http_status, int code, const std::string& message) {
  google::rpc::Status status;
  status.set_code(code);
  status.set_message(message);
  std::string json;
  (void)google::protobuf::util::MessageToJsonString(status, &json);
  res.status = http_status;
  res.set_content(json, std::string(kJson));
}
void Fail(httplib::Response& res, const ServiceError& e) { Fail(res, e.http_status, e.rpc_code, e.message); }

int RpcCode(int http_status) {
  switch (http_status) {
    case 400: return 3;   // INVALID_ARGUMENT
    case 404: return 5;   // NOT_FOUND
    case 405: return 12;  // UNIMPLEMENTED
    case 413: return 8;   // RESOURCE_EXHAUSTED
    default: return http_status >= 500 ? 13 : 2;
  }
}

std::optional<std::string> Param(const httplib::Request& req, const std::string& name) {
  auto it = req.params.find(name);
  if (it == req.params.end()) return std::nullopt;
  return it->second;
}

// One part of a multipart body as it arrived.
struct FormPart {
  std::string name, filename, content_type, content;
};

// The form of a document request: multipart fields in arrival order, or for a bodiless
// request (as the generated commands send) the query parameters "form.<field>".
std::expected<DocumentForm, ServiceError> ReadForm(const httplib::Request& req, const std::vector<FormPart>& parts,
                                                   bool multipart, bool has_body) {
  DocumentForm form;
  if (multipart) {
    for (const FormPart& part : parts) {
      const std::string& name = part.name;
      if (name == "sourceFile" || name == "source_file") {
        form.has_source_file = true;
        form.source_file = part.content;
        form.file_name = part.filename;
        form.file_content_type = part.content_type;
      } else if (name == "sourceRef" || name == "source_ref") form.source_ref = part.content;
      else if (name == "baseUrl" || name == "base_url") form.base_url = part.content;
      else if (name == "captureOffsets" || name == "capture_offsets") form.capture_offsets = part.content;
      else if (name == "canonicalize") form.canonicalize = part.content;
      else if (name == "services") form.services.push_back(part.content);
      else if (name == "format") form.format = part.content;
      else if (name == "processingMode") form.processing_mode = part.content;
      else if (name == "rdfDirection") form.rdf_direction = part.content;
      else if (name == "expandContext") form.expand_context = part.content;
      else if (name == "produceGeneralizedRdf") form.produce_generalized_rdf = part.content;
      else if (name == "extractAllScripts") form.extract_all_scripts = part.content;
    }
    return form;
  }
  if (has_body)
    return std::unexpected(ServiceError::BadRequest(
        "the request body must be multipart/form-data with the document in the part \"sourceFile\""));
  if (auto v = Param(req, "form.sourceRef")) form.source_ref = *v;
  form.base_url = Param(req, "form.baseUrl");
  form.capture_offsets = Param(req, "form.captureOffsets");
  form.canonicalize = Param(req, "form.canonicalize");
  form.format = Param(req, "form.format").value_or("");
  form.processing_mode = Param(req, "form.processingMode");
  form.rdf_direction = Param(req, "form.rdfDirection");
  form.expand_context = Param(req, "form.expandContext");
  form.produce_generalized_rdf = Param(req, "form.produceGeneralizedRdf");
  form.extract_all_scripts = Param(req, "form.extractAllScripts");
  for (auto [it, end] = req.params.equal_range("form.services"); it != end; ++it) form.services.push_back(it->second);
  return form;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string RawPath(const httplib::Request& req) { return req.target.substr(0, req.target.find('?')); }

// The bytes of the last answer this thread sent in chunks, for the request log (which runs
// on the same thread once the answer is out).
thread_local size_t streamed_bytes = 0;

}  // namespace

struct Server::Impl {
  ServerOptions options;
  httplib::Server http;
  const Catalogue& catalogue = Catalogue::Builtin();
  DocumentService documents{catalogue};
  ExamplesApi examples{catalogue};
  std::mutex log_mutex;

  void Routes() {
    using httplib::Request;
    using httplib::Response;
    // Document routes read their body as it streams in, each part straight into its own
    // buffer (the document's sized from the request's length), in arrival order.
    auto document = [](auto method) {
      return [method](const Request& req, Response& res, const httplib::ContentReader& reader) {
        // Shared: an answer written after the handler returns may still read the document.
        auto owner = std::make_shared<std::vector<FormPart>>();
        std::vector<FormPart>& parts = *owner;
        bool has_body = false;
        const bool multipart = req.is_multipart_form_data();
        bool read = true;
        if (multipart) {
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
                has_body = true;
                if (!parts.empty()) parts.back().content.append(data, n);
                return true;
              });
        } else {
          read = reader([&](const char*, size_t n) {
            has_body = has_body || n > 0;
            return true;
          });
        }
        if (!read) {
          if (res.status == 413) return Fail(res, 413, 8, "the upload is larger than this service accepts");
          return Fail(res, 400, 3, "the request body could not be read (a broken multipart body?)");
        }
        auto form = ReadForm(req, parts, multipart, has_body);
        if (!form) return Fail(res, form.error());
        form->source_owner = owner;
        method(*form, req, res);
      };
    };
    http.Post("/v1/document.process", document([this](const DocumentForm& f, const Request& req, Response& res) {
      auto r = documents.Process(f);
      r ? Answer(req, res, *r) : Fail(res, r.error());
    }));
    http.Post("/v1/document.validate", document([this](const DocumentForm& f, const Request& req, Response& res) {
      auto r = documents.Validate(f);
      r ? Answer(req, res, *r) : Fail(res, r.error());
    }));
    http.Post("/v1/document.export", document([this](const DocumentForm& f, const Request&, Response& res) {
      auto r = documents.Export(f);
      if (!r) return Fail(res, r.error());
      // Sent in chunks as it is written, once the upload's memory is given back.
      res.set_chunked_content_provider(r->content_type, [write = std::move(r->write)](size_t, httplib::DataSink& sink) {
        streamed_bytes = 0;
        bool sent = write([&](std::string_view bytes) {
          streamed_bytes += bytes.size();
          return sink.write(bytes.data(), bytes.size());
        });
        if (sent) sink.done();
        return sent;
      });
    }));
    http.Get("/client.v1/profile", [](const Request& req, Response& res) {
      api::client_v1::ClientProfileResource profile;
      profile.set_type("api.kelvane.example/ClientProfile");
      profile.mutable_data()->mutable_principal()->set_none(true);
      auto* network = profile.mutable_data()->add_authorities()->mutable_network();
      network->set_route("direct");
      network->set_ip(req.remote_addr);
      Answer(req, res, profile);
    });
    auto page = [](const Request& req) { return PageQuery{Param(req, "page.token"), Param(req, "page.limit")}; };
    http.Get("/examples.v1/collection.list", [this, page](const Request& req, Response& res) {
      auto r = examples.ListCollections(page(req));
      r ? Answer(req, res, *r) : Fail(res, r.error());
    });
    http.Get("/examples.v1/collection/example.list", [this, page](const Request& req, Response& res) {
      auto r = examples.ListExamples(page(req), Param(req, "filter").value_or(""), Param(req, "expand").value_or(""));
      r ? Answer(req, res, *r) : Fail(res, r.error());
    });

    // Known paths answer other methods with 405.
    auto not_allowed = [](const char* allowed) {
      return [allowed](const Request& req, Response& res) {
        res.set_header("Allow", allowed);
        Fail(res, 405, 12, fmt::format("method {} is not allowed here; use {}", req.method, allowed));
      };
    };
    for (const char* path : {"/v1/document.process", "/v1/document.validate", "/v1/document.export"}) {
      http.Get(path, not_allowed("POST"));
      http.Put(path, not_allowed("POST"));
      http.Patch(path, not_allowed("POST"));
      http.Delete(path, not_allowed("POST"));
    }
    for (const char* path : {"/client.v1/profile", "/examples.v1/collection.list", "/examples.v1/collection/example.list",
                             "/examples.v1/collection=[^/]*/example=[^/]*/snippet=[^/]*"}) {
      http.Post(path, not_allowed("GET"));
      http.Put(path, not_allowed("GET"));
      http.Patch(path, not_allowed("GET"));
      http.Delete(path, not_allowed("GET"));
    }

    // The snippet route's keys are single path segments that may hold an encoded "/", so it
    // is matched on the raw path, before the router decodes it.
    http.set_pre_routing_handler([this](const Request& req, Response& res) {
      std::string raw = RawPath(req);
      constexpr std::string_view kPrefix = "/examples.v1/";
      if (!raw.starts_with(kPrefix) || (req.method != "GET" && req.method != "HEAD"))
        return httplib::Server::HandlerResponse::Unhandled;
      std::string_view rest = std::string_view(raw).substr(kPrefix.size());
      const std::string_view names[] = {"collection=", "example=", "snippet="};
      std::string keys[3];
      for (int i = 0; i < 3; ++i) {
        if (!rest.starts_with(names[i])) return httplib::Server::HandlerResponse::Unhandled;
        rest.remove_prefix(names[i].size());
        size_t slash = rest.find('/');
        if ((slash == std::string_view::npos) != (i == 2)) return httplib::Server::HandlerResponse::Unhandled;
        keys[i] = PercentDecode(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      }
      auto r = examples.GetSnippet(keys[0], keys[1], keys[2], Param(req, "expand").value_or(""));
      r ? Answer(req, res, *r) : Fail(res, r.error());
      return httplib::Server::HandlerResponse::Handled;
    });

    http.set_error_handler([](const Request& req, Response& res) {
      if (!res.body.empty()) return;
      std::string message;
      switch (res.status) {
        case 404: message = fmt::format("no route for {} {}", req.method, RawPath(req)); break;
        case 413: message = "the upload is larger than this service accepts"; break;
        case 400: message = "the request could not be read"; break;
        default: message = fmt::format("the request failed with HTTP status {}", res.status); break;
      }
      Fail(res, res.status, RpcCode(res.status), message);
    });
    http.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
      Fail(res, 500, 13, "internal error");
    });
    http.set_logger([this](const Request& req, const Response& res) {
      if (!options.log) return;
      std::lock_guard lock(log_mutex);
      size_t bytes = res.is_chunked_content_provider_ ? streamed_bytes : res.body.size();
      fmt::print(options.log, "{} {} {} {}\n", req.method, RawPath(req), res.status, bytes);
      std::fflush(options.log);
    });
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->http.set_payload_max_length(impl_->options.max_upload);
  impl_->http.set_keep_alive_max_count(100);
  impl_->http.set_socket_options([](int sock) {
    int one = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  });
  impl_->Routes();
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
