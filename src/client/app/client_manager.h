// The contract through which the generated service commands build, send and finish
// requests without knowing the application that hosts them.
#pragma once

#include <google/protobuf/message.h>

#include <memory>
#include <string>

#include "core/context.h"
#include "core/error.h"
#include "net/http.h"

namespace kelvane::app {

class ClientManager {
 public:
  virtual ~ClientManager() = default;
  virtual std::shared_ptr<net::Client> GetClient() = 0;
  virtual Error HandleErrorResponse(const net::Request& request, net::Response& response) = 0;
  virtual Result<> HandleMessageValidation(const google::protobuf::Message& message) = 0;
  virtual Result<> HandleRequestResponse(const Context& ctx, const net::Request& request, net::Response& response,
                                         google::protobuf::Message& message) = 0;
  virtual Result<net::Request> NewRequestWithContext(const Context& ctx, std::string method, std::string path,
                                                     std::string body) = 0;
};

class ClientManagerGetter {
 public:
  virtual ~ClientManagerGetter() = default;
  virtual Result<ClientManager*> Get() = 0;
};

}  // namespace kelvane::app
