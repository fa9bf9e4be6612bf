/*
 * Builds synthetic protobuf answers in which every varying field is computed from the loop index,
 * with no randomness or shared state. The same count therefore gives the same content, and a
 * larger count only appends entries, so a caller can measure a small sample and scale the count to
 * a wanted size. Remainders of the index choose the optional parts, which recur at fixed rates.
 */
#include "bench_datasets.h"

#include <fmt/format.h>

namespace kelvane::bench {
namespace {

namespace v1 = kelvane::api::v1;

// Division groups eight consecutive statements under one subject and the remainder picks the
// property, so no subject and property pair repeats. Statement 17 becomes item-2 with property1.
void AddStatement(v1::Document_Process_Response::Dataset::Graph& graph, int i) {
  auto* st = graph.add_statements();
  st->mutable_s()->set_iri(fmt::format("https://www.example.com/products/item-{}", i / 8));
  st->mutable_p()->set_iri(fmt::format("https://schema.org/property{}", i % 8));
  // Every third object is a blank node with its own label. Only literals reach the language test
  // below, so 5 and 10 get a tag but 15 does not.
  if (i % 3 == 0) {
    st->mutable_o()->set_bnode(fmt::format("_:b{}", i));
  } else {
    auto* lit = st->mutable_o()->mutable_literal();
    lit->set_datatype("http://www.w3.org/2001/XMLSchema#string");
    lit->set_lexical_form(fmt::format("Value number {} of the product catalogue", i));
    if (i % 5 == 0) lit->mutable_language_tag()->set_language("en");
  }
  auto* off = st->add_source_offsets();
  off->set_s(fmt::format("L{}C5:L{}C40", i, i));
  off->set_p(fmt::format("L{}C7", i + 1));
  off->set_o(fmt::format("L{}C12:L{}C80", i + 1, i + 2));
  if (i % 50 == 0) {
    auto* info = st->add_messages()->mutable_info();
    info->set_kind("schema.org");
    info->set_severity(v1::Shared::MessageInfo::SeverityEnum::WARNING);
    info->set_description("The property is not recognised by the vocabulary");
    (*info->mutable_metadata())["vocabulary"] = "https://schema.org";
    (*info->mutable_metadata())["property"] = fmt::format("property{}", i % 8);
  }
}

}  // namespace

v1::Document_Process_Response MakeDataset(int statements) {
  v1::Document_Process_Response r;
  r.mutable_source()->set_content_digest("sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  r.mutable_source()->set_content_length(123456);
  r.mutable_source()->set_content_type("text/html");
  auto* svc = r.add_services();
  svc->set_name("jsonld");
  (*svc->mutable_metadata())["version"] = "1.1";
  auto* graphs = r.mutable_dataset();
  auto* def = graphs->add_graphs();
  auto* named = graphs->add_graphs();
  named->mutable_g()->set_iri("https://www.example.com/graph");
  // A zero or negative count leaves both graphs present but empty. Otherwise each full group of
  // eight puts properties 0 and 4 in the named graph and the other six in the unnamed one.
  for (int i = 0; i < statements; ++i) AddStatement(i % 4 == 0 ? *named : *def, i);
  return r;
}

v1::Document_Validate_Response MakeValidateAnswer(int count) {
  v1::Document_Validate_Response r;
  for (int i = 0; i < count; ++i) {
    auto* m = r.add_data();
    auto* info = m->mutable_info();
    info->set_kind(fmt::format("schema.org/{}", i % 3 == 0 ? "unknown-property" : "expected-type"));
    // Cycles through 1 to 5 and never gives 0: message 4 gets 5, message 5 gets 1 again.
    info->set_severity(static_cast<v1::Shared::MessageInfo::SeverityEnum::Value>(1 + i % 5));
    info->set_description(fmt::format("The property startDate of item {} expects a Date or a DateTime value in ISO 8601 form", i));
    (*info->mutable_metadata())["property"] = "https://schema.org/startDate";
    (*info->mutable_metadata())["expected"] = "https://schema.org/Date";
    (*info->mutable_metadata())["found"] = "next Tuesday";
    if (i % 2 == 0) {
      auto* link = info->add_links();
      link->set_description("The startDate property");
      link->set_url("https://schema.org/startDate");
    }
    auto* scope = m->mutable_scope();
    // Links go to even indexes, so resource messages (8, 18) always carry one and service messages
    // (9, 19) never do.
    if (i % 10 == 9) {
      auto* service = scope->mutable_service();
      service->set_name("google-seo-hints");
      service->add_source_offsets(fmt::format("L{}C3", i + 1));
    } else if (i % 10 == 8) {
      auto* resource = scope->mutable_graph_resource();
      resource->mutable_s()->set_iri(fmt::format("https://www.example.com/events/{}", i));
    } else {
      auto* st = scope->mutable_graph_statement();
      st->mutable_s()->set_iri(fmt::format("https://www.example.com/events/{}", i));
      st->mutable_p()->set_iri("https://schema.org/startDate");
      auto* lit = st->mutable_o()->mutable_literal();
      lit->set_datatype("http://www.w3.org/2001/XMLSchema#string");
      lit->set_lexical_form("next Tuesday");
      auto* off = st->add_source_offsets();
      off->set_s(fmt::format("L{}C5:L{}C40", i + 1, i + 1));
      off->set_p(fmt::format("L{}C7", i + 2));
      off->set_o(fmt::format("L{}C12:L{}C30", i + 2, i + 2));
    }
  }
  return r;
}

}  // namespace kelvane::bench
