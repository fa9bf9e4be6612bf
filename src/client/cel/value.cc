/*
 * Implements the parts of CEL values that need storage or recursion: building lists, maps and
 * messages, finding map keys, detaching values from borrowed data, and printing. A Value of these
 * kinds holds a raw pointer to its data and an owner_ that keeps the data alive, or is empty when
 * the data is merely borrowed. Map keys go through ToMapKey both when a map is built and when it
 * is searched, so both sides agree on which keys are the same.
 */
#include "cel/value.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cmath>
#include <unordered_map>

#include "cel/time_util.h"
#include "core/strings.h"

namespace kelvane::cel {

// The names match those of Type::KindName where that has a fixed name, except for errors. TypeName
// replaces "message" with the message's full name.
std::string_view KindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNull: return "null_type";
    case ValueKind::kBool: return "bool";
    case ValueKind::kInt: return "int";
    case ValueKind::kUint: return "uint";
    case ValueKind::kDouble: return "double";
    case ValueKind::kString: return "string";
    case ValueKind::kBytes: return "bytes";
    case ValueKind::kList: return "list";
    case ValueKind::kMap: return "map";
    case ValueKind::kMessage: return "message";
    case ValueKind::kType: return "type";
    case ValueKind::kTimestamp: return "google.protobuf.Timestamp";
    case ValueKind::kDuration: return "google.protobuf.Duration";
    case ValueKind::kError: return "error";
  }
  return "unknown";
}

namespace internal {

// Int, uint and whole double keys share tag 1, so 1, 1u and 1.0 find the same entry. Pass a fresh
// MapKey: the branches set negative only for negative numbers or ints and do not reset it
// elsewhere.
bool ToMapKey(const Value& v, MapKey* out) {
  switch (v.kind()) {
    case ValueKind::kBool:
      out->tag = 0;
      out->bits = v.bool_value();
      return true;
    case ValueKind::kInt:
      out->tag = 1;
      // Tells -1 from the largest uint, as both have the same 64 bits.
      out->negative = v.int_value() < 0;
      out->bits = static_cast<uint64_t>(v.int_value());
      return true;
    case ValueKind::kUint:
      out->tag = 1;
      out->bits = v.uint_value();
      return true;
    case ValueKind::kDouble: {
      double d = v.double_value();
      if (!std::isfinite(d) || d != std::trunc(d)) return false;
      // The bounds are -2^63 and, below, 2^64. Converting a double outside the integer's range is
      // undefined, so the test must come before the cast. -0.0 is not below zero and becomes key 0
      // in the next branch.
      if (d >= -9223372036854775808.0 && d < 0) {
        out->tag = 1;
        out->negative = true;
        out->bits = static_cast<uint64_t>(static_cast<int64_t>(d));
        return true;
      }
      if (d >= 0 && d < 18446744073709551616.0) {
        out->tag = 1;
        out->bits = static_cast<uint64_t>(d);
        return true;
      }
      return false;
    }
    case ValueKind::kString:
      out->tag = 2;
      out->text = v.string_value();
      return true;
    default:
      return false;
  }
}

size_t HashMapKey(const MapKey& k) {
  if (k.tag == 2) return std::hash<std::string_view>()(k.text);
  // Mixes in the tag so that false and 0, both with zero bits, hash differently.
  return std::hash<uint64_t>()(k.bits * 31 + k.tag + (k.negative ? 7 : 0));
}

}  // namespace internal

namespace {

struct KeyHash {
  size_t operator()(const internal::MapKey& k) const { return internal::HashMapKey(k); }
};

// A map built from key/value pairs, with a hash index over the keys.
class VectorMapValue final : public MapValue {
 public:
  std::vector<std::pair<Value, Value>> entries;
  // Maps each key to its position in entries, so entries must not be reordered or shortened once
  // this is filled.
  std::unordered_map<internal::MapKey, size_t, KeyHash> index;

  size_t size() const override { return entries.size(); }
  bool Find(const Value& key, Value* value) const override {
    internal::MapKey k;
    // A key that cannot be in a map, such as 1.5 or a list, counts as not found.
    if (!internal::ToMapKey(key, &k)) return false;
    auto it = index.find(k);
    if (it == index.end()) return false;
    *value = entries[it->second].second;
    return true;
  }
  Value KeyAt(size_t i) const override { return entries[i].first; }
  Value ValueAt(size_t i) const override { return entries[i].second; }
};

}  // namespace

Value Value::Owned(ValueKind k, std::string s) {
  auto holder = std::make_shared<const std::string>(std::move(s));
  // The view refers to the string on the heap, which stays put when the shared pointer is moved on
  // the next line.
  std::string_view view(*holder);
  return Borrowed(k, view, std::move(holder));
}

Value Value::List(std::shared_ptr<const ListValue> list) {
  Value v(ValueKind::kList);
  // Read the pointer before the move, which empties list.
  v.u_.ptr = list.get();
  v.owner_ = std::move(list);
  return v;
}

Value Value::List(std::vector<Value> elements) {
  return List(std::make_shared<const VectorListValue>(std::move(elements)));
}

Value Value::Map(std::shared_ptr<const MapValue> map) {
  Value v(ValueKind::kMap);
  v.u_.ptr = map.get();
  v.owner_ = std::move(map);
  return v;
}

Value Value::Map(std::vector<std::pair<Value, Value>> entries) {
  auto m = std::make_shared<VectorMapValue>();
  m->entries = std::move(entries);
  m->index.reserve(m->entries.size());
  for (size_t i = 0; i < m->entries.size(); ++i) {
    const Value& key = m->entries[i].first;
    internal::MapKey k;
    // Doubles are refused as keys when building a map, though Find accepts them for lookup.
    // Problems come back as an error value, and the first bad entry decides which.
    if (key.kind() == ValueKind::kDouble || !internal::ToMapKey(key, &k))
      return Error(fmt::format("unsupported key type: {}", key.TypeName()));
    // Since 1 and 1u give the same MapKey, a map holding both is refused as repeated.
    if (!m->index.emplace(k, i).second) return Error(fmt::format("Failed with repeated key: {}", key.DebugString()));
  }
  return Map(std::shared_ptr<const MapValue>(std::move(m)));
}

// The owner may be another object, such as the parent message that contains this one. If it is
// empty, the caller must keep the message alive.
Value Value::Message(const google::protobuf::Message* message, std::shared_ptr<const void> owner) {
  Value v(ValueKind::kMessage);
  v.u_.ptr = message;
  v.owner_ = std::move(owner);
  return v;
}

Value Value::Message(std::shared_ptr<const google::protobuf::Message> message) {
  Value v(ValueKind::kMessage);
  v.u_.ptr = message.get();
  v.owner_ = std::move(message);
  return v;
}

std::string_view Value::TypeName() const {
  if (kind_ == ValueKind::kMessage) return message()->GetDescriptor()->full_name();
  return KindName(kind_);
}

// Returns a value that no longer depends on borrowed data. Text with an owner is returned as it
// is.
Value Value::Own() const {
  switch (kind_) {
    case ValueKind::kString:
    case ValueKind::kBytes:
    case ValueKind::kType:
    case ValueKind::kError:
      if (owner_) return *this;
      return Owned(kind_, std::string(string_value()));
    case ValueKind::kList: {
      // Rebuilt even when the list has an owner, because its elements may still borrow from
      // elsewhere.
      std::vector<Value> elems;
      elems.reserve(list().size());
      for (size_t i = 0; i < list().size(); ++i) elems.push_back(list().Get(i).Own());
      return List(std::move(elems));
    }
    case ValueKind::kMap: {
      std::vector<std::pair<Value, Value>> entries;
      entries.reserve(map().size());
      for (size_t i = 0; i < map().size(); ++i) entries.emplace_back(map().KeyAt(i).Own(), map().ValueAt(i).Own());
      // Goes through the building overload, which indexes and checks the copied keys again.
      return Map(std::move(entries));
    }
    case ValueKind::kMessage: {
      // Only a message that is its own owner is kept. One inside a larger owned message is copied,
      // so the result does not hold on to the parent.
      if (owner_ && owner_.get() == static_cast<const void*>(message())) return *this;
      std::shared_ptr<google::protobuf::Message> copy(message()->New());
      copy->CopyFrom(*message());
      return Message(std::shared_ptr<const google::protobuf::Message>(std::move(copy)));
    }
    // The remaining kinds store their value inline and have nothing to detach.
    default:
      return *this;
  }
}

std::string Value::DebugString() const {
  switch (kind_) {
    case ValueKind::kNull: return "null";
    case ValueKind::kBool: return u_.b ? "true" : "false";
    case ValueKind::kInt: return std::to_string(u_.i);
    case ValueKind::kUint: return std::to_string(u_.u) + "u";
    case ValueKind::kDouble: {
      std::string s = fmt::format("{}", u_.d);
      // Keeps whole doubles distinct from ints: "3" becomes "3.0". The letters detect exponents,
      // "nan" and "inf", which stay as they are.
      if (s.find_first_of(".eni") == std::string::npos) s += ".0";
      return s;
    }
    case ValueKind::kString: return Quote(string_value());
    case ValueKind::kBytes: return "b" + QuoteBytes(string_value());
    case ValueKind::kList: {
      std::string out = "[";
      for (size_t i = 0; i < list().size(); ++i) {
        if (i) out += ", ";
        out += list().Get(i).DebugString();
      }
      return out + "]";
    }
    case ValueKind::kMap: {
      std::string out = "{";
      for (size_t i = 0; i < map().size(); ++i) {
        if (i) out += ", ";
        out += map().KeyAt(i).DebugString() + ": " + map().ValueAt(i).DebugString();
      }
      return out + "}";
    }
    case ValueKind::kMessage:
      return std::string(TypeName()) + "{" + message()->ShortDebugString() + "}";
    case ValueKind::kType: return std::string(type_name());
    case ValueKind::kTimestamp:
      return "timestamp(\"" + timeutil::FormatTimestamp(u_.ts.seconds, u_.ts.nanos) + "\")";
    case ValueKind::kDuration: return "duration(\"" + timeutil::FormatDuration(u_.i) + "\")";
    case ValueKind::kError: return "error: " + std::string(error_message());
  }
  return "?";
}

}  // namespace kelvane::cel
