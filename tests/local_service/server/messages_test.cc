// The messages of the validate and process answers, made and written a batch at a time: the
// bytes the protobuf library writes for the whole answer, whatever the number of messages,
// each message filled from the statement its finding points at.
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "server/messages.h"

namespace kelvane::server::messages_test {
namespace {

namespace v1 = api::v1;

constexpr size_t kLine = 40;  // each statement is stated on a line of its own

// `n` statements, statement i on line i + 1 (an IRI subject, one of two predicates, a literal
// object, in English every fifth, in a named graph every seventh), and one finding about
// each, added from the last to the first (so their messages must be sorted), alternately
// about the predicate and the object; every fiftieth statement has a finding of reading
// the document at its line as well, and one more finding of reading has no place at all.
struct Document {
  explicit Document(size_t n) : text(Lines(n)), lines(text) {
    for (size_t i = 0; i < n; ++i) {
      const size_t at = i * kLine;
      const bool named = i % 7 == 0;
      dataset.Add(
          {rdf::Term::Iri(fmt::format("http://x.test/s{}", i)),
           rdf::Term::Iri(fmt::format("http://schema.org/p{}", i % 2)),
           rdf::Term::Literal(fmt::format("o{}", i), std::string(rdf::kXsdString), i % 5 ? "" : "en"),
           named ? rdf::Term::Iri("http://x.test/g") : rdf::Term::DefaultGraph()},
          {named ? rdf::SourceRange::Of(at + 30, at + 35) : rdf::SourceRange{}, rdf::SourceRange::Of(at, at + 5),
           rdf::SourceRange::Of(at + 10, at + 15), rdf::SourceRange::Of(at + 20, at + 25)});
    }
    auto read = [&](rdf::SourceRange where) {
      rdf::Diagnostic d;
      d.kind = "jsonld/invalid-iri";
      d.severity = rdf::Severity::kWarning;
      d.description = "An IRI that is not one.";
      d.metadata["code"] = "invalid IRI";
      d.range = where;
      findings.Add(std::move(d));
    };
    for (size_t i = 0; i < n; i += 50) read(rdf::SourceRange::Of(i * kLine, i * kLine + 2));
    if (n > 0) read({});
    for (size_t i = n; i-- > 0;) {
      const bool predicate = i % 2 == 0;
      rdf::Diagnostic d;
      d.kind = "vocabulary/unknown-property";
      d.description = fmt::format("Unknown property, of {} kinds.", i % 3);
      d.metadata["term"] = fmt::format("https://schema.org/p{}", i % 2);
      d.links.emplace_back("schema.org", d.metadata["term"]);
      d.range = rdf::SourceRange::Of(i * kLine + (predicate ? 10 : 20), i * kLine + (predicate ? 15 : 25));
      d.statement = rdf::StatementRef{static_cast<uint32_t>(i),
                                      predicate ? rdf::StatementPart::kPredicate : rdf::StatementPart::kObject};
      findings.Add(std::move(d));
    }
  }
  static std::string Lines(size_t n) {
    std::string line(kLine - 1, ' ');
    line += '\n';
    std::string out;
    for (size_t i = 0; i < n; ++i) out += line;
    return out;
  }
  MessageSource Source(bool capture_offsets = true) const { return {findings, dataset, lines, capture_offsets}; }

  std::string text;
  rdf::LineIndex lines;
  rdf::Dataset dataset;
  rdf::FindingList findings;
};

std::string Written(const std::function<bool(const rdf::ByteWriter&)>& write) {
  std::string out;
  EXPECT_TRUE(write([&](std::string_view piece) {
    out.append(piece);
    return true;
  }));
  return out;
}

std::string Json(const google::protobuf::Message& message) {
  std::string out;
  EXPECT_TRUE(google::protobuf::util::MessageToJsonString(message, &out).ok());
  return out;
}

TEST(MessagesTest, ValidateAnswerWrittenInBatchesIsTheWholeAnswer) {
  for (size_t n : {0, 1, 255, 256, 257, 600}) {
    SCOPED_TRACE(n);
    Document doc(n);
    const FindingOrder order = ValidateOrder(doc.findings);
    const std::string json = Written([&](auto& w) { return WriteValidateJson(order, doc.Source(), w); });
    v1::Document_Validate_Response whole;
    ASSERT_TRUE(whole.ParseFromString(Written([&](auto& w) { return WriteValidateProtobuf(order, doc.Source(), w); })));
    ASSERT_EQ(static_cast<size_t>(whole.data_size()), doc.findings.size());
    EXPECT_EQ(json, Json(whole));
    if (n == 0) continue;

    // In document order: a finding of reading before the statement's own at its line, the
    // one without a place last.
    EXPECT_EQ(whole.data(0).info().kind(), "jsonld/invalid-iri");
    EXPECT_EQ(whole.data(0).scope().service().name(), "document");
    EXPECT_EQ(whole.data(0).scope().service().source_offsets(0), "L1C1:L1C3");
    EXPECT_EQ(whole.data(whole.data_size() - 1).info().kind(), "jsonld/invalid-iri");
    EXPECT_EQ(whole.data(whole.data_size() - 1).scope().service().source_offsets_size(), 0);
    // Each statement's finding names it, with its places cut after the part it is about.
    size_t statement = 0;
    for (const auto& m : whole.data()) {
      if (!m.scope().has_graph_statement()) continue;
      SCOPED_TRACE(statement);
      const auto& st = m.scope().graph_statement();
      EXPECT_EQ(st.s().iri(), fmt::format("http://x.test/s{}", statement));
      EXPECT_EQ(st.p().iri(), fmt::format("http://schema.org/p{}", statement % 2));
      EXPECT_EQ(st.o().literal().lexical_form(), fmt::format("o{}", statement));
      EXPECT_EQ(st.o().literal().language_tag().language(), statement % 5 ? "" : "en");
      EXPECT_EQ(st.g().iri(), statement % 7 ? "" : "http://x.test/g");
      ASSERT_EQ(st.source_offsets_size(), 1);
      const auto& where = st.source_offsets(0);
      const std::string line = fmt::format("L{}", statement + 1);
      EXPECT_EQ(where.s(), line + "C1:" + line + "C6");
      EXPECT_EQ(where.p(), line + "C11:" + line + "C16");
      EXPECT_EQ(where.has_o(), statement % 2 == 1);
      EXPECT_EQ(where.has_g(), statement % 7 == 0);
      ++statement;
    }
    EXPECT_EQ(statement, n);
  }
}

TEST(MessagesTest, AFindingsMessageIsItsStatementsAfterTheDatasetGrew) {
  Document doc(300);
  const FindingOrder order = ValidateOrder(doc.findings);
  const std::string before = Written([&](auto& w) { return WriteValidateJson(order, doc.Source(), w); });
  // Past a chunk of the dataset's statements and places, with terms both new and known.
  for (size_t i = 0; i < 20000; ++i)
    doc.dataset.Add(
        {rdf::Term::Iri(fmt::format("http://x.test/s{}", i % 500)), rdf::Term::Iri("http://schema.org/q"),
         rdf::Term::Literal(fmt::format("v{}", i), std::string(rdf::kXsdString)), rdf::Term::DefaultGraph()},
        {{}, rdf::SourceRange::Of(i, i + 1), rdf::SourceRange::Of(i, i + 1), rdf::SourceRange::Of(i, i + 1)});
  EXPECT_EQ(Written([&](auto& w) { return WriteValidateJson(order, doc.Source(), w); }), before);
  // Without places, the statements are still named.
  v1::Document_Validate_Response quiet;
  ASSERT_TRUE(
      quiet.ParseFromString(Written([&](auto& w) { return WriteValidateProtobuf(order, doc.Source(false), w); })));
  EXPECT_EQ(quiet.data(1).scope().graph_statement().s().iri(), "http://x.test/s0");
  EXPECT_EQ(quiet.data(1).scope().graph_statement().source_offsets_size(), 0);
  EXPECT_EQ(quiet.data(0).scope().service().source_offsets_size(), 0);
}

TEST(MessagesTest, ProcessServicesWrittenInBatchesAreTheWholeAnswers) {
  // Findings of reading first (one naming a service still belongs to the document), then
  // the checks' in turn: the vocabulary's, two services' and one named with an empty name.
  rdf::FindingList findings;
  auto add = [&](std::string kind, std::optional<std::string> service, size_t at) {
    rdf::Diagnostic d;
    d.kind = std::move(kind);
    d.description = fmt::format("finding {}", at % 4);
    if (service) d.metadata["service"] = *service;
    if (at % 3) d.range = rdf::SourceRange::Of(at, at + 1);
    findings.Add(std::move(d));
  };
  add("rdf/syntax-error", std::nullopt, 0);
  add("rdf/syntax-error", "google-seo-hints", 1);
  const size_t read = findings.size();
  for (size_t at = 0; at < 1200; ++at) {
    static const std::optional<std::string> kServices[] = {std::nullopt, "google-seo-hints", "yandex-seo-hints",
                                                           "google-seo-hints", ""};
    add("seo/invalid-value", at < 5 || at % 2 ? kServices[at % 5] : kServices[1], at);
  }
  const std::string text = "abc\n";
  const rdf::LineIndex lines(text);
  const rdf::Dataset dataset;
  for (bool offsets : {true, false}) {
    SCOPED_TRACE(offsets);
    const MessageSource source{findings, dataset, lines, offsets};
    const std::vector<ServiceFindings> services = ProcessServices(findings, read);
    v1::Document_Process_Response whole;
    AddServices(services, source, whole);
    ASSERT_EQ(whole.services_size(), 4);
    EXPECT_EQ(whole.services(0).name(), "document");
    EXPECT_EQ(whole.services(1).name(), "google-seo-hints");
    EXPECT_EQ(whole.services(2).name(), "yandex-seo-hints");
    EXPECT_EQ(whole.services(3).name(), "");
    EXPECT_EQ(whole.services(0).messages_size(), 2 + 121);
    EXPECT_EQ(whole.services(0).messages(1).info().kind(), "rdf/syntax-error");
    EXPECT_EQ(whole.services(0).messages(2).info().description(), "finding 0");
    EXPECT_EQ(whole.services(1).messages_size(), 837);
    EXPECT_EQ(whole.services(1).messages(0).source_offsets_size(), offsets ? 1 : 0);
    const std::string json = Written([&](auto& w) { return WriteServicesJson(services, source, w); });
    EXPECT_EQ("{\"services\":" + json + "}", Json(whole));
  }
  // A document without findings still has its service.
  const rdf::FindingList none;
  const std::vector<ServiceFindings> services = ProcessServices(none, 0);
  const MessageSource source{none, dataset, lines, true};
  EXPECT_EQ(Written([&](auto& w) { return WriteServicesJson(services, source, w); }), R"([{"name":"document"}])");
}

}  // namespace
}  // namespace kelvane::server::messages_test
