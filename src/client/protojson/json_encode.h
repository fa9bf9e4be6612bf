// Encoding a message straight into the JSON output form.
#pragma once

#include <google/protobuf/message.h>

#include "core/error.h"
#include "core/stream.h"
#include "protojson/json_decode.h"

namespace kelvane::protojson {

// Writes `message` to `out` in the JSON output form, walking the message through
// reflection and writing in chunks as it goes: lower-camel-case names, fields in field
// number order, fields without presence at their default and unset fields with presence
// left out, enums by name (a number without a name as the number), map entries sorted by
// key, 64-bit integers as strings, bytes in padded standard Base64, the well-known types in
// their own forms (Any through the generated type registry); one tab per nesting level,
// "key": value, < > & and the invisible format characters escaped, and a final newline.
//
// A value the mapping cannot write (an Any of an unknown type or with a payload that does
// not parse, a Timestamp or Duration out of range) fails with "marshal: <cause>" before
// anything is written; a write error of `out` is returned unchanged.
//
// With `deferred`, the elements that a deferring decode left in its text (see
// DeferredElements) are decoded one at a time and written after the field's own.
Result<> EncodeJson(OutputStream& out, const google::protobuf::Message& message,
                    const DeferredElements* deferred = nullptr);

}  // namespace kelvane::protojson
