// The protocol layer against small stand-in tools: both eras, the error answers, and how
// tool calls run, overlap, fail and get cancelled.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "line_channel.h"
#include "mcp/line_reader.h"
#include "mcp/server.h"

namespace kelvane::mcp {
namespace {

using testing::LineChannel;
using namespace std::chrono_literals;

constexpr const char* kInit =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
constexpr const char* kInitAnswer =
    R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"srv","version":"9.9"}}})";
// The _meta of a stateless request.
constexpr const char* kMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";
constexpr const char* kServerMeta = R"("_meta":{"io.modelcontextprotocol/serverInfo":{"name":"srv","version":"9.9"}})";

// `args` is pasted in as raw JSON, so it must be valid JSON text itself; `tool` is not escaped
// either.
std::string Call(int id, const std::string& tool, const std::string& args = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + args + "}}";
}
std::string Ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})"; }
// The text is dumped as a JSON string, which escapes its quotes: a tool that returns JSON shows up
// as a string with \" inside, not as a nested object.
std::string TextResult(int id, const std::string& text) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{"content":[{"type":"text","text":)" +
         nlohmann::json(text).dump() + "}]}}";
}

// A server on a pipe, served on its own thread, with stand-in tools.
class Harness {
 public:
  // Tools are added in the order in which the list answer is expected to name them, so adding or
  // moving one changes list_legacy too. The thread starts last, when the tools and both pipes
  // exist.
  Harness() {
    Tool echo{.name = "echo", .description = "Echoes.", .input_schema = {{"type", "object"}}};
    echo.annotations = {{"readOnlyHint", true}};
    // Returns its arguments as text, which lets a test see exactly what the handler was given.
    server_.AddTool(echo, [](const Context&, const nlohmann::json& args) { return ToolResult::Success(args.dump()); });
    server_.AddTool({.name = "fail", .input_schema = {{"type", "object"}}},
                    [](const Context&, const nlohmann::json&) { return ToolResult::Failure("it failed"); });
    server_.AddTool({.name = "throw", .input_schema = {{"type", "object"}}},
                    [](const Context&, const nlohmann::json&) -> ToolResult { throw std::runtime_error("boom"); });
    server_.AddTool({.name = "slow", .input_schema = {{"type", "object"}}},
                    [this](const Context& ctx, const nlohmann::json&) {
                      // Counted before blocking, so that WaitStarted knows the handler is inside
                      // the call and cannot finish before Release.
                      started_.fetch_add(1);
                      release_.wait();
                      // Read only after the release: a test that expects a cancel must be sure the
                      // server has taken it in before it calls Release.
                      saw_cancel_ = ctx.Cancelled();
                      return ToolResult::Success("slow done");
                    });
    EXPECT_EQ(pipe2(in_, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(stop_, O_CLOEXEC), 0);
    thread_ = std::thread([this] { result_ = server_.Serve(Context{}, in_[0], out_, stop_[0]); });
  }
  // The order matters: a slow handler still waiting would keep the thread from ending, so it is
  // released first, then the input ends, then the thread is joined. The descriptors the server
  // reads from are closed only after that. A test that already called Join leaves nothing to join
  // here.
  ~Harness() {
    Release();
    CloseInput();
    if (thread_.joinable()) thread_.join();
    for (int fd : {in_[0], stop_[0], stop_[1]}) close(fd);
  }

  void Send(std::string_view line) {
    std::string data(line);
    data += '\n';
    SendRaw(data);
  }
  // A pipe may take only part of a large write, so the rest is offered again until nothing is
  // left.
  void SendRaw(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = write(in_[1], data.data(), data.size());
      ASSERT_GT(n, 0);
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  // The reset to -1 lets the destructor call this again after a test has done so, without closing
  // a descriptor twice.
  void CloseInput() {
    if (in_[1] >= 0) close(in_[1]);
    in_[1] = -1;
  }
  void Stop() { ASSERT_EQ(write(stop_[1], "x", 1), 1); }
  // Returns once the server has stopped.
  Result<> Join() {
    // Needs CloseInput or Stop beforehand, or the wait has no end, and works once per harness,
    // since joining a finished std::thread again throws. result_ is written on the server's
    // thread, and the join makes it readable here.
    thread_.join();
    return result_;
  }
  void Release() {
    // Setting a promise twice throws, so the exchange lets only the first caller through; tests
    // and the destructor can both call this.
    if (!released_.exchange(true)) release_promise_.set_value();
  }
  void WaitStarted(int n) {
    // Polls for up to 1000 x 5 ms, about five seconds. The check below wants exactly n, so a call
    // that started unexpectedly fails it as well.
    for (int i = 0; i < 1000 && started_.load() < n; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(started_.load(), n);
  }
  // The placeholder turns a missing answer into an ordinary mismatch in the caller's comparison.
  std::string Next() { return out_.Next().value_or("<no answer>"); }
  // Each expected silence costs 200 ms, and an answer that comes later than that goes unnoticed
  // unless the server has already been joined.
  bool Silent() { return !out_.Next(200ms).has_value(); }
  bool saw_cancel() const { return saw_cancel_; }

 private:
  Server server_{Implementation{"srv", "9.9"}};
  LineChannel out_;
  int in_[2] = {-1, -1};
  int stop_[2] = {-1, -1};
  std::thread thread_;
  Result<> result_;
  std::promise<void> release_promise_;
  // Initialised from release_promise_, so it has to be declared after it. It is shared because
  // several slow calls wait on the same release.
  std::shared_future<void> release_ = release_promise_.get_future().share();
  std::atomic<bool> released_{false};
  std::atomic<int> started_{0};
  std::atomic<bool> saw_cancel_{false};
};

// Requests answered on the reading thread come back in order, so each case is a script of
// lines sent and the exact lines expected.
TEST(McpServerTest, AnswersEachMessageAsTheProtocolPrescribes) {
  // `want` holds only the lines that are answered; messages that get no answer add nothing to it,
  // so it may be shorter than `send`.
  struct Case {
    std::string name;
    std::vector<std::string> send;
    std::vector<std::string> want;
  };
  // Tools without a description or annotations are listed without those keys rather than with
  // empty values.
  const std::string list_legacy =
      R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"echo","description":"Echoes.","inputSchema":{"type":"object"},"annotations":{"readOnlyHint":true}},{"name":"fail","inputSchema":{"type":"object"}},{"name":"throw","inputSchema":{"type":"object"}},{"name":"slow","inputSchema":{"type":"object"}}]}})";
  // Starts at the comma after the id, so that a case can put its own id in front:
  // `{"jsonrpc":"2.0","id":2` followed by this is a whole answer.
  const std::string no_version =
      R"(,"error":{"code":-32602,"message":"Invalid params: no protocol version; send initialize first or give io.modelcontextprotocol/protocolVersion in _meta"}})";
  // The malformed case sends eight lines and wants six answers, since the empty line and the one
  // holding only blanks and a carriage return are skipped. An id that is null or 1.5 is not
  // echoed, so those errors carry no id. The stateless list is the legacy one with its last two
  // braces cut off, the extra result fields added and the braces put back.
  const std::vector<Case> cases = {
      {"handshake, list and ping",
       {kInit, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", Ping(3)},
       {kInitAnswer, list_legacy, R"({"jsonrpc":"2.0","id":3,"result":{}})"}},
      {"older revision echoed",
       {R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"2024-11-05"}})"},
       {R"({"jsonrpc":"2.0","id":"a","result":{"protocolVersion":"2024-11-05","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"srv","version":"9.9"}}})"}},
      {"unknown revision answered with the newest",
       {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})"},
       {R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"srv","version":"9.9"}}})"}},
      {"initialize without a version",
       {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})"},
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"Invalid params: protocolVersion must be a string"}})"}},
      {"ping before initialize, tools before initialize",
       {Ping(1), R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", Call(3, "echo")},
       {R"({"jsonrpc":"2.0","id":1,"result":{}})", R"({"jsonrpc":"2.0","id":2)" + no_version,
        R"({"jsonrpc":"2.0","id":3)" + no_version}},
      {"stateless discover and list",
       {R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{)" + std::string(kMeta) + "}}",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{)" + std::string(kMeta) + "}}"},
       {R"({"jsonrpc":"2.0","id":1,"result":{"supportedVersions":["2026-07-28"],"capabilities":{"tools":{"listChanged":false}},"ttlMs":300000,"cacheScope":"public","resultType":"complete",)" +
            std::string(kServerMeta) + "}}",
        list_legacy.substr(0, list_legacy.size() - 2) + R"(,"ttlMs":300000,"cacheScope":"public","resultType":"complete",)" +
            kServerMeta + "}}"}},
      {"stateless call",
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"fail",)" + std::string(kMeta) + "}}"},
       {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"it failed"}],"isError":true,"resultType":"complete",)" +
        std::string(kServerMeta) + "}}"}},
      {"stateless request errors",
       {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"1900-01-01"}}})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
        R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{)" + std::string(kMeta) + "}}",
        R"({"jsonrpc":"2.0","id":4,"method":"server/discover"})"},
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28"],"requested":"1900-01-01"}}})",
        R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Invalid params: _meta must hold the object io.modelcontextprotocol/clientCapabilities"}})",
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: ping"}})",
        R"({"jsonrpc":"2.0","id":4)" + no_version}},
      {"malformed lines",
       {"{", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xff\"}", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "[]",
        "42", std::string(200, '[') + std::string(200, ']'), "", "  \r"},
       {R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: a message must be an object"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error: nesting too deep"}})"}},
      {"invalid requests",
       {R"({"id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
        R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"jsonrpc":"2.0","id":"x","method":7})",
        R"({"jsonrpc":"2.0","id":5,"method":"ping","params":[1]})", R"({"jsonrpc":"2.0","method":"x","params":3})"},
       {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: jsonrpc must be \"2.0\""}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: id must be a string or an integer"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: id must be a string or an integer"}})",
        R"({"jsonrpc":"2.0","id":"x","error":{"code":-32600,"message":"Invalid Request: method must be a string"}})",
        R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Invalid params: params must be an object"}})",
        R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: params must be an object"}})"}},
      {"notifications and client responses are never answered",
       {R"({"jsonrpc":"2.0","method":"notifications/whatever"})", R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})",
        R"({"jsonrpc":"2.0","id":7,"result":{}})", R"({"jsonrpc":"2.0","id":8,"error":{"code":1,"message":"m"}})"},
       {}},
      {"unknown methods and bad tool calls",
       {kInit, R"({"jsonrpc":"2.0","id":"m","method":"resources/list"})", Call(2, "nope"),
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"arguments":{}}})",
        R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"cursor":"c"}})"},
       {kInitAnswer, R"({"jsonrpc":"2.0","id":"m","error":{"code":-32601,"message":"Method not found: resources/list"}})",
        R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"Unknown tool: nope"}})",
        R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params: name must be a string"}})",
        R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,"message":"Invalid params: unknown cursor"}})"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, since initialize changes how later requests are taken:
    // tools/list fails without it and works after it.
    Harness h;
    for (const std::string& line : c.send) h.Send(line);
    h.CloseInput();
    // Once the server has stopped, whatever it was going to write is written, so the silence check
    // at the end catches a surplus answer and not just a late one.
    EXPECT_TRUE(h.Join());
    for (const std::string& want : c.want) EXPECT_EQ(h.Next(), want);
    EXPECT_TRUE(h.Silent());
  }
}

TEST(McpServerTest, ToolResultsFailuresAndPanics) {
  Harness h;
  h.Send(kInit);
  EXPECT_EQ(h.Next(), kInitAnswer);
  // Arguments reach the handler as sent, absent ones as null.
  h.Send(Call(1, "echo", R"({"b":[1,"<&>"],"a":null})"));
  // nlohmann::json keeps object keys sorted, so "b" then "a" comes back as "a" then "b". The
  // values, including the null and the characters <&>, are unchanged.
  EXPECT_EQ(h.Next(), TextResult(1, R"({"a":null,"b":[1,"<&>"]})"));
  h.Send(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo"}})");
  EXPECT_EQ(h.Next(), TextResult(2, "null"));
  h.Send(Call(3, "fail"));
  // A tool that reports failure still yields a result, marked isError; the error member is kept
  // for calls that produced no result, like the throwing one below.
  EXPECT_EQ(h.Next(),
            R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"it failed"}],"isError":true}})");
  // A throwing handler is answered with an internal error, and serving goes on.
  h.Send(Call(4, "throw"));
  EXPECT_EQ(h.Next(),
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32603,"message":"panic recovered in throw tool handler: boom"}})");
  h.Send(Ping(5));
  EXPECT_EQ(h.Next(), R"({"jsonrpc":"2.0","id":5,"result":{}})");
}

TEST(McpServerTest, SlowCallsBlockNeitherPingsNorOtherCalls) {
  Harness h;
  h.Send(kInit);
  EXPECT_EQ(h.Next(), kInitAnswer);
  h.Send(Call(1, "slow"));
  h.Send(Call(2, "slow"));
  // Neither call can return before Release, so a count of two proves that both are running at the
  // same moment.
  h.WaitStarted(2);
  // Answered while both slow calls are still held, which would not happen if a call occupied the
  // reading thread.
  h.Send(Ping(3));
  EXPECT_EQ(h.Next(), R"({"jsonrpc":"2.0","id":3,"result":{}})");
  h.Send(Call(4, "echo", "{}"));
  EXPECT_EQ(h.Next(), TextResult(4, "{}"));
  // A request reusing the id of a running call is refused, not run.
  h.Send(Call(1, "echo"));
  // Had the echo run, its result would have come back under id 1 and been taken for that of the
  // slow call.
  EXPECT_EQ(h.Next(),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: id already in use by a running request"}})");
  h.Release();
  std::vector<std::string> got = {h.Next(), h.Next()};
  // The released calls may finish in either order, so the answers are sorted before they are
  // compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{TextResult(1, "slow done"), TextResult(2, "slow done")}));
}

TEST(McpServerTest, EndOfInputLetsRunningCallsFinish) {
  Harness h;
  h.Send(kInit);
  EXPECT_EQ(h.Next(), kInitAnswer);
  h.Send(Call(1, "slow"));
  h.WaitStarted(1);
  // The last line needs no line break.
  h.SendRaw(Ping(2));
  h.CloseInput();
  // The ping was cut off by the end of input, not by a line break, and is answered while the slow
  // call is still held.
  EXPECT_EQ(h.Next(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
  // Shows that the end of input neither answers nor drops the running call; its answer may come
  // only after Release.
  EXPECT_TRUE(h.Silent());
  h.Release();
  EXPECT_TRUE(h.Join());
  EXPECT_EQ(h.Next(), TextResult(1, "slow done"));
}

TEST(McpServerTest, CancelledCallsAreNotAnswered) {
  {
    Harness h;
    h.Send(kInit);
    EXPECT_EQ(h.Next(), kInitAnswer);
    h.Send(Call(1, "slow"));
    h.WaitStarted(1);
    // The string "1" and the number 1 are different ids, so this must leave the call alone; the
    // next line is the one that cancels it.
    h.Send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"1"}})");  // another id
    h.Send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1,"reason":"timeout"}})");
    h.Send(Ping(2));
    // The ping was sent after the cancel, so its answer shows that the server has got past it.
    // Releasing earlier could let the handler look at its cancel state too soon.
    EXPECT_EQ(h.Next(), R"({"jsonrpc":"2.0","id":2,"result":{}})");
    h.Release();
    h.CloseInput();
    EXPECT_TRUE(h.Join());
    EXPECT_TRUE(h.saw_cancel());
    EXPECT_TRUE(h.Silent());
  }
  {
    // Stopping (a signal, in the command) cancels running calls and drops their answers.
    Harness h;
    h.Send(kInit);
    EXPECT_EQ(h.Next(), kInitAnswer);
    h.Send(Call(1, "slow"));
    h.WaitStarted(1);
    // Closing the input instead would let the call finish and be answered, as the end-of-input
    // test expects.
    h.Stop();
    // Stopping gives no answer to wait for, so this pause gives the server time to notice it
    // before the handler is released.
    std::this_thread::sleep_for(50ms);
    h.Release();
    EXPECT_TRUE(h.Join());
    EXPECT_TRUE(h.saw_cancel());
    EXPECT_TRUE(h.Silent());
  }
}

TEST(McpServerTest, OverlongLineIsAnsweredWithoutEndingTheServer) {
  Harness h;
  std::string chunk(1 << 20, 'x');
  for (size_t sent = 0; sent <= kMaxLineBytes; sent += chunk.size()) h.SendRaw(chunk);
  // Sends just the line break that ends the overlong line, so that the ping starts on a line of
  // its own.
  h.Send("");
  h.Send(Ping(1));
  EXPECT_EQ(h.Next(), R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request: message longer than 67108864 bytes"}})");
  EXPECT_EQ(h.Next(), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

TEST(LineSplitterTest, CutsLinesAndSkipsOverlongOnes) {
  struct Case {
    std::string name;
    std::vector<std::string> feeds;
    std::vector<std::string> want;  // "!" marks a line reported too long
  };
  // With a bound of 8, "ab" and "c\n" join to "abc", "f\r\n" ends "def" without its carriage
  // return, and "g" comes out only at Finish. In the third case "1234" and "56789" make nine
  // bytes, which is reported once; the "0" up to the line break is dropped, and "ok" is cut
  // normally.
  const std::vector<Case> cases = {
      {"lines across reads", {"ab", "c\nde", "f\r\n\ng"}, {"abc", "def", "", "g"}},
      {"bound reached exactly", {"12345678\n"}, {"12345678"}},
      {"overlong across reads", {"1234", "56789", "0\nok\n"}, {"!", "ok"}},
      {"overlong in one read, then cut off", {"123456789\nok\n123456789"}, {"!", "ok", "!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineSplitter s(8);
    std::vector<std::string> got;
    auto on_line = [&](std::string_view line, bool too_long) { got.push_back(too_long ? "!" : std::string(line)); };
    for (const std::string& f : c.feeds) s.Feed(f, on_line);
    // Hands over a last line that has no line break. An overlong one that is cut off here must
    // still give a single mark, as the last case checks.
    s.Finish(on_line);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace kelvane::mcp
