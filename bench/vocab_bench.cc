// Validation inside the local service, on a generated 5 MB HTML page whose JSON-LD blocks hold
// 10,000 nodes with a realistic share of mistakes (goal: under 0.5 s), and the vocabulary's
// start-up cost, parsing the compiled-in schema.org data (goal: under 20 ms).
//
// BM_ValidatePage does what the validate route does after the upload is read: the document
// service's Validate (page parse, JSON-LD to RDF, Microdata and RDFa, the vocabulary checks
// and the rich-result hints of one service, the answer message) and the JSON answer.
// BM_ReadPage and BM_Checks time two of its parts alone: reading the page, and the checks on
// its statements (goal: under 100 ms), BM_VocabularyChecks the vocabulary's share of them, so
// that the rich-result features' share shows; BM_MillionListItems a trail of a million crumbs.
//
//   vocab_bench --write-page=FILE   writes the page and exits (bench/vocab.sh posts it to
//                                   the real service).
#include <benchmark/benchmark.h>
#include <google/protobuf/util/json_util.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "extract/document.h"
#include "server/catalogue.h"
#include "server/document_service.h"
#include "server/memory.h"
#include "rdf/dataset.h"
#include "vocab/schema_org_data.h"
#include "vocab/validate.h"
#include "vocab/vocabulary.h"

namespace {

using namespace kelvane;

constexpr size_t kEvents = 2040;  // five nodes each: Event, Place, PostalAddress, Offer, Person

// One listing entry: an article for the eye and a JSON-LD block for the machines. About one
// event in three carries a vocabulary mistake; hints follow from what is left out.
std::string Entry(size_t i) {
  const bool bad_date = i % 10 == 3;        // 2025-02-30 is no date
  const bool typo = i % 7 == 5;             // "locaton": unknown, and the required location is missing
  const bool bad_member = i % 13 == 2;      // "InStok" is no ItemAvailability member
  const bool no_offer = i % 11 == 4;        // a recommended property left out
  const bool outside_domain = i % 17 == 6;  // "price" on the Event itself
  const bool bad_duration = i % 19 == 8;    // PT1H30 lacks a designator
  const unsigned day = 1 + i % 28, hour = 10 + i % 11;
  std::string out = fmt::format(
      "<article class=\"event\" id=\"e{0}\">\n"
      "  <h2>Concert {0}: the Springfield Chamber Orchestra plays Haydn and Mozart</h2>\n"
      "  <p>An evening of string quartets and a symphony in the town hall, with an introduction by the\n"
      "  conductor half an hour before the start. Doors open at {2}:30; seats are not numbered.</p>\n"
      "  <ul class=\"programme\">\n"
      "    <li>Joseph Haydn: String Quartet in C major, Op. 76 No. 3, \"Emperor\"</li>\n"
      "    <li>Wolfgang Amadeus Mozart: String Quartet No. 19 in C major, K. 465, \"Dissonance\"</li>\n"
      "    <li>Interval, with drinks in the foyer and a short talk about the instruments</li>\n"
      "    <li>Ludwig van Beethoven: Romance for violin and orchestra No. 2 in F major, Op. 50</li>\n"
      "    <li>Wolfgang Amadeus Mozart: Symphony No. 40 in G minor, K. 550</li>\n"
      "  </ul>\n"
      "  <p class=\"tickets\">Tickets at the box office and online; concessions for students and children\n"
      "  under twelve. The hall is step-free; hearing loops are fitted in rows A to F. Latecomers are\n"
      "  admitted between movements only; the concert ends at about half past nine.</p>\n"
      "  <script type=\"application/ld+json\">\n"
      "  {{\n"
      "    \"@context\": \"https://schema.org\",\n"
      "    \"@type\": \"Event\",\n"
      "    \"@id\": \"https://springfield.example/events/{0}#event\",\n"
      "    \"name\": \"Concert {0}: the Springfield Chamber Orchestra\",\n"
      "    \"description\": \"String quartets and a symphony by Haydn and Mozart, played by the Springfield "
      "Chamber Orchestra in the great hall of the town hall, with an introduction by the conductor.\",\n"
      "    \"startDate\": \"{1}\",\n"
      "    \"endDate\": \"2025-06-{3:02}T{4}:00\",\n"
      "    \"duration\": \"{5}\",\n"
      "    \"eventStatus\": \"https://schema.org/EventScheduled\",\n"
      "    \"eventAttendanceMode\": \"https://schema.org/OfflineEventAttendanceMode\",\n"
      "    \"image\": \"https://springfield.example/images/concert-{0}.jpg\",\n",
      i, bad_date ? std::string("2025-02-30") : fmt::format("2025-06-{:02}T{}:00", day, hour), hour - 1, day,
      hour + 2, bad_duration ? "PT1H30" : "PT2H");
  if (outside_domain) out += "    \"price\": \"25.00\",\n";
  out += fmt::format(
      "    \"{1}\": {{\n"
      "      \"@type\": \"Place\",\n"
      "      \"name\": \"Springfield Town Hall\",\n"
      "      \"address\": {{\n"
      "        \"@type\": \"PostalAddress\",\n"
      "        \"streetAddress\": \"{0} Market Street\",\n"
      "        \"addressLocality\": \"Springfield\",\n"
      "        \"postalCode\": \"{2:05}\",\n"
      "        \"addressCountry\": \"US\"\n"
      "      }}\n"
      "    }},\n",
      1 + i % 300, typo ? "locaton" : "location", 10000 + i % 90000);
  if (!no_offer)
    out += fmt::format(
        "    \"offers\": {{\n"
        "      \"@type\": \"Offer\",\n"
        "      \"price\": \"{1}.50\",\n"
        "      \"priceCurrency\": \"USD\",\n"
        "      \"availability\": \"https://schema.org/{2}\",\n"
        "      \"validFrom\": \"2025-05-01T09:00\",\n"
        "      \"url\": \"https://springfield.example/tickets/{0}\"\n"
        "    }},\n",
        i, 10 + i % 40, bad_member ? "InStok" : "InStock");
  else
    out += fmt::format("    \"url\": \"https://springfield.example/events/{}\",\n", i);
  out += fmt::format(
      "    \"organizer\": \"https://springfield.example/orchestra\",\n"
      "    \"performer\": {{\"@type\": \"Person\", \"name\": \"Alex Doe {0}\", \"url\": \"https://springfield.example/people/{0}\"}}\n"
      "  }}\n"
      "  </script>\n"
      "</article>\n",
      i);
  return out;
}

const std::string& Page() {
  static const std::string page = [] {
    std::string p =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">\n"
        "  <title>Concerts in Springfield</title>\n</head>\n<body>\n<h1>Concerts in Springfield</h1>\n";
    for (size_t i = 0; i < kEvents; ++i) p += Entry(i);
    p += "</body>\n</html>\n";
    return p;
  }();
  return page;
}

server::DocumentForm Form() {
  server::DocumentForm form;
  form.has_source_file = true;
  form.source_file = Page();
  form.file_name = "concerts.html";
  form.file_content_type = "text/html";
  form.services = {"google-seo-hints"};
  return form;
}

void BM_VocabularyLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto v = vocab::Vocabulary::Parse(vocab::SchemaOrgData());
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_VocabularyLoad)->Unit(benchmark::kMillisecond);

void BM_ValidatePage(benchmark::State& state) {
  server::DocumentService documents(server::Catalogue::Builtin(), server::ContextLoading{});
  const server::DocumentForm form = Form();
  (void)vocab::Vocabulary::SchemaOrg();  // loaded once at start-up, measured above
  std::string json;
  for (auto _ : state) {
    auto answer = documents.Validate(form, false);
    if (!answer) {
      state.SkipWithError(answer.error().message.c_str());
      return;
    }
    json = answer->Text().value_or("");
    benchmark::DoNotOptimize(json.data());
  }
  api::v1::Document_Validate_Response response;
  if (!google::protobuf::util::JsonStringToMessage(json, &response).ok()) {
    state.SkipWithError("the answer is not the JSON of a validate answer");
    return;
  }
  const size_t messages = static_cast<size_t>(response.data_size()), bytes = json.size();
  state.counters["page_MB"] = static_cast<double>(Page().size()) / 1e6;
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ValidatePage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reading the page alone: the HTML parse, its JSON-LD blocks to RDF, Microdata and RDFa.
void BM_ReadPage(benchmark::State& state) {
  extract::ExtractOptions options;
  size_t statements = 0;
  for (auto _ : state) {
    extract::Extraction extraction;
    extract::Extract(Page(), extract::Format::kHtml, options, extraction);
    statements = extraction.dataset.size();
    benchmark::DoNotOptimize(statements);
  }
  state.counters["statements"] = static_cast<double>(statements);
}
BENCHMARK(BM_ReadPage)->Unit(benchmark::kMillisecond);

void BM_Checks(benchmark::State& state) {
  extract::ExtractOptions options;
  extract::Extraction extraction;
  extract::Extract(Page(), extract::Format::kHtml, options, extraction);
  const std::vector<std::string> services{"google-seo-hints"};
  (void)vocab::Vocabulary::SchemaOrg();
  size_t findings = 0;
  for (auto _ : state) {
    findings = vocab::Validate(extraction.dataset, services).size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["statements"] = static_cast<double>(extraction.dataset.size());
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_Checks)->Unit(benchmark::kMillisecond);

// The vocabulary checks alone: BM_Checks less this is what the rich-result features cost.
void BM_VocabularyChecks(benchmark::State& state) {
  extract::ExtractOptions options;
  extract::Extraction extraction;
  extract::Extract(Page(), extract::Format::kHtml, options, extraction);
  (void)vocab::Vocabulary::SchemaOrg();
  for (auto _ : state) benchmark::DoNotOptimize(vocab::Validate(extraction.dataset, {}).size());
}
BENCHMARK(BM_VocabularyChecks)->Unit(benchmark::kMillisecond);

// A breadcrumb trail of a million ListItems, each lacking its name: the features' walks stay
// linear in the statements.
void BM_MillionListItems(benchmark::State& state) {
  rdf::Dataset list;
  const rdf::Term type = rdf::Term::Iri(std::string(rdf::kRdfType));
  const auto schema = [](std::string_view name) { return rdf::Term::Iri("https://schema.org/" + std::string(name)); };
  const rdf::Term trail = rdf::Term::Blank("trail"), graph = rdf::Term::DefaultGraph();
  list.Add({trail, type, schema("BreadcrumbList"), graph});
  for (size_t i = 1; i <= 1000000; ++i) {
    const rdf::Term item = rdf::Term::Blank(fmt::format("i{}", i));
    list.Add({trail, schema("itemListElement"), item, graph});
    list.Add({item, type, schema("ListItem"), graph});
    list.Add({item, schema("position"), rdf::Term::Literal(std::to_string(i), std::string(rdf::kXsdInteger)), graph});
    list.Add({item, schema("item"), rdf::Term::Iri(fmt::format("https://shop.example/{}", i)), graph});
  }
  const std::vector<std::string> services{"google-seo-hints"};
  (void)vocab::Vocabulary::SchemaOrg();
  size_t findings = 0;
  for (auto _ : state) {
    findings = vocab::Validate(list, services).size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_MillionListItems)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write-page=", 13) == 0) {
      std::ofstream(argv[i] + 13, std::ios::binary) << Page();
      return 0;
    }
  }
  server::KeepFreedMemory(1, size_t{512} << 20);  // as the service keeps it for one worker
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
