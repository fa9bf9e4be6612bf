// kelvane check end to end: the folder walk, the five output formats, the exit statuses, the
// input order under out-of-order answers, sitemaps, the baseline and SIGINT.
#include <signal.h>

#include <filesystem>
#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e.h"
#include "testutil/build_paths.h"
#include "testutil/gzip.h"
#include "testutil/shell.h"

namespace kelvane::e2e_test {
namespace {

namespace fs = std::filesystem;

// An ERROR placed on line 2 after a two-byte character (byte columns 6 to 9 are code points
// 5 to 8), and a WARNING without a place.
const std::string kErrorAnswer = R"({"data":[
  {"info":{"kind":"example/bad-value","severity":"ERROR","description":"The value is bad.",
           "metadata":{"property":"x"},"links":[{"description":"Guide","url":"https://guide.test/bad-value"}]},
   "scope":{"graphStatement":{"sourceOffsets":[{"o":"L2C6:L2C9;suffix"}]}}},
  {"info":{"kind":"example/recommended","severity":"WARNING","description":"Add a name, please."}}
]})";
const char* kWarningAnswer =
    R"({"data":[{"info":{"kind":"example/recommended","severity":"WARNING","description":"Add a name, please."},
        "scope":{"service":{"name":"s","sourceOffsets":["L1C1"]}}}]})";
const char* kCleanAnswer = R"({"data":[]})";

const char* kErrorPage = "error-page\n  \xC3\xA9 x=\"bad\"\n";

class CheckTest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    Answer("error-page", TestResponse::Make(200, "application/json", kErrorAnswer));
    Answer("warning-page", TestResponse::Make(200, "application/json", kWarningAnswer));
    Answer("clean-page", TestResponse::Make(200, "application/json", kCleanAnswer));
    Answer("broken-page", TestResponse::Make(400, "application/json", R"({"code":3,"message":"unreadable page"})"));
    // Each upload is answered after the first line of its document.
    server_.Handle("POST", "/v1/document.validate", [this](const RecordedRequest& r) {
      std::string content;
      for (const auto& part : r.parts)
        if (part.name == "sourceFile") content = part.content;
      std::lock_guard lock(mu_);
      auto it = answers_.find(content.substr(0, content.find('\n')));
      return it != answers_.end() ? it->second : TestResponse::Make(500, "text/plain", "no answer");
    });
  }

  void Answer(const std::string& first_line, TestResponse response) {
    std::lock_guard lock(mu_);
    answers_[first_line] = std::move(response);
  }

  void Write(const std::string& name, const std::string& content) {
    fs::create_directories((dir_ / name).parent_path());
    WriteFile(name, content);
  }

  // The site of most tests: pages with an error, a warning only, none (gzipped), one the
  // service refuses and one that is gone; then what the walk passes over.
  void WriteSite() {
    Write("site/a.html", kErrorPage);
    Write("site/b.jsonld", "warning-page\n");
    Write("site/sub/c.html.gz", testutil::Gzip("clean-page\n"));
    Write("site/sub/d.htm", "broken-page\n");
    fs::create_symlink("nowhere.html", dir_ / "site/sub/e.html");  // cannot be read
    Write("site/notes.txt", "error-page\n");
    Write("site/.hidden/x.html", "error-page\n");
    fs::create_directory_symlink("..", dir_ / "site/sub/loop");  // walked once
  }

  // The run's time, which varies, as "T".
  static std::string NoTime(const std::string& text) {
    return std::regex_replace(text, std::regex(" in [0-9]+\\.[0-9] s"), " in T s");
  }

  std::mutex mu_;
  std::map<std::string, TestResponse> answers_;
};

const char* kSiteReport =
    "@@@ site/a.html:2:6\n"
    "ERROR example/bad-value\n"
    "\n"
    "The value is bad.\n"
    "\n"
    "* property: x\n"
    "* sourceOffsets: L2C6:L2C9\n"
    "* [Guide]: https://guide.test/bad-value\n"
    "\n"
    "@@@ site/a.html\n"
    "WARNING example/recommended\n"
    "\n"
    "Add a name, please.\n"
    "\n"
    "@@@ site/b.jsonld:1:1\n"
    "WARNING example/recommended\n"
    "\n"
    "Add a name, please.\n"
    "\n"
    "* sourceOffsets: L1C1\n";

TEST_F(CheckTest, TextReportOfAFolderWithTheSummary) {
  WriteSite();
  RunResult r = Run({"check", "site"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(NoTime(r.out), std::string(kSiteReport) +
                               "\nChecked 3 documents in T s: 1 with errors (1 error), 1 with warnings only "
                               "(2 warnings), 1 clean; 2 could not be checked.\n");
  EXPECT_EQ(r.err,
            "{\n\t\"code\": 3,\n\t\"message\": \"unreadable page\"\n}\n"
            "site/sub/d.htm: request failed with an error from the server\n"
            "site/sub/e.html: input: open site/sub/e.html: no such file or directory\n");
  // The gzip page is uploaded inflated, under its own name, with validate's fields.
  bool found = false;
  for (const RecordedRequest& req : server_.Requests()) {
    const auto parts = Parts(req);
    if (parts.empty() || parts[0].filename != "c.html.gz") continue;
    found = true;
    EXPECT_EQ(parts, (std::vector<Part>{{"sourceFile", "c.html.gz", "clean-page\n"}, {"captureOffsets", "-", "true"}}));
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(server_.RequestCount(), 4u);  // a, b, c, d: the hidden folder, notes.txt and the loop add none
}

TEST_F(CheckTest, ExitStatuses) {
  WriteSite();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {"an error", {"site/a.html"}, 1},
      {"warnings only", {"site/b.jsonld", "site/sub/c.html.gz"}, 0},
      {"the error filtered out", {"--filter", "info.severity < 4", "site/a.html"}, 0},
      {"an error and a document not checked", {"site/a.html", "site/sub/e.html"}, 2},
      {"a service error", {"site/sub/d.htm"}, 2},
      {"a list on standard input", {"-"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args, {.stdin_data = "# pages\n\nsite/a.html\n"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
  }

  RunResult none = Run({"check"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "check: no input given: name files, folders, URLs, @FILE, - or --sitemap\n");

  // A document named twice, or through a list, is checked once.
  server_.ClearRequests();
  Write("list.txt", "site/b.jsonld\n./site/b.jsonld\n");
  RunResult twice = Run({"check", "site/b.jsonld", "@list.txt"});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(server_.RequestCount(), 1u);

  for (const auto& [jobs, err] : std::vector<std::pair<std::string, std::string>>{
           {"0", "invalid argument \"0\" for \"--jobs\" flag: a whole number from 1 to 256 is expected\n"},
           {"4x", "invalid argument \"4x\" for \"--jobs\" flag: invalid integer value\n"}}) {
    RunResult bad_jobs = Run({"check", "--jobs", jobs, "site"});
    EXPECT_EQ(bad_jobs.status, 1);
    EXPECT_EQ(bad_jobs.err, err);
  }
}

TEST_F(CheckTest, ProgressLineOnlyOnATerminal) {
  WriteSite();
  RunResult shown = Run({"check", "site/a.html", "site/b.jsonld"}, {.terminal = Terminal::kStderr});
  EXPECT_EQ(shown.status, 1);
  EXPECT_NE(shown.err.find("\r\x1b[KChecked 2 of 2 documents\r\x1b[K"), std::string::npos)
      << ::testing::PrintToString(shown.err);
  EXPECT_TRUE(NoTime(shown.out).ends_with("\nChecked 2 documents in T s: 1 with errors (1 error), 1 with warnings "
                                          "only (2 warnings), 0 clean.\n"))
      << shown.out;
  RunResult hidden = Run({"check", "site/a.html", "site/b.jsonld"});
  EXPECT_EQ(hidden.err, "");
}

TEST_F(CheckTest, InputOrderKeptWhenAnswersArriveOutOfOrder) {
  // The first page is answered last.
  TestResponse slow = TestResponse::Make(200, "application/json", kWarningAnswer);
  slow.delay = std::chrono::milliseconds(500);
  Answer("slow-page", slow);
  std::string list;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".json";
    Write(name, i == 0 ? "slow-page\n" : "warning-page\n");
    list += name + "\n";
  }
  RunResult r = Run({"check", "--jobs", "4", "--out-type", "github", "-"}, {.stdin_data = list});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want;
  for (int i = 0; i < 6; ++i)
    want += "::warning file=p" + std::to_string(i) +
            ".json,line=1,col=1,endLine=1,endColumn=1,title=example/recommended::Add a name, please.\n";
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(NoTime(r.err),
            "Checked 6 documents in T s: 0 with errors (0 errors), 6 with warnings only (6 warnings), 0 clean.\n");
}

// Counts the requests a handler is answering at once, and the most seen.
struct InFlight {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
  TestResponse Hold(TestResponse response, std::chrono::milliseconds time) {
    const int n = ++now;
    for (int m = most.load(); n > m && !most.compare_exchange_weak(m, n);) {
    }
    std::this_thread::sleep_for(time);
    --now;
    return response;
  }
};

TEST_F(CheckTest, UploadsOverlapWhileAHostServesTwoPagesAtOnce) {
  InFlight pages, uploads;
  server_.Handle("GET", "*", [&](const RecordedRequest&) {
    return pages.Hold(TestResponse::Make(200, "text/html", "clean-page\n"), std::chrono::milliseconds(100));
  });
  server_.Handle("POST", "/v1/document.validate", [&](const RecordedRequest&) {
    return uploads.Hold(TestResponse::Make(200, "application/json", kCleanAnswer), std::chrono::milliseconds(600));
  });
  std::vector<std::string> args = {"check", "--jobs", "6"};
  for (int i = 0; i < 6; ++i) args.push_back(server_.URL("/page-" + std::to_string(i) + ".html"));
  RunResult r = Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pages.most.load(), 2);
  EXPECT_GE(uploads.most.load(), 3);  // more than the host limit: only the fetches wait for it
}

TEST_F(CheckTest, JsonOutput) {
  WriteSite();
  Write("bad\xff.json", "clean-page\n");  // a file name that is not UTF-8
  RunResult r = Run(
      {"check", "--out-type", "json", "site/a.html", "site/sub/e.html", "site/sub/c.html.gz", "bad\xff.json"});
  EXPECT_EQ(r.status, 2);
  const auto json = nlohmann::json::parse(r.out);
  ASSERT_EQ(json["documents"].size(), 4u) << r.out;
  EXPECT_EQ(json["documents"][3]["input"], "bad.json");  // as the JSON output form writes such bytes: left out
  const auto& a = json["documents"][0];
  EXPECT_EQ(a["input"], "site/a.html");
  EXPECT_EQ(a["status"], "checked");
  EXPECT_FALSE(a.contains("error"));
  ASSERT_EQ(a["messages"].size(), 2u);
  EXPECT_EQ(a["messages"][0]["info"]["kind"], "example/bad-value");
  EXPECT_EQ(a["messages"][0]["scope"]["graphStatement"]["sourceOffsets"][0]["o"], "L2C6:L2C9;suffix");
  EXPECT_EQ(a["messages"][0]["line"], 2);
  EXPECT_EQ(a["messages"][0]["column"], 6);
  EXPECT_EQ(a["messages"][0]["endLine"], 2);
  EXPECT_EQ(a["messages"][0]["endColumn"], 9);
  EXPECT_FALSE(a["messages"][1].contains("line"));  // no offset
  // The messages keep the program's JSON output form, one level of tabs deeper per level.
  EXPECT_NE(r.out.find("\t\t\t\t\t\t\t\"o\": \"L2C6:L2C9;suffix\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t\t\t\t\t},\n\t\t\t\t\t\"line\": 2,\n\t\t\t\t\t\"column\": 6,\n"), std::string::npos);
  EXPECT_EQ(json["documents"][1],
            nlohmann::json::parse(R"({"input":"site/sub/e.html","status":"failed","messages":[],
               "error":"input: open site/sub/e.html: no such file or directory"})"));
  EXPECT_EQ(json["documents"][2]["messages"], nlohmann::json::array());
  const auto& summary = json["summary"];
  EXPECT_EQ(summary["checked"], 3);
  EXPECT_EQ(summary["withErrors"], 1);
  EXPECT_EQ(summary["failed"], 1);
  EXPECT_EQ(summary["clean"], 2);
  // The summary line goes to standard error, beside the machine-read output.
  EXPECT_TRUE(NoTime(r.err).starts_with("Checked 3 documents in T s: 1 with errors")) << r.err;
}

TEST_F(CheckTest, SarifLoadsAgainstTheSchema) {
  ASSERT_TRUE(testutil::Shell("python3 -c 'import jsonschema'").status == 0)
      << "python3 with jsonschema is needed (scripts/setup.sh installs python3-jsonschema)";
  WriteSite();
  RunResult r = Run({"check", "--out-type", "sarif", "-o", "results.sarif", "site"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string schema = std::string(testutil::kSourceDir) + "/../shared/reference/sarif/sarif-schema-2.1.0.json";
  const auto valid = testutil::Shell(
      "python3 -c 'import json, sys, jsonschema; jsonschema.validate(json.load(open(sys.argv[2])), "
      "json.load(open(sys.argv[1]))); print(\"valid\")' " +
      testutil::ShellQuote(schema) + " " + testutil::ShellQuote(Path("results.sarif")) + " 2>&1");
  EXPECT_EQ(valid.out, "valid\n");

  const auto sarif = nlohmann::json::parse(ReadFile("results.sarif"));
  const auto& run = sarif["runs"][0];
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  EXPECT_EQ(run["tool"]["driver"]["name"], "kelvane");
  EXPECT_EQ(run["tool"]["driver"]["rules"],
            nlohmann::json::parse(R"([{"id":"example/bad-value","shortDescription":{"text":"The value is bad."},
               "helpUri":"https://guide.test/bad-value"},
              {"id":"example/recommended","shortDescription":{"text":"Add a name, please."}}])"));
  ASSERT_EQ(run["results"].size(), 3u);
  EXPECT_EQ(run["results"][0], nlohmann::json::parse(R"({"ruleId":"example/bad-value","ruleIndex":0,"level":"error",
      "message":{"text":"The value is bad."},
      "locations":[{"physicalLocation":{"artifactLocation":{"uri":"site/a.html"},
        "region":{"startLine":2,"startColumn":5,"endLine":2,"endColumn":8}}}]})"));
  EXPECT_EQ(run["results"][2]["level"], "warning");
  const auto& notes = run["invocations"][0]["toolExecutionNotifications"];
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1]["message"]["text"], "site/sub/e.html: input: open site/sub/e.html: no such file or directory");
  EXPECT_EQ(run["invocations"][0]["executionSuccessful"], false);
}

// The test cases of a JUnit report, read back with Python's XML parser: one line per case,
// "name|failure message|failure text|error message|system-out".
std::string ReadJunitBack(const std::string& path) {
  return testutil::Shell(
             "python3 -c 'import sys, xml.etree.ElementTree as E\n"
             "s = E.parse(sys.argv[1]).getroot().find(\"testsuite\")\n"
             "print(s.get(\"tests\"), s.get(\"failures\"), s.get(\"errors\"))\n"
             "for c in s.findall(\"testcase\"):\n"
             "  f, e, o = c.find(\"failure\"), c.find(\"error\"), c.find(\"system-out\")\n"
             "  print(\"|\".join([c.get(\"name\"), f.get(\"message\") if f is not None else \"\",\n"
             "    repr(f.text) if f is not None else \"\", e.get(\"message\") if e is not None else \"\",\n"
             "    repr(o.text) if o is not None else \"\"]))' " +
             testutil::ShellQuote(path) + " 2>&1")
      .out;
}

// GitHub workflow commands read back: the command, its properties unescaped, and the message.
std::vector<std::string> ReadGithubBack(const std::string& out) {
  auto unescape = [](std::string s) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"%0D", "\r"}, {"%0A", "\n"}, {"%3A", ":"}, {"%2C", ","}, {"%25", "%"}}) {
      for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, 3, to);
    }
    return s;
  };
  std::vector<std::string> commands;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t props = line.find(' ');
    const size_t message = line.find("::", 2);
    std::string read = line.substr(2, props - 2) + " {";
    std::istringstream fields(line.substr(props + 1, message - props - 1));
    for (std::string field; std::getline(fields, field, ',');) read += unescape(field) + ";";
    commands.push_back(read + "} " + unescape(line.substr(message + 2)));
  }
  return commands;
}

TEST_F(CheckTest, JunitAndGithubReadBack) {
  WriteSite();
  Write("odd:name,1.json", "odd-page\n");
  Answer("odd-page", TestResponse::Make(200, "application/json",
                                        R"({"data":[{"info":{"kind":"a:b","severity":"FATAL",
                                            "description":"100% wrong\r\nreally"}}]})"));
  Write("bad\xff.json", "clean-page\n");  // a file name that is not UTF-8
  RunResult junit =
      Run({"check", "--out-type", "junit", "-o", "report.xml", "site", "odd:name,1.json", "bad\xff.json"});
  EXPECT_EQ(junit.status, 2);
  EXPECT_EQ(ReadJunitBack(Path("report.xml")),
            "7 2 2\n"
            "site/a.html|1 error|'2:6: example/bad-value The value is bad.\\n'||'example/recommended Add a name, "
            "please.\\n'\n"
            "site/b.jsonld||||'1:1: example/recommended Add a name, please.\\n'\n"
            "site/sub/c.html.gz||||\n"
            "site/sub/d.htm|||request failed with an error from the server|\n"
            "site/sub/e.html|||input: open site/sub/e.html: no such file or directory|\n"
            "odd:name,1.json|1 error|'a:b 100% wrong\\r\\nreally\\n'||\n"
            "bad\xEF\xBF\xBD.json||||\n");

  RunResult github = Run({"check", "--out-type", "github", "site/a.html", "site/sub/e.html", "odd:name,1.json"});
  EXPECT_EQ(github.status, 2);
  EXPECT_EQ(ReadGithubBack(github.out),
            (std::vector<std::string>{
                "error {file=site/a.html;line=2;col=5;endLine=2;endColumn=8;title=example/bad-value;} The value is bad.",
                "warning {file=site/a.html;title=example/recommended;} Add a name, please.",
                "error {file=site/sub/e.html;title=not checked;} input: open site/sub/e.html: no such file or directory",
                "error {file=odd:name,1.json;title=a:b;} 100% wrong\r\nreally",
            }));
  EXPECT_NE(github.out.find("file=odd%3Aname%2C1.json"), std::string::npos) << github.out;
}

TEST_F(CheckTest, SitemapIndexWithNestedSitemaps) {
  const std::string index = "<?xml version=\"1.0\"?>\n<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
                            "<sitemap><loc>" + server_.URL("/sitemap-1.xml.gz") + "</loc></sitemap>"
                            "<sitemap><loc>" + server_.URL("/sitemap-2.xml") + "</loc></sitemap>"
                            "<sitemap><loc>" + server_.URL("/index.xml") + "</loc></sitemap></sitemapindex>";
  auto urlset = [&](std::vector<std::string> pages) {
    std::string xml = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">";
    for (const auto& page : pages) xml += "<url><loc> " + server_.URL(page) + " </loc></url>";
    return xml + "</urlset>";
  };
  server_.Handle("GET", "/index.xml", TestResponse::Make(200, "application/xml", index));
  server_.Handle("GET", "/sitemap-1.xml.gz",
                 TestResponse::Make(200, "application/gzip", testutil::Gzip(urlset({"/p1.html", "/p2.html"}))));
  server_.Handle("GET", "/sitemap-2.xml", TestResponse::Make(200, "application/xml", urlset({"/p1.html", "/p3.html"})));
  for (const char* page : {"/p1.html", "/p2.html", "/p3.html"})
    server_.Handle("GET", page, TestResponse::Make(200, "text/html", "clean-page\n"));

  RunResult r = Run({"check", "--out-type", "json", "--sitemap", server_.URL("/index.xml")});
  EXPECT_EQ(r.status, 2) << r.err;
  std::vector<std::string> got;
  const auto json = nlohmann::json::parse(r.out);
  for (const auto& doc : json["documents"])
    got.push_back(doc["input"].get<std::string>() + " " + doc["status"].get<std::string>() + " " +
                  doc.value("error", ""));
  EXPECT_EQ(got, (std::vector<std::string>{
                     server_.URL("/p1.html") + " checked ", server_.URL("/p2.html") + " checked ",
                     server_.URL("/p3.html") + " checked ",
                     server_.URL("/index.xml") + " failed sitemap: read before (the sitemaps form a loop)"}));
  for (const RecordedRequest& req : server_.Requests()) {
    if (req.method != "GET") continue;
    EXPECT_EQ(req.Header("User-Agent"), "kelvane/" KELVANE_TEST_VERSION " (cli)") << req.target;
  }

  RunResult cut = Run({"check", "--max-documents", "2", "--sitemap", server_.URL("/index.xml")});
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_EQ(NoTime(cut.out),
            "Checked 2 documents in T s: 0 with errors (0 errors), 0 with warnings only (0 warnings), 2 clean.\n"
            "WARNING: the sitemaps list more than 2 documents; the rest were not checked\n");
}

TEST_F(CheckTest, BaselineKnownNewMovedAndFixed) {
  Write("page.html", kErrorPage);
  RunResult first = Run({"check", "--write-baseline", "baseline.json", "page.html"});
  EXPECT_EQ(first.status, 1);
  ASSERT_TRUE(fs::exists(Path("baseline.json")));

  struct Step {
    std::string name;
    std::string page;
    std::string answer;
    int status;
    std::string summary_end;
  };
  // The same error on line 3, after a line was added above it.
  const std::string moved = std::regex_replace(kErrorAnswer, std::regex("L2C6:L2C9"), "L3C6:L3C9");
  const std::string new_error = std::regex_replace(
      kErrorAnswer, std::regex(R"(\{"info":\{"kind":"example/recommended")"),
      R"({"info":{"kind":"example/other","severity":"ERROR"}},{"info":{"kind":"example/recommended")");
  const std::string fixed = kErrorAnswer.substr(0, kErrorAnswer.find(",\n  {\"info\":{\"kind\":\"example/recommended\"")) + "]}";
  const std::vector<Step> steps = {
      {"known", kErrorPage, kErrorAnswer, 0,
       "1 clean; 2 findings known from the baseline."},
      {"moved", "error-page\n<!-- a new line -->\n  \xC3\xA9 x=\"bad\"\n", moved, 0,
       "1 clean; 2 findings known from the baseline."},
      {"a new error", kErrorPage, new_error, 1,
       "0 clean; 2 findings known from the baseline."},
      {"the warning fixed", kErrorPage, fixed, 0,
       "1 clean; 1 finding known from the baseline; 1 finding of the baseline fixed."},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    Write("page.html", step.page);
    Answer("error-page", TestResponse::Make(200, "application/json", step.answer));
    RunResult r = Run({"check", "--baseline", "baseline.json", "page.html"});
    EXPECT_EQ(r.status, step.status) << r.err;
    EXPECT_TRUE(r.out.ends_with(step.summary_end + "\n")) << r.out;
  }

  Write("other.json", R"({"version": 1, "findings": {}})");
  RunResult bad = Run({"check", "--baseline", "other.json", "page.html"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "baseline: other.json: not a baseline file of this program\n");
}

TEST_F(CheckTest, InterruptPrintsTheSummaryOfWhatWasChecked) {
  TestResponse stalled = TestResponse::Make(200, "application/json", kCleanAnswer);
  stalled.delay = std::chrono::milliseconds(20'000);
  Answer("stalled-page", stalled);
  Write("b.html", "stalled-page\n");
  RunResult r = Run({"check", "--jobs", "1", "a.html", "b.html"},
                    {.when_output_has = "a.html: input", .signal = SIGINT});
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(NoTime(r.out),
            "Checked 0 documents in T s (interrupted): 0 with errors (0 errors), 0 with warnings only (0 warnings), "
            "0 clean; 1 could not be checked.\n");
  server_.ReleaseAnswers();
}

}  // namespace
}  // namespace kelvane::e2e_test
