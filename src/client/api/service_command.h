// The command tree of one service API: a group named after the API's package, with one
// command per HTTP-bound method.
#pragma once

#include <google/protobuf/descriptor.h>

#include <memory>
#include <string>
#include <vector>

#include "api/route.h"
#include "app/client_manager.h"
#include "command/command.h"
#include "core/context.h"
#include "core/error.h"

namespace kelvane::api {

// The API's command name: the last component of the service's package ("examples_v1").
std::string ApiName(const google::protobuf::ServiceDescriptor& service);

// Builds the tree of `service`. The method commands reach the application through `getter`,
// which must outlive the tree, and call it only when they run.
std::unique_ptr<command::Command> NewServiceCommand(app::ClientManagerGetter& getter,
                                                    const google::protobuf::ServiceDescriptor& service);

// Runs one method command: builds the request from `words`, sends it bodiless with
// "Accept: application/protobuf" and prints the answer as JSON.
Result<> RunRoute(app::ClientManagerGetter& getter, const Route& route, const Context& ctx,
                  const std::vector<std::string>& words);

}  // namespace kelvane::api
