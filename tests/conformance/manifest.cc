/*
 * Turns the manifest of a named W3C test suite into a Suite of test cases. LoadSuite finds the
 * folder in a table, parses the JSON with simdjson and hands the document to one of three readers,
 * which append to suite.tests; two of them also count the tests they leave out. Optional strings
 * go through Str and come back empty when absent, while a missing test array throws and is turned
 * into an error by LoadSuite.
 */
#include "conformance/manifest.h"

#include <simdjson.h>

#include <algorithm>
#include <string_view>

namespace kelvane::conformance {
namespace {

namespace fs = std::filesystem;
using simdjson::dom::element;

// A missing key and a value that is not a string both give "", which callers take as not set. The
// result is a copy, since the parser's memory goes away when LoadSuite returns.
std::string Str(element e, std::string_view key) {
  std::string_view v;
  if (e[key].get(v) != simdjson::SUCCESS) return {};
  return std::string(v);
}

// "@type" may be one string or an array of them; in an array, entries that are not strings are
// passed over.
bool HasType(element test, std::string_view type) {
  element types;
  if (test["@type"].get(types) != simdjson::SUCCESS) return false;
  std::string_view one;
  if (types.get(one) == simdjson::SUCCESS) return one == type;
  simdjson::dom::array all;
  if (types.get(all) != simdjson::SUCCESS) return false;
  for (element t : all)
    if (std::string_view s; t.get(s) == simdjson::SUCCESS && s == type) return true;
  return false;
}

// "html/e001-out.jsonld" gives "e001-out". Without a slash rfind returns npos, and npos + 1 is 0,
// so the path is kept from its start.
std::string Stem(std::string_view path) {
  path = path.substr(path.rfind('/') + 1);
  return std::string(path.substr(0, path.rfind('.')));
}

// The JSON-LD API's manifests (toRdf, html): the options a test sets become form fields.
void ReadJsonLd(element manifest, bool html, Suite& suite) {
  std::string base = Str(manifest, "baseIri");
  for (element t : manifest["sequence"].get_array()) {
    element option;
    bool has_option = t["option"].get(option) == simdjson::SUCCESS;
    if (has_option && Str(option, "specVersion") == "json-ld-1.0") {
      ++suite.skipped;
      continue;
    }
    TestCase c;
    c.id = Str(t, "@id").substr(1);
    c.input = Str(t, "input");
    c.base = base + c.input;
    std::string expect = Str(t, "expect");
    // The order matters: whatever is not negative or a syntax test falls through to a comparison
    // with an expected file.
    if (HasType(t, "jld:NegativeEvaluationTest")) {
      c.expect = Expect::kError;
      c.error_code = Str(t, "expectErrorCode");
    } else if (HasType(t, "jld:PositiveSyntaxTest")) {
      c.expect = Expect::kReads;
    } else if (html && !HasType(t, "jld:ToRDFTest")) {
      c.expected = "html/derived/" + Stem(expect) + ".nq";  // the expected JSON-LD, as N-Quads
    } else {
      c.expected = expect;
    }
    if (has_option) {
      // Replaces the base made from the manifest's address and the input's name.
      if (std::string b = Str(option, "base"); !b.empty()) c.base = b;
      c.content_type = Str(option, "contentType");
      for (std::string_view key : {"processingMode", "rdfDirection"})
        if (std::string v = Str(option, key); !v.empty()) c.fields.emplace_back(key, v);
      if (std::string v = Str(option, "expandContext"); !v.empty()) c.fields.emplace_back("expandContext", base + v);
      for (std::string_view key : {"produceGeneralizedRdf", "extractAllScripts"})
        if (bool v; option[key].get(v) == simdjson::SUCCESS) c.fields.emplace_back(key, v ? "true" : "false");
    }
    // The API's conversion to RDF reads all scripts unless told otherwise, its other
    // methods the first; the service reads each script as a document without the field,
    // so the field is always sent.
    bool all_scripts_set = std::any_of(c.fields.begin(), c.fields.end(),
                                       [](const auto& f) { return f.first == "extractAllScripts"; });
    // Looked at after the options, so a test's own setting wins and the field is not sent twice.
    // In the html suite a ToRDFTest without one sends "true", the others "false".
    bool all_by_default = HasType(t, "jld:ToRDFTest");
    if (html && !all_scripts_set) c.fields.emplace_back("extractAllScripts", all_by_default ? "true" : "false");
    suite.tests.push_back(std::move(c));
  }
}

// The RDF 1.1 manifests (Turtle, N-Triples, N-Quads), as JSON.
void ReadRdf(element manifest, Suite& suite) {
  std::string base = Str(manifest, "base");
  for (element t : manifest["entries"].get_array()) {
    TestCase c;
    c.id = Str(t, "id").substr(1);
    c.input = Str(t, "action");
    c.base = base + c.input;
    std::string type = Str(t, "type");
    // "Negative" has to be tested first, because a type such as TestTurtleNegativeEval contains
    // "Eval" as well.
    if (type.find("Negative") != std::string::npos) {
      c.expect = Expect::kError;
    } else if (type.find("Eval") != std::string::npos) {
      c.expected = Str(t, "result");
    } else {
      c.expect = Expect::kReads;
      // An N-Triples or N-Quads document is its own expected dataset.
      if (suite.name != "turtle") c.expected = c.input;
    }
    suite.tests.push_back(std::move(c));
  }
}

// RDFC-1.0: the canonical N-Quads with SHA-256; the map and SHA-384 tests ask for outputs the
// service does not offer.
void ReadCanon(element manifest, Suite& suite) {
  for (element t : manifest["entries"].get_array()) {
    std::string type = Str(t, "type");
    // Any hashAlgorithm entry leads to a skip, whatever it names.
    if (!Str(t, "hashAlgorithm").empty() || type == "rdfc:RDFC10MapTest") {
      ++suite.skipped;
      continue;
    }
    TestCase c;
    c.id = Str(t, "id").substr(1);
    c.input = Str(t, "action");
    c.expect = type == "rdfc:RDFC10NegativeEvalTest" ? Expect::kError : Expect::kCanonical;
    c.expected = Str(t, "result");
    c.fields.emplace_back("canonicalize", "true");
    suite.tests.push_back(std::move(c));
  }
}

}  // namespace

std::expected<Suite, std::string> LoadSuite(const std::string& name, const fs::path& root) {
  struct Known {
    std::string_view name, folder, manifest;
  };
  static constexpr Known kSuites[] = {
      {"jsonld-torrdf", "json-ld-api/tests", "toRdf-manifest.jsonld"},
      {"jsonld-html", "json-ld-api/tests", "html-manifest.jsonld"},
      {"turtle", "rdf-tests/rdf-turtle", "manifest.json"},
      {"ntriples", "rdf-tests/rdf-n-triples", "manifest.json"},
      {"nquads", "rdf-tests/rdf-n-quads", "manifest.json"},
      {"rdfc10", "rdf-canon/tests", "manifest.jsonld"},
  };
  const Known* known = nullptr;
  for (const Known& k : kSuites)
    if (k.name == name) known = &k;
  // Checked before the folder, so a misspelt name is reported as such even where the suites are
  // absent.
  if (!known) return std::unexpected("unknown suite \"" + name + "\"");
  if (!fs::is_directory(root))
    return std::unexpected("the W3C test suites are not at " + root.string() +
                           " (a folder \"shared\" beside the checkout holds them)");
  Suite suite;
  // Set before the readers run, because ReadRdf looks at the name.
  suite.name = name;
  suite.folder = root / known->folder;
  fs::path manifest_path = suite.folder / known->manifest;
  // Owns the memory that manifest refers to, so it has to live until the reader is done.
  simdjson::dom::parser parser;
  element manifest;
  if (auto e = parser.load(manifest_path.string()).get(manifest); e != simdjson::SUCCESS)
    return std::unexpected("cannot read " + manifest_path.string() + ": " + simdjson::error_message(e));
  try {
    // Both jsonld suites come here, and names without a branch go to ReadRdf, so a new table entry
    // in another format needs its own branch.
    if (name.starts_with("jsonld")) {
      suite.web_origin = "https://w3c.github.io";
      suite.web_path = "/json-ld-api/tests/";
      ReadJsonLd(manifest, name == "jsonld-html", suite);
    } else if (name == "rdfc10") {
      ReadCanon(manifest, suite);
    } else {
      ReadRdf(manifest, suite);
    }
  } catch (const simdjson::simdjson_error& e) {
    return std::unexpected(manifest_path.string() + ": " + e.what());
  }
  return suite;
}

}  // namespace kelvane::conformance
