// App: the one piece of state every command shares. It owns the global flags, the lazily
// built HTTP client, message validator and input resource manager list, builds every request
// to the service and turns service responses into output.
#pragma once

#include <google/protobuf/message.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/client_manager.h"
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

  OutputStream& Stdout() { return stdout_; }
  OutputStream& Stderr() { return stderr_; }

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
  OutputStream& stdout_;
  OutputStream& stderr_;
  // Error reports of concurrent requests (MCP tool calls) go out one whole report at a time.
  std::mutex stderr_mu_;
};

// Creates the App and registers the persistent flags --api-server, --api-token and
// --thisisunsafe on `root`.
std::unique_ptr<App> NewApp(command::Command& root, std::string version);

}  // namespace kelvane::app
