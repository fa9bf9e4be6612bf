// Decoding JSON text into a message in the Protocol Buffers JSON mapping, straight from the
// bytes through reflection.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
  // With DecodeJsonDeferring: a repeated message field defers its elements once the text of
  // those before them passes this many bytes.
  size_t defer_after = 1 << 20;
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

// Hands the elements of one repeated message field of the top-level message to the caller as
// they are decoded, so that a long list can be looked at (and dropped) element by element
// instead of being held whole. Each element is decoded in full, its own lists included.
struct ElementVisitor {
  // A repeated message field of the top-level message's type.
  const google::protobuf::FieldDescriptor* field = nullptr;
  // Called once per element, in order, as soon as it is decoded, with a message that is
  // reused for the next one; returns whether the element is kept. A decode that keeps none
  // holds one element at a time. Not called past the place where a decode fails; the decode
  // still fails as a whole.
  std::function<bool(const google::protobuf::Message& element)> visit;
};

// DecodeJsonBuffer where the elements of `visitor.field` pass through `visitor.visit`, and
// those it keeps are copied into `message`.
Result<> DecodeJsonBuffer(std::string& json, google::protobuf::Message& message, const ElementVisitor& visitor,
                          const DecodeOptions& options = {});

// The elements of large repeated message fields that a decode checked in full and then left
// in the JSON text: EncodeJson decodes them again one at a time as it writes them, so that an
// answer of any size is written with little more memory than its text. A repeated field
// defers its elements once the text of those before them passes DecodeOptions::defer_after
// bytes; elements of well-known types, of types that can hold a value the output form
// refuses, and inside an Any are never deferred.
class DeferredElements {
 public:
  DeferredElements();
  ~DeferredElements();
  DeferredElements(const DeferredElements&) = delete;
  DeferredElements& operator=(const DeferredElements&) = delete;

  // The text of the deferred elements of `field` in `message`, in order: they follow the
  // elements the field holds itself.
  std::span<const std::string_view> Of(const google::protobuf::Message& message,
                                       const google::protobuf::FieldDescriptor* field) const;

  // Decodes one of those texts into `element` (cleared first), deferring its own large fields
  // into `nested`.
  Result<> Decode(std::string_view text, google::protobuf::Message& element, DeferredElements& nested) const;

  // For the decoder: where the deferred elements of `field` in `message` are recorded.
  std::vector<std::string_view>& Record(const google::protobuf::Message& message,
                                        const google::protobuf::FieldDescriptor* field);

 private:
  // Starts over on the text `text`, kept here, or on a part of a text kept elsewhere that
  // stays readable up to `end` (padding included).
  void Reset(std::string text, const DecodeOptions& options);
  void Reset(const char* end, const DecodeOptions& options);

  friend Result<> DecodeJsonDeferring(std::string json, google::protobuf::Message& message,
                                      DeferredElements& deferred, const DecodeOptions& options);

  struct Parser;
  struct KeyHash {
    size_t operator()(const std::pair<const void*, const void*>& k) const noexcept {
      return std::hash<const void*>()(k.first) * 31 + std::hash<const void*>()(k.second);
    }
  };

  std::string text_;
  const char* end_ = nullptr;
  DecodeOptions options_;
  std::unordered_map<std::pair<const void*, const void*>, std::vector<std::string_view>, KeyHash> spans_;
  // Reused by Decode for the elements of this level.
  mutable std::unique_ptr<Parser> parser_;
};

// DecodeJsonBuffer that hands `json` over to `deferred`, which keeps it, and defers the
// elements of large repeated message fields into it (see DeferredElements). Errors are the
// same as DecodeJson's.
Result<> DecodeJsonDeferring(std::string json, google::protobuf::Message& message, DeferredElements& deferred,
                             const DecodeOptions& options = {});

}  // namespace kelvane::protojson
