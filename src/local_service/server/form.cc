/*
 * Turns a document request into a DocumentForm, from the multipart parts if there are any,
 * otherwise from the query parameters. ReadDocumentForm makes that choice and refuses a body of
 * another kind. Values are passed on as text without being checked here, and the form shares
 * ownership of the parts because its document is a view into them.
 */
#include "server/form.h"

namespace kelvane::server {

std::optional<std::string> QueryValue(const QueryParams& query, const std::string& name) {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

namespace {

// The fields in arrival order; a later part of a single field wins.
DocumentForm FromParts(const std::vector<FormPart>& parts) {
  DocumentForm form;
  // Names that match no branch are skipped without an error. Only `services` gathers its repeats;
  // the other fields are overwritten.
  for (const FormPart& part : parts) {
    const std::string& name = part.name;
    if (name == "sourceFile" || name == "source_file") {
      form.has_source_file = true;
      // A view and not a copy: it stays valid only while the vector of parts lives unchanged,
      // which is why ReadDocumentForm sets source_owner.
      form.source_file = part.content;
      form.file_name = part.filename;
      form.file_content_type = part.content_type;
    } else if (name == "sourceRef" || name == "source_ref") form.source_ref = part.content;
    else if (name == "baseUrl" || name == "base_url") form.base_url = part.content;
    else if (name == "captureOffsets" || name == "capture_offsets") form.capture_offsets = part.content;
    else if (name == "canonicalize") form.canonicalize = part.content;
    else if (name == "microdataRegistry" || name == "microdata_registry") form.microdata_registry = part.content;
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

DocumentForm FromQuery(const QueryParams& query) {
  DocumentForm form;
  if (auto v = QueryValue(query, "form.sourceRef")) form.source_ref = *v;
  // An absent parameter leaves the optional unset, which differs from one sent empty. For `format`
  // below, both cases end as "".
  form.base_url = QueryValue(query, "form.baseUrl");
  form.capture_offsets = QueryValue(query, "form.captureOffsets");
  form.canonicalize = QueryValue(query, "form.canonicalize");
  form.microdata_registry = QueryValue(query, "form.microdataRegistry");
  form.format = QueryValue(query, "form.format").value_or("");
  form.processing_mode = QueryValue(query, "form.processingMode");
  form.rdf_direction = QueryValue(query, "form.rdfDirection");
  form.expand_context = QueryValue(query, "form.expandContext");
  form.produce_generalized_rdf = QueryValue(query, "form.produceGeneralizedRdf");
  form.extract_all_scripts = QueryValue(query, "form.extractAllScripts");
  // A multimap keeps equal keys in the order they were added, so the services stay in request
  // order.
  for (auto [it, end] = query.equal_range("form.services"); it != end; ++it) form.services.push_back(it->second);
  return form;
}

}  // namespace

ServiceError UploadTooLarge() {
  return {413, google::rpc::RESOURCE_EXHAUSTED, "the upload is larger than this service accepts"};
}

ServiceError UnreadableBody() {
  return ServiceError::BadRequest("the request body could not be read (a broken multipart body?)");
}

std::expected<DocumentForm, ServiceError> ReadDocumentForm(const UploadBody& body, const QueryParams& query) {
  // A multipart body wins over the query, whose form fields are then ignored. With no body at all,
  // the query is read and has_source_file stays false.
  if (!body.multipart && body.has_body)
    return std::unexpected(ServiceError::BadRequest(
        "the request body must be multipart/form-data with the document in the part \"sourceFile\""));
  DocumentForm form = body.multipart ? FromParts(*body.parts) : FromQuery(query);
  // Keeps the bytes behind source_file alive for answers written after the handler has returned;
  // from a query it merely holds an empty vector.
  form.source_owner = body.parts;
  return form;
}

}  // namespace kelvane::server
