// The messages of the validate and process answers, made from a document's findings (the
// diagnostics of reading it and the checks' findings, in one rdf::FindingList) a batch at a
// time as the answer is written: a finding about a statement gets the statement's terms and
// places from the dataset it points into, and only one batch of messages, and of their
// text, is in memory at once, however many findings the document has.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"
#include "rdf/nquads.h"
#include "rdf/source_range.h"

namespace kelvane::server {

// What the messages of one document are made from.
struct MessageSource {
  const rdf::FindingList& findings;
  const rdf::Dataset& dataset;  // the dataset that was checked, which the findings point into
  const rdf::LineIndex& lines;  // of the uploaded document
  bool capture_offsets = true;
};

// Findings (their indices in the list) in the order of their messages.
using FindingOrder = std::vector<uint32_t>;

// Messages made, then written, at a time: a few hundred KB of JSON.
inline constexpr size_t kMessageBatch = 256;

// The messages of a validate answer: the findings in document order (a stable sort by
// place, so those of reading the document come before the checks' at one place); those
// without a place after those with one.
FindingOrder ValidateOrder(const rdf::FindingList& findings);

// The validate answer (Document_Validate_Response) of `order` as JSON, or in the protobuf
// wire form, as the protobuf library writes the whole message, given to `write` a batch of
// messages at a time; false when `write` refused a piece (or a batch could not be encoded).
bool WriteValidateJson(const FindingOrder& order, const MessageSource& source, const rdf::ByteWriter& write);
bool WriteValidateProtobuf(const FindingOrder& order, const MessageSource& source, const rdf::ByteWriter& write);

// The findings of each service of a process answer: "document" first, with the first `read`
// findings (those of reading the document) and the checks' that name no service; then each
// service that a finding names (its "service" metadata), in the order of its first finding.
struct ServiceFindings {
  std::string_view name;
  FindingOrder findings;
};
std::vector<ServiceFindings> ProcessServices(const rdf::FindingList& findings, size_t read);

// The services of a process answer, added to `out`.
void AddServices(const std::vector<ServiceFindings>& services, const MessageSource& source,
                 api::v1::Document_Process_Response& out);
// The same as the JSON of the answer's "services" list ("[...]"), a batch of messages at a time.
bool WriteServicesJson(const std::vector<ServiceFindings>& services, const MessageSource& source,
                       const rdf::ByteWriter& write);

// Terms and places in the forms of the answers' messages.
template <typename T>
void SetResource(rdf::TermView t, T& out) {
  if (t.IsBlank()) out.set_bnode(std::string(t.value));
  else out.set_iri(std::string(t.value));
}
void SetObject(rdf::TermView t, api::v1::Shared::Term::O& out);
template <typename OffsetMessage>
void SetOffsets(const rdf::StatementOffsets& where, const rdf::LineIndex& lines, OffsetMessage& out) {
  if (where.g.valid) out.set_g(lines.Format(where.g));
  if (where.s.valid) out.set_s(lines.Format(where.s));
  if (where.p.valid) out.set_p(lines.Format(where.p));
  if (where.o.valid) out.set_o(lines.Format(where.o));
}

}  // namespace kelvane::server
