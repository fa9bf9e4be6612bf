#include "server/messages.h"

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <unordered_map>

namespace kelvane::server {
namespace {

namespace v1 = api::v1;
using rdf::Diagnostic;

// The name under which the messages of reading the document are reported.
constexpr std::string_view kDocumentService = "document";

void SetInfo(const Diagnostic& d, v1::Shared::MessageInfo& info) {
  info.set_kind(d.kind);
  info.set_severity(static_cast<v1::Shared::MessageInfo::SeverityEnum::Value>(static_cast<int>(d.severity)));
  info.set_description(d.description);
  for (const auto& [k, v] : d.metadata) (*info.mutable_metadata())[k] = v;
  for (const auto& [description, url] : d.links) {
    auto* link = info.add_links();
    link->set_description(description);
    link->set_url(url);
  }
}

void AddValidateMessage(uint32_t f, const MessageSource& source, v1::Document_Validate_Response& batch) {
  const Diagnostic& d = source.findings.said(f);
  auto& m = *batch.add_data();
  SetInfo(d, *m.mutable_info());
  auto* scope = m.mutable_scope();
  if (const std::optional<rdf::StatementRef> about = source.findings.statement(f)) {
    const size_t i = about->index;
    const rdf::QuadView q = source.dataset.quad(i);
    auto* st = scope->mutable_graph_statement();
    if (!q.g.IsDefaultGraph()) SetResource(q.g, *st->mutable_g());
    SetResource(q.s, *st->mutable_s());
    st->mutable_p()->set_iri(std::string(q.p.value));
    SetObject(q.o, *st->mutable_o());
    if (source.capture_offsets)
      for (const rdf::StatementOffsets& where : source.dataset.offsets(i))
        SetOffsets(rdf::CutAfter(where, about->part), source.lines, *st->add_source_offsets());
    return;
  }
  auto* s = scope->mutable_service();
  auto service = d.metadata.find("service");
  s->set_name(service != d.metadata.end() ? service->second : std::string(kDocumentService));
  const rdf::SourceRange range = source.findings.range(f);
  if (source.capture_offsets && range.valid) s->add_source_offsets(source.lines.Format(range));
}

void AddProcessMessage(uint32_t f, const MessageSource& source, v1::Document_Process_Response::Service& batch) {
  auto& m = *batch.add_messages();
  SetInfo(source.findings.said(f), *m.mutable_info());
  const rdf::SourceRange range = source.findings.range(f);
  if (source.capture_offsets && range.valid) m.add_source_offsets(source.lines.Format(range));
}

// Makes the messages of `order` into `batch`, kMessageBatch at a time, and hands each batch to `emit`.
template <typename Batch, typename Add, typename Emit>
bool InBatches(const FindingOrder& order, const MessageSource& source, Add add, Emit emit) {
  Batch batch;
  for (size_t at = 0; at < order.size(); at += kMessageBatch) {
    batch.Clear();  // keeps the messages' memory for the next batch
    for (size_t k = at, end = std::min(order.size(), at + kMessageBatch); k < end; ++k) add(order[k], source, batch);
    if (!emit(batch, at == 0)) return false;
  }
  return true;
}

// The elements of a list of messages as the protobuf printer writes them in the whole
// answer: it prints a batch (a message whose one field is the list, named `field`), whose
// "{"field":[" and "]}" are cut off. The printer takes each message's types anew on each
// call, so one call a message would take three times as long as the whole answer.
template <typename Batch, typename Add>
bool WriteJsonElements(const FindingOrder& order, const MessageSource& source, std::string_view field, Add add,
                       const rdf::ByteWriter& write) {
  const std::string open = "{\"" + std::string(field) + "\":[";
  std::string text;
  return InBatches<Batch>(order, source, add, [&](const Batch& batch, bool first) {
    text.clear();
    if (!google::protobuf::util::MessageToJsonString(batch, &text).ok() || !text.starts_with(open) ||
        !text.ends_with("]}"))
      return false;
    std::string_view elements = std::string_view(text).substr(open.size(), text.size() - open.size() - 2);
    return (first || write(",")) && write(elements);
  });
}

}  // namespace

void SetObject(rdf::TermView t, v1::Shared::Term::O& out) {
  if (!t.IsLiteral()) {
    SetResource(t, out);
    return;
  }
  auto* lit = out.mutable_literal();
  lit->set_datatype(std::string(t.datatype));
  lit->set_lexical_form(std::string(t.value));
  if (!t.language.empty()) lit->mutable_language_tag()->set_language(std::string(t.language));
}

FindingOrder ValidateOrder(const rdf::FindingList& findings) {
  FindingOrder order(findings.size());
  for (uint32_t f = 0; f < order.size(); ++f) order[f] = f;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const rdf::SourceRange ra = findings.range(a), rb = findings.range(b);
    return ra.valid && (!rb.valid || ra.begin < rb.begin);
  });
  return order;
}

bool WriteValidateJson(const FindingOrder& order, const MessageSource& source, const rdf::ByteWriter& write) {
  // The printer leaves out an empty list, and with it every field of the answer.
  if (order.empty()) return write("{}");
  return write("{\"data\":[") &&
         WriteJsonElements<v1::Document_Validate_Response>(order, source, "data", AddValidateMessage, write) &&
         write("]}");
}

bool WriteValidateProtobuf(const FindingOrder& order, const MessageSource& source, const rdf::ByteWriter& write) {
  // The wire form of a message whose one field is a list is the list's elements one after
  // another, so the batches' wire forms make the whole answer's.
  std::string bytes;
  return InBatches<v1::Document_Validate_Response>(order, source, AddValidateMessage,
                                                   [&](const v1::Document_Validate_Response& batch, bool) {
                                                     bytes.clear();
                                                     return batch.SerializeToString(&bytes) && write(bytes);
                                                   });
}

std::vector<ServiceFindings> ProcessServices(const rdf::FindingList& findings, size_t read) {
  std::vector<ServiceFindings> out(1);
  out[0].name = kDocumentService;
  std::unordered_map<std::string_view, size_t> by_name{{kDocumentService, 0}};
  for (uint32_t f = 0; f < findings.size(); ++f) {
    size_t at = 0;
    const Diagnostic& d = findings.said(f);
    if (auto service = d.metadata.find("service"); f >= read && service != d.metadata.end()) {
      auto [it, added] = by_name.try_emplace(service->second, out.size());
      if (added) out.push_back({service->second, {}});
      at = it->second;
    }
    out[at].findings.push_back(f);
  }
  return out;
}

void AddServices(const std::vector<ServiceFindings>& services, const MessageSource& source,
                 v1::Document_Process_Response& out) {
  for (const ServiceFindings& s : services) {
    auto* service = out.add_services();
    service->set_name(std::string(s.name));
    for (uint32_t f : s.findings) AddProcessMessage(f, source, *service);
  }
}

bool WriteServicesJson(const std::vector<ServiceFindings>& services, const MessageSource& source,
                       const rdf::ByteWriter& write) {
  if (!write("[")) return false;
  for (size_t i = 0; i < services.size(); ++i) {
    // The service's name as the printer writes it, then its messages.
    v1::Document_Process_Response::Service named;
    named.set_name(std::string(services[i].name));
    std::string head = i ? "," : "";
    if (!google::protobuf::util::MessageToJsonString(named, &head).ok() || !head.ends_with('}')) return false;
    head.pop_back();
    const FindingOrder& findings = services[i].findings;
    if (!findings.empty()) head += head.ends_with('{') ? "\"messages\":[" : ",\"messages\":[";
    if (!write(head)) return false;
    if (findings.empty()) {
      if (!write("}")) return false;
      continue;
    }
    if (!WriteJsonElements<v1::Document_Process_Response::Service>(findings, source, "messages", AddProcessMessage,
                                                                   write) ||
        !write("]}"))
      return false;
  }
  return write("]");
}

}  // namespace kelvane::server
