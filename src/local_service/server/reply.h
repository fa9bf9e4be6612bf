// What a route answers, apart from the HTTP server that sends it: a status, a content type
// and a body (or a writer that streams the body), with the two encodings of answers: messages
// as JSON or in the protobuf wire form, as the caller's Accept header prefers, and errors as
// google.rpc.Status JSON.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "rdf/nquads.h"
#include "server/service_error.h"

namespace kelvane::server {

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string allow;        // the Allow header of a 405 answer
  std::string retry_after;  // the Retry-After header of a 503 answer, in seconds
  // Set for an answer sent in chunks as it is written (`body` is then empty): writes it to
  // `write` piece by piece, false when `write` refused a piece.
  std::function<bool(const rdf::ByteWriter& write)> stream;
};

// Whether `accept` prefers the protobuf wire form: it names application/protobuf (or
// application/x-protobuf) with a weight at least that of application/json.
bool WantsProtobuf(std::string_view accept);

// `message` in the form `accept` prefers; a 500 error if it cannot be written as JSON.
Reply MessageReply(const google::protobuf::Message& message, std::string_view accept);

Reply ErrorReply(int http_status, google::rpc::Code code, std::string_view message);
inline Reply ErrorReply(const ServiceError& e) { return ErrorReply(e.http_status, e.rpc_code, e.message); }

}  // namespace kelvane::server
