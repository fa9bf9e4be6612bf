/*
 * Builds immutable type descriptions and compares, prints and derives them from protobuf fields. A
 * Type is a handle on a shared constant Rep made by Make, so copies are cheap and lists, maps and
 * type values nest by holding other handles in params. FromField maps a field's declaration onto
 * these types, with FromSingular deciding for one element, key or value.
 */
#include "cel/type.h"

#include <google/protobuf/descriptor.h>

namespace kelvane::cel {

// Never changes once made, so handles can share it. The descriptor is a plain pointer that is not
// owned and must outlive every Type that uses it.
struct Type::Rep {
  TypeKind kind;
  std::vector<Type> params;
  std::string name;
  const google::protobuf::Descriptor* descriptor;
};

// Gives each Type its Rep. Moving from a Type leaves it without one, so its accessors must not be
// called until it is assigned again.
Type Type::Make(TypeKind kind, std::vector<Type> params, std::string name,
                const google::protobuf::Descriptor* descriptor) {
  return Type(std::make_shared<const Rep>(Rep{kind, std::move(params), std::move(name), descriptor}));
}


// Each parameterless type has one Rep, made on first use and deliberately not destroyed, so it can
// still be used during program exit. Copies share it, which lets operator== stop at the pointer
// comparison.
#define KELVANE_CEL_SIMPLE_TYPE(Fn, K)         \
  Type Type::Fn() {                            \
    static const Type* t = new Type(Make(K)); \
    return *t;                                 \
  }
KELVANE_CEL_SIMPLE_TYPE(Dyn, TypeKind::kDyn)
KELVANE_CEL_SIMPLE_TYPE(Null, TypeKind::kNull)
KELVANE_CEL_SIMPLE_TYPE(Bool, TypeKind::kBool)
KELVANE_CEL_SIMPLE_TYPE(Int, TypeKind::kInt)
KELVANE_CEL_SIMPLE_TYPE(Uint, TypeKind::kUint)
KELVANE_CEL_SIMPLE_TYPE(Double, TypeKind::kDouble)
KELVANE_CEL_SIMPLE_TYPE(String, TypeKind::kString)
KELVANE_CEL_SIMPLE_TYPE(Bytes, TypeKind::kBytes)
KELVANE_CEL_SIMPLE_TYPE(Timestamp, TypeKind::kTimestamp)
KELVANE_CEL_SIMPLE_TYPE(Duration, TypeKind::kDuration)
KELVANE_CEL_SIMPLE_TYPE(Error, TypeKind::kError)
#undef KELVANE_CEL_SIMPLE_TYPE

Type::Type() : Type(Dyn()) {}

Type Type::List(Type element) { return Make(TypeKind::kList, {std::move(element)}); }
Type Type::Map(Type key, Type value) { return Make(TypeKind::kMap, {std::move(key), std::move(value)}); }
Type Type::TypeOf(Type denoted) { return Make(TypeKind::kType, {std::move(denoted)}); }
// The descriptor must not be null, as its full name is read here.
Type Type::Message(const google::protobuf::Descriptor* descriptor) {
  return Make(TypeKind::kMessage, {}, descriptor->full_name(), descriptor);
}
Type Type::MessageNamed(std::string full_name) { return Make(TypeKind::kMessage, {}, std::move(full_name)); }
Type Type::Param(std::string name) { return Make(TypeKind::kParam, {}, std::move(name)); }

TypeKind Type::kind() const { return rep_->kind; }
const std::vector<Type>& Type::params() const { return rep_->params; }
const std::string& Type::name() const { return rep_->name; }
const google::protobuf::Descriptor* Type::descriptor() const { return rep_->descriptor; }

std::string_view Type::KindName() const {
  switch (kind()) {
    case TypeKind::kDyn: return "dyn";
    case TypeKind::kNull: return "null_type";
    case TypeKind::kBool: return "bool";
    case TypeKind::kInt: return "int";
    case TypeKind::kUint: return "uint";
    case TypeKind::kDouble: return "double";
    case TypeKind::kString: return "string";
    case TypeKind::kBytes: return "bytes";
    case TypeKind::kList: return "list";
    case TypeKind::kMap: return "map";
    // The view points into the Rep's name, so it is valid only while some Type still holds that
    // Rep.
    case TypeKind::kMessage: return name();
    case TypeKind::kType: return "type";
    case TypeKind::kTimestamp: return "google.protobuf.Timestamp";
    case TypeKind::kDuration: return "google.protobuf.Duration";
    case TypeKind::kParam: return name();
    case TypeKind::kError: return "*error*";
  }
  return "?";
}

std::string Type::ToString() const {
  switch (kind()) {
    // Recurses through the parameters: a map from string to a list of int prints as "map(string,
    // list(int))".
    case TypeKind::kList: return "list(" + params()[0].ToString() + ")";
    case TypeKind::kMap: return "map(" + params()[0].ToString() + ", " + params()[1].ToString() + ")";
    case TypeKind::kType:
      if (!params().empty()) return "type(" + params()[0].ToString() + ")";
      break;
    default: break;
  }
  return std::string(KindName());
}

// Descriptors are not compared, so a message type given by name equals one made from a descriptor
// with the same full name. Dyn is no wildcard here: list(dyn) differs from list(int).
bool Type::operator==(const Type& o) const {
  if (rep_ == o.rep_) return true;
  if (kind() != o.kind() || name() != o.name() || params().size() != o.params().size()) return false;
  for (size_t i = 0; i < params().size(); ++i)
    if (params()[i] != o.params()[i]) return false;
  return true;
}

namespace {

// Ignores whether the field is repeated; FromField handles that.
Type FromSingular(const google::protobuf::FieldDescriptor* f) {
  using FD = google::protobuf::FieldDescriptor;
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
    case FD::CPPTYPE_INT64:
    case FD::CPPTYPE_ENUM: return Type::Int();
    case FD::CPPTYPE_UINT32:
    case FD::CPPTYPE_UINT64: return Type::Uint();
    case FD::CPPTYPE_FLOAT:
    case FD::CPPTYPE_DOUBLE: return Type::Double();
    case FD::CPPTYPE_BOOL: return Type::Bool();
    // Bytes fields share the C++ string type, so only the declared type tells them apart.
    case FD::CPPTYPE_STRING: return f->type() == FD::TYPE_BYTES ? Type::Bytes() : Type::String();
    case FD::CPPTYPE_MESSAGE: {
      const auto* d = f->message_type();
      const std::string& n = d->full_name();
      if (n == "google.protobuf.Timestamp") return Type::Timestamp();
      if (n == "google.protobuf.Duration") return Type::Duration();
      // The suffix covers wrappers such as Int32Value. The package prefix keeps a user's own
      // message whose name ends in "Value" a message type.
      if (n.starts_with("google.protobuf.") &&
          (n == "google.protobuf.Any" || n == "google.protobuf.Value" || n == "google.protobuf.Struct" ||
           n == "google.protobuf.ListValue" || n.ends_with("Value")))
        return Type::Dyn();
      return Type::Message(d);
    }
  }
  return Type::Dyn();
}

}  // namespace

Type Type::FromField(const google::protobuf::FieldDescriptor* f) {
  // Must come before the repeated test: a map field is also repeated, and would otherwise become a
  // list of its entry messages.
  if (f->is_map())
    return Map(FromSingular(f->message_type()->map_key()), FromSingular(f->message_type()->map_value()));
  if (f->is_repeated()) return List(FromSingular(f));
  return FromSingular(f);
}

}  // namespace kelvane::cel
