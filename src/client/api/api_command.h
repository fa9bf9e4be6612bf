// The hidden `api` command: one tree per service API, each method a command.
#pragma once

#include <google/protobuf/descriptor.h>

#include <memory>
#include <vector>

#include "app/client_manager.h"
#include "command/command.h"

namespace kelvane::api {

// The services behind the `api` tree, in the order of their commands (v1, client_v1,
// examples_v1), from the descriptors linked into the program.
std::vector<const google::protobuf::ServiceDescriptor*> Services();

// The `api` group. Its subtrees are derived from the descriptors only when a command line
// reaches into `api`; they share one lazily computed getter that yields `manager`.
std::unique_ptr<command::Command> NewApiCommand(app::ClientManager& manager);

}  // namespace kelvane::api
