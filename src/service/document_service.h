// The three document methods, apart from HTTP: a form in, a response message (or the
// exported bytes) out, or an error with its status.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "service/catalogue.h"

namespace kelvane::service {

// A failure of a request, with its HTTP status and google.rpc code.
struct ServiceError {
  int http_status = 400;
  int rpc_code = 3;  // INVALID_ARGUMENT
  std::string message;

  static ServiceError BadRequest(std::string message) { return {400, 3, std::move(message)}; }
  static ServiceError NotFound(std::string message) { return {404, 5, std::move(message)}; }
};

// The fields of a document form as they arrived (multipart parts or query parameters).
struct DocumentForm {
  bool has_source_file = false;
  std::string_view source_file;  // the document bytes; they outlive the form
  std::string file_name, file_content_type;
  std::string source_ref;
  std::optional<std::string> base_url;
  std::optional<std::string> capture_offsets;  // "true" or "false" as sent
  std::optional<std::string> canonicalize;
  std::vector<std::string> services;
  std::string format;
};

struct ExportAnswer {
  std::string body;
  std::string content_type;
};

class DocumentService {
 public:
  explicit DocumentService(const Catalogue& catalogue) : catalogue_(catalogue) {}

  std::expected<api::v1::Document_Process_Response, ServiceError> Process(const DocumentForm& form) const;
  std::expected<ExportAnswer, ServiceError> Export(const DocumentForm& form) const;
  std::expected<api::v1::Document_Validate_Response, ServiceError> Validate(const DocumentForm& form) const;

 private:
  const Catalogue& catalogue_;
};

}  // namespace kelvane::service
