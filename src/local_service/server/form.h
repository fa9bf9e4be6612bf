// The document form of a request, apart from the HTTP server that read it: from the parts of
// its multipart body, or for a bodiless request (as the generated commands send) from the
// query parameters "form.<field>".
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/document_service.h"

namespace kelvane::server {

// The query parameters of a request, decoded, in the order they came.
using QueryParams = std::multimap<std::string, std::string>;
// The first value of the parameter `name`.
std::optional<std::string> QueryValue(const QueryParams& query, const std::string& name);

// One part of a multipart body as it arrived.
struct FormPart {
  std::string name, filename, content_type, content;
};

// The body of a document request as the HTTP server read it.
struct UploadBody {
  // Shared with the form: an answer written after the handler returns may still read the
  // document.
  std::shared_ptr<std::vector<FormPart>> parts = std::make_shared<std::vector<FormPart>>();
  bool multipart = false;  // the body was multipart/form-data
  bool has_body = false;   // any byte of a body arrived
};

// The refusals of a body the server could not read: one over the upload limit, and one it
// could not make sense of.
ServiceError UploadTooLarge();
ServiceError UnreadableBody();

// The form of `body`, or of `query` when there is no body; a body of any other kind is refused.
std::expected<DocumentForm, ServiceError> ReadDocumentForm(const UploadBody& body, const QueryParams& query);

}  // namespace kelvane::server
