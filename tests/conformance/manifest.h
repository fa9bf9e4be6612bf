// The test cases of each W3C suite, read from its manifest in the suites' folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::conformance {

enum class Expect {
  kDataset,    // the document reads to the expected dataset
  kCanonical,  // the canonical N-Quads of the document are the expected bytes
  kError,      // reading the document fails (with the error code, when one is given)
  kReads,      // the document reads without an error
};

struct TestCase {
  std::string id;  // the manifest's id, without "#"
  Expect expect = Expect::kDataset;
  std::string input;     // the document, relative to the suite's folder
  std::string expected;  // the expected result, relative to the suite's folder
  std::string base;      // the document's URL (with a fragment, where the test gives one)
  std::string error_code;
  std::string content_type;                                 // the document's media type, when the test gives one
  std::vector<std::pair<std::string, std::string>> fields;  // form fields of the test's options
};

struct Suite {
  std::string name;
  std::filesystem::path folder;  // the manifest's folder
  // Where the suite's documents live on the web (empty: they name no others); the service
  // reads those they name from the suite's folder.
  std::string web_origin, web_path;
  std::vector<TestCase> tests;  // the runnable ones
  size_t skipped = 0;           // tests for features the service does not offer
};

// The suites: "jsonld-torrdf", "jsonld-html", "turtle", "ntriples", "nquads", "rdfc10".
std::expected<Suite, std::string> LoadSuite(const std::string& name, const std::filesystem::path& root);

}  // namespace kelvane::conformance
