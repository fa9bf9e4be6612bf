// Protobuf messages seen as CEL values, by reflection and without copying:
// field reads with proto3 defaults, repeated fields as lists, map fields as
// maps, presence tests for has().
#pragma once

#include <memory>

#include "cel/value.h"

namespace google::protobuf {
class FieldDescriptor;
class Message;
class Reflection;
}  // namespace google::protobuf

namespace kelvane::cel {

// The CEL value of `field` in `message` (the field's default when unset; an
// empty message for an unset message field). `owner` keeps `message` alive
// when it is shared; borrowed values point into `message`.
Value FieldValue(const google::protobuf::Message& message, const google::protobuf::Reflection* reflection,
                 const google::protobuf::FieldDescriptor* field, const std::shared_ptr<const void>& owner);

// has(): repeated and map fields when non-empty; fields with presence
// (messages, oneof members, optional) when set; other proto3 scalars when not
// at their default value.
bool FieldIsSet(const google::protobuf::Message& message, const google::protobuf::Reflection* reflection,
                const google::protobuf::FieldDescriptor* field);

// A google.protobuf.Timestamp or Duration message as a CEL value, or the
// message itself.
Value MessageToValue(const google::protobuf::Message* message, const std::shared_ptr<const void>& owner);

}  // namespace kelvane::cel
