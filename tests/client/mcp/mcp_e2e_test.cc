// `kelvane mcp` end to end: the real binary as a child process, speaking JSON-RPC on its
// standard streams, against the recording local HTTP service.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "mcp_process.h"
#include "testutil/build_paths.h"
#include "testutil/http_test_server.h"
#include "testutil/spawn.h"

namespace kelvane::mcp::testing {
namespace {

using nlohmann::json;
using testutil::HttpTestServer;
using testutil::RecordedRequest;
using testutil::TestResponse;
namespace fs = std::filesystem;

// One part of a multipart request, reduced to what the tests compare. Parts() sets filename to "-"
// when the request carried none, which keeps that case apart from an empty filename.
struct Part {
  std::string name, filename, content;
  bool operator==(const Part&) const = default;
};
// Used by gtest to show both lists readably when a comparison of parts fails.
std::ostream& operator<<(std::ostream& os, const Part& p) { return os << "{" << p.name << ", " << p.filename << ", " << p.content << "}"; }
std::vector<Part> Parts(const RecordedRequest& r) {
  std::vector<Part> out;
  for (const auto& p : r.parts) out.push_back({p.name, p.has_filename ? p.filename : "-", p.content});
  return out;
}

// What the test and the service's handler threads share about answers on hold. Handlers hold
// a reference of their own: one may still be waking up after the test body has returned.
struct HeldAnswers {
  // Guards waiting and done; cv is used together with it.
  std::mutex mu;
  std::condition_variable cv;
  // Requests that have reached a handler. Handlers only count up, so a test that goes through
  // several rounds sets it back to 0 itself.
  int waiting = 0;
  // Tells handlers that still hold an answer back to return.
  bool done = false;
};

// Gives a test its own HTTP service and its own scratch directory, which is the child's working
// directory and also holds its TMPDIR. A test registers answers on server_, calls Start, and then
// exchanges lines with the child through Send, Next and CallTool.
class McpE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    // The process id and the test's name keep test processes that run at the same time out of each
    // other's directories.
    dir_ = fs::temp_directory_path() / ("kelvane-mcp-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Temporary files get a directory of their own, so that TempFiles() sees what the child left
    // there and not the inputs that the tests write into dir_.
    fs::create_directories(dir_ / "tmp");
    WriteFile("doc.jsonld", R"({"@type":"Thing"})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts the server and completes the handshake.
  std::unique_ptr<McpProcess> Start() {
    auto p = std::make_unique<McpProcess>(std::vector<std::string>{"--api-server", server_.URL()},
                                          std::map<std::string, std::string>{{"TMPDIR", (dir_ / "tmp").string()}},
                                          dir_.string());
    // The handshake uses id 0; the tests number their own requests from 1.
    p->Send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    // The answer is taken off the stream here, so the first Next() of a test reads the answer to
    // the test's own request.
    json init = Next(*p);
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-06-18") << init;
    // A notification has no id and gets no answer, so nothing is read after it.
    p->Send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    return p;
  }
  json Next(McpProcess& p) {
    auto line = p.Next();
    // An object, so that the expectations on the answer fail readably, with the program's
    // standard error.
    if (!line) return {{"no answer", p.Stderr()}};
    // A line that is not JSON makes parse throw, which fails the running test.
    return json::parse(*line);
  }
  // Calls a tool and returns the result's text, prefixed with "error: " when flagged.
  std::string CallTool(McpProcess& p, const std::string& name, const json& args, int id = 1) {
    p.Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", args}}}}.dump());
    // Takes whatever line comes next without comparing its id, so CallTool fits only while no
    // other request is open. Tests with overlapping calls send and match by hand.
    json answer = Next(p);
    const json& result = answer["result"];
    // A protocol error has no "result"; the lookup above then yields null, and the caller sees the
    // whole answer in its failed comparison.
    if (!result.is_object() || result["content"].size() != 1) return "<bad answer> " + answer.dump();
    std::string text = result["content"][0]["text"];
    // A missing isError counts as success. A flagged result with the text "x" comes back as
    // "error: x".
    return result.value("isError", false) ? "error: " + text : text;
  }
  void WriteFile(const std::string& name, const std::string& content) { std::ofstream(dir_ / name) << content; }
  // Returns an empty string when the file can't be opened, so a missing output shows up as a
  // failed comparison of contents.
  std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<fs::path> TempFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_ / "tmp")) files.push_back(e.path());
    return files;
  }
  std::string Doc() const { return (dir_ / "doc.jsonld").string(); }

  HttpTestServer server_;
  fs::path dir_;
};

// Takes one process through the handshake and a tool list, then through stateless requests, and
// ends it by closing its input. The only tool call fails for want of an argument, which is why the
// service must have seen no request at the end.
TEST_F(McpE2ETest, LifecycleOfBothErasAndTheToolList) {
  auto p = Start();
  p->Send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  json list = Next(*p);
  const json annotations = {{"readOnlyHint", false}, {"destructiveHint", true}, {"idempotentHint", false}, {"openWorldHint", true}};
  const json input_path = {{"type", "string"}, {"description", "Local filesystem path to read (JSON-LD, RDFa, Microdata recommended)."}};
  // Must stop the test on failure, since the lines below index both tools.
  ASSERT_EQ(list["result"]["tools"].size(), 2u) << list;
  // A reference into list, which the stateless tool list is compared with further down; list has
  // to stay unchanged until then.
  const json& validate = list["result"]["tools"][0];
  EXPECT_EQ(validate["name"], "validate_structured_data");
  EXPECT_EQ(validate["annotations"], annotations);
  EXPECT_EQ(validate["inputSchema"],
            (json{{"type", "object"},
                  {"properties",
                   {{"input_path", input_path},
                    {"seo", {{"type", "array"}, {"description", "Optional SEO targets (google recommended)."},
                             {"items", {{"type", "string"}, {"enum", {"google", "yandex"}}}}}}}},
                  {"required", {"input_path"}}}));
  const json& convert = list["result"]["tools"][1];
  EXPECT_EQ(convert, (json{{"name", "convert_structured_data"},
                           {"description", "Convert document into an alternate RDF format."},
                           {"inputSchema",
                            {{"type", "object"},
                             {"properties",
                              {{"input_path", input_path},
                               {"output_path", {{"type", "string"}, {"description", "Local filesystem path to write results. If omitted, a temporary file is created and caller must handle cleanup. The path is written as given: an existing file is truncated and a symbolic link is followed."}}},
                               {"format", {{"type", "string"}, {"description", "Output format. Defaults to jsonld."}, {"enum", {"jsonld", "ntriples", "turtle"}}}}}},
                             {"required", {"input_path"}}}},
                           {"outputSchema",
                            {{"type", "object"},
                             {"properties", {{"path", {{"type", "string"}}}, {"media_type", {{"type", "string"}}}, {"bytes", {{"type", "integer"}}}}},
                             {"required", {"path", "media_type", "bytes"}}}},
                           {"annotations", annotations}}));
  EXPECT_FALSE(validate.contains("title"));
  EXPECT_EQ(validate["outputSchema"]["required"], json::array({"messages", "summary"}));

  // The same process serves stateless requests too.
  const json meta = {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"}, {"io.modelcontextprotocol/clientCapabilities", json::object()}};
  // These requests name their protocol version in _meta, although this process has already agreed
  // on 2025-06-18 in its handshake.
  p->Send(json{{"jsonrpc", "2.0"}, {"id", "d"}, {"method", "server/discover"}, {"params", {{"_meta", meta}}}}.dump());
  json discover = Next(*p);
  // Discovery lists only the stateless version, not the one agreed on in the handshake.
  EXPECT_EQ(discover["result"]["supportedVersions"], json::array({"2026-07-28"}));
  EXPECT_EQ(discover["result"]["_meta"]["io.modelcontextprotocol/serverInfo"], (json{{"name", "kelvane"}, {"version", "0.1.0"}}));
  // Stateless clients get the output schemas too.
  p->Send(json{{"jsonrpc", "2.0"}, {"id", "l"}, {"method", "tools/list"}, {"params", {{"_meta", meta}}}}.dump());
  json modern_list = Next(*p);
  ASSERT_EQ(modern_list["result"]["tools"].size(), 2u) << modern_list;
  EXPECT_EQ(modern_list["result"]["tools"][0]["outputSchema"], validate["outputSchema"]);
  EXPECT_EQ(modern_list["result"]["tools"][1]["outputSchema"], convert["outputSchema"]);
  p->Send(json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
               {"params", {{"name", "validate_structured_data"}, {"arguments", json::object()}, {"_meta", meta}}}}.dump());
  // A missing argument is reported as a tool result with isError set, not as a protocol error.
  // Being stateless, the answer also carries resultType and the server's name and version.
  EXPECT_EQ(Next(*p), (json::parse(R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"required argument \"input_path\" not found"}],"isError":true,"resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":{"name":"kelvane","version":"0.1.0"}}}})")));

  p->CloseInput();
  // End of input is an ordinary way to stop the server: status 0 and nothing on standard error.
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->Stderr(), "");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(McpE2ETest, ValidateSendsTheFileAndTargetsAndReturnsRecords) {
  // Five records, of which four come back. The second has no info and is dropped. Offsets are cut
  // at the semicolon, so "L1C2:L1C9;cut" becomes "L1C2:L1C9". For a graph statement only the "o"
  // offsets count: the third record yields just "L2C5", and the fourth, which has none, gets no
  // source_offsets at all. Missing kinds and descriptions turn into empty strings, and
  // VALUE_UNSPECIFIED into "unspecified".
  const std::string answer = R"({"data":[
    {"info":{"kind":"schema/a","severity":"ERROR","description":"x <y> & z"},
     "scope":{"service":{"name":"s","sourceOffsets":["L1C2:L1C9;cut","L3C1"]}}},
    {"scope":{"service":{"sourceOffsets":["L9C9"]}}},
    {"info":{"kind":"k","severity":"VALUE_UNSPECIFIED"},
     "scope":{"graphStatement":{"sourceOffsets":[{"s":"L1C1","p":"L1C2"},{"s":"L2C1","o":"L2C5;x"}]}}},
    {"info":{"severity":"WARNING","description":"no o"},
     "scope":{"graphStatement":{"sourceOffsets":[{"s":"L1C1"}]}}},
    {"info":{"kind":"r","severity":"FATAL"},"scope":{"graphResource":{}}}]})";
  server_.Handle("POST", "/v1/document.validate", TestResponse::Make(200, "application/json", answer));
  auto p = Start();
  EXPECT_EQ(CallTool(*p, "validate_structured_data",
                     {{"input_path", Doc()}, {"seo", json::array({"google", "GOOGLE", 3, "yandex", "google"})}}),
            R"([{"info":{"kind":"schema/a","severity":"error","description":"x \u003cy\u003e \u0026 z"},"source_offsets":["L1C2:L1C9","L3C1"]},)"
            R"({"info":{"kind":"k","severity":"unspecified","description":""},"source_offsets":["L2C5"]},)"
            R"({"info":{"kind":"","severity":"warning","description":"no o"}},)"
            R"({"info":{"kind":"r","severity":"fatal","description":""}}])");
  RecordedRequest r = server_.LastRequest();
  EXPECT_EQ(r.target, "/v1/document.validate");
  EXPECT_EQ(r.Header("User-Agent"), "kelvane/" KELVANE_TEST_VERSION " (cli-mcp)");
  // Compares the parts in order, and repeated names stay separate entries. The uploaded file is
  // named by its last path component only, although input_path was absolute.
  EXPECT_EQ(Parts(r), (std::vector<Part>{{"sourceFile", "doc.jsonld", R"({"@type":"Thing"})"},
                                         {"captureOffsets", "-", "true"},
                                         {"services", "-", "service/google-seo-hints"},
                                         {"services", "-", "service/yandex-seo-hints"},
                                         {"services", "-", "service/google-seo-hints"}}));

  // seo given as a single string is no list of targets; a relative path is the working directory's.
  server_.Handle("POST", "/v1/document.validate", TestResponse::Make(200, "application/json", R"({"data":[]})"));
  EXPECT_EQ(CallTool(*p, "validate_structured_data", {{"input_path", "doc.jsonld"}, {"seo", "google"}}, 2), "[]");
  // No services part is sent when no target was accepted.
  EXPECT_EQ(Parts(server_.LastRequest()), (std::vector<Part>{{"sourceFile", "doc.jsonld", R"({"@type":"Thing"})"},
                                                             {"captureOffsets", "-", "true"}}));
}

TEST_F(McpE2ETest, ToolFailuresAreResultsWithTheErrorFlag) {
  // The path "*" covers both tools' endpoints with one answer.
  server_.Handle("POST", "*", TestResponse::Make(400, "application/json", R"({"code":3,"message":"bad <doc>"})"));
  auto p = Start();
  struct Case {
    std::string tool;
    json args;
    std::string want;
  };
  // The first four calls fail on the argument or on the file itself. The last two reach the
  // service and get its 400; their result holds only a general text, while the details go to
  // standard error.
  const std::vector<Case> cases = {
      {"validate_structured_data", json::object(), R"(error: required argument "input_path" not found)"},
      {"convert_structured_data", {{"input_path", 7}}, R"(error: argument "input_path" is not a string)"},
      {"validate_structured_data", {{"input_path", dir_.string()}}, "error: read file: read " + dir_.string() + ": is a directory"},
      {"convert_structured_data", {{"input_path", "missing.html"}}, "error: read file: open missing.html: no such file or directory"},
      {"validate_structured_data", {{"input_path", Doc()}}, "error: request failed with an error from the server"},
      {"convert_structured_data", {{"input_path", Doc()}}, "error: request failed with an error from the server"},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(CallTool(*p, c.tool, c.args, id++), c.want);
  }
  server_.Handle("POST", "*", TestResponse::Make(502, "text/html", "<h1>down</h1>"));
  // An answer that is not the service's JSON error is described in the result by its status and
  // its encoded body. It adds nothing to standard error, where the check below finds just the two
  // reports of the 400 answers.
  EXPECT_EQ(CallTool(*p, "validate_structured_data", {{"input_path", Doc()}}, id++),
            "error: unexpected response [status=502]: PGgxPmRvd248L2gxPg==");
  // An unknown tool is a protocol error.
  p->Send(R"({"jsonrpc":"2.0","id":99,"method":"tools/call","params":{"name":"nope","arguments":{}}})");
  // Read with Next, because CallTool would turn an answer without a result into "<bad answer>".
  EXPECT_EQ(Next(*p), json::parse(R"({"jsonrpc":"2.0","id":99,"error":{"code":-32602,"message":"Unknown tool: nope"}})"));
  p->CloseInput();
  // Waiting for the exit first means that the comparison of standard error covers what the process
  // wrote up to its end.
  EXPECT_EQ(p->Wait(), 0);
  // The service's error reports went to standard error, whole, never to standard output.
  EXPECT_EQ(p->Stderr(), std::string("{\n\t\"code\": 3,\n\t\"message\": \"bad \\u003cdoc\\u003e\"\n}\n") +
                             "{\n\t\"code\": 3,\n\t\"message\": \"bad \\u003cdoc\\u003e\"\n}\n");
  // The conversions that failed must not leave a temporary file behind.
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(McpE2ETest, ConvertWritesTheAnswerToAFile) {
  // The control byte and the missing final line break show that the answer is stored byte for
  // byte, not handled as lines of text.
  const std::string turtle = "<a> <b> \"c\" .\n\x01 bytes";
  server_.Handle("POST", "/v1/document.export", TestResponse::Make(200, "text/turtle", turtle));
  auto p = Start();
  struct Case {
    json args;
    std::string sent_format;
    std::string extension;
  };
  // The service labels its answer text/turtle in all five cases, so the extension has to come from
  // the requested format: "ntriples" gives .nt, the others their own name. An empty format or one
  // that is not a string counts as not given and becomes jsonld, and a numeric output_path is
  // ignored. "nquads" is not in the tool's schema, yet it is passed on for the service to judge.
  const std::vector<Case> cases = {
      {{{"input_path", Doc()}, {"format", "ntriples"}}, "ntriples", ".nt"},
      {{{"input_path", Doc()}, {"format", "turtle"}}, "turtle", ".turtle"},
      {{{"input_path", Doc()}, {"format", ""}}, "jsonld", ".jsonld"},
      {{{"input_path", Doc()}, {"output_path", 12}, {"format", 5}}, "jsonld", ".jsonld"},
      {{{"input_path", Doc()}, {"format", "nquads"}}, "nquads", ".nquads"},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    std::string path = CallTool(*p, "convert_structured_data", c.args, id++);
    // With no usable output_path the file must land in the child's TMPDIR.
    EXPECT_EQ(fs::path(path).parent_path(), dir_ / "tmp");
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("kelvane-export-")) << path;
    EXPECT_EQ(fs::path(path).extension(), c.extension);
    EXPECT_EQ(ReadFile(path), turtle);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The temporary file is readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Parts(server_.LastRequest()),
              (std::vector<Part>{{"sourceFile", "doc.jsonld", R"({"@type":"Thing"})"}, {"format", "-", c.sent_format}}));
    // Removed so that the check at the end of the test sees only what the failing call might have
    // left.
    fs::remove(path);
  }

  // A named output replaces what the file held; the answer is its path alone.
  WriteFile("out.ttl", std::string(100, '#'));
  // The file held 100 bytes and the answer has 21, so without truncation a tail of "#" would
  // survive. The path comes back as it was given, relative to the child's working directory.
  EXPECT_EQ(CallTool(*p, "convert_structured_data", {{"input_path", Doc()}, {"output_path", "out.ttl"}}, id++), "out.ttl");
  EXPECT_EQ(ReadFile(dir_ / "out.ttl"), turtle);
  EXPECT_EQ(CallTool(*p, "convert_structured_data", {{"input_path", Doc()}, {"output_path", (dir_ / "no/such/x").string()}}, id++),
            "error: create file: open " + (dir_ / "no/such/x").string() + ": no such file or directory");

  // A format with a slash fails once the service has answered, and creates no file.
  server_.ClearRequests();
  // The extension is a dot followed by the format, so "../evil" makes the pattern
  // "kelvane-export-*.../evil", which is refused for its slash.
  EXPECT_EQ(CallTool(*p, "convert_structured_data", {{"input_path", Doc()}, {"format", "../evil"}}, id++),
            "error: temp file: createtemp kelvane-export-*.../evil: pattern contains path separator");
  // Counted since ClearRequests: the conversion was requested before the name of the file was
  // found unusable.
  EXPECT_EQ(server_.RequestCount(), 1u);
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_FALSE(fs::exists(dir_ / "evil"));
}

TEST_F(McpE2ETest, CallsOverlapAndPingsAreNotHeldUp) {
  // The service answers no validate request until three are waiting at once.
  auto held = std::make_shared<HeldAnswers>();
  // Captures the shared pointer by value, so the mutex and the condition variable outlive the test
  // body if a handler wakes late.
  server_.Handle("POST", "/v1/document.validate", [held](const RecordedRequest&) {
    std::unique_lock lock(held->mu);
    ++held->waiting;
    held->cv.notify_all();
    // A server that ran its calls one after another would leave the first handler waiting here for
    // 10 s. It then answers with data that is no list, and the expectation of "[]" below fails.
    bool all = held->cv.wait_for(lock, std::chrono::seconds(10), [&] { return held->waiting >= 3; });
    return TestResponse::Make(200, "application/json", all ? R"({"data":[]})" : R"({"data":"timeout"})");
  });
  auto p = Start();
  // Sends three calls without reading an answer in between, which CallTool could not do.
  for (int id = 1; id <= 3; ++id)
    p->Send(json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                 {"params", {{"name", "validate_structured_data"}, {"arguments", {{"input_path", Doc()}}}}}}.dump());
  p->Send(R"({"jsonrpc":"2.0","id":"ping","method":"ping"})");
  // Sent after the three calls but expected first, since it needs no answer from the service.
  EXPECT_EQ(Next(*p), json::parse(R"({"jsonrpc":"2.0","id":"ping","result":{}})"));
  // The calls may finish in any order, so their ids are collected in a set.
  std::set<int> ids;
  for (int i = 0; i < 3; ++i) {
    json answer = Next(*p);
    EXPECT_EQ(answer["result"]["content"][0]["text"], "[]") << answer;
    ids.insert(answer["id"].get<int>());
  }
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3}));
}

TEST_F(McpE2ETest, BadLinesAndEndOfInputDuringACall) {
  server_.Handle("POST", "/v1/document.validate", [](const RecordedRequest&) {
    // Keeps the call running long enough for the end of input to reach the server in the meantime.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return TestResponse::Make(200, "application/json", R"({"data":[]})");
  });
  auto p = Start();
  p->Send("this is not json");
  // Looks like JSON but is not valid UTF-8: 0xC3 opens a two-byte sequence and 0x28 cannot
  // continue it. The line is refused as a whole, so its id 1 does not appear in the answer.
  p->Send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"\xc3\x28\"}");
  p->Send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"validate_structured_data","arguments":{"input_path":"doc.jsonld"}}})");
  p->CloseInput();
  // Both parse errors come before the call's answer, which the service holds back for 300 ms.
  EXPECT_EQ(Next(*p), json::parse(R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"));
  EXPECT_EQ(Next(*p), json::parse(R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})"));
  // The call that was running when the input ended is still answered in full.
  EXPECT_EQ(Next(*p), json::parse(R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"[]"}],)"
                                  R"("structuredContent":{"messages":[],"summary":{"errors":0,"warnings":0,"infos":0}}}})"));
  EXPECT_EQ(p->Next(), std::nullopt);
  // Neither the bad lines nor the early end of input changes the exit status.
  EXPECT_EQ(p->Wait(), 0);
  EXPECT_EQ(p->Stderr(), "");
}

// Inputs that would block the call, never end, or read the server's own protocol stream are
// refused at once, by both tools, and the server goes on answering.
TEST_F(McpE2ETest, InputsThatAreNoRegularFileAreRefusedAtOnce) {
  // Nobody ever opens the other end of this FIFO, so a plain open for reading would block.
  const std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = (dir_ / "big.jsonld").string();
  {
    int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // 256 << 20 is 268435456 bytes, exactly 256 MiB; one byte more puts the file just over the
    // limit.
    ASSERT_EQ(ftruncate(fd, (off_t{256} << 20) + 1), 0);  // sparse: nothing is written
    close(fd);
  }
  struct Case {
    std::string path, want;
  };
  // The server resolves these paths, so /dev/stdin and /proc/self/fd/0 mean the child's standard
  // input, not that of the test.
  const std::vector<Case> cases = {
      {fifo, "error: read file: open " + fifo + ": not a regular file"},  // no writer: opening it would wait
      {"/dev/zero", "error: read file: open /dev/zero: not a regular file"},
      {"/dev/stdin", "error: read file: open /dev/stdin: the server's own standard input"},
      {"/proc/self/fd/0", "error: read file: open /proc/self/fd/0: the server's own standard input"},
      {"/dev/stdout", "error: read file: open /dev/stdout: the server's own standard output"},
      {big, "error: read file: " + big + ": larger than 256 MiB"},
  };
  auto p = Start();
  int id = 1;
  for (const char* tool : {"validate_structured_data", "convert_structured_data"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool) + " " + c.path);
      // Calls get the odd ids and pings the even ones: 1 and 2 in the first round, 3 and 4 in the
      // second.
      const int call = id++, ping = id++;
      p->Send(json{{"jsonrpc", "2.0"}, {"id", call}, {"method", "tools/call"},
                   {"params", {{"name", tool}, {"arguments", {{"input_path", c.path}}}}}}.dump());
      p->Send(json{{"jsonrpc", "2.0"}, {"id", ping}, {"method", "ping"}}.dump());
      // The call and the ping may be answered in either order, so the answers are looked up by id.
      std::map<int, json> answers;
      for (int i = 0; i < 2; ++i) {
        // A call stuck in opening or reading its input would run into this limit instead of giving
        // an answer.
        auto line = p->Next(std::chrono::seconds(5));
        ASSERT_TRUE(line) << p->Stderr();
        json answer = json::parse(*line);
        answers[answer["id"].get<int>()] = answer;
      }
      EXPECT_EQ(answers[ping]["result"], json::object());
      const json& result = answers[call]["result"];
      EXPECT_EQ(result["isError"], true) << answers[call];
      // Puts the prefix back that CallTool would have added, so the wanted texts read as in the
      // other tests.
      EXPECT_EQ("error: " + result["content"][0]["text"].get<std::string>(), c.want);
    }
  }
  p->CloseInput();
  EXPECT_EQ(p->Wait(), 0);
  // The refusal comes before anything is sent to the service.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(TempFiles().empty());
}

// A server whose standard streams are regular files, where no check of the file type helps:
// naming them is refused all the same, and nothing of the protocol stream is uploaded.
TEST_F(McpE2ETest, OwnStreamsAreRefusedWhenTheyAreFiles) {
  // The whole session is written in advance, because a file as standard input cannot wait for
  // answers. The notification that Start sends after the handshake is left out.
  const fs::path requests = dir_ / "requests.jsonl", answers = dir_ / "answers.jsonl";
  std::string lines =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n";
  int id = 1;
  for (const char* path : {"/dev/stdin", "/proc/self/fd/0", "/dev/stdout"})
    lines += json{{"jsonrpc", "2.0"}, {"id", id++}, {"method", "tools/call"},
                  {"params", {{"name", "validate_structured_data"}, {"arguments", {{"input_path", path}}}}}}.dump() + "\n";
  WriteFile("requests.jsonl", lines);
  int in = open(requests.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(answers.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  // Spawned directly instead of through Start, so that the child's standard input and output are
  // the files themselves.
  pid_t pid = testutil::Spawn({.argv = {testutil::kKelvane, "mcp", "--api-server", server_.URL()},
                               .env = testutil::ChildEnvironment(),
                               .cwd = dir_.string(),
                               .in = in,
                               .out = out,
                               .err_path = (dir_ / "stderr").string()});
  close(in);
  close(out);
  // Comes after both descriptors are closed, so a failed spawn does not leave them open in the
  // test process.
  ASSERT_GT(pid, 0);
  int status = 0;
  // The end of the requests file is the server's end of input. Only after its exit is the answers
  // file complete and ready to be read.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::map<int, std::string> texts;
  std::istringstream written(ReadFile(answers));
  for (std::string line; std::getline(written, line);) {
    json answer = json::parse(line);
    // Id 0 is the answer to initialize, which has no content. The others are keyed by id because
    // calls may finish out of order.
    if (answer["id"] != 0) texts[answer["id"].get<int>()] = answer["result"]["content"][0]["text"];
  }
  EXPECT_EQ(texts, (std::map<int, std::string>{
                       {1, "read file: open /dev/stdin: the server's own standard input"},
                       {2, "read file: open /proc/self/fd/0: the server's own standard input"},
                       {3, "read file: open /dev/stdout: the server's own standard output"}}));
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// A stop ends the server within 2 s, whatever its calls are doing: one waits for the
// service (and is cancelled), one is stuck writing to a FIFO nobody reads, whose buffer the
// answer overfills (no cancellation reaches it). Neither is answered.
TEST_F(McpE2ETest, TerminationStopsRunningCalls) {
  auto held = std::make_shared<HeldAnswers>();
  server_.Handle("POST", "/v1/document.validate", [held](const RecordedRequest&) {
    std::unique_lock lock(held->mu);
    ++held->waiting;
    held->cv.notify_all();
    // Holds the answer for up to 20 s, far beyond the 2 s allowed for the stop, so a quick exit
    // cannot be due to the call having finished.
    held->cv.wait_for(lock, std::chrono::seconds(20), [&] { return held->done; });
    return TestResponse::Make(200, "application/json", R"({"data":[]})");
  });
  server_.Handle("POST", "/v1/document.export", [held](const RecordedRequest&) {
    std::lock_guard lock(held->mu);
    ++held->waiting;
    held->cv.notify_all();
    // 1 << 20 is 1048576 bytes, while a Linux pipe holds 65536 by default, so writing this answer
    // to the FIFO cannot finish without a reader.
    return TestResponse::Make(200, "text/turtle", std::string(1 << 20, '#'));
  });
  const std::string fifo = (dir_ / "out.pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A new process is started for each signal. The FIFO can be used again, since a pipe's contents
  // are dropped once no process has it open.
  for (int signo : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signo);
    {
      std::lock_guard lock(held->mu);
      // Without the reset, the second round would start from a count of 2 and signal before its
      // own calls had reached the service.
      held->waiting = 0;
    }
    auto p = Start();
    p->Send(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"validate_structured_data","arguments":{"input_path":"doc.jsonld"}}})");
    p->Send(json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                 {"params", {{"name", "convert_structured_data"}, {"arguments", {{"input_path", "doc.jsonld"}, {"output_path", fifo}}}}}}.dump());
    {
      std::unique_lock lock(held->mu);
      // One request from each call must have arrived before the signal is sent, or the stop might
      // come before the calls are running.
      ASSERT_TRUE(held->cv.wait_for(lock, std::chrono::seconds(10), [&] { return held->waiting == 2; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the convert call fills the FIFO
    const auto start = std::chrono::steady_clock::now();
    p->Signal(signo);
    // SIGTERM is 15 and SIGINT is 2, so the expected statuses are 143 and 130.
    EXPECT_EQ(p->Wait(), 128 + signo);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // A short wait is enough, as the process has already ended.
    EXPECT_EQ(p->Next(std::chrono::milliseconds(100)), std::nullopt);  // the stopped calls are not answered
  }
  std::lock_guard lock(held->mu);
  // Releases the validate handlers of both rounds, which would otherwise sit out their 20 s after
  // the test is over.
  held->done = true;
  held->cv.notify_all();
}

}  // namespace
}  // namespace kelvane::mcp::testing
