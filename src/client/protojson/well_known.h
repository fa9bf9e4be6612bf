// The well-known types that the JSON mapping writes in a form of their own, and the text
// forms of Timestamp, Duration and FieldMask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

namespace kelvane::protojson {

enum class WellKnown { kNone, kAny, kTimestamp, kDuration, kFieldMask, kStruct, kValue, kListValue, kWrapper };

WellKnown ClassifyWellKnown(const google::protobuf::Descriptor* d);

// Whether a message of type `d` can hold a value that the JSON output form refuses to write
// (an Any, a Timestamp or a Duration anywhere inside it).
bool MayHoldRefusedValue(const google::protobuf::Descriptor* d);

// The type URL of the type named `full_name`: "type.googleapis.com/" and the name.
std::string TypeUrl(std::string_view full_name);

// The message type an Any's type URL names: "type.googleapis.com/" and the full name of a
// message of the generated type registry.
bool AnyPayloadType(std::string_view type_url, const google::protobuf::Descriptor*& type);
// Why AnyPayloadType refused `type_url`, in the runtime's words.
std::string AnyTypeError(std::string_view type_url);

// RFC 3339 with an optional fraction of up to nine digits and a "Z" or numeric offset,
// from 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
bool ParseTimestamp(const std::string& text, int64_t& seconds, int32_t& nanos);
// "1.5s", "-0.000000001s": seconds with an optional fraction and the suffix "s", within
// +-315,576,000,000 seconds.
bool ParseDuration(const std::string& text, int64_t& seconds, int32_t& nanos);
// "a.bC,d": comma-separated paths of lower-camel-case names, turned into schema names.
bool ParseFieldMask(std::string_view text, std::vector<std::string>& paths);

// The text forms written; false when the value is out of the type's range (the reason in
// `error`).
bool FormatTimestamp(int64_t seconds, int32_t nanos, std::string& out, std::string& error);
bool FormatDuration(int64_t seconds, int32_t nanos, std::string& out, std::string& error);
bool FormatFieldMask(const std::vector<std::string>& paths, std::string& out, std::string& error);

}  // namespace kelvane::protojson
