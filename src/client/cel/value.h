// Runtime values of the CEL evaluator.
//
// A Value is small (40 bytes) and cheap to copy: scalars are stored inline;
// strings, bytes, lists, maps and messages either borrow memory that outlives
// the evaluation (a message bound in the Activation, and everything read from
// it) or share ownership of heap data. A value returned by Program::Eval may
// therefore point into the messages that were bound: keep them alive while the
// result is used, or call Value::Own() on it.
//
// Errors are values too (kind kError) carrying a message such as
// "no such overload" or "division by zero".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace google::protobuf {
class Message;
}  // namespace google::protobuf

namespace kelvane::cel {

enum class ValueKind : uint8_t {
  kNull,
  kBool,
  kInt,
  kUint,
  kDouble,
  kString,
  kBytes,
  kList,
  kMap,
  kMessage,
  kType,
  kTimestamp,
  kDuration,
  kError,
};

// The CEL name of a kind ("int", "list", "google.protobuf.Timestamp", ...).
std::string_view KindName(ValueKind kind);

class Value;

// A list: a vector of values, or a view of a repeated message field.
class ListValue {
 public:
  virtual ~ListValue() = default;
  virtual size_t size() const = 0;
  virtual Value Get(size_t index) const = 0;
};

// A map with int, uint, bool or string keys (int and uint keys of equal
// value are the same key).
class MapValue {
 public:
  virtual ~MapValue() = default;
  virtual size_t size() const = 0;
  // Looks `key` up by CEL equality; a double key finds an equal int or uint
  // key. Returns false when absent (or when the key has a non-key type).
  virtual bool Find(const Value& key, Value* value) const = 0;
  // Entries in iteration order.
  virtual Value KeyAt(size_t index) const = 0;
  virtual Value ValueAt(size_t index) const = 0;
};

class Value {
 public:
  Value() : kind_(ValueKind::kNull) { u_.i = 0; }

  static Value Null() { return Value(); }
  static Value Bool(bool b) {
    Value v(ValueKind::kBool);
    v.u_.b = b;
    return v;
  }
  static Value Int(int64_t i) {
    Value v(ValueKind::kInt);
    v.u_.i = i;
    return v;
  }
  static Value Uint(uint64_t u) {
    Value v(ValueKind::kUint);
    v.u_.u = u;
    return v;
  }
  static Value Double(double d) {
    Value v(ValueKind::kDouble);
    v.u_.d = d;
    return v;
  }
  // Owned text (UTF-8).
  static Value String(std::string s) { return Owned(ValueKind::kString, std::move(s)); }
  // Borrowed text: the memory must outlive every use of the value.
  static Value StringView(std::string_view s, std::shared_ptr<const void> owner = nullptr) {
    return Borrowed(ValueKind::kString, s, std::move(owner));
  }
  static Value Bytes(std::string s) { return Owned(ValueKind::kBytes, std::move(s)); }
  static Value BytesView(std::string_view s, std::shared_ptr<const void> owner = nullptr) {
    return Borrowed(ValueKind::kBytes, s, std::move(owner));
  }
  static Value List(std::shared_ptr<const ListValue> list);
  static Value List(std::vector<Value> elements);
  static Value Map(std::shared_ptr<const MapValue> map);
  // A map from key/value pairs; fails (returns an error value) for a key of a
  // non-key type or a repeated key.
  static Value Map(std::vector<std::pair<Value, Value>> entries);
  // A borrowed message: it must outlive every use of the value.
  static Value Message(const google::protobuf::Message* message, std::shared_ptr<const void> owner = nullptr);
  static Value Message(std::shared_ptr<const google::protobuf::Message> message);
  // A type value named `name` ("int", "list", a message's full name, ...).
  // The text must outlive the value (built-in names and descriptor names do).
  static Value Type(std::string_view name) { return Borrowed(ValueKind::kType, name, nullptr); }
  static Value OwnedType(std::string name) { return Owned(ValueKind::kType, std::move(name)); }
  static Value Timestamp(int64_t seconds, int32_t nanos) {
    Value v(ValueKind::kTimestamp);
    v.u_.ts.seconds = seconds;
    v.u_.ts.nanos = nanos;
    return v;
  }
  static Value Duration(int64_t nanos) {
    Value v(ValueKind::kDuration);
    v.u_.i = nanos;
    return v;
  }
  static Value Error(std::string message) { return Owned(ValueKind::kError, std::move(message)); }

  ValueKind kind() const { return kind_; }
  bool IsError() const { return kind_ == ValueKind::kError; }
  // True only for the boolean value true.
  bool IsTrue() const { return kind_ == ValueKind::kBool && u_.b; }

  bool bool_value() const { return u_.b; }
  int64_t int_value() const { return u_.i; }
  uint64_t uint_value() const { return u_.u; }
  double double_value() const { return u_.d; }
  // Text of a string, bytes, type or error value.
  std::string_view string_value() const { return {u_.s.data, u_.s.size}; }
  std::string_view type_name() const { return string_value(); }
  std::string_view error_message() const { return string_value(); }
  const ListValue& list() const { return *static_cast<const ListValue*>(u_.ptr); }
  const MapValue& map() const { return *static_cast<const MapValue*>(u_.ptr); }
  const google::protobuf::Message* message() const { return static_cast<const google::protobuf::Message*>(u_.ptr); }
  int64_t timestamp_seconds() const { return u_.ts.seconds; }
  int32_t timestamp_nanos() const { return u_.ts.nanos; }
  int64_t duration_nanos() const { return u_.i; }
  const std::shared_ptr<const void>& owner() const { return owner_; }

  // The CEL type name of this value ("int", "map", a message type name, ...).
  std::string_view TypeName() const;

  // A copy that borrows nothing: strings are copied, lists and maps are
  // copied deeply when they borrow, messages are cloned when borrowed.
  Value Own() const;

  // A CEL-like rendering: 1, 2u, 1.5, "text", b"\x00", [1, 2], {"k": 1},
  // message text, type names, timestamp("..."), duration("..."), error text.
  std::string DebugString() const;

 private:
  explicit Value(ValueKind k) : kind_(k) { u_.i = 0; }
  static Value Owned(ValueKind k, std::string s);
  static Value Borrowed(ValueKind k, std::string_view s, std::shared_ptr<const void> owner) {
    Value v(k);
    v.u_.s.data = s.data();
    v.u_.s.size = s.size();
    v.owner_ = std::move(owner);
    return v;
  }

  ValueKind kind_;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double d;
    const void* ptr;
    struct {
      const char* data;
      size_t size;
    } s;
    struct {
      int64_t seconds;
      int32_t nanos;
    } ts;
  } u_;
  std::shared_ptr<const void> owner_;
};

// A list held in a vector.
class VectorListValue final : public ListValue {
 public:
  explicit VectorListValue(std::vector<Value> elements) : elements_(std::move(elements)) {}
  size_t size() const override { return elements_.size(); }
  Value Get(size_t index) const override { return elements_[index]; }
  const std::vector<Value>& elements() const { return elements_; }

 private:
  std::vector<Value> elements_;
};

namespace internal {
// A map key normalised for lookups: int and uint keys of equal value compare
// equal, and a double with an integral value finds them.
struct MapKey {
  uint8_t tag = 0;  // 0 bool, 1 number, 2 string
  bool negative = false;
  uint64_t bits = 0;
  std::string_view text;
  bool operator==(const MapKey& o) const {
    return tag == o.tag && negative == o.negative && bits == o.bits && text == o.text;
  }
};
// Fails for values that cannot be (or equal) a map key.
bool ToMapKey(const Value& v, MapKey* out);
size_t HashMapKey(const MapKey& k);
}  // namespace internal

}  // namespace kelvane::cel
