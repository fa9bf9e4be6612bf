// The web resource manager: one GET of an http:// or https:// URL through the shared HTTP
// client, the body served as a Reader. It declines every other name and never writes.
#pragma once

#include <memory>

#include "net/http.h"
#include "rdfio/filter.h"
#include "rdfio/resource.h"
#include "rdfio/stream_reader.h"

namespace kelvane::rdfio {

std::shared_ptr<ResourceManager> NewWebManager(std::shared_ptr<net::Client> client);

// The readers that the web manager returns.
class WebReader final : public StreamReader {
 public:
  WebReader(IRI iri, std::shared_ptr<InputStream> body, CloserFunc closer, net::Headers headers)
      : StreamReader(std::move(iri), std::move(body), std::move(closer)), headers_(std::move(headers)) {}

  // The Content-Disposition file name, else the last path element of the final URL.
  std::optional<std::string> GetFileName() const override;
  std::optional<ContentMediaType> GetMediaType() const override;
  // The response headers as received.
  const net::Headers& GetOriginHeaders() const { return headers_; }

 private:
  net::Headers headers_;
};

namespace web {
using ReaderParams = FilterReaderParams;
std::unique_ptr<Params> NewReaderParams();
}  // namespace web

}  // namespace kelvane::rdfio
