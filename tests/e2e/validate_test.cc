// kelvane validate end to end: fields, report, JSON, filter and exit status.
#include "e2e.h"

namespace kelvane::e2e_test {
namespace {

// Three messages: an ERROR with a statement scope, a WARNING, and one without info.
const char* kMessages = R"({"data":[
  {"info":{"kind":"example/invalid-date","severity":"ERROR","description":"The value is not a valid date.",
           "metadata":{"property":"startDate"}},
   "scope":{"graphStatement":{"sourceOffsets":[{"s":"L1C1:L5C2","p":"L4C3:L4C14","o":"L4C17:L4C27;x"}]}}},
  {"info":{"kind":"example/recommended-property","severity":"WARNING",
           "links":[{"description":"Property guide","url":"/guide/event"}]},
   "scope":{"service":{"name":"s","sourceOffsets":["L1C1:L5C2","L2C3:L2C9"]}}},
  {"scope":{"graphResource":{"s":{"iri":"https://e.test/x"}}}}
]})";

const char* kSource = "{\n  'type': 'Event',\n  'name': 'Spring Fair',\n  'startDate': '2024-13-01'\n}\n";

// The report that kMessages must give for input on stdin. The first heading takes 4:17 from the
// start of the statement's "o" range; "s" and "p" are not printed, and neither is the ";x" after
// the range. The second takes 1:1 from the first of two service offsets, yet lists both. The
// message without info leaves no block.
const char* kReport =
    "@@@ stdin:4:17\n"
    "ERROR example/invalid-date\n"
    "\n"
    "The value is not a valid date.\n"
    "\n"
    "* property: startDate\n"
    "* sourceOffsets: L4C17:L4C27\n"
    "\n"
    "@@@ stdin:1:1\n"
    "WARNING example/recommended-property\n"
    "\n"
    "* sourceOffsets: L1C1:L5C2 L2C3:L2C9\n"
    "* [Property guide]: /guide/event\n";

// The service's reply is canned, so what a test feeds the program has no effect on the messages it
// gets back. That is why some tests can send just "x".
class ValidateTest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    Answer(kMessages);
  }
  // Calling this again within a test replaces the reply for the runs that follow; SetUp has
  // already installed kMessages.
  void Answer(const std::string& body, const std::string& content_type = "application/json") {
    server_.Handle("POST", "/v1/document.validate", TestResponse::Make(200, content_type, body));
  }
};

// The whole list of parts is compared, so an extra, missing or reordered field fails. Fields go
// out in a fixed order, not that of the arguments: baseUrl comes before services although
// --in-base is given last. captureOffsets is sent even by default, canonicalize on request, and
// "b,c" stays one service.
TEST_F(ValidateTest, SendsItsFields) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<Part> want;
  };
  const std::vector<Case> cases = {
      {"defaults", {"validate"}, {{"sourceFile", "stdin", kSource}, {"captureOffsets", "-", "true"}}},
      {"services in order, commas kept",
       {"validate", "--service", "a", "--service", "b,c", "--capture-offsets=false", "--in-base", "https://b/"},
       {{"sourceFile", "stdin", kSource},
        {"baseUrl", "-", "https://b/"},
        {"captureOffsets", "-", "false"},
        {"services", "-", "a"},
        {"services", "-", "b,c"}}},
      {"canonicalize", {"validate", "--canonicalize"},
       {{"sourceFile", "stdin", kSource}, {"captureOffsets", "-", "true"}, {"canonicalize", "-", "true"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run(c.args, {.stdin_data = kSource});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(server_.LastRequest().target, "/v1/document.validate");
    EXPECT_EQ(Parts(server_.LastRequest()), c.want);
  }
}

// The same canned messages are shown as a text report, as a report with excerpts, and as JSON.
TEST_F(ValidateTest, TextReportAndJSON) {
  RunResult r = Run({"validate"}, {.stdin_data = kSource});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kReport);

  // Upper-case JSON is not "json": the text report again.
  r = Run({"validate", "--out-type", "JSON"}, {.stdin_data = kSource});
  EXPECT_EQ(r.out, kReport);

  // With a file as input the heading carries the file's name instead of "stdin".
  WriteFile("event.jsonld", kSource);
  r = Run({"validate", "-i", "event.jsonld", "--text-excerpts"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("@@@ event.jsonld:4:17\n")) << r.out;
  // The gutter "    4 > " takes 8 characters and column 17 has 16 before it, so the marker is
  // indented by 24 spaces. It has 27 - 17 = 10 carets, one for each character of the date.
  EXPECT_NE(r.out.find("    4 >   'startDate': '2024-13-01'\n                        ^^^^^^^^^^\n"), std::string::npos)
      << r.out;

  // The body is read as JSON although it is labelled text/plain, and the numeric severity 9 comes
  // out as a number, not as a name.
  Answer(R"({"data":[{"info":{"kind":"k","severity":9}}]})", "text/plain");
  r = Run({"validate", "--out-type", "json"}, {.stdin_data = "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n\t\"data\": [\n\t\t{\n\t\t\t\"info\": {\n\t\t\t\t\"kind\": \"k\",\n\t\t\t\t\"severity\": 9\n"
            "\t\t\t}\n\t\t}\n\t]\n}\n");
}

// The filter runs first, and the exit status depends on the messages it keeps: with --exit-status
// an ERROR gives 1, but 0 once it is filtered out. A filter that yields a string, such as
// info.kind, drops the messages without failing, and JSON output then is "{}" with no data list.
// The expressions compare severities as numbers: WARNING equals 3 and ERROR passes >= 4.
TEST_F(ValidateTest, FilterAndExitStatus) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int want_status;
    std::string want_out;
  };
  const std::string report = kReport;
  const size_t separator = report.find("\n@@@");  // the empty line between the two blocks
  // The match starts at the newline of the empty line, so the first block keeps its own final
  // newline and loses the empty line. Adding 1 for the second block skips that newline and starts
  // it at "@@@".
  const std::string error_block = report.substr(0, separator);
  const std::string warning_block = report.substr(separator + 1);
  const std::vector<Case> cases = {
      {"severity filter", {"--filter", "info.severity >= 4"}, 0, error_block},
      {"non-boolean result drops all", {"--filter", "info.kind"}, 0, ""},
      {"non-boolean result in JSON", {"--filter", "info.kind", "--out-type", "json"}, 0, "{}\n"},
      {"scope presence", {"--filter", "has(scope.service)"}, 0, warning_block},
      {"error retained", {"--exit-status"}, 1, kReport},
      {"error filtered out", {"--exit-status", "--filter", "info.severity == 3"}, 0,
       warning_block},
      {"enum constant",
       {"--exit-status", "--filter", "info.severity == kelvane.api.v1.Shared.MessageInfo.SeverityEnum.Value.ERROR"}, 1,
       error_block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"validate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args, {.stdin_data = kSource});
    EXPECT_EQ(r.status, c.want_status) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.want_out);
  }

  // A WARNING does not raise the exit status, even when it is the one message kept.
  Answer(R"({"data":[{"info":{"kind":"w","severity":"WARNING"}}]})");
  EXPECT_EQ(Run({"validate", "--exit-status"}, {.stdin_data = "x"}).status, 0);
  // FATAL counts like ERROR. The status is also 1 when the report goes to a file, and the second
  // message, having no info, adds nothing to that file.
  Answer(R"({"data":[{"info":{"kind":"f","severity":"FATAL"}},{"scope":{}}]})");
  RunResult r = Run({"validate", "--exit-status", "-o", "report.txt"}, {.stdin_data = "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile("report.txt"), "@@@ stdin\nFATAL f\n");

  // In JSON, the messages kept are written and decide the exit status.
  Answer(R"({"data":[{"info":{"kind":"f","severity":"FATAL"}},{"info":{"kind":"w","severity":"WARNING"}}]})");
  r = Run({"validate", "--exit-status", "--out-type", "json", "--filter", "info.severity == 3"}, {.stdin_data = "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n\t\"data\": [\n\t\t{\n\t\t\t\"info\": {\n\t\t\t\t\"kind\": \"w\",\n\t\t\t\t\"severity\": \"WARNING\"\n"
            "\t\t\t}\n\t\t}\n\t]\n}\n");
  // The reply is still the pair of FATAL and WARNING; this time the filter keeps the FATAL one.
  // The JSON is written in full even though the status is 1.
  r = Run({"validate", "--exit-status", "--out-type", "json", "--filter", "info.severity == 5"}, {.stdin_data = "x"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(r.out.starts_with("{\n\t\"data\": [\n")) << r.out;
}

// Each failure must exit with 1 and leave neither standard output nor an output file behind. The
// number of requests tells when it was noticed: a filter that does not compile stops the run
// before anything is sent, while a bad answer or a failing evaluation needs the one request.
// Unknown fields in the answer are errors, at the top level and inside a message.
TEST_F(ValidateTest, Failures) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string answer;
    std::string want_err_prefix;
    size_t want_requests;
  };
  const std::vector<Case> cases = {
      {"undeclared variable", {"--filter", "msg.kind != \"\""}, kMessages,
       "filter: compile \"msg.kind != \\\"\\\"\": ", 0},
      {"unknown response field", {}, R"({"data":[],"extra":true})", "response: ", 1},
      {"eval error", {"--filter", "info.severity / 0 == 1", "-o", "out.txt"}, kMessages, "filter: eval: ", 1},
      // The whole answer is read before anything is written or any filter failure reported.
      {"bad answer after good messages", {"-o", "out.txt"},
       R"({"data":[{"info":{"kind":"k"}},{"info":{"kind":"k","bogus":1}}]})", "response: ", 1},
      {"bad answer after a failing filter", {"--filter", "info.severity / 0 == 1", "-o", "out.txt"},
       R"({"data":[{"info":{"kind":"k"}},{"bogus":1}]})", "response: ", 1},
      {"bad answer in JSON", {"--out-type", "json", "-o", "out.txt"}, R"({"data":[{"info":{"kind":"k"}},{"bogus":1}]})",
       "response: ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server is shared by the cases, so its record must be emptied before each run for the
    // count to be that run's own.
    server_.ClearRequests();
    Answer(c.answer);
    std::vector<std::string> args = {"validate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args, {.stdin_data = kSource});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the start is compared: it names the stage that failed, and the detail after it may
    // change its wording.
    EXPECT_TRUE(r.err.starts_with(c.want_err_prefix)) << r.err;
    EXPECT_EQ(server_.RequestCount(), c.want_requests);
    // No case may create the file, not even one whose first message was good. A leftover would
    // also make the later cases fail.
    EXPECT_FALSE(std::filesystem::exists(Path("out.txt")));
  }
}

}  // namespace
}  // namespace kelvane::e2e_test
