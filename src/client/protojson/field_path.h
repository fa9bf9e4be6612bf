// Field paths in text names converted to JSON names.
#pragma once

#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>

namespace kelvane::protojson {

// Converts a "."-separated path of field text names, starting in `descriptor`, into the
// fields' JSON names ("form.base_url" -> "form.baseUrl"). A oneof name selects its member
// fields for the next segment and leaves no trace in the result ("form.source" -> "form").
// A segment that names neither a field nor a oneof is a programming error: the process
// aborts with "field[=<segment>] not found in message[=<message full name>]".
std::string ConvertPathFromTextToJSON(const google::protobuf::Descriptor* descriptor, std::string_view path);

}  // namespace kelvane::protojson
