/*
 * Turns a URL into a reader by layering streams over one HTTP response. OpenReader checks the name
 * and parameters, sends the request, then wraps the body: gzip content decoding first, then the
 * caller's tee, then the filter from the parameters. The response is shared by the body stream and
 * the close function, so it lives as long as either does. Once a response has arrived, each error
 * return closes it first.
 */
#include "rdfio/web_resource.h"

#include "core/strings.h"
#include "net/url.h"
#include "rdfio/gzip.h"
#include "rdfio/media_type.h"

namespace kelvane::rdfio {

namespace {


// The body of a response, read through the response that owns it.
class ResponseBody final : public InputStream {
 public:
  explicit ResponseBody(std::shared_ptr<net::Response> response) : response_(std::move(response)) {}
  Result<size_t> Read(std::span<char> buffer) override { return response_->Body().Read(buffer); }

 private:
  std::shared_ptr<net::Response> response_;
};

// True when the HTTP layer can send a request to `name`: the same parse it applies.
bool IsRequestURL(const std::string& name) {
  auto url = net::ParseURL(name);
  return url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}

class WebManager final : public ResourceManager {
 public:
  explicit WebManager(std::shared_ptr<net::Client> client) : client_(std::move(client)) {}

  Result<std::unique_ptr<Reader>> OpenReader(const Context& ctx, const ReaderOptions& options) override {
    const std::string& name = options.name;
    // The prefix match is case-sensitive and comes before the parameters are loaded, so a name of
    // another scheme is declined as unsupported even when its parameters are bad.
    if (!name.starts_with("http://") && !name.starts_with("https://")) return Fail(Error(ErrUnsupportedResource));
    web::ReaderParams params;
    if (auto r = LoadAndApplyParams(params, options.params); !r) return Fail("params: " + r.error().message());
    if (!IsRequestURL(name)) return Fail(Error(ErrUnsupportedResource));

    // A public page may move from https to http; following it sends nothing but the GET.
    net::Request request{.context = ctx, .method = "GET", .url = name, .allow_https_downgrade = true};
    // Naming the encoding ourselves keeps the HTTP layer from decoding the body.
    request.headers.Set("Accept-Encoding", "gzip");
    if (const std::any* agent = ctx.Find(kFetchUserAgentContextKey)) {
      // The pointer form of any_cast gives null for a value of another type, so anything but a
      // std::string leaves the header unset.
      if (const auto* text = std::any_cast<std::string>(agent)) request.headers.Set("User-Agent", *text);
    }
    auto sent = client_->Do(std::move(request));
    if (!sent) return Fail(sent.error());
    std::shared_ptr<net::Response> response = std::move(*sent);
    if (response->status < 200 || response->status > 299) {
      response->Close();
      return Fail("web: unexpected status code: " + std::to_string(response->status));
    }

    CloserFunc close_response = [response]() -> Result<> {
      response->Close();
      return {};
    };
    // The reader is named by the URL the response reports, which GetFileName later falls back on.
    auto reader = std::make_unique<WebReader>(IRI(response->url.empty() ? name : response->url),
                                              std::make_shared<ResponseBody>(response), close_response,
                                              response->headers);

    std::string encoding = AsciiLower(response->headers.Get("Content-Encoding"));
    if (encoding == "gzip") {
      // The decoder takes the reader's current body as its input, so it must be built before
      // Replace swaps that body out.
      auto decoder = std::make_shared<GzipDecoder>(reader->body());
      // Reading the header here makes a body that isn't gzip fail at open rather than at the first
      // read.
      if (auto r = decoder->ReadHeader(); !r) {
        response->Close();
        return Fail(r.error().Wrap("web: encoding[=gzip]"));
      }
      reader->Replace(std::move(decoder), close_response);
    } else if (!encoding.empty()) {
      // The whole header value is compared, so a list such as "gzip, br" ends here too.
      response->Close();
      return Fail("web: unexpected encoding " + Quote(encoding));
    }
    if (options.tee != nullptr) reader->AddTee(*options.tee);

    std::string content_type = response->headers.Get("Content-Type");
    content_type = AsciiLower(MediaTypeName(content_type));
    // Only a missing or generic type offers gzip to the filter as a candidate; "text/turtle"
    // yields an empty list.
    bool probe = content_type.empty() || content_type == "application/octet-stream";
    WebReader* r = reader.get();
    auto resolved = params.Filter.ResolveReader(
        r->body(), r->closer(),
        [probe] { return probe ? std::vector<std::string>{"gzip"} : std::vector<std::string>{}; },
        [r](std::shared_ptr<InputStream> body, CloserFunc closer) { r->Replace(std::move(body), std::move(closer)); });
    if (!resolved) {
      response->Close();
      return Fail(resolved.error());
    }
    return reader;
  }

  Result<std::unique_ptr<Writer>> OpenWriter(const Context&, const WriterOptions&) override {
    return Fail(Error(ErrUnsupportedResource));
  }

 private:
  std::shared_ptr<net::Client> client_;
};

}  // namespace

std::optional<std::string> WebReader::GetFileName() const {
  std::string name;
  if (headers_.Has("Content-Disposition")) {
    auto disposition = ParseMediaType(headers_.Get("Content-Disposition"));
    // A malformed header gives no name at all, while one without a filename, or with an empty one,
    // falls back to the URL.
    if (!disposition) return std::nullopt;
    if (auto it = disposition->parameters.find("filename"); it != disposition->parameters.end()) name = it->second;
  }
  if (name.empty()) name = BaseName(iri_.String());
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<ContentMediaType> WebReader::GetMediaType() const {
  if (!headers_.Has("Content-Type")) return std::nullopt;
  auto parsed = ParseMediaType(headers_.Get("Content-Type"));
  if (!parsed) return std::nullopt;
  // "text/turtle; charset=utf-8" splits at index 4 into "text" and "turtle", with charset among
  // the parameters.
  size_t slash = parsed->value.find('/');
  if (slash == std::string::npos) return std::nullopt;
  return ContentMediaType{parsed->value.substr(0, slash), parsed->value.substr(slash + 1),
                          std::move(parsed->parameters)};
}

std::shared_ptr<ResourceManager> NewWebManager(std::shared_ptr<net::Client> client) {
  return std::make_shared<WebManager>(std::move(client));
}

namespace web {
std::unique_ptr<Params> NewReaderParams() { return std::make_unique<ReaderParams>(); }
}  // namespace web

}  // namespace kelvane::rdfio
