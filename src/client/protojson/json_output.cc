// The JSON output form, written by the message encoder.
#include "protojson/json_output.h"

#include "protojson/json_encode.h"

namespace kelvane::protojson {

Result<> WriteJsonOutputForm(OutputStream& out, const google::protobuf::Message& message,
                             const DeferredElements* deferred) {
  return EncodeJson(out, message, deferred);
}

}  // namespace kelvane::protojson
