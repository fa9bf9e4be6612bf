// The program's JSON output form: a message in the Protocol Buffers JSON mapping,
// re-encoded with one tab per nesting level, HTML-sensitive characters escaped and a
// final newline.
#pragma once

#include <string_view>

#include <google/protobuf/message.h>

#include "core/error.h"
#include "core/stream.h"
#include "protojson/json_decode.h"


namespace kelvane::protojson {

// Writes `message` to `out` in the JSON output form: lower-camel-case field names, enum
// values by name (numbers without a name as numbers), fields without presence at their
// default left out, fields in declaration order, map keys sorted (inside Any payloads
// too), partial messages allowed. A failure of the JSON mapping returns "marshal: <error>";
// a write error of `out` is returned unchanged.
// With `deferred`, the elements a deferring decode left in its text are written too.
Result<> WriteJsonOutputForm(OutputStream& out, const google::protobuf::Message& message,
                             const DeferredElements* deferred = nullptr);

}  // namespace kelvane::protojson
