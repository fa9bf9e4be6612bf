// Decoding JSON text into a message in the Protocol Buffers JSON mapping, straight from the
// bytes through reflection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "core/error.h"

namespace kelvane::protojson {

// Room that the decoder wants after the last byte of its input; a buffer that has it is
// parsed in place, any other is copied once.
inline constexpr size_t kDecodeTailRoom = 64;

struct DecodeOptions {
  // Objects and arrays nested deeper than this are refused before any field is decoded
  // past the limit (the runtime's wire decoder stops at the same depth).
  int max_depth = 100;
};

// Fills `message` (cleared first) from the JSON text `json`:
//  - standard JSON only (RFC 8259): valid UTF-8, one value, nothing after it;
//  - keys are a field's JSON name or its schema name; a key the message does not declare,
//    a field given twice and two members of one oneof are errors;
//  - enums by name or number (a number in a string is refused), 64-bit integers as numbers
//    or strings, bytes as Base64 in either alphabet, null as "not set";
//  - repeated fields are arrays whose elements are never null; maps are objects;
//  - the well-known types in their special forms, Any through the generated type registry.
// Error texts follow the runtime's converter: "(path) key: Cannot find field." and
// "(path): invalid value V for type T".
Result<> DecodeJson(std::string_view json, google::protobuf::Message& message, const DecodeOptions& options = {});

// The same on a buffer the caller lets the decoder pad: when `json` has fewer than
// kDecodeTailRoom spare bytes of capacity it grows once; its content is not changed.
Result<> DecodeJsonBuffer(std::string& json, google::protobuf::Message& message, const DecodeOptions& options = {});

}  // namespace kelvane::protojson
