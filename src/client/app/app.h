// App: the one piece of state every command shares. It owns the global flags, the lazily
// built HTTP client, message validator and input resource manager list, builds every request
// to the service and turns service responses into output.
#pragma once

#include <google/protobuf/message.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "app/client_manager.h"
#include "app/progress.h"
#include "app/validator.h"
#include "command/command.h"
#include "core/context.h"
#include "core/lazy_value.h"
#include "core/stream.h"
#include "net/http.h"
#include "protojson/json_decode.h"
#include "rdfio/resource.h"

namespace kelvane::app {

// Context key under which callers store the User-Agent detail word ("cli-mcp" for MCP tools).
inline constexpr const char* kUserAgentDetailsContextKey = "userAgentDetailsContextKey";
// The access token's environment variable.
inline constexpr const char* kTokenEnv = "KELVANE_API_TOKEN";

// Shows the progress line while it lives (see App::ShowTransferProgress).
class TransferProgressScope {
 public:
  explicit TransferProgressScope(std::atomic<ProgressLine*>* slot) : slot_(slot) {}
  ~TransferProgressScope();
  TransferProgressScope(TransferProgressScope&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
  TransferProgressScope& operator=(TransferProgressScope&&) = delete;

 private:
  std::atomic<ProgressLine*>* slot_;
};

class App final : public ClientManager {
 public:
  // `validator` replaces the built-in message validator (tests use it).
  App(std::string version, OutputStream& stdout_stream, OutputStream& stderr_stream,
      std::shared_ptr<Validator> validator = nullptr);

  // --- request side ---
  std::shared_ptr<net::Client> GetClient() override;
  Result<net::Request> NewRequestWithContext(const Context& ctx, std::string method, std::string path,
                                             std::string body) override;
  Result<std::unique_ptr<rdfio::Reader>> OpenReader(const Context& ctx, const rdfio::ReaderOptions& options);

  // --- response side ---
  Error HandleErrorResponse(const net::Request& request, net::Response& response) override;
  Result<> DecodeResponseMessage(const Context& ctx, net::Response& response, google::protobuf::Message& message);
  // The same for a message that is only to be written with WriteMessage and `held`: a JSON body
  // moves into `held`, which leaves the elements of large repeated fields in the text until
  // they are written, so that the message needs little more memory than the body.
  Result<> DecodeResponseMessage(const Context& ctx, net::Response& response, google::protobuf::Message& message,
                                 protojson::DeferredElements& held);
  Result<> HandleRequestResponse(const Context& ctx, const net::Request& request, net::Response& response,
                                 google::protobuf::Message& message) override;
  Result<> WriteMessage(OutputStream& out, const google::protobuf::Message& message);
  Result<> WriteMessage(OutputStream& out, const google::protobuf::Message& message,
                        const protojson::DeferredElements& held);
  Result<> HandleMessageValidation(const google::protobuf::Message& message) override;

  // Standard output and error. A write to them first erases the progress line, when the
  // stream is a terminal.
  OutputStream& Stdout() { return stdout_; }
  OutputStream& Stderr() { return stderr_; }
  // True when standard output is a terminal that takes colours: NO_COLOR is unset or empty
  // and TERM is not "dumb".
  bool StdoutTakesColor() const;

  // While the returned scope lives, a transfer of the HTTP client that runs longer than a
  // second shows a self-updating line on standard error, erased when the transfer ends;
  // only when standard error is a terminal. For commands that run one transfer at a time.
  [[nodiscard]] TransferProgressScope ShowTransferProgress();

  // Settings filled in by flag parsing.
  std::string api_server;
  std::string unsafe_switch;
  std::string token_flag;

  Value<std::shared_ptr<net::Client>> HTTP;
  Value<std::shared_ptr<Validator>> MessageValidator;
  Value<std::shared_ptr<rdfio::ResourceManager>> ResourceManager;

 private:
  Result<std::string> AuthorizationValue() const;
  Result<> DecodeResponse(net::Response& response, google::protobuf::Message& message,
                          protojson::DeferredElements* held);

  std::string version_;
  const int stdout_terminal_fd_;  // the descriptor of a standard stream on a terminal, or -1
  const int stderr_terminal_fd_;
  std::atomic<ProgressLine*> progress_{nullptr};  // shown while a TransferProgressScope lives
  BesideProgressLine stdout_;
  BesideProgressLine stderr_;
  // Error reports of concurrent requests (MCP tool calls) go out one whole report at a time.
  std::mutex stderr_mu_;
};

// Creates the App and registers the persistent flags --api-server, --api-token and
// --thisisunsafe on `root`.
std::unique_ptr<App> NewApp(command::Command& root, std::string version);

}  // namespace kelvane::app
