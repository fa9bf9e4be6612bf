// A request the service refuses: its HTTP status, its google.rpc code (the enum generated from
// google/rpc/code.proto) and the message of the google.rpc.Status answer.
#pragma once

#include <string>

#include "google/rpc/code.pb.h"

namespace kelvane::server {

struct ServiceError {
  int http_status = 400;
  google::rpc::Code rpc_code = google::rpc::INVALID_ARGUMENT;
  std::string message;

  static ServiceError BadRequest(std::string message) {
    return {400, google::rpc::INVALID_ARGUMENT, std::move(message)};
  }
  static ServiceError NotFound(std::string message) { return {404, google::rpc::NOT_FOUND, std::move(message)}; }
};

}  // namespace kelvane::server
