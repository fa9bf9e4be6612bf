/*
 * Reads protobuf messages through reflection and presents them as CEL values. FieldValue sends map
 * and repeated fields to wrappers that convert an element when it is asked for, and other fields
 * to SingularValue, which hands nested messages to MessageToValue. Numbers are copied out, while
 * stored strings, messages and the wrappers refer to memory of the message. The owner handle
 * travels with these references, so it must be one that keeps the message alive, and the message
 * must not change while they are in use.
 */
#include "cel/proto_value.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "cel/time_util.h"

namespace kelvane::cel {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// Reflection returns either a reference to the stored string or to scratch after filling it;
// comparing addresses tells which. Scratch is a local of the caller, so a view of it would dangle.
Value StringField(const std::string& ref, const std::string& scratch, bool bytes,
                  const std::shared_ptr<const void>& owner) {
  if (&ref == &scratch) return bytes ? Value::Bytes(scratch) : Value::String(scratch);
  return bytes ? Value::BytesView(ref, owner) : Value::StringView(ref, owner);
}

// The reflection must be that of m. An unset field reads as its default. Enums become their
// number, so values without a name pass through too.
Value SingularValue(const Message& m, const Reflection* r, const FieldDescriptor* f,
                    const std::shared_ptr<const void>& owner) {
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return Value::Int(r->GetInt32(m, f));
    case FieldDescriptor::CPPTYPE_INT64: return Value::Int(r->GetInt64(m, f));
    case FieldDescriptor::CPPTYPE_UINT32: return Value::Uint(r->GetUInt32(m, f));
    case FieldDescriptor::CPPTYPE_UINT64: return Value::Uint(r->GetUInt64(m, f));
    case FieldDescriptor::CPPTYPE_FLOAT: return Value::Double(r->GetFloat(m, f));
    case FieldDescriptor::CPPTYPE_DOUBLE: return Value::Double(r->GetDouble(m, f));
    case FieldDescriptor::CPPTYPE_BOOL: return Value::Bool(r->GetBool(m, f));
    case FieldDescriptor::CPPTYPE_ENUM: return Value::Int(r->GetEnumValue(m, f));
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& ref = r->GetStringReference(m, f, &scratch);
      return StringField(ref, scratch, f->type() == FieldDescriptor::TYPE_BYTES, owner);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: return MessageToValue(&r->GetMessage(m, f), owner);
  }
  return Value::Error("unsupported field type");
}

// The index must lie in [0, FieldSize); it is not checked here or in RepeatedFieldList::Get.
Value RepeatedElement(const Message& m, const FieldDescriptor* f, int i, const std::shared_ptr<const void>& owner) {
  const Reflection* r = m.GetReflection();
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return Value::Int(r->GetRepeatedInt32(m, f, i));
    case FieldDescriptor::CPPTYPE_INT64: return Value::Int(r->GetRepeatedInt64(m, f, i));
    case FieldDescriptor::CPPTYPE_UINT32: return Value::Uint(r->GetRepeatedUInt32(m, f, i));
    case FieldDescriptor::CPPTYPE_UINT64: return Value::Uint(r->GetRepeatedUInt64(m, f, i));
    case FieldDescriptor::CPPTYPE_FLOAT: return Value::Double(r->GetRepeatedFloat(m, f, i));
    case FieldDescriptor::CPPTYPE_DOUBLE: return Value::Double(r->GetRepeatedDouble(m, f, i));
    case FieldDescriptor::CPPTYPE_BOOL: return Value::Bool(r->GetRepeatedBool(m, f, i));
    case FieldDescriptor::CPPTYPE_ENUM: return Value::Int(r->GetRepeatedEnumValue(m, f, i));
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& ref = r->GetRepeatedStringReference(m, f, i, &scratch);
      return StringField(ref, scratch, f->type() == FieldDescriptor::TYPE_BYTES, owner);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: return MessageToValue(&r->GetRepeatedMessage(m, f, i), owner);
  }
  return Value::Error("unsupported field type");
}

// The size is read once at construction, while elements are converted anew on each Get. Shrinking
// the field afterwards would leave indexes below size() that no longer exist.
class RepeatedFieldList final : public ListValue {
 public:
  RepeatedFieldList(const Message* m, const FieldDescriptor* f, std::shared_ptr<const void> owner)
      : m_(m), f_(f), owner_(std::move(owner)), size_(static_cast<size_t>(m->GetReflection()->FieldSize(*m, f))) {}
  size_t size() const override { return size_; }
  Value Get(size_t i) const override { return RepeatedElement(*m_, f_, static_cast<int>(i), owner_); }

 private:
  const Message* m_;
  const FieldDescriptor* f_;
  std::shared_ptr<const void> owner_;
  size_t size_;
};

// A map field, read through its entry messages (key field 1, value field 2).
class MapFieldMap final : public MapValue {
 public:
  MapFieldMap(const Message* m, const FieldDescriptor* f, std::shared_ptr<const void> owner)
      : m_(m), f_(f), owner_(std::move(owner)), size_(static_cast<size_t>(m->GetReflection()->FieldSize(*m, f))) {
    // Looked up once, since each access to an entry needs one of them.
    key_ = f->message_type()->map_key();
    value_ = f->message_type()->map_value();
  }
  size_t size() const override { return size_; }
  bool Find(const Value& key, Value* value) const override {
    // Both sides are converted to MapKey before they are compared. A key that cannot be converted
    // counts as absent, and *value is written only on a match.
    internal::MapKey want;
    if (!internal::ToMapKey(key, &want)) return false;
    // Proto maps keep no CEL index; a linear scan over the entries.
    for (size_t i = 0; i < size_; ++i) {
      const Message& entry = Entry(i);
      Value k = SingularValue(entry, entry.GetReflection(), key_, owner_);
      internal::MapKey have;
      if (internal::ToMapKey(k, &have) && have == want) {
        *value = SingularValue(entry, entry.GetReflection(), value_, owner_);
        return true;
      }
    }
    return false;
  }
  Value KeyAt(size_t i) const override { return EntryField(i, key_); }
  Value ValueAt(size_t i) const override { return EntryField(i, value_); }

 private:
  Value EntryField(size_t i, const FieldDescriptor* f) const {
    const Message& entry = Entry(i);
    return SingularValue(entry, entry.GetReflection(), f, owner_);
  }
  // Reflection lets a map field be read as a repeated field of entry messages, which gives the
  // entries an index. KeyAt(i) and ValueAt(i) rely on it to read the same entry.
  const Message& Entry(size_t i) const { return m_->GetReflection()->GetRepeatedMessage(*m_, f_, static_cast<int>(i)); }

  const Message* m_;
  const FieldDescriptor* f_;
  const FieldDescriptor* key_;
  const FieldDescriptor* value_;
  std::shared_ptr<const void> owner_;
  size_t size_;
};

}  // namespace

// Timestamp and Duration are matched by file and full name and read through reflection, so
// dynamically built messages work as well. In both types field(0) is the seconds and field(1) the
// nanoseconds.
Value MessageToValue(const Message* message, const std::shared_ptr<const void>& owner) {
  const auto* d = message->GetDescriptor();
  if (d->file()->name() == "google/protobuf/timestamp.proto" && d->full_name() == "google.protobuf.Timestamp") {
    const Reflection* r = message->GetReflection();
    return Value::Timestamp(r->GetInt64(*message, d->field(0)), r->GetInt32(*message, d->field(1)));
  }
  if (d->file()->name() == "google/protobuf/duration.proto" && d->full_name() == "google.protobuf.Duration") {
    const Reflection* r = message->GetReflection();
    int64_t s = r->GetInt64(*message, d->field(0));
    int32_t n = r->GetInt32(*message, d->field(1));
    int64_t ns;
    // Both steps are checked because the seconds may be any int64. 1 s and 500000000 ns give
    // 1500000000, while 9223372037 s no longer fits in int64 nanoseconds.
    if (__builtin_mul_overflow(s, timeutil::kNanosPerSecond, &ns) || __builtin_add_overflow(ns, n, &ns))
      return Value::Error("duration out of range");
    return Value::Duration(ns);
  }
  return Value::Message(message, owner);
}

Value FieldValue(const Message& message, const Reflection* reflection, const FieldDescriptor* field,
                 const std::shared_ptr<const void>& owner) {
  // Tested before is_repeated, which is also true for map fields and would turn them into lists of
  // entries.
  if (field->is_map()) return Value::Map(std::make_shared<const MapFieldMap>(&message, field, owner));
  if (field->is_repeated()) return Value::List(std::make_shared<const RepeatedFieldList>(&message, field, owner));
  return SingularValue(message, reflection, field, owner);
}

bool FieldIsSet(const Message& message, const Reflection* r, const FieldDescriptor* field) {
  // HasField must not be called on repeated fields, maps included, so these count as set when they
  // are not empty. For a proto3 scalar without explicit presence, HasField is false at the
  // default: an int32 holding 0 reads as unset.
  if (field->is_repeated()) return r->FieldSize(message, field) > 0;
  return r->HasField(message, field);
}

}  // namespace kelvane::cel
