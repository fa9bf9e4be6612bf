// Static types of the CEL type checker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
}  // namespace google::protobuf

namespace kelvane::cel {

enum class TypeKind : uint8_t {
  kDyn,
  kNull,
  kBool,
  kInt,
  kUint,
  kDouble,
  kString,
  kBytes,
  kList,       // params: element
  kMap,        // params: key, value
  kMessage,    // name (full name), descriptor (may be null until resolved)
  kType,       // params: the type denoted (may be empty: any type)
  kTimestamp,  // google.protobuf.Timestamp
  kDuration,   // google.protobuf.Duration
  kParam,      // a type parameter, name
  kError,
};

class Type {
 public:
  Type();  // dyn

  static Type Dyn();
  static Type Null();
  static Type Bool();
  static Type Int();
  static Type Uint();
  static Type Double();
  static Type String();
  static Type Bytes();
  static Type Timestamp();
  static Type Duration();
  static Type Error();
  static Type List(Type element);
  static Type Map(Type key, Type value);
  // type(T): the type of a type value denoting T.
  static Type TypeOf(Type denoted);
  // An object type described by a protobuf descriptor.
  static Type Message(const google::protobuf::Descriptor* descriptor);
  // An object type given by full name, resolved against the Env's registered
  // message types when the variable is declared.
  static Type MessageNamed(std::string full_name);
  static Type Param(std::string name);

  TypeKind kind() const;
  const std::vector<Type>& params() const;
  const std::string& name() const;
  const google::protobuf::Descriptor* descriptor() const;

  bool IsDyn() const { return kind() == TypeKind::kDyn; }
  bool IsDynOrError() const { return kind() == TypeKind::kDyn || kind() == TypeKind::kError; }

  // "int", "list(string)", "map(string, dyn)", "kelvane.api.v1.Shared.MessageInfo", "type(int)".
  std::string ToString() const;
  // The same without parameters: "list", "map", "type".
  std::string_view KindName() const;
  // Structural identity.
  bool operator==(const Type& other) const;
  bool operator!=(const Type& other) const { return !(*this == other); }

  // The static type of a protobuf field as CEL sees it: enums as int,
  // repeated as list, maps as map, Timestamp/Duration as their CEL types,
  // other well-known wrapper/struct/any messages as dyn.
  static Type FromField(const google::protobuf::FieldDescriptor* field);

 private:
  struct Rep;
  explicit Type(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  static Type Make(TypeKind kind, std::vector<Type> params = {}, std::string name = {},
                   const google::protobuf::Descriptor* descriptor = nullptr);
  std::shared_ptr<const Rep> rep_;
};

}  // namespace kelvane::cel
