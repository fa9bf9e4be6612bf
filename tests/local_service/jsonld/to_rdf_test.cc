// JSON-LD to RDF: the table of documents and their canonical N-Quads (checked against the
// reference processor by oracle.mjs), statement offsets, and the errors of bad documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include <fmt/core.h>

#include "jsonld/context_loader.h"
#include "jsonld/json.h"
#include "jsonld/to_rdf.h"
#include "rdf/cancellation.h"
#include "rdf/canonicalize.h"
#include "rdf/nquads.h"
#include "testutil/build_paths.h"

namespace kelvane::jsonld {
namespace {

nlohmann::json ReadJson(const std::string& name) {
  std::ifstream in(std::string(testutil::kSourceDir) + "/tests/local_service/jsonld/testdata/" + name);
  return nlohmann::json::parse(in);
}

struct Converted {
  rdf::Dataset dataset;
  rdf::Diagnostics diagnostics;
};

void Convert(std::string_view text, Converted& out, const std::string& base = "") {
  auto doc = JsonDocument::Parse(text);
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  ToRdfOptions options;
  options.base = base;
  rdf::BlankNodeIssuer blanks;
  ToRdf(*doc, options, blanks, out.dataset, out.diagnostics);
}

TEST(ToRdfTest, TableOfDocuments) {
  nlohmann::json cases = ReadJson("to_rdf_cases.json");
  nlohmann::json expected = ReadJson("to_rdf_expected.json");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::string name = c["name"];
    SCOPED_TRACE(name);
    std::string text = c["input"].dump();
    Converted got;
    Convert(text, got, c.value("base", ""));
    auto nquads = rdf::CanonicalNQuads(got.dataset);
    ASSERT_TRUE(nquads.has_value()) << nquads.error().message();
    EXPECT_EQ(*nquads, expected.at(name).get<std::string>());
  }
}

// The export writes N-Triples and N-Quads while converting, each statement once; it must give
// the very bytes of the dataset's writers, whatever repeats where.
TEST(ToRdfTest, StreamedLinesMatchTheDataset) {
  std::vector<std::pair<std::string, std::string>> docs;
  for (const auto& c : ReadJson("to_rdf_cases.json")) docs.emplace_back(c["input"].dump(), c.value("base", ""));
  const std::string v = R"("@context": {"@vocab": "http://v.test/"})";
  for (std::string doc : {
           // The same value twice in a node without an identifier, and in a list.
           R"({V, "@id": "http://e.test/a", "p": {"n": ["x", "x", {"@value": "x"}]}, "l": {"@list": ["y", "y"]}})",
           // A subject stated in two top-level items, and again after others (its run interrupted).
           R"({V, "@graph": [{"@id": "http://e.test/a", "n": "x", "m": {"@id": "http://e.test/b", "n": "x"}, "k": "z"},
                             {"@id": "http://e.test/b", "n": "x"}, {"@id": "http://e.test/a", "n": "x", "k": "w"}]})",
           // A blank node's reverse statement that equals the statement linking it to its parent.
           R"({V, "@id": "http://e.test/a", "p": {"n": 1, "@reverse": {"p": {"@id": "http://e.test/a"}}}})",
           // One statement in two graphs (N-Triples keeps it once), and in a graph named by a blank node.
           R"({V, "@graph": [{"@id": "http://e.test/g", "@graph": {"@id": "http://e.test/a", "n": "x"}},
                             {"@id": "http://e.test/a", "n": "x"},
                             {"q": 1, "@graph": [{"@id": "http://e.test/a", "n": "x"}, {"@id": "http://e.test/a", "n": "x"}]}]})",
           // Blank node identifiers named by the document, shared between top-level items.
           R"([{V, "@id": "_:s", "n": "x"}, {V, "@id": "_:s", "n": "x", "m": {"@id": "_:s"}}, {V, "@id": "_:s", "m": {"@id": "_:s"}}])",
       }) {
    for (size_t at; (at = doc.find("{V,")) != std::string::npos;) doc.replace(at + 1, 1, v);
    docs.emplace_back(doc, "");
  }
  for (const auto& [text, base] : docs) {
    SCOPED_TRACE(text);
    Converted got;
    Convert(text, got, base);
    auto doc = JsonDocument::Parse(text);
    ASSERT_TRUE(doc.has_value());
    for (bool nquads : {true, false}) {
      std::string streamed;
      EXPECT_TRUE(StreamNQuads(*doc, base, nquads, [&](std::string_view bytes) {
        streamed.append(bytes);
        return true;
      }));
      EXPECT_EQ(streamed, nquads ? rdf::WriteNQuads(got.dataset) : rdf::WriteNTriples(got.dataset));
    }
  }
}

TEST(ToRdfTest, StreamedLinesStopWhenRefused) {
  std::string text = R"({"@context": {"@vocab": "http://v.test/"}, "@graph": [)";
  // Some 900 KB of lines: several of the writer's pieces.
  for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + std::string(R"({"@id": "http://e.test/)") + std::to_string(i) + R"(", "n": "x"})";
  text += "]}";
  auto doc = JsonDocument::Parse(text);
  ASSERT_TRUE(doc.has_value());
  int calls = 0;
  EXPECT_FALSE(StreamNQuads(*doc, "", false, [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);  // nothing is handed over once a piece was refused
}

TEST(ToRdfTest, StatementOffsetsPointIntoTheText) {
  const std::string text =
      "{\n"
      "  \"@context\": {\"@vocab\": \"http://v.test/\"},\n"
      "  \"@id\": \"http://e.test/a\",\n"
      "  \"@type\": \"Thing\",\n"
      "  \"name\": \"A\",\n"
      "  \"part\": {\"n\": [1, 2]}\n"
      "}";
  Converted got;
  Convert(text, got);
  rdf::LineIndex lines(text);
  std::map<std::string, std::string> where;  // "p o" -> "s p o" offsets
  for (size_t i = 0; i < got.dataset.size(); ++i) {
    ASSERT_EQ(got.dataset.offsets(i).size(), 1u);
    const auto& o = got.dataset.offsets(i).front();
    const rdf::QuadView q = got.dataset.quad(i);
    where[std::string(q.p.value) + " " + std::string(q.o.value)] =
        lines.Format(o.s) + " " + lines.Format(o.p) + " " + lines.Format(o.o);
  }
  EXPECT_EQ(where[std::string(rdf::kRdfType) + " http://v.test/Thing"], "L1C1:L7C2 L4C3:L4C10 L4C12:L4C19");
  EXPECT_EQ(where["http://v.test/name A"], "L1C1:L7C2 L5C3:L5C9 L5C11:L5C14");
  EXPECT_EQ(where["http://v.test/n 2"], "L6C11:L6C24 L6C12:L6C15 L6C21:L6C22");
  EXPECT_FALSE(got.dataset.offsets(0).front().g.valid);
}

TEST(ToRdfTest, ErrorsOfBadDocuments) {
  struct Case {
    std::string name, doc, kind;
    std::string at;  // the offending text
    size_t statements;  // what is still converted
  };
  const std::vector<Case> cases = {
      {"@id not a string", R"({"@context":{"@vocab":"http://v.test/"},"@id":1,"n":"x"})", "jsonld/invalid-id-value", "1", 0},
      {"@type not a string", R"({"@context":{"@vocab":"http://v.test/"},"@id":"http://e.test/a","@type":[7],"n":"x"})",
       "jsonld/invalid-type-value", "7", 1},
      {"value with type and language",
       R"({"@context":{"@vocab":"http://v.test/"},"@id":"http://e.test/a","v":{"@value":"x","@type":"http://t.test/","@language":"en"}})",
       "jsonld/invalid-value-object", R"({"@value":"x","@type":"http://t.test/","@language":"en"})", 0},
      {"value object with an object value",
       R"({"@context":{"@vocab":"http://v.test/"},"@id":"http://e.test/a","v":{"@value":{"a":1}}})",
       "jsonld/invalid-value-object-value", R"({"a":1})", 0},
      {"typed value with a non-IRI type",
       R"({"@context":{},"@id":"http://e.test/a","http://v.test/v":{"@value":"x","@type":"not an iri"}})",
       "jsonld/invalid-typed-value", R"("not an iri")", 0},
      {"remote context", R"({"@context":"https://ctx.test/c.jsonld","@id":"http://e.test/a","http://v.test/v":"x"})",
       "jsonld/loading-remote-context-failed", R"("https://ctx.test/c.jsonld")", 0},
      {"context that refers to itself", R"({"@context":{"a":"b:x","b":"a:y"},"@id":"http://e.test/a","a":"x"})",
       "jsonld/cyclic-iri-mapping", R"("b:x")", 0},
      {"term defined by itself", R"({"@context":{"t":{"@id":"t:x"}},"@id":"http://e.test/a","t":"x"})",
       "jsonld/cyclic-iri-mapping", R"({"@id":"t:x"})", 0},
      {"context not an object", R"({"@context":5,"@id":"http://e.test/a"})", "jsonld/invalid-local-context", "5", 0},
      {"keyword redefinition", R"({"@context":{"@id":"http://v.test/id"},"@id":"http://e.test/a"})",
       "jsonld/keyword-redefinition", R"("http://v.test/id")", 0},
      {"relative IRI without a base", R"({"@context":{"@vocab":"http://v.test/"},"@id":"rel","n":"x"})",
       "jsonld/relative-iri", R"("rel")", 0},
      {"term the context does not define", R"({"@context":{},"@id":"http://e.test/a","name":"x"})",
       "jsonld/undefined-term", R"("name")", 0},
      // Each term a compact IRI on the next: defining the first needs them all, one inside the other.
      {"terms that need each other 300 deep",
       [] {
         std::string ctx;
         for (int i = 0; i < 300; ++i) ctx += fmt::format(R"("t{}":"t{}:x",)", i, i + 1);
         return R"({"@context":{)" + ctx + R"("t300":"http://v.test/"},"@id":"http://e.test/a","t0":"x"})";
       }(),
       "jsonld/context-overflow", R"("t257:x")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted got;
    Convert(c.doc, got);
    ASSERT_FALSE(got.diagnostics.empty());
    const rdf::Diagnostic& d = got.diagnostics.front();
    EXPECT_EQ(d.kind, c.kind);
    ASSERT_TRUE(d.range.valid);
    EXPECT_EQ(c.doc.substr(d.range.begin, d.range.end - d.range.begin), c.at);
    EXPECT_EQ(got.dataset.size(), c.statements);
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(d.description[0])) || d.description[0] == '"') << d.description;
  }
}

// Remote contexts from a loader: one that includes itself is refused, and so is a document
// that loads too many; a scoped context may name the context it is defined in.
TEST(ToRdfTest, RemoteContextsAreBounded) {
  class Loader : public ContextLoader {
   public:
    std::expected<std::shared_ptr<const JsonDocument>, std::string> Load(const std::string& iri) const override {
      std::string text;
      if (iri == "http://c.test/a") text = R"({"@context": ["http://c.test/b", {"x": "http://v.test/x"}]})";
      else if (iri == "http://c.test/b") text = R"({"@context": "http://c.test/a"})";
      else if (iri == "http://c.test/self")
        text = R"({"@context": {"@vocab": "http://v.test/", "n": {"@context": "http://c.test/self"}}})";
      else text = R"({"@context": {}})";  // http://c.test/0 ... 40
      texts_.push_back(std::make_unique<std::string>(std::move(text)));
      auto doc = JsonDocument::Parse(*texts_.back());
      if (!doc) return std::unexpected(std::string("not JSON"));
      return std::make_shared<const JsonDocument>(std::move(*doc));
    }
    mutable std::vector<std::unique_ptr<std::string>> texts_;
  } loader;
  std::string many = R"({"@context": [)";
  for (int i = 0; i < 33; ++i) many += (i ? "," : "") + std::string("\"http://c.test/") + std::to_string(i) + "\"";
  many += R"(], "@id": "http://e.test/a", "http://v.test/p": 1})";
  struct Case {
    std::string name, doc, code;  // empty code: no error, one statement
  };
  const std::vector<Case> cases = {
      {"a cycle", R"({"@context": "http://c.test/a", "@id": "http://e.test/a", "x": 1})",
       "recursive context inclusion"},
      {"33 contexts", many, "context overflow"},
      {"a scoped context naming its own", R"({"@context": "http://c.test/self", "n": {"m": 1}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = JsonDocument::Parse(c.doc);
    ASSERT_TRUE(doc.has_value());
    ToRdfOptions options;
    options.jsonld.loader = &loader;
    Converted got;
    rdf::BlankNodeIssuer blanks;
    ToRdf(*doc, options, blanks, got.dataset, got.diagnostics);
    if (c.code.empty()) {
      EXPECT_TRUE(got.diagnostics.empty()) << got.diagnostics[0].description;
      EXPECT_EQ(got.dataset.size(), 2u);
      continue;
    }
    ASSERT_FALSE(got.diagnostics.empty());
    EXPECT_EQ(got.diagnostics[0].metadata.at("code"), c.code) << got.diagnostics[0].description;
  }
}

// Named graphs looked for without converting: never missed, and the usual form (a root of
// "@context" and "@graph") is known to have none.
TEST(ToRdfTest, NamedGraphsSeenFromTheText) {
  struct Case {
    std::string name, doc;
    bool may;
  };
  const std::vector<Case> cases = {
      {"no @graph", R"({"@id": "http://e.test/a", "http://v.test/p": 1})", false},
      {"a root @graph", R"({"@context": "https://schema.org", "@graph": [{"@id": "http://e.test/a", "name": "A"}]})",
       false},
      {"a root @graph beside @id",
       R"({"@id": "http://e.test/g", "@graph": {"@id": "http://e.test/a", "http://v.test/p": 1}})", true},
      {"a nested @graph", R"({"http://v.test/p": {"@graph": {"@id": "http://e.test/a", "http://v.test/q": 1}}})", true},
      {"a graph container",
       R"({"@context": {"g": {"@id": "http://v.test/g", "@container": "@graph"}}, "@graph": [{"g": {"@id": "x"}}]})",
       true},
      {"a remote context", R"({"@context": "http://c.test/c", "http://v.test/p": 1})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = JsonDocument::Parse(c.doc);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(MayHaveNamedGraphs(*doc), c.may);
    if (!c.may) {
      EXPECT_FALSE(HasNamedGraphs(*doc, ""));
    }
  }
}

TEST(ToRdfTest, DeepNodesAreCutWithOneMessage) {
  std::string doc = R"({"@context":{"@vocab":"http://v.test/"},"@id":"http://e.test/a")";
  for (int i = 0; i < 300; ++i) doc += R"(,"n":{"m":"x")";
  for (int i = 0; i < 300; ++i) doc += "}";
  doc += "}";
  Converted got;
  Convert(doc, got);
  ASSERT_EQ(got.diagnostics.size(), 1u);
  EXPECT_EQ(got.diagnostics[0].kind, "jsonld/too-deep");
  EXPECT_GT(got.dataset.size(), 200u);
}

// A large local context finds its entries through an index, a small one by a scan: both
// take the last of a term defined twice, and their own entries over those they import.
TEST(ToRdfTest, LargeAndSmallContextsDefineTermsAlike) {
  class Loader : public ContextLoader {
   public:
    std::expected<std::shared_ptr<const JsonDocument>, std::string> Load(const std::string&) const override {
      auto doc = JsonDocument::Parse(
          R"({"@context": {"own": "http://v.test/imported", "imported": "http://v.test/imported"}})");
      if (!doc) return std::unexpected(std::string("not JSON"));
      return std::make_shared<const JsonDocument>(std::move(*doc));
    }
  } loader;
  for (int fillers : {0, 40}) {
    SCOPED_TRACE(fillers);
    std::string ctx = R"("@import": "http://c.test/i", "twice": "http://v.test/first",)";
    for (int i = 0; i < fillers; ++i) ctx += fmt::format(R"("f{}": "http://v.test/f{}",)", i, i);
    ctx += R"("twice": "http://v.test/last", "own": "http://v.test/own")";
    const std::string text =
        R"({"@context": {)" + ctx + R"(}, "@id": "http://e.test/a", "twice": 1, "own": 2, "imported": 3})";
    auto doc = JsonDocument::Parse(text);
    ASSERT_TRUE(doc.has_value());
    ToRdfOptions options;
    options.jsonld.loader = &loader;
    Converted got;
    rdf::BlankNodeIssuer blanks;
    EXPECT_TRUE(ToRdf(*doc, options, blanks, got.dataset, got.diagnostics));
    EXPECT_TRUE(got.diagnostics.empty()) << got.diagnostics[0].description;
    EXPECT_EQ(rdf::WriteNTriples(got.dataset),
              "<http://e.test/a> <http://v.test/last> \"1\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
              "<http://e.test/a> <http://v.test/own> \"2\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
              "<http://e.test/a> <http://v.test/imported> \"3\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n");
  }
}

// `nodes` node objects of three statements each, in one "@graph".
std::string ManyNodes(int nodes) {
  std::string text = R"({"@context": {"@vocab": "http://v.test/"}, "@graph": [)";
  for (int i = 0; i < nodes; ++i)
    text += fmt::format(R"({}{{"@id": "http://e.test/{}", "name": "Node {}", "part": {{"rank": {}}}}})", i ? "," : "",
                        i, i, i);
  return text + "]}";
}

// A sink that asks its request to stop once it has taken `after` statements.
struct StoppingSink : rdf::QuadSink {
  StoppingSink(std::atomic<bool>& flag, size_t stop_after) : stop(flag), after(stop_after) {}
  void AddTerms(const rdf::Term&, const rdf::Term&, const rdf::Term&, const rdf::Term&,
                const rdf::StatementOffsets&) override {
    if (++taken == after) stop = true;
  }
  std::atomic<bool>& stop;
  size_t after, taken = 0;
};

// A stop of the request (its client has gone, its time ran out) ends each long step of
// reading a JSON-LD document within a few thousand values, and the step says so rather
// than pass for the whole: the parse, a large context, the conversion and the streamed lines.
TEST(JsonLdStopTest, EachLongStepEndsSoonAndSaysSo) {
  constexpr int kNodes = 20000;  // 60,000 statements
  const std::string nodes = ManyNodes(kNodes);
  std::string big_context = R"({"@context": {)";
  for (int i = 0; i < 20000; ++i) big_context += fmt::format(R"("t{}": "http://v.test/t{}",)", i, i);
  big_context += R"("@vocab": "http://v.test/"}, "@id": "http://e.test/a", "t1": 1})";
  struct Step {
    std::string name, text;
    size_t stop_after;  // statements taken before the stop; 0: stopped from the start
    // Runs the step on the parsed text: whether it says it did the whole, and the statements it gave.
    std::function<bool(const JsonDocument&, StoppingSink&)> run;
    size_t whole;  // the statements of the whole
  };
  auto convert = [](const JsonDocument& doc, StoppingSink& sink) {
    rdf::BlankNodeIssuer blanks;
    rdf::Diagnostics diagnostics;
    bool whole = ToRdf(doc, ToRdfOptions{}, blanks, sink, diagnostics);
    EXPECT_TRUE(diagnostics.empty()) << diagnostics[0].description;  // a stop is no fault of the document
    return whole;
  };
  auto stream = [](const JsonDocument& doc, StoppingSink& sink) {
    return StreamNQuads(doc, "", true, [&](std::string_view lines) {
      sink.taken += static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
      return true;
    });
  };
  const std::vector<Step> steps = {
      {"the conversion", nodes, 100, convert, 3 * kNodes},
      {"a context of 20,000 terms", big_context, 0, convert, 1},
      {"the streamed lines", nodes, 0, stream, 3 * kNodes},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto doc = JsonDocument::Parse(step.text);
    ASSERT_TRUE(doc.has_value());
    std::atomic<bool> stop = false;
    StoppingSink all(stop, 0);
    EXPECT_TRUE(step.run(*doc, all));
    EXPECT_EQ(all.taken, step.whole);

    stop = step.stop_after == 0;
    rdf::StopScope scope(&stop);
    StoppingSink part(stop, step.stop_after);
    EXPECT_FALSE(step.run(*doc, part));
    EXPECT_LE(part.taken, step.stop_after + 2 * rdf::StopCheck::kEvery);
  }
  // The parse, stopped from the start, ends within its first few thousand values.
  std::atomic<bool> stop = true;
  rdf::StopScope scope(&stop);
  auto doc = JsonDocument::Parse(nodes);
  ASSERT_FALSE(doc.has_value());
  EXPECT_TRUE(doc.error().stopped);
  EXPECT_LT(doc.error().offset, nodes.size() / 4);
}

TEST(NumberLexicalTest, FormsOfJsonLd) {
  struct Case {
    double value;
    bool as_double;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{{5, false, "5"},
                                         {-0.0, false, "0"},
                                         {1e20, false, "100000000000000000000"},
                                         {1e21, false, "1.0E21"},
                                         {0.1, false, "1.0E-1"},
                                         {123.456, false, "1.23456E2"},
                                         {2, true, "2.0E0"},
                                         {-2.5, false, "-2.5E0"},
                                         {0.1 + 0.2, false, "3.0E-1"},
                                         {123456789.123, false, "1.23456789123E8"},
                                         {1e-7, false, "1.0E-7"},
                                         {-1e100, false, "-1.0E100"},
                                         {1.7976931348623157e308, false, "1.797693134862316E308"},
                                         {5e-324, false, "4.940656458412465E-324"}}) {
    EXPECT_EQ(NumberLexical(c.value, c.as_double, nullptr), c.want) << c.value;
  }
}

}  // namespace
}  // namespace kelvane::jsonld
