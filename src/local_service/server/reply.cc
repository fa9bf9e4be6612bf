/*
 * Builds Reply values and sends nothing itself. A message becomes protobuf bytes or JSON according
 * to the weights in the Accept header, while an error is written as JSON whatever the caller
 * accepts. A message that cannot be printed as JSON turns into a 500 with a fixed body.
 */
#include "server/reply.h"

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <cstdlib>

#include "core/strings.h"
#include "google/rpc/status.pb.h"

namespace kelvane::server {
namespace {

constexpr std::string_view kProtobuf = "application/protobuf";
constexpr std::string_view kJson = "application/json";

}  // namespace

bool WantsProtobuf(std::string_view accept) {
  double proto_q = -1, json_q = -1;
  for (std::string_view item : SplitCommaList(accept)) {
    std::string_view type = MediaTypeName(item);
    double q = 1;
    // An item without a weight counts as 1. The copy gives atof the terminating null that a
    // string_view lacks.
    if (size_t qp = item.find("q="); qp != std::string_view::npos)
      q = std::atof(std::string(item.substr(qp + 2)).c_str());
    if (type == kProtobuf || type == "application/x-protobuf") proto_q = std::max(proto_q, q);
    if (type == kJson) json_q = std::max(json_q, q);
  }
  // Both weights start at -1, so a header that names neither type gets JSON. Equal weights go to
  // protobuf, but q=0 never selects it.
  return proto_q > 0 && proto_q >= json_q;
}

Reply MessageReply(const google::protobuf::Message& message, std::string_view accept) {
  if (WantsProtobuf(accept)) return {.content_type = std::string(kProtobuf), .body = message.SerializeAsString()};
  Reply reply{.content_type = std::string(kJson)};
  google::protobuf::util::JsonPrintOptions options;
  if (!google::protobuf::util::MessageToJsonString(message, &reply.body, options).ok()) {
    reply.status = 500;
    reply.body = R"({"code":13,"message":"the answer could not be encoded as JSON"})";
  }
  return reply;
}

Reply ErrorReply(int http_status, google::rpc::Code code, std::string_view message) {
  google::rpc::Status status;
  status.set_code(code);
  status.set_message(std::string(message));
  Reply reply{.status = http_status, .content_type = std::string(kJson)};
  (void)google::protobuf::util::MessageToJsonString(status, &reply.body);
  return reply;
}

}  // namespace kelvane::server
