// Runs one W3C test suite against the real kelvane-local-service: starts it on 127.0.0.1
// (with the suite's files as its --context-dir, where documents name remote contexts), sends
// each test's document to the service, and compares what comes back with the expected result
// (datasets up to blank node renaming). The committed list of known failures keeps the entry green
// while work goes on: a failure outside the list fails the run, and so does a listed test
// that passes (the list only shrinks).
//
//   conformance --suite NAME --suites W3C_FOLDER --known LIST [--service PROGRAM] [--round-trip yes]
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "conformance/dataset.h"
#include "conformance/manifest.h"
#include "testutil/build_paths.h"
#include "testutil/spawn.h"

namespace kelvane::conformance {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The service as a child process, stopped when this goes.
class Service {
 public:
  bool Start(const std::string& program, const std::vector<std::string>& options, std::string& error) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> argv = {program, "--port", "0", "--quiet"};
    argv.insert(argv.end(), options.begin(), options.end());
    pid_ = testutil::Spawn({.argv = argv, .env = testutil::ChildEnvironment(), .out = out[1]});
    close(out[1]);
    std::string line;
    char c;
    while (pid_ > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    constexpr std::string_view kPrefix = "listening on http://127.0.0.1:";
    if (!line.starts_with(kPrefix)) {
      error = "the service did not start (" + program + "): \"" + line + "\"";
      return false;
    }
    port_ = std::stoi(line.substr(kPrefix.size()));
    return true;
  }
  ~Service() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // A service that has not yet entered its accept loop may miss the signal: after five
    // seconds it is killed.
    for (int waited = 0; waitpid(pid_, nullptr, WNOHANG) == 0; ++waited) {
      if (waited == 500) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        return;
      }
      usleep(10000);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The suite's folder seen as the web it comes from, for the service's --context-dir: a
// temporary folder where <host>/<first step of the web path> links to the suite's folder
// (or the folder above it that stands for that step).
class WebView {
 public:
  bool Make(const Suite& suite) {
    char pattern[] = "/tmp/kelvane-conformance-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    root_ = pattern;
    std::string host = suite.web_origin.substr(suite.web_origin.find("://") + 3);
    std::string first = suite.web_path.substr(1, suite.web_path.find('/', 1) - 1);
    fs::path target = fs::absolute(suite.folder);
    for (auto steps = std::count(suite.web_path.begin(), suite.web_path.end(), '/') - 2; steps > 0; --steps)
      target = target.parent_path();
    std::error_code ec;
    fs::create_directories(fs::path(root_) / host, ec);
    if (!ec) fs::create_directory_symlink(target, fs::path(root_) / host / first, ec);
    return !ec;
  }
  ~WebView() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

struct Outcome {
  bool passed = false;
  std::string detail;  // why it failed
};

class Runner {
 public:
  Runner(const Suite& suite, int service_port) : suite_(suite), client_("127.0.0.1", service_port) {
    client_.set_read_timeout(60, 0);
  }

  // The form that sends the test's document with its options; nullopt when the file is
  // not there.
  std::optional<httplib::MultipartFormDataItems> Form(const TestCase& t) {
    std::string file = t.input.substr(0, t.input.find('#'));
    auto input = Slurp(suite_.folder / file);
    if (!input) return std::nullopt;
    httplib::MultipartFormDataItems form = {
        {"sourceFile", *input, fs::path(file).filename().string(),
         t.content_type.empty() ? "application/octet-stream" : t.content_type},
        {"captureOffsets", "false", "", ""},
    };
    if (!t.base.empty()) form.push_back({"baseUrl", t.base, "", ""});
    for (const auto& [k, v] : t.fields) form.push_back({k, v, "", ""});
    return form;
  }

  // Whether every export of the document reads back to the dataset it was made from: as
  // N-Quads, N-Triples, Turtle and JSON-LD (the two that hold no named graphs may refuse a
  // dataset with them).
  Outcome RoundTrip(const TestCase& t) {
    auto form = Form(t);
    if (!form) return {false, "cannot read " + t.input};
    auto dataset = Export(*form, "nquads");
    if (!dataset) return {false, "export as nquads: " + dataset.error()};
    auto original = ParseNQuads(*dataset);
    if (!original) return {false, "export as nquads: " + original.error()};
    static constexpr std::pair<const char*, const char*> kFormats[] = {
        {"nquads", "x.nq"}, {"ntriples", "x.nt"}, {"turtle", "x.ttl"}, {"jsonld", "x.jsonld"}};
    for (const auto& [format, file_name] : kFormats) {
      auto text = Export(*form, format);
      if (!text && text.error().find("cannot hold the named graphs") != std::string::npos) continue;
      if (!text) return {false, std::string("export as ") + format + ": " + text.error()};
      auto back = Export({{"sourceFile", *text, file_name, "application/octet-stream"}}, "nquads");
      if (!back) return {false, std::string("reading the ") + format + " export: " + back.error() + "\n" + *text};
      auto reread = ParseNQuads(*back);
      if (!reread || !Isomorphic(*reread, *original))
        return {false, std::string("the ") + format + " export reads back to another dataset:\n" + *text +
                           "\nread back:\n" + *back + "\nfrom:\n" + *dataset};
    }
    return {true, ""};
  }

  Outcome Run(const TestCase& t) {
    auto input = Form(t);
    if (!input) return {false, "cannot read " + t.input};
    httplib::MultipartFormDataItems form = std::move(*input);
    switch (t.expect) {
      case Expect::kDataset:
      case Expect::kCanonical:
        return Compare(t, form);
      case Expect::kError:
        return Check(t, form);
      case Expect::kReads:
        // No error, and an export that is N-Quads (the same dataset, where the test gives one).
        if (Outcome o = Check(t, form); !o.passed) return o;
        return Compare(t, form);
    }
    return {};
  }

 private:
  std::expected<std::string, std::string> Export(httplib::MultipartFormDataItems form, const char* format) {
    form.push_back({"format", format, "", ""});
    auto res = client_.Post("/v1/document.export", form);
    if (!res) return std::unexpected("no answer: " + httplib::to_string(res.error()));
    if (res->status != 200) return std::unexpected("status " + std::to_string(res->status) + ": " + res->body);
    return res->body;
  }

  Outcome Compare(const TestCase& t, httplib::MultipartFormDataItems form) {
    form.push_back({"format", "nquads", "", ""});
    auto res = client_.Post("/v1/document.export", form);
    if (!res) return {false, "no answer: " + httplib::to_string(res.error())};
    if (res->status != 200) return {false, "status " + std::to_string(res->status) + ": " + res->body};
    auto got = ParseNQuads(res->body);
    if (!got) return {false, "the answer is not N-Quads: " + got.error() + "\n" + res->body};
    if (t.expected.empty()) return {true, ""};
    auto expected_text = Slurp(suite_.folder / t.expected);
    if (!expected_text) return {false, "cannot read " + t.expected};
    if (t.expect == Expect::kCanonical) {
      if (res->body == *expected_text) return {true, ""};
      return {false, "canonical form differs:\n" + res->body};
    }
    auto expected = ParseNQuads(*expected_text);
    if (!expected) return {false, t.expected + ": " + expected.error()};
    if (Isomorphic(*got, *expected)) return {true, ""};
    std::string detail = "datasets differ; got:\n";
    for (const Quad& q : *got) detail += "  " + Format(q) + "\n";
    detail += "expected:\n";
    for (const Quad& q : *expected) detail += "  " + Format(q) + "\n";
    return {false, detail};
  }

  // Errors of the read: an error answer, or ERROR/FATAL messages; for kError with a code, one
  // of them must carry it.
  Outcome Check(const TestCase& t, httplib::MultipartFormDataItems form) {
    bool canonical = suite_.name == "rdfc10";
    if (canonical) form.push_back({"format", "nquads", "", ""});
    auto res = client_.Post(canonical ? "/v1/document.export" : "/v1/document.process", form);
    if (!res) return {false, "no answer: " + httplib::to_string(res.error())};
    std::vector<std::string> errors;  // "code: description"
    bool code_found = false;
    if (res->status >= 500)
      return {false, "the service failed: status " + std::to_string(res->status) + ": " + res->body};
    if (res->status != 200) {
      errors.push_back("status " + std::to_string(res->status) + ": " + res->body);
      code_found = !t.error_code.empty() && res->body.find(t.error_code) != std::string::npos;
    } else if (!canonical) {
      Messages(res->body, t.error_code, errors, code_found);
    }
    if (t.expect == Expect::kReads) {
      if (errors.empty()) return {true, ""};
      return {false, "errors reported: " + errors.front()};
    }
    if (errors.empty())
      return {false, "no error reported (expected " + (t.error_code.empty() ? "one" : t.error_code) + ")"};
    if (!t.error_code.empty() && !code_found)
      return {false, "expected \"" + t.error_code + "\", got " + errors.front()};
    return {true, ""};
  }

  static void Messages(const std::string& body, const std::string& code, std::vector<std::string>& errors,
                       bool& code_found) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(body).get(root) != simdjson::SUCCESS) {
      errors.push_back("the answer is not JSON");
      return;
    }
    simdjson::dom::array services;
    if (root["services"].get(services) != simdjson::SUCCESS) return;
    for (auto service : services) {
      simdjson::dom::array messages;
      if (service["messages"].get(messages) != simdjson::SUCCESS) continue;
      for (auto m : messages) {
        auto text = [&](std::string_view pointer) {
          std::string_view s;
          return m.at_pointer(pointer).get(s) == simdjson::SUCCESS ? s : std::string_view();
        };
        std::string_view severity = text("/info/severity"), kind = text("/info/kind"),
                         description = text("/info/description"), c = text("/info/metadata/code");
        if (severity != "ERROR" && severity != "FATAL") continue;
        errors.push_back(std::string(c.empty() ? kind : c) + ": " + std::string(description));
        if (!code.empty() && c == code) code_found = true;
      }
    }
  }

  const Suite& suite_;
  httplib::Client client_;
};

std::set<std::string> ReadList(const fs::path& p) {
  std::set<std::string> ids;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) ids.insert(line);
  }
  return ids;
}

int Main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  if (!args.contains("--suite") || !args.contains("--suites") || !args.contains("--known")) {
    std::fprintf(stderr, "usage: conformance --suite NAME --suites W3C_FOLDER --known LIST [--service PROGRAM]\n");
    return 2;
  }
  auto suite = LoadSuite(args["--suite"], args["--suites"]);
  if (!suite) {
    std::fprintf(stderr, "%s: %s\n", args["--suite"].c_str(), suite.error().c_str());
    return 1;
  }
  // Remote documents of the suite come from its files, at the URLs they have on the web.
  WebView web;
  std::vector<std::string> service_options;
  if (!suite->web_origin.empty()) {
    if (!web.Make(*suite)) {
      std::fprintf(stderr, "cannot make the folder of the suite's remote documents\n");
      return 1;
    }
    service_options = {"--context-dir", web.root()};
  }
  Service service;
  std::string error;
  if (!service.Start(args.contains("--service") ? args["--service"] : testutil::kLocalService, service_options,
                     error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  Runner runner(*suite, service.port());
  std::set<std::string> known = ReadList(args["--known"]);
  // With "--round-trip yes", the documents that read to a dataset are exported in every
  // format and read back instead.
  const bool round_trip = args["--round-trip"] == "yes";
  if (round_trip) {
    // Generalized RDF (blank node predicates) has no place in any of the formats.
    std::erase_if(suite->tests, [](const TestCase& t) {
      return (t.expect != Expect::kDataset && t.expect != Expect::kReads) || t.expected.empty() ||
             std::any_of(t.fields.begin(), t.fields.end(),
                         [](const auto& f) { return f.first == "produceGeneralizedRdf" && f.second == "true"; });
    });
    suite->name += " round trip";
  }
  size_t passed = 0, unexpected = 0;
  std::set<std::string> ids;
  for (const TestCase& t : suite->tests) {
    ids.insert(t.id);
    Outcome o = round_trip ? runner.RoundTrip(t) : runner.Run(t);
    bool listed = known.contains(t.id);
    if (o.passed) {
      ++passed;
      if (listed) {
        ++unexpected;
        std::printf("PASS %s: listed as a known failure; take it off %s\n", t.id.c_str(), args["--known"].c_str());
      }
      continue;
    }
    if (!listed) ++unexpected;
    std::printf("FAIL %s%s: %s\n", t.id.c_str(), listed ? " (known)" : "", o.detail.c_str());
  }
  for (const std::string& id : known)
    if (!ids.contains(id)) {
      ++unexpected;
      std::printf("LIST %s: no such runnable test; take it off %s\n", id.c_str(), args["--known"].c_str());
    }
  std::printf("%s: %zu/%zu passed (%zu not runnable, %zu known failures)\n", suite->name.c_str(), passed,
              suite->tests.size(), suite->skipped, known.size());
  if (unexpected > 0) std::printf("%zu results differ from the list of known failures\n", unexpected);
  return unexpected == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kelvane::conformance

int main(int argc, char** argv) { return kelvane::conformance::Main(argc, argv); }
