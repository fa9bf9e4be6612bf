// What only a terminal sees: the progress line of long transfers on standard error, and the
// colours of the validation report on standard output. Pipes get neither, byte for byte.
#include <signal.h>

#include <algorithm>
#include <regex>

#include "e2e.h"

namespace kelvane::e2e_test {
namespace {

using std::chrono::milliseconds;

// What the program wrote for the progress line: redraws ("\r" and a text) and erasures ("\r",
// spaces, "\r"). `texts` are the texts of the redraws, trailing blanks taken off; `erased` is
// true when the output is made of these alone and ends with an erasure.
struct ProgressOutput {
  std::vector<std::string> texts;
  bool erased = false;
};
ProgressOutput ParseProgress(const std::string& terminal) {
  ProgressOutput p;
  static const std::regex kErased("(\\r[^\\r]*)*\\r +\\r");
  p.erased = std::regex_match(terminal, kErased);
  for (size_t at = 0; at < terminal.size();) {
    size_t end = terminal.find('\r', at);
    if (end == std::string::npos) end = terminal.size();
    std::string text = terminal.substr(at, end - at);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty()) p.texts.push_back(text);
    at = end + 1;
  }
  return p;
}

bool AnyStartsWith(const std::vector<std::string>& texts, std::string_view prefix) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(prefix); });
}

const char* kProcessAnswer = R"({"dataset":{}})";

class TerminalTest : public E2ETest {
 protected:
  // A web input that trickles in over about 1.5 s, and a service that answers after 2.5 s
  // (or once released).
  void SlowTransfers() {
    TestResponse page = TestResponse::Make(200, "application/ld+json", std::string(8 * 1024, ' ') + "{}");
    page.chunked = true;
    page.chunk_size = 1024;
    page.chunk_delay = milliseconds(180);
    server_.Handle("GET", "/page.jsonld", page);
    TestResponse answer = TestResponse::Make(200, "application/json", kProcessAnswer);
    answer.delay = milliseconds(2500);
    server_.Handle("POST", "/v1/document.process", answer);
  }
};

TEST_F(TerminalTest, ProgressOfLongTransfersOnlyOnATerminal) {
  SlowTransfers();
  const std::vector<std::string> args = {"process", "-i", server_.URL("/page.jsonld")};
  RunResult piped = Run(args);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  const std::string output = piped.out;

  // On the terminal the answer comes once the line says so: by then it has shown both phases.
  RunResult shown = Run(args, {.terminal = Terminal::kStderr,
                               .when_output_has = "waiting for the answer",
                               .on_output = [this] { server_.ReleaseAnswers(); }});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, output) << "standard output is the same";
  ProgressOutput progress = ParseProgress(shown.err);
  EXPECT_TRUE(progress.erased) << ::testing::PrintToString(shown.err);
  EXPECT_TRUE(AnyStartsWith(progress.texts, "Received ")) << ::testing::PrintToString(progress.texts);
  EXPECT_TRUE(AnyStartsWith(progress.texts, "Sent ")) << ::testing::PrintToString(progress.texts);
  for (const auto& text : progress.texts) EXPECT_LT(text.size(), 80u) << text;
}

TEST_F(TerminalTest, NoProgressForShortTransfers) {
  server_.Handle("POST", "/v1/document.process", TestResponse::Make(200, "application/json", kProcessAnswer));
  RunResult r = Run({"process"}, {.stdin_data = "{}", .terminal = Terminal::kStderr});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Output streamed to the terminal that shows the line takes the line away first.
TEST_F(TerminalTest, OutputOnTheSameTerminalErasesTheLine) {
  TestResponse answer = TestResponse::Make(200, "text/turtle", "<a> <b> <c> .\n");
  answer.delay = milliseconds(2500);
  server_.Handle("POST", "/v1/document.export", answer);
  RunResult r = Run({"export"}, {.stdin_data = "{}",
                                 .terminal = Terminal::kBoth,
                                 .when_output_has = "waiting for the answer",
                                 .on_output = [this] { server_.ReleaseAnswers(); }});
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(r.out.ends_with("<a> <b> <c> .\n")) << ::testing::PrintToString(r.out);
  ProgressOutput progress = ParseProgress(r.out.substr(0, r.out.size() - 14));
  EXPECT_TRUE(progress.erased) << ::testing::PrintToString(r.out);
  EXPECT_TRUE(AnyStartsWith(progress.texts, "Sent ")) << ::testing::PrintToString(progress.texts);
}

// Ctrl-C during a transfer: the line goes, the program dies of the signal as before.
TEST_F(TerminalTest, InterruptErasesTheLine) {
  TestResponse answer = TestResponse::Make(200, "application/json", kProcessAnswer);
  answer.delay = milliseconds(3000);
  server_.Handle("POST", "/v1/document.process", answer);
  RunResult r = Run({"process"}, {.stdin_data = "{}",
                                  .terminal = Terminal::kStderr,
                                  .when_output_has = "waiting for the answer",
                                  .signal = SIGINT});
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(ParseProgress(r.err).erased) << ::testing::PrintToString(r.err);
}

const char* kMessages = R"({"data":[
  {"info":{"kind":"example/invalid-date","severity":"ERROR"},
   "scope":{"service":{"name":"s","sourceOffsets":["L1C3:L1C5"]}}},
  {"info":{"kind":"example/note","severity":"INFO"}}
]})";

TEST_F(TerminalTest, ReportColoursOnlyOnATerminal) {
  server_.Handle("POST", "/v1/document.validate", TestResponse::Make(200, "application/json", kMessages));
  const std::string plain =
      "@@@ stdin:1:3\nERROR example/invalid-date\n\n* sourceOffsets: L1C3:L1C5\n\n"
      "    1 > { \"a\": 1 }\n          ^^\n\n"
      "@@@ stdin\nINFO example/note\n";
  const std::string colored =
      "@@@ stdin:1:3\n\033[1;31mERROR\033[0m example/invalid-date\n\n* sourceOffsets: L1C3:L1C5\n\n"
      "    1 > { \"a\": 1 }\n          \033[1;32m^^\033[0m\n\n"
      "@@@ stdin\n\033[1;36mINFO\033[0m example/note\n";
  struct Case {
    std::string name;
    Terminal terminal;
    std::map<std::string, std::string> env;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"pipe", Terminal::kNone, {}, plain},
      {"terminal", Terminal::kStdout, {}, colored},
      {"terminal, NO_COLOR set", Terminal::kStdout, {{"NO_COLOR", "1"}}, plain},
      {"terminal, NO_COLOR empty", Terminal::kStdout, {{"NO_COLOR", ""}}, colored},
      {"dumb terminal", Terminal::kStdout, {{"TERM", "dumb"}}, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run({"validate", "--text-excerpts"}, {.stdin_data = "{ \"a\": 1 }", .env = c.env, .terminal = c.terminal});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }

  // An output file is never coloured, even from a terminal.
  RunResult r = Run({"validate", "--text-excerpts", "-o", "report.txt"},
                    {.stdin_data = "{ \"a\": 1 }", .terminal = Terminal::kStdout});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile("report.txt"), plain);
}

}  // namespace
}  // namespace kelvane::e2e_test
