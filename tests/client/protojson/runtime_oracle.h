// The protobuf runtime's JSON converter, the oracle of the codec's differential tests.
#pragma once

#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "core/error.h"
#include "core/stream.h"

namespace kelvane::testing {

// The JSON output form as the runtime's converter and the re-indenter write it.
Result<std::string> RuntimeOutputForm(const google::protobuf::Message& message);

// The runtime's JSON parser with default options; the error is the runtime's text, or the
// exception it threw.
Result<> RuntimeDecode(std::string_view json, google::protobuf::Message& message);

}  // namespace kelvane::testing
