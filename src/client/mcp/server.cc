/*
 * Serves tools over line-framed JSON-RPC. Serve polls the input and feeds a LineSplitter, whose
 * lines go to Session::HandleLine, are parsed, and are routed by method and by whether `_meta`
 * names a revision. Tool calls become pool jobs, while other answers are written directly by the
 * reading thread. Both paths meet in Write, under write_mu_; calls_mu_ guards the table through
 * which a cancellation reaches a running call. Where both locks are held, calls_mu_ is taken
 * first, and that order must be kept. At the end the pool is drained before the outcome is read.
 */
#include "mcp/server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "mcp/line_reader.h"
#include "mcp/message.h"
#include "mcp/protocol.h"
#include "mcp/worker_pool.h"

namespace kelvane::mcp {

using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

namespace {

// How long a client may keep tools/list and server/discover answers: the tool list never
// changes while a server runs, but a new build may change it.
constexpr int64_t kListTtlMs = 5 * 60 * 1000;
// The size of one read, not a limit on lines: a chunk may hold many lines or a fraction of one.
constexpr size_t kReadChunk = 64 * 1024;

// Results take a different shape in each era: the stateless revision adds `resultType` and
// names the server in `_meta` on every result.
enum class Era { kLegacy, kModern };

// Unsigned is tested first because is_number_integer is true for unsigned values too, and an id
// above the int64_t maximum would not survive the signed conversion.
OJson ToOrdered(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  if (id.is_number_unsigned()) return id.get<uint64_t>();
  if (id.is_number_integer()) return id.get<int64_t>();
  return nullptr;
}

template <size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Optional members are left out rather than sent as null. The ordered type keeps them in the order
// they are assigned here.
OJson ToolToJson(const Tool& tool, bool with_output_schema) {
  OJson j = OJson::object();
  j["name"] = tool.name;
  if (!tool.description.empty()) j["description"] = tool.description;
  j["inputSchema"] = tool.input_schema;
  if (with_output_schema && !tool.output_schema.is_null()) j["outputSchema"] = tool.output_schema;
  if (!tool.annotations.is_null()) j["annotations"] = tool.annotations;
  return j;
}

// One serving run: the connection's state, the writer and the pool of running calls.
class Session {
 public:
  Session(const Server& server, const Context& ctx, OutputStream& out)
      : server_(server), ctx_(ctx), out_(out), pool_(server.options_.max_workers, server.options_.max_queued) {}

  void HandleLine(std::string_view line, bool too_long);
  // Cancels every running call: their answers are not sent.
  void CancelAll();
  bool WaitIdle(std::chrono::milliseconds limit) { return pool_.WaitIdle(limit); }
  void Drain() { pool_.Drain(); }
  // The first failed write of an answer, if any.
  std::optional<Error> WriteError() {
    std::lock_guard lock(write_mu_);
    return write_error_;
  }

 private:
  // Each new entry makes its own flag. The map and the pool job share it, so setting it through
  // the map is seen by the handler's context and by Write.
  struct Call {
    CancelFlag cancelled = std::make_shared<std::atomic<bool>>(false);
  };

  // Not const, unlike its neighbours, because CallTool moves the id and the arguments out of the
  // message.
  void HandleRequest(Incoming& m);
  void HandleNotification(const Incoming& m);
  void Initialize(const Incoming& m);
  void Discover(const Incoming& m);
  void ListTools(const Incoming& m, Era era);
  void CallTool(Incoming& m, Era era);

  OJson Finish(OJson result, Era era) const;
  // True when results in `era` may carry structured content (and tools their output schema).
  bool Structured(Era era) const { return era == Era::kModern || legacy_version_ >= kFirstStructuredVersion; }
  void SendResult(const Json& id, OJson result);
  void SendError(const Json& id, int code, std::string message, OJson data = nullptr);
  void Write(const OJson& message, const CancelFlag& unless_cancelled = nullptr);

  const Server& server_;
  const Context& ctx_;
  OutputStream& out_;
  // The revision agreed by `initialize`; empty until then. Only the reading thread uses it.
  std::string legacy_version_;

  std::mutex calls_mu_;
  std::map<std::string, Call> calls_;  // running tool calls by their id's JSON text

  std::mutex write_mu_;
  std::optional<Error> write_error_;

  WorkerPool pool_;  // last: drained before the state above goes away
};

void Session::Write(const OJson& message, const CancelFlag& unless_cancelled) {
  // Invalid UTF-8 (a path from the environment, say) is replaced rather than thrown about.
  std::string line = message.dump(-1, ' ', false, OJson::error_handler_t::replace);
  // Compact dump output holds no raw line break, since those inside strings are escaped, so this
  // one alone ends the message.
  line += '\n';
  std::lock_guard lock(write_mu_);
  // The flag is read under the lock, just before writing: a cancellation that comes later does not
  // recall the answer. After one failed write all later answers are dropped, and the first error
  // is the one kept.
  if (write_error_ || (unless_cancelled && unless_cancelled->load())) return;
  if (auto w = out_.Write(line); !w) write_error_ = w.error();
}

OJson Session::Finish(OJson result, Era era) const {
  if (era == Era::kModern) {
    result["resultType"] = "complete";
    result["_meta"] = {{std::string(kMetaServerInfo),
                        {{"name", server_.info_.name}, {"version", server_.info_.version}}}};
  }
  return result;
}

void Session::SendResult(const Json& id, OJson result) {
  Write(OJson{{"jsonrpc", "2.0"}, {"id", ToOrdered(id)}, {"result", std::move(result)}});
}

void Session::SendError(const Json& id, int code, std::string message, OJson data) {
  OJson error{{"code", code}, {"message", std::move(message)}};
  if (!data.is_null()) error["data"] = std::move(data);
  OJson response{{"jsonrpc", "2.0"}};
  // An id that could not be read is left out: the schema has no null id.
  if (IsValidId(id)) response["id"] = ToOrdered(id);
  response["error"] = std::move(error);
  Write(response);
}

void Session::HandleLine(std::string_view line, bool too_long) {
  if (too_long) {
    // The line was never parsed, so there is no id to echo. The limit quoted is right only while
    // Serve builds its splitter with the default bound.
    SendError(nullptr, kInvalidRequest,
              fmt::format("Invalid Request: message longer than {} bytes", kMaxLineBytes));
    return;
  }
  Incoming m = ParseMessage(line);
  switch (m.kind) {
    case Incoming::Kind::kEmpty:
    case Incoming::Kind::kResponse:  // this server sends no requests, so no answer is awaited
      return;
    case Incoming::Kind::kInvalid:
      SendError(m.id, m.error_code, m.error_message);
      return;
    case Incoming::Kind::kNotification:
      HandleNotification(m);
      return;
    case Incoming::Kind::kRequest:
      // Covers the work done on the reading thread. What a tool handler throws is caught inside
      // its pool job instead.
      try {
        HandleRequest(m);
      } catch (const std::exception& e) {
        SendError(m.id, kInternalError, fmt::format("Internal error: {}", e.what()));
      }
      return;
  }
}

void Session::HandleNotification(const Incoming& m) {
  // Notifications are never answered, not even unknown or malformed ones.
  if (m.method != "notifications/cancelled") return;
  auto id = m.params.find("requestId");
  if (id == m.params.end() || !IsValidId(*id)) return;
  std::lock_guard lock(calls_mu_);
  // Keys are JSON text, so the string "7" and the integer 7 are different calls. Only the flag is
  // set here; the job erases its own entry. An id that is unknown or already answered is ignored.
  if (auto it = calls_.find(id->dump()); it != calls_.end()) it->second.cancelled->store(true);
}

void Session::HandleRequest(Incoming& m) {
  // Taken before `_meta` is looked at, so initialize opens a handshake session whatever its
  // `_meta` says.
  if (m.method == "initialize") return Initialize(m);

  const Json* meta = nullptr;
  if (auto it = m.params.find("_meta"); it != m.params.end() && it->is_object()) meta = &*it;
  // The presence of the key decides, not its value: a version that is not a string gets an error
  // below instead of falling through to the handshake rules.
  const bool modern = meta != nullptr && meta->contains(kMetaProtocolVersion);

  if (modern) {
    const Json& version = (*meta)[std::string(kMetaProtocolVersion)];
    if (!version.is_string())
      return SendError(m.id, kInvalidParams, fmt::format("Invalid params: _meta {} must be a string", kMetaProtocolVersion));
    if (!Contains(kModernVersions, version.get<std::string>())) {
      OJson supported = OJson::array();
      for (std::string_view v : kModernVersions) supported.push_back(v);
      return SendError(m.id, kUnsupportedProtocolVersion, "Unsupported protocol version",
                       {{"supported", std::move(supported)}, {"requested", version.get<std::string>()}});
    }
    // The object is required but may be empty; its contents are not read.
    auto caps = meta->find(kMetaClientCapabilities);
    if (caps == meta->end() || !caps->is_object())
      return SendError(m.id, kInvalidParams,
                       fmt::format("Invalid params: _meta must hold the object {}", kMetaClientCapabilities));
    if (m.method == "server/discover") return Discover(m);
    if (m.method == "tools/list") return ListTools(m, Era::kModern);
    if (m.method == "tools/call") return CallTool(m, Era::kModern);
    // This also answers ping, which is served only on the handshake path below.
    return SendError(m.id, kMethodNotFound, fmt::format("Method not found: {}", m.method));
  }

  // Needs no session, so a client may ping before initialize.
  if (m.method == "ping") return SendResult(m.id, OJson::object());
  const bool known = m.method == "tools/list" || m.method == "tools/call" || m.method == "server/discover";
  // Comes before the session check, so an unknown method is reported as such even when initialize
  // has not been sent.
  if (!known) return SendError(m.id, kMethodNotFound, fmt::format("Method not found: {}", m.method));
  // Without a revision in _meta, a request is served only in a session opened by `initialize`.
  if (legacy_version_.empty() || m.method == "server/discover")
    return SendError(m.id, kInvalidParams,
                     fmt::format("Invalid params: no protocol version; send initialize first or give {} in _meta",
                                 kMetaProtocolVersion));
  if (m.method == "tools/list") return ListTools(m, Era::kLegacy);
  return CallTool(m, Era::kLegacy);
}

void Session::Initialize(const Incoming& m) {
  auto requested = m.params.find("protocolVersion");
  if (requested == m.params.end() || !requested->is_string())
    return SendError(m.id, kInvalidParams, "Invalid params: protocolVersion must be a string");
  // A revision this server speaks is echoed; any other gets the newest handshake revision.
  const std::string asked = requested->get<std::string>();
  // Asking for "2024-11-05" gets it back; asking for "2023-01-01" gets "2025-11-25". Repeating
  // initialize replaces the revision for later requests, while calls already submitted keep their
  // own `structured` value.
  legacy_version_ = Contains(kLegacyVersions, asked) ? asked : std::string(kLegacyVersions.front());
  SendResult(m.id, OJson{{"protocolVersion", legacy_version_},
                         {"capabilities", {{"tools", {{"listChanged", false}}}}},
                         {"serverInfo", {{"name", server_.info_.name}, {"version", server_.info_.version}}}});
}

void Session::Discover(const Incoming& m) {
  OJson versions = OJson::array();
  for (std::string_view v : kModernVersions) versions.push_back(v);
  SendResult(m.id, Finish(OJson{{"supportedVersions", std::move(versions)},
                                {"capabilities", {{"tools", {{"listChanged", false}}}}},
                                {"ttlMs", kListTtlMs},
                                {"cacheScope", "public"}},
                          Era::kModern));
}

void Session::ListTools(const Incoming& m, Era era) {
  // Every tool fits on the first page, so no cursor is ever handed out.
  if (m.params.contains("cursor")) return SendError(m.id, kInvalidParams, "Invalid params: unknown cursor");
  OJson tools = OJson::array();
  // Structured compares revisions as text: "2025-03-26" sorts before "2025-06-18", so a client on
  // it sees no output schemas.
  for (const auto& entry : server_.tools_) tools.push_back(ToolToJson(entry.tool, Structured(era)));
  OJson result{{"tools", std::move(tools)}};
  if (era == Era::kModern) {
    result["ttlMs"] = kListTtlMs;
    result["cacheScope"] = "public";
  }
  SendResult(m.id, Finish(std::move(result), era));
}

// Checks the name, registers the id, then hands the handler to the pool. A bad name or an unknown
// tool is a protocol error, while a failure the handler returns is a normal result with isError.
void Session::CallTool(Incoming& m, Era era) {
  auto name = m.params.find("name");
  if (name == m.params.end() || !name->is_string())
    return SendError(m.id, kInvalidParams, "Invalid params: name must be a string");
  const std::string tool_name = name->get<std::string>();
  auto entry = std::find_if(server_.tools_.begin(), server_.tools_.end(),
                            [&](const auto& e) { return e.tool.name == tool_name; });
  if (entry == server_.tools_.end()) return SendError(m.id, kInvalidParams, fmt::format("Unknown tool: {}", tool_name));

  const std::string key = m.id.dump();
  CancelFlag cancelled;
  {
    std::lock_guard lock(calls_mu_);
    // Registered before Submit, so a cancellation finds the call even while it waits for a worker,
    // and the job always has an entry to erase. A duplicate id leaves the running call's entry and
    // flag untouched. The lock must be released before Submit: a full queue pauses this thread,
    // and finishing jobs need calls_mu_.
    auto [it, fresh] = calls_.try_emplace(key);
    if (!fresh) return SendError(m.id, kInvalidRequest, "Invalid Request: id already in use by a running request");
    cancelled = it->second.cancelled;
  }
  Json arguments;
  if (auto a = m.params.find("arguments"); a != m.params.end()) arguments = std::move(*a);

  // `structured` is worked out here because legacy_version_ belongs to the reading thread. The job
  // keeps a pointer to the handler inside tools_, so adding a tool while serving could leave it
  // dangling.
  pool_.Submit([this, era, structured = Structured(era), key, cancelled, id = std::move(m.id),
                arguments = std::move(arguments), handler = &entry->handler, tool_name]() {
    OJson response{{"jsonrpc", "2.0"}, {"id", ToOrdered(id)}};
    try {
      ToolResult r = (*handler)(ctx_.WithCancelFlag(cancelled), arguments);
      OJson result{{"content", OJson::array({OJson{{"type", "text"}, {"text", std::move(r.text)}}})}};
      if (structured && !r.structured.is_null()) result["structuredContent"] = std::move(r.structured);
      if (r.is_error) result["isError"] = true;
      // Set only once the handler has returned and the result is built, so a response carries
      // either a result or an error.
      response["result"] = Finish(std::move(result), era);
    } catch (const std::exception& e) {
      response["error"] = {{"code", kInternalError},
                           {"message", fmt::format("panic recovered in {} tool handler: {}", tool_name, e.what())}};
    } catch (...) {
      response["error"] = {
          {"code", kInternalError},
          {"message", fmt::format("panic recovered in {} tool handler: unknown exception", tool_name)}};
    }
    // A cancelled call's answer is dropped; the entry goes only after the answer is out, so
    // a late cancellation either finds the call or comes after its answer.
    Write(response, cancelled);
    std::lock_guard lock(calls_mu_);
    calls_.erase(key);
  });
}

// Only raises the flags; the entries stay until their jobs erase them. A handler has to notice its
// flag to end early.
void Session::CancelAll() {
  std::lock_guard lock(calls_mu_);
  for (auto& [key, call] : calls_) call.cancelled->store(true);
}

Server::Server(Implementation info, ServerOptions options) : info_(std::move(info)), options_(options) {}

void Server::AddTool(Tool tool, ToolHandler handler) { tools_.push_back({std::move(tool), std::move(handler)}); }

// Runs until the input ends, stop_fd fires, or a read or write fails, then settles the running
// calls. Lines are handled inside Feed and Finish, before buf is reused by the next read, so the
// views they receive need not outlive the callback.
Result<> Server::Serve(const Context& ctx, int in_fd, OutputStream& out, int stop_fd) {
  Session session(*this, ctx, out);
  LineSplitter splitter;
  auto on_line = [&](std::string_view line, bool too_long) { session.HandleLine(line, too_long); };
  std::unique_ptr<char[]> buf(new char[kReadChunk]);
  std::optional<Error> read_error;
  bool stopped = false;
  for (;;) {
    if (session.WriteError()) break;
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(fds, stop_fd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      read_error = Error(fmt::format("read: poll: {}", std::strerror(errno)));
      break;
    }
    // Any event counts, a hang-up or an error included. Looked at before the input, so when both
    // are ready the pending input is left unread.
    if (stop_fd >= 0 && fds[1].revents != 0) {
      stopped = true;
      break;
    }
    if (fds[0].revents == 0) continue;
    // A hang-up on the input also leads here; read then yields the remaining bytes, the end of
    // input or the error.
    ssize_t n = ::read(in_fd, buf.get(), kReadChunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      read_error = Error(fmt::format("read: {}", std::strerror(errno)));
      break;
    }
    if (n == 0) {
      splitter.Finish(on_line);
      break;
    }
    splitter.Feed(std::string_view(buf.get(), static_cast<size_t>(n)), on_line);
  }
  // Calls still running at a normal end of input are left to finish and answer.
  if (stopped || read_error) session.CancelAll();
  if (stopped && options_.abandon && !session.WaitIdle(options_.stop_grace)) options_.abandon();
  // Must precede the last look at WriteError, since the final answers may be written, and fail,
  // during the drain. A read error takes precedence over a write error.
  session.Drain();
  if (read_error) return std::unexpected(*read_error);
  if (auto w = session.WriteError()) return std::unexpected(w->Wrap("write"));
  return {};
}

}  // namespace kelvane::mcp
