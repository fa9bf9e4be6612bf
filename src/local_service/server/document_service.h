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
#include "extract/document.h"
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

// The format the service reads the form's uploaded document in.
extract::Format UploadFormat(const DocumentForm& form);

// An answer written when it is sent: an exported document (N-Triples and N-Quads go out in
// pieces as they are written), or the messages and dataset of validate and process, made
// a batch at a time, so that the whole text is never held at once.
struct StreamedAnswer {
  std::string content_type;
  // Writes the answer to `write` piece by piece; false when `write` refused a piece.
  std::function<bool(const rdf::ByteWriter& write)> write;
  // The whole answer as one string; none when it could not be written.
  std::optional<std::string> Text() const;
  // Whether the answer is small enough to be sent whole, with its length, rather than in
  // chunks as it is written.
  bool small = false;
};

class DocumentService {
 public:
  DocumentService(const Catalogue& catalogue, const ContextLoading& contexts)
      : catalogue_(catalogue), contexts_(contexts) {}

  std::expected<api::v1::Document_Process_Response, ServiceError> Process(const DocumentForm& form) const;
  // The same answer as JSON, written when it is sent: the messages a batch at a time
  // (messages.h), the dataset a piece at a time (dataset_json.h), so the answer is never
  // whole in memory.
  std::expected<StreamedAnswer, ServiceError> ProcessJson(const DocumentForm& form) const;
  std::expected<StreamedAnswer, ServiceError> Export(const DocumentForm& form) const;
  // The answer (Document_Validate_Response) as JSON, or in the protobuf wire form, written
  // when it is sent: the document is read and checked first, and the messages of its
  // findings are made and written a batch at a time (an answer of one batch is small).
  std::expected<StreamedAnswer, ServiceError> Validate(const DocumentForm& form, bool protobuf) const;

 private:
  // N-Triples or N-Quads of a JSON-LD document, written as it is converted.
  static std::expected<StreamedAnswer, ServiceError> StreamedExport(const DocumentForm& form, std::string_view bytes,
                                                                    const jsonld::JsonLdOptions& options, bool nquads,
                                                                    const std::string& content_type);
  const Catalogue& catalogue_;
  RemoteContexts contexts_;
};

}  // namespace kelvane::server
