// The three document methods, apart from HTTP: a form in, a response message (or the
// exported bytes) out, or an error with its status.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "jsonld/to_rdf.h"
#include "rdf/nquads.h"
#include "server/catalogue.h"
#include "server/context_loader.h"
#include "server/service_error.h"

namespace kelvane::server {

// The fields of a document form as they arrived (multipart parts or query parameters).
struct DocumentForm {
  bool has_source_file = false;
  std::string_view source_file;  // the document bytes; they outlive the form
  // Holds the bytes for an answer written after the call returns; without it they must
  // outlive the answer.
  std::shared_ptr<const void> source_owner;
  std::string file_name, file_content_type;
  std::string source_ref;
  std::optional<std::string> base_url;
  std::optional<std::string> capture_offsets;  // "true" or "false" as sent
  std::optional<std::string> canonicalize;
  std::optional<std::string> microdata_registry;  // a Microdata vocabulary registry (JSON) for the W3C default
  std::vector<std::string> services;
  std::string format;
  // The JSON-LD API's options, for JSON-LD documents and blocks.
  std::optional<std::string> processing_mode, rdf_direction, expand_context, produce_generalized_rdf;
  std::optional<std::string> extract_all_scripts;
};

// An exported document, written when the answer is sent: N-Triples and N-Quads go out in
// pieces as they are written, so the whole text is never held at once.
struct ExportAnswer {
  std::string content_type;
  // Writes the document to `write` piece by piece; false when `write` refused a piece.
  std::function<bool(const rdf::ByteWriter& write)> write;
  // The whole document as one string.
  std::string Text() const;
};

class DocumentService {
 public:
  DocumentService(const Catalogue& catalogue, const ContextLoading& contexts)
      : catalogue_(catalogue), contexts_(contexts) {}

  std::expected<api::v1::Document_Process_Response, ServiceError> Process(const DocumentForm& form) const;
  // The same answer as JSON, written when it is sent: the dataset, most of the answer, goes
  // out a piece at a time (dataset_json.h), so the answer is never whole in memory.
  std::expected<ExportAnswer, ServiceError> ProcessJson(const DocumentForm& form) const;
  std::expected<ExportAnswer, ServiceError> Export(const DocumentForm& form) const;
  std::expected<api::v1::Document_Validate_Response, ServiceError> Validate(const DocumentForm& form) const;

 private:
  // N-Triples or N-Quads of a JSON-LD document, written as it is converted.
  static std::expected<ExportAnswer, ServiceError> StreamedExport(const DocumentForm& form, std::string_view bytes,
                                                                  const jsonld::JsonLdOptions& options, bool nquads,
                                                                  const std::string& content_type);
  const Catalogue& catalogue_;
  RemoteContexts contexts_;
};

}  // namespace kelvane::server
