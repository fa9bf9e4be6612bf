// The vocabulary's start-up cost (parsing the compiled-in schema.org data; goal < 20 ms) and
// the checks over a page's worth of data: 10,000 items, as a 5 MB page of JSON-LD nodes
// gives them (goal: the whole validation < 0.5 s, of which these checks are a part).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vocab/schema_org_data.h"
#include "vocab/seo_checks.h"
#include "vocab/triples.h"
#include "vocab/vocabulary.h"

namespace {

using namespace kelvane::vocab;

void BM_VocabularyLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto v = Vocabulary::Parse(SchemaOrgData());
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VocabularyLoad)->Unit(benchmark::kMillisecond);

std::vector<Triple> EventTriples(size_t items) {
  std::vector<Triple> out;
  auto add = [&](const std::string& s, std::string_view p, ValueKind kind, std::string value) {
    Triple& t = out.emplace_back();
    t.subject = s;
    t.property = p == "a" ? std::string(kRdfTypeIri) : "https://schema.org/" + std::string(p);
    t.value.kind = kind;
    t.value.text = std::move(value);
    uint32_t at = static_cast<uint32_t>(out.size() * 50);
    t.subject_span = {at, at + 40, true};
    t.property_span = t.value.span = t.subject_span;
  };
  for (size_t i = 0; i < items; ++i) {
    std::string e = "e" + std::to_string(i), o = "o" + std::to_string(i), pl = "p" + std::to_string(i);
    add(e, "a", ValueKind::kIri, "https://schema.org/Event");
    add(e, "name", ValueKind::kLiteral, "Concert number " + std::to_string(i));
    add(e, "startDate", ValueKind::kLiteral, i % 10 ? "2025-06-01T19:30" : "2025-02-30");
    add(e, "endDate", ValueKind::kLiteral, "2025-06-01T22:00");
    add(e, "eventStatus", ValueKind::kIri, "https://schema.org/EventScheduled");
    add(e, i % 7 ? "location" : "locaton", ValueKind::kBlank, pl);
    add(pl, "a", ValueKind::kIri, "https://schema.org/Place");
    add(pl, "name", ValueKind::kLiteral, "Town hall");
    add(e, "offers", ValueKind::kBlank, o);
    add(o, "a", ValueKind::kIri, "https://schema.org/Offer");
    add(o, "price", ValueKind::kLiteral, "12.50");
    add(o, "priceCurrency", ValueKind::kLiteral, "EUR");
    add(o, "url", ValueKind::kIri, "https://example.org/tickets/" + std::to_string(i));
  }
  return out;
}

void BM_Validate10kItems(benchmark::State& state) {
  const Vocabulary& v = Vocabulary::SchemaOrg();
  const std::vector<Triple> triples = EventTriples(10000);
  const std::vector<std::string> services{"service/google-seo-hints"};
  size_t findings = 0;
  for (auto _ : state) {
    Input input = BuildInput(triples);
    findings = Validate(input, services, v).size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["statements"] = static_cast<double>(triples.size());
}
BENCHMARK(BM_Validate10kItems)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
