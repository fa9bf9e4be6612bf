// The decoder walks simdjson's on-demand iterator and the message's descriptor together:
// each value is read once, straight into the field it belongs to, with no parse tree and
// no intermediate wire encoding. simdjson validates UTF-8, string control characters and
// the structure; the mapping's own rules (names, kinds, duplicates, depth) are checked here.
#include "protojson/json_decode.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/strutil.h>
#include <google/protobuf/util/field_mask_util.h>
#include <simdjson.h>

#include "core/memory.h"
#include "protojson/json_string.h"
#include "protojson/message_arena.h"
#include "protojson/well_known.h"

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;
namespace od = simdjson::ondemand;
using FD = pb::FieldDescriptor;

// Why a decode stopped, with the place it stopped at. The path is built on the way out of
// the recursion, innermost segment first, so the success path pays nothing for it.
struct Failure {
  enum class Kind {
    kSyntax,  // the text is not JSON: detail is the whole message
    kValue,   // "(path): detail"
    kField,   // "(path) detail", or detail alone at the top level
  };
  Kind kind = Kind::kSyntax;
  std::string path;
  std::string detail;

  std::string Text() const {
    switch (kind) {
      case Kind::kSyntax:
        return detail;
      case Kind::kValue:
        return fmt::format("({}): {}", path, detail);
      case Kind::kField:
        return path.empty() ? detail : fmt::format("({}) {}", path, detail);
    }
    return detail;
  }
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string TypeUrl(std::string_view full_name) { return fmt::format("type.googleapis.com/{}", full_name); }

// The name the runtime uses for a field's type in its error texts.
std::string TypeName(const FD* f) {
  if (f->message_type() != nullptr) return TypeUrl(f->message_type()->full_name());
  if (f->enum_type() != nullptr) return TypeUrl(f->enum_type()->full_name());
  return pb::FieldDescriptorProto_Type_Name(static_cast<pb::FieldDescriptorProto_Type>(f->type()));
}

// The keys of one JSON object so far, to refuse a second of the same: views into the text, or
// copies of those written with escapes (unescaped into a buffer that the next key reuses). A
// look along a list while they are few, a hash set past that.
class KeySet {
 public:
  // False when `key` is there already; `escaped` when it must be copied to be kept.
  bool Insert(std::string_view key, bool escaped) {
    if (escaped) key = *owned_.emplace_back(std::make_unique<std::string>(key));
    if (listed_ > kListed) return set_.insert(key).second;
    const auto end = list_.begin() + listed_;
    if (std::find(list_.begin(), end, key) != end) return false;
    if (listed_ == kListed) {
      set_.insert(list_.begin(), end);
      set_.insert(key);
    } else {
      list_[listed_] = key;
    }
    ++listed_;
    return true;
  }

 private:
  static constexpr size_t kListed = 16;
  std::array<std::string_view, kListed> list_;
  size_t listed_ = 0;  // past kListed, the keys are in set_
  std::unordered_set<std::string_view> set_;
  std::vector<std::unique_ptr<std::string>> owned_;  // stable addresses
};

// A scalar parsed from a JSON number or string, before it is fitted to a field's type.
struct Number {
  enum class Kind { kInt, kUint, kDouble } kind;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
};

class Decoder {
 public:
  // With `deferred`, the elements of large repeated fields are checked and left in the text.
  // With `visitor`, the elements of its field in the top-level message go through it.
  Decoder(const DecodeOptions& options, od::parser& parser, DeferredElements* deferred, const ElementVisitor* visitor)
      : parser_(parser),
        max_depth_(options.max_depth),
        defer_after_(options.defer_after),
        deferred_(deferred),
        visitor_(visitor) {}

  // Decodes the document `json` (padded) into `message`; false with failure() set on error.
  bool Run(simdjson::padded_string_view json, pb::Message& message) {
    root_ = &message;
    const std::string_view text(json.data(), json.size());
    size_t first = 0;
    while (first < text.size() && IsSpace(text[first])) ++first;
    if (first < text.size() && text[first] != '{' && text[first] != '[') return RunScalarRoot(text, message);

    auto doc = parser_.iterate(json);
    if (doc.error()) return Syntax(doc.error());
    doc_ = &doc.value_unsafe();
    od::value root;
    if (auto e = doc.get_value().get(root)) return Syntax(e);
    if (!Value(root, message, nullptr)) return false;
    // A document whose root was read whole must end there.
    const char* rest = nullptr;
    if (doc.current_location().get(rest) == simdjson::SUCCESS) return Syntax(simdjson::TRAILING_CONTENT);
    return true;
  }

  const Failure& failure() const { return failure_; }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // A scalar at the top (a well-known type such as Value or a wrapper): read as the only
  // element of an array, so the same code reads it and anything after it is refused.
  bool RunScalarRoot(std::string_view text, pb::Message& message) {
    simdjson::padded_string wrapped(text.size() + 2);
    wrapped.data()[0] = '[';
    std::memcpy(wrapped.data() + 1, text.data(), text.size());
    wrapped.data()[text.size() + 1] = ']';
    auto doc = parser_.iterate(wrapped);
    if (doc.error()) return Syntax(doc.error());
    doc_ = &doc.value_unsafe();
    od::array array;
    if (auto e = doc.get_array().get(array)) return Syntax(e);
    size_t n = 0;
    for (auto element : array) {
      od::value v;
      if (auto e = element.get(v)) return Syntax(e);
      if (n++ > 0) return Syntax(simdjson::TRAILING_CONTENT);
      if (!Value(v, message, nullptr)) return false;
    }
    if (n == 0) return Syntax(simdjson::EMPTY);
    const char* rest = nullptr;
    if (doc.current_location().get(rest) == simdjson::SUCCESS) return Syntax(simdjson::TRAILING_CONTENT);
    return true;
  }

  // ---- failures -------------------------------------------------------------------------

  bool Syntax(simdjson::error_code e) {
    if (e == simdjson::DEPTH_ERROR) return TooDeep();
    failure_ = {Failure::Kind::kSyntax, "", fmt::format("invalid JSON: {}", simdjson::error_message(e))};
    return false;
  }
  bool TooDeep() {
    failure_ = {Failure::Kind::kSyntax, "", fmt::format("JSON nested deeper than {} levels", max_depth_)};
    return false;
  }
  bool InvalidValue(std::string_view value, std::string_view type) {
    failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value {} for type {}", value, type)};
    return false;
  }
  bool InvalidValue(std::string_view value, const FD* f) { return InvalidValue(value, TypeName(f)); }
  bool FieldError(std::string_view key, std::string_view what) {
    failure_ = {Failure::Kind::kField, "", fmt::format("{}: {}", key, what)};
    return false;
  }
  // Prefixes the failure's path with `segment` ("name" or "[3]") on the way out.
  bool Within(std::string_view segment) {
    if (failure_.kind == Failure::Kind::kSyntax) return false;
    if (failure_.path.empty()) {
      failure_.path = segment;
    } else if (failure_.path.front() == '[') {
      failure_.path.insert(0, segment);
    } else {
      failure_.path.insert(0, ".");
      failure_.path.insert(0, segment);
    }
    return false;
  }
  bool WithinIndex(size_t i) { return Within(fmt::format("[{}]", i)); }

  // ---- JSON reading helpers ----------------------------------------------------------------

  // The type of the next value; a bad first byte is a syntax error.
  bool Type(od::value& v, od::json_type& t) {
    if (auto e = v.type().get(t)) return Syntax(e);
    return true;
  }

  // Reads a string value into `out`, unescaped and checked.
  bool String(od::value& v, std::string& out) {
    od::raw_json_string raw;
    if (auto e = v.get_raw_json_string().get(raw)) return Syntax(e);
    if (auto err = UnescapeJsonString(raw.raw(), out)) {
      failure_ = {Failure::Kind::kSyntax, "", std::string(*err)};
      return false;
    }
    return true;
  }

  // The text of a scalar for error messages, as it stands in the input.
  static std::string Describe(od::value& v) {
    od::json_type t{};
    if (v.type().get(t) == simdjson::SUCCESS) {
      if (t == od::json_type::object) return "{...}";
      if (t == od::json_type::array) return "[...]";
    }
    return std::string(Trim(v.raw_json_token()));
  }

  bool Null(od::value& v, bool& is_null) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    is_null = false;
    if (t != od::json_type::null) return true;
    if (auto e = v.is_null().get(is_null)) return Syntax(e);
    if (!is_null) return Syntax(simdjson::N_ATOM_ERROR);
    return true;
  }

  // A JSON number, or a string holding one (the mapping's form for 64-bit integers, and
  // accepted for every numeric field). `text` is the value as it stands, for error texts.
  bool ReadNumber(od::value& v, const FD* f, Number& n, std::string& text) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t == od::json_type::number) return NumberToken(v, f, n, text);
    if (t == od::json_type::string) {
      std::string s;
      if (!String(v, s)) return false;
      return NumberText(s, f, n, text);
    }
    return WrongKind(v, t, f);
  }

  // A number token: an integer token is read as an integer, so "-0" is zero, not negative
  // zero (which a field without presence would then keep), as the runtime reads it.
  bool NumberToken(od::value& v, const FD* f, Number& n, std::string& text) {
    text = Describe(v);
    od::number_type nt;
    if (auto e = v.get_number_type().get(nt)) return Syntax(e);
    if (nt == od::number_type::signed_integer && v.get_int64().get(n.i) == simdjson::SUCCESS) {
      n.kind = Number::Kind::kInt;
      return true;
    }
    if (nt == od::number_type::unsigned_integer && v.get_uint64().get(n.u) == simdjson::SUCCESS) {
      n.kind = Number::Kind::kUint;
      return true;
    }
    if (auto e = v.get_double().get(n.d)) {
      if (e == simdjson::NUMBER_ERROR || e == simdjson::INCORRECT_TYPE) return InvalidValue(text, f);
      return Syntax(e);
    }
    n.kind = Number::Kind::kDouble;
    return true;
  }

  // The text of a string given for a number. Integer fields take integers only; numbers may
  // have a zero fraction.
  bool NumberText(const std::string& s, const FD* f, Number& n, std::string& text) {
    text = fmt::format("\"{}\"", s);
    const bool integral = f->cpp_type() != FD::CPPTYPE_FLOAT && f->cpp_type() != FD::CPPTYPE_DOUBLE;
    if (!ParseNumberText(s, n) || (integral && n.kind == Number::Kind::kDouble)) return InvalidValue(text, f);
    return true;
  }

  static double AsDouble(const Number& n) {
    switch (n.kind) {
      case Number::Kind::kInt:
        return static_cast<double>(n.i);
      case Number::Kind::kUint:
        return static_cast<double>(n.u);
      case Number::Kind::kDouble:
        break;
    }
    return n.d;
  }

  // The text of a number inside a string: an integer, or a decimal number in JSON's form.
  static bool ParseNumberText(std::string_view s, Number& n) {
    if (ParseJsonInteger(s, n)) return true;
    std::optional<double> d = ParseJsonDouble(s);
    if (!d) return false;
    n.kind = Number::Kind::kDouble;
    n.d = *d;
    return true;
  }

  // A boolean in a string, in the words the runtime reads (any case): true, t, yes, y, 1
  // and false, f, no, n, 0.
  static std::optional<bool> ParseBoolText(std::string_view s) {
    auto is = [&](std::string_view word) {
      return s.size() == word.size() &&
             std::equal(s.begin(), s.end(), word.begin(), [](char a, char b) { return (a | 0x20) == b; });
    };
    for (std::string_view w : {"true", "t", "yes", "y", "1"})
      if (is(w)) return true;
    for (std::string_view w : {"false", "f", "no", "n", "0"})
      if (is(w)) return false;
    return std::nullopt;
  }

  // A decimal number in JSON's grammar; out of the range of a double is no number.
  static std::optional<double> ParseJsonDouble(std::string_view s) {
    size_t k = 0;
    auto digits = [&] {
      const size_t start = k;
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      return k - start;
    };
    if (k < s.size() && s[k] == '-') ++k;
    const size_t int_start = k;
    const size_t n = digits();
    if (n == 0 || (n > 1 && s[int_start] == '0')) return std::nullopt;
    if (k < s.size() && s[k] == '.') {
      ++k;
      if (digits() == 0) return std::nullopt;
    }
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
      ++k;
      if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
      if (digits() == 0) return std::nullopt;
    }
    if (k != s.size()) return std::nullopt;
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
    return d;
  }

  // Digits with an optional minus sign, no leading zeros: an integer of int64's range as
  // kInt, a larger one of uint64's as kUint.
  static bool ParseJsonInteger(std::string_view s, Number& n) {
    if (s.empty()) return false;
    size_t k = 0;
    const bool neg = s[0] == '-';
    if (neg) ++k;
    if (k >= s.size()) return false;
    if (s[k] == '0' && k + 1 < s.size()) return false;
    uint64_t mag = 0;
    for (; k < s.size(); ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      const uint64_t digit = static_cast<uint64_t>(s[k] - '0');
      if (mag > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
      mag = mag * 10 + digit;
    }
    constexpr uint64_t kMaxInt = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (neg) {
      if (mag > kMaxInt + 1) return false;
      n.kind = Number::Kind::kInt;
      n.i = mag == kMaxInt + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(mag);
    } else if (mag <= kMaxInt) {
      n.kind = Number::Kind::kInt;
      n.i = static_cast<int64_t>(mag);
    } else {
      n.kind = Number::Kind::kUint;
      n.u = mag;
    }
    return true;
  }

  // Fits a parsed integer to the integer type of field `f` and hands it to `sink`; false when
  // `f` is no integer field or the value is out of its range.
  template <typename Sink>
  static bool FitIntegerField(const Number& n, const FD* f, Sink&& sink) {
    auto fit = [&](auto out) {
      if (!FitInteger(n, out)) return false;
      sink(out);
      return true;
    };
    switch (f->cpp_type()) {
      case FD::CPPTYPE_INT32:
        return fit(int32_t{});
      case FD::CPPTYPE_INT64:
        return fit(int64_t{});
      case FD::CPPTYPE_UINT32:
        return fit(uint32_t{});
      case FD::CPPTYPE_UINT64:
        return fit(uint64_t{});
      default:
        return false;
    }
  }

  template <typename T>
  static bool FitInteger(const Number& n, T& out) {
    switch (n.kind) {
      case Number::Kind::kInt:
        if (n.i < static_cast<int64_t>(std::numeric_limits<T>::min())) return false;
        if (n.i > 0 && static_cast<uint64_t>(n.i) > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(n.i);
        return true;
      case Number::Kind::kUint:
        if (n.u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(n.u);
        return true;
      case Number::Kind::kDouble: {
        if (!std::isfinite(n.d) || std::trunc(n.d) != n.d) return false;
        // Exact bounds: the range of T as doubles, upper bound exclusive at 2^bits.
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi_excl = std::is_signed_v<T> ? -lo : 2.0 * (static_cast<double>(std::numeric_limits<T>::max() / 2) + 1);
        if (n.d < lo || n.d >= hi_excl) return false;
        out = static_cast<T>(n.d);
        return true;
      }
    }
    return false;
  }

  bool WrongKind(od::value& v, od::json_type t, const FD* f) {
    switch (t) {
      case od::json_type::object:
        return InvalidValue("{...}", f);
      case od::json_type::array:
        return InvalidValue("[...]", f);
      case od::json_type::string: {
        std::string s;
        if (!String(v, s)) return false;
        return InvalidValue(fmt::format("\"{}\"", s), f);
      }
      case od::json_type::boolean: {
        bool b = false;
        if (auto e = v.get_bool().get(b)) return Syntax(e);
        return InvalidValue(b ? "true" : "false", f);
      }
      default:
        return InvalidValue(Describe(v), f);
    }
  }

  // ---- messages ----------------------------------------------------------------------------

  // Decodes `v` into the message `m`. `field` is the field that holds it (null at the top),
  // used for error texts only.
  bool Value(od::value& v, pb::Message& m, const FD* field) {
    const pb::Descriptor* d = m.GetDescriptor();
    const WellKnown kind = ClassifyWellKnown(d);
    od::json_type t{};
    if (!Type(v, t)) return false;
    // The well-known types have forms of their own; the runtime also reads the plain
    // object form of those whose own form is not an object ({"seconds": 1}, {"value": 2}).
    switch (kind) {
      case WellKnown::kNone:
        break;
      case WellKnown::kAny:
        return Any(v, m);
      case WellKnown::kStruct:
        return Struct(v, m);
      case WellKnown::kValue:
        return StructValue(v, m);
      case WellKnown::kTimestamp:
      case WellKnown::kDuration:
        if (t != od::json_type::object) return Time(v, m);
        break;
      case WellKnown::kFieldMask:
        if (t != od::json_type::object) return FieldMask(v, m);
        break;
      case WellKnown::kListValue:
        if (t != od::json_type::object) return ListValue(v, m);
        break;
      case WellKnown::kWrapper:
        if (t != od::json_type::object) {
          DepthGuard guard(depth_);
          if (Deep()) return TooDeep();
          return Field(v, m, m.GetReflection(), d->field(0));
        }
        break;
    }
    if (t != od::json_type::object) {
      if (field != nullptr) return WrongKind(v, t, field);
      if (t == od::json_type::array) return FieldError("", "Root element must be a message.");
      return InvalidValue(Describe(v), TypeUrl(d->full_name()));
    }
    return Object(v, m, d);
  }

  // Two limits, as in the runtime: every message counts one level below the top-level one
  // (map entries and the messages of Struct, Value and ListValue included, as in the wire
  // encoding), and JSON objects may nest `max_depth` deep, the top-level one included.
  bool Deep() const { return depth_ > max_depth_ + 1 || objects_ > max_depth_; }

  struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
  };

  bool Object(od::value& v, pb::Message& m, const pb::Descriptor* d) {
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    DepthGuard object_guard(objects_);
    if (Deep()) return TooDeep();
    od::object object;
    if (auto e = v.get_object().get(object)) return Syntax(e);
    return Fields(object, m, d, false);
  }

  bool Key(od::raw_json_string raw, std::string& buffer, std::string_view& key) {
    const char* p = raw.raw();
    const char* q = FindQuoteOrBackslash(p);
    if (*q == '"') {
      key = std::string_view(p, static_cast<size_t>(q - p));
      return true;
    }
    if (auto err = UnescapeJsonString(p, buffer)) {
      failure_ = {Failure::Kind::kSyntax, "", std::string(*err)};
      return false;
    }
    key = buffer;
    return true;
  }

  bool SkipString(od::value& v) {
    std::string ignored;
    return String(v, ignored);
  }

  // The field named `key`; the field at index `likely` is tried first (the fields of an object
  // mostly come in the order of their declaration).
  static const FD* FindField(const pb::Descriptor* d, std::string_view key, int likely) {
    const int n = d->field_count();
    if (likely < n) {
      const FD* f = d->field(likely);
      if (f->json_name() == key || f->name() == key) return f;
    }
    for (int i = 0; i < n; ++i) {
      const FD* f = d->field(i);
      if (f->json_name() == key || f->name() == key) return f;
    }
    return nullptr;
  }

  // Fields for which null is a value, not "unset": google.protobuf.Value and NullValue.
  static bool AcceptsNull(const FD* f) {
    if (f->is_repeated()) return false;
    if (f->message_type() != nullptr) return ClassifyWellKnown(f->message_type()) == WellKnown::kValue;
    return f->enum_type() != nullptr && f->enum_type()->full_name() == "google.protobuf.NullValue";
  }

  // A list. With a deferring decode, the elements of a list of messages whose text starts
  // past defer_after bytes into the list are only checked, in a scratch message, and their
  // text recorded in place of the element (not when the list is itself inside an element
  // being checked, whose text is recorded whole).
  bool Repeated(od::value& v, pb::Message& m, const FD* f) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::array) {
      failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value {} for type {}: a repeated field takes a list",
                                                         t == od::json_type::object ? "{...}" : Describe(v), TypeName(f))};
      return false;
    }
    od::array array;
    if (auto e = v.get_array().get(array)) return Syntax(e);
    const pb::Reflection* r = m.GetReflection();
    const bool visiting = visitor_ != nullptr && f == visitor_->field && &m == root_ && f->message_type() != nullptr;
    bool may_defer = deferred_ != nullptr && any_payloads_ == 0 && whole_ == 0 && f->message_type() != nullptr &&
                     ClassifyWellKnown(f->message_type()) == WellKnown::kNone;
    const char* first = nullptr;
    std::unique_ptr<ScratchMessage> scratch;
    std::vector<std::string_view>* texts = nullptr;
    if (visiting) {
      // Each element is decoded into one scratch message for the visitor.
      scratch = std::make_unique<ScratchMessage>(f->message_type());
      may_defer = false;
    }
    size_t i = 0;
    for (auto element : array) {
      od::value ev;
      if (auto e = element.get(ev)) return Syntax(e);
      const char* start = may_defer ? ev.raw_json_token().data() : nullptr;
      if (first == nullptr) first = start;
      bool is_null = false;
      if (!Null(ev, is_null)) return WithinIndex(i);
      if (is_null && (f->message_type() == nullptr || ClassifyWellKnown(f->message_type()) != WellKnown::kValue)) {
        failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value null for type {}: a list holds no null", TypeName(f))};
        return WithinIndex(i);
      }
      if (visiting) {
        if (!Visit(ev, is_null, m, f, *scratch)) return WithinIndex(i);
      } else if (is_null) {
        StructNull(*r->AddMessage(&m, f));
      } else {
        if (may_defer && scratch == nullptr && static_cast<size_t>(start - first) > defer_after_) {
          may_defer = !MayHoldRefusedValue(f->message_type());
          if (may_defer) {
            scratch = std::make_unique<ScratchMessage>(f->message_type());
            if (recording_) texts = &deferred_->Record(m, f);
          }
        }
        if (scratch != nullptr ? !Check(ev, scratch->Next(), f, start, texts) : !Element(ev, m, r, f)) return WithinIndex(i);
      }
      ++i;
    }
    return true;
  }

  // One element `v` of the visited field (a null when `is_null`): decoded whole into
  // `scratch`, shown to the visitor, and copied into the field when kept.
  bool Visit(od::value& v, bool is_null, pb::Message& m, const FD* f, ScratchMessage& scratch) {
    pb::Message& element = scratch.Next();
    if (is_null) {
      StructNull(element);
    } else {
      ++whole_;
      const bool ok = Value(v, element, f);
      --whole_;
      if (!ok) return false;
    }
    if (visitor_->visit(element)) m.GetReflection()->AddMessage(&m, f)->CopyFrom(element);
    return true;
  }

  // Decodes the element `v`, whose text starts at `start`, into `scratch` (empty) to check it,
  // and records its text in `texts` when given.
  bool Check(od::value& v, pb::Message& scratch, const FD* f, const char* start, std::vector<std::string_view>* texts) {
    const bool recording = recording_;
    recording_ = false;
    const bool ok = Value(v, scratch, f);
    recording_ = recording;
    if (!ok) return false;
    if (texts != nullptr) {
      const char* end = nullptr;
      if (auto e = doc_->current_location().get(end)) return Syntax(e);
      texts->emplace_back(start, static_cast<size_t>(end - start));
    }
    return true;
  }

  // One element of a repeated field, appended to it.
  bool Element(od::value& v, pb::Message& m, const pb::Reflection* r, const FD* f) {
    if (f->cpp_type() == FD::CPPTYPE_MESSAGE) return Value(v, *r->AddMessage(&m, f), f);
    return Scalar(v, f, [&](auto value) { AddScalar(r, m, f, std::move(value)); });
  }

  // A singular field.
  bool Field(od::value& v, pb::Message& m, const pb::Reflection* r, const FD* f) {
    if (f->cpp_type() == FD::CPPTYPE_MESSAGE) return Value(v, *r->MutableMessage(&m, f), f);
    return Scalar(v, f, [&](auto value) { SetScalar(r, m, f, std::move(value)); });
  }

  static bool IsArrayWellKnown(const pb::Descriptor* d) {
    const WellKnown k = ClassifyWellKnown(d);
    return k == WellKnown::kValue || k == WellKnown::kListValue;
  }

  template <typename T>
  static void SetScalar(const pb::Reflection* r, pb::Message& m, const FD* f, T value) {
    if constexpr (std::is_same_v<T, int32_t>) {
      if (f->cpp_type() == FD::CPPTYPE_ENUM) {
        r->SetEnumValue(&m, f, value);
      } else {
        r->SetInt32(&m, f, value);
      }
    } else if constexpr (std::is_same_v<T, int64_t>) {
      r->SetInt64(&m, f, value);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
      r->SetUInt32(&m, f, value);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      r->SetUInt64(&m, f, value);
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
      if constexpr (std::is_same_v<T, float>) {
        r->SetFloat(&m, f, value);
      } else {
        r->SetDouble(&m, f, value);
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      r->SetBool(&m, f, value);
    } else {
      r->SetString(&m, f, std::move(value));
    }
  }

  template <typename T>
  static void AddScalar(const pb::Reflection* r, pb::Message& m, const FD* f, T value) {
    if constexpr (std::is_same_v<T, int32_t>) {
      if (f->cpp_type() == FD::CPPTYPE_ENUM) {
        r->AddEnumValue(&m, f, value);
      } else {
        r->AddInt32(&m, f, value);
      }
    } else if constexpr (std::is_same_v<T, int64_t>) {
      r->AddInt64(&m, f, value);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
      r->AddUInt32(&m, f, value);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      r->AddUInt64(&m, f, value);
    } else if constexpr (std::is_same_v<T, float>) {
      r->AddFloat(&m, f, value);
    } else if constexpr (std::is_same_v<T, double>) {
      r->AddDouble(&m, f, value);
    } else if constexpr (std::is_same_v<T, bool>) {
      r->AddBool(&m, f, value);
    } else {
      r->AddString(&m, f, std::move(value));
    }
  }

  // Reads a non-message value of field `f` and hands it to `sink` in the field's C++ type.
  template <typename Sink>
  bool Scalar(od::value& v, const FD* f, Sink&& sink) {
    switch (f->cpp_type()) {
      case FD::CPPTYPE_INT32:
      case FD::CPPTYPE_INT64:
      case FD::CPPTYPE_UINT32:
      case FD::CPPTYPE_UINT64:
        return Integer(v, f, sink);
      case FD::CPPTYPE_DOUBLE:
      case FD::CPPTYPE_FLOAT:
        return Floating(v, f, sink);
      case FD::CPPTYPE_BOOL:
        return Bool(v, f, sink);
      case FD::CPPTYPE_ENUM:
        return Enum(v, f, sink);
      case FD::CPPTYPE_STRING:
        return StringOrBytes(v, f, sink);
      case FD::CPPTYPE_MESSAGE:
        break;
    }
    return InvalidValue(Describe(v), f);
  }

  template <typename Sink>
  bool Integer(od::value& v, const FD* f, Sink& sink) {
    Number n{};
    std::string text;
    if (!ReadNumber(v, f, n, text)) return false;
    if (!FitIntegerField(n, f, sink)) return InvalidValue(text, f);
    return true;
  }

  template <typename Sink>
  bool Floating(od::value& v, const FD* f, Sink& sink) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    double d = 0;
    std::string text;
    if (t == od::json_type::string) {
      std::string s;
      if (!String(v, s)) return false;
      if (s == "NaN") {
        d = std::numeric_limits<double>::quiet_NaN();
      } else if (s == "Infinity") {
        d = std::numeric_limits<double>::infinity();
      } else if (s == "-Infinity") {
        d = -std::numeric_limits<double>::infinity();
      } else {
        Number n{};
        if (!NumberText(s, f, n, text)) return false;
        d = AsDouble(n);
      }
    } else if (t == od::json_type::number) {
      Number n{};
      if (!NumberToken(v, f, n, text)) return false;
      d = AsDouble(n);
    } else {
      return WrongKind(v, t, f);
    }
    if (f->cpp_type() == FD::CPPTYPE_FLOAT) {
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return InvalidValue(text, f);
      sink(static_cast<float>(d));
    } else {
      sink(d);
    }
    return true;
  }

  template <typename Sink>
  bool Bool(od::value& v, const FD* f, Sink& sink) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    bool b = false;
    if (t == od::json_type::string) {  // the runtime reads "true" and "false" too
      std::string text;
      if (!String(v, text)) return false;
      std::optional<bool> parsed = ParseBoolText(text);
      if (!parsed) return InvalidValue(fmt::format("\"{}\"", text), f);
      sink(*parsed);
      return true;
    }
    if (t != od::json_type::boolean) return WrongKind(v, t, f);
    if (auto e = v.get_bool().get(b)) return Syntax(e);
    sink(b);
    return true;
  }

  template <typename Sink>
  bool Enum(od::value& v, const FD* f, Sink& sink) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t == od::json_type::null) {  // NullValue
      bool is_null = false;
      if (auto e = v.is_null().get(is_null); e || !is_null) return Syntax(e ? e : simdjson::N_ATOM_ERROR);
      sink(int32_t{0});
      return true;
    }
    if (t == od::json_type::string) {
      std::string s;
      if (!String(v, s)) return false;
      const pb::EnumValueDescriptor* ev = f->enum_type()->FindValueByName(s);
      if (ev == nullptr) return InvalidValue(fmt::format("\"{}\"", s), f);
      sink(int32_t{ev->number()});
      return true;
    }
    if (t != od::json_type::number) return WrongKind(v, t, f);
    Number n{};
    std::string text;
    if (!NumberToken(v, f, n, text)) return false;
    int32_t number = 0;
    if (!FitInteger(n, number)) return InvalidValue(text, f);
    // Closed enums (proto2) take only declared numbers.
    if (f->enum_type()->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO2 &&
        f->enum_type()->FindValueByNumber(number) == nullptr)
      return InvalidValue(text, f);
    sink(number);
    return true;
  }

  template <typename Sink>
  bool StringOrBytes(od::value& v, const FD* f, Sink& sink) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::string) return WrongKind(v, t, f);
    std::string s;
    if (!String(v, s)) return false;
    if (f->type() == FD::TYPE_BYTES) {
      std::string bytes;
      if (!DecodeBase64(s, bytes)) return InvalidValue(fmt::format("\"{}\"", s), f);
      sink(std::move(bytes));
      return true;
    }
    sink(std::move(s));
    return true;
  }

  // Standard or URL-safe alphabet, padding optional but whole when present; the text must
  // be the canonical encoding of what it decodes to (no stray trailing bits), as the
  // runtime requires.
  static bool DecodeBase64(std::string_view s, std::string& out) {
    if (s.find('=') != std::string_view::npos && s.size() % 4 != 0) return false;
    const bool web_safe = s.find_first_of("-_") != std::string_view::npos;
    const pb::StringPiece piece(s.data(), s.size());
    if (!(web_safe ? pb::WebSafeBase64Unescape(piece, &out) : pb::Base64Unescape(piece, &out))) return false;
    std::string again;
    if (web_safe) {
      pb::WebSafeBase64Escape(out, &again);  // unpadded
    } else {
      pb::Base64Escape(reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()), &again, false);
    }
    while (!s.empty() && s.back() == '=') s.remove_suffix(1);
    return again == s;
  }

  // ---- maps --------------------------------------------------------------------------------

  bool Map(od::value& v, pb::Message& m, const FD* f) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::object) {
      failure_ = {Failure::Kind::kValue, "",
                  fmt::format("invalid value {} for type Map",
                              t == od::json_type::array ? fmt::format("Cannot bind a list to map for field '{}'.", f->json_name())
                                                        : Describe(v))};
      return false;
    }
    DepthGuard object_guard(objects_);
    if (Deep()) return TooDeep();
    od::object object;
    if (auto e = v.get_object().get(object)) return Syntax(e);
    const pb::Reflection* r = m.GetReflection();
    const FD* key_field = f->message_type()->map_key();
    const FD* value_field = f->message_type()->map_value();
    KeySet keys;
    std::string key_buffer;
    size_t i = 0;
    for (auto member : object) {
      od::field fv;
      if (auto e = std::move(member).get(fv)) return Syntax(e);
      std::string_view key;
      if (!Key(fv.key(), key_buffer, key)) return false;
      if (!keys.Insert(key, key.data() == key_buffer.data())) {
        failure_ = {Failure::Kind::kField, "", fmt::format("{}: Repeated map key: '{}' is already set.", key, key)};
        return Within(fmt::format("[{}]", i));
      }
      DepthGuard entry_guard(depth_);
      if (Deep()) return TooDeep();
      pb::Message* entry = r->AddMessage(&m, f);
      const pb::Reflection* er = entry->GetReflection();
      if (!MapKey(key, *entry, er, key_field)) return Within(fmt::format("[{}].key", i));
      bool is_null = false;
      if (!Null(fv.value(), is_null)) return false;
      if (is_null && !AcceptsNull(value_field)) {
        // The runtime keeps an entry with the value's default; so do we.
        if (value_field->cpp_type() == FD::CPPTYPE_MESSAGE) er->MutableMessage(entry, value_field);
      } else if (!Field(fv.value(), *entry, er, value_field)) {
        return Within(fmt::format("[{}].value", i));
      }
      ++i;
    }
    return true;
  }

  bool MapKey(std::string_view key, pb::Message& entry, const pb::Reflection* r, const FD* f) {
    Number n{};
    switch (f->cpp_type()) {
      case FD::CPPTYPE_STRING:
        r->SetString(&entry, f, std::string(key));
        return true;
      case FD::CPPTYPE_BOOL:
        if (std::optional<bool> parsed = ParseBoolText(key)) {
          r->SetBool(&entry, f, *parsed);
          return true;
        }
        break;
      default:
        if (ParseJsonInteger(key, n) && FitIntegerField(n, f, [&](auto x) { SetScalar(r, entry, f, x); })) return true;
        break;
    }
    return InvalidValue(fmt::format("\"{}\"", key), f);
  }

  // ---- well-known types --------------------------------------------------------------------

  bool Any(od::value& v, pb::Message& m) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::object) return InvalidValue(Describe(v), TypeUrl(m.GetDescriptor()->full_name()));
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    DepthGuard object_guard(objects_);
    if (Deep()) return TooDeep();
    od::object object;
    if (auto e = v.get_object().get(object)) return Syntax(e);
    // First pass: find "@type", wherever it stands.
    std::optional<std::string> type_url;
    bool has_other = false;
    std::string key_buffer;
    for (auto member : object) {
      od::field fv;
      if (auto e = std::move(member).get(fv)) return Syntax(e);
      std::string_view key;
      if (!Key(fv.key(), key_buffer, key)) return false;
      if (key == "@type") {
        if (type_url) return FieldError(key, "field given more than once.");
        od::json_type tt{};
        if (!Type(fv.value(), tt)) return false;
        if (tt != od::json_type::string) return InvalidValue(Describe(fv.value()), "type.googleapis.com/google.protobuf.Any");
        std::string s;
        if (!String(fv.value(), s)) return false;
        type_url = std::move(s);
      } else {
        has_other = true;  // its value is passed over when the iteration moves on
      }
    }
    if (!type_url) {
      if (has_other) return FieldError("", "Missing @type for any field in google.protobuf.Any");
      return true;  // {} is the empty Any
    }
    const std::string_view url = *type_url;
    const pb::Descriptor* payload_type = nullptr;
    if (!AnyPayloadType(url, payload_type)) {
      failure_ = {Failure::Kind::kValue, "", fmt::format("invalid value {} for type Any", AnyTypeError(url))};
      return false;
    }
    const pb::Message* prototype = pb::MessageFactory::generated_factory()->GetPrototype(payload_type);
    std::unique_ptr<pb::Message> payload(prototype->New());

    if (auto e = object.reset().error()) return Syntax(e);
    if (ClassifyWellKnown(payload_type) != WellKnown::kNone) {
      // A well-known payload stands under "value".
      bool have_value = false;
      for (auto member : object) {
        od::field fv;
        if (auto e = std::move(member).get(fv)) return Syntax(e);
        std::string_view key;
        if (!Key(fv.key(), key_buffer, key)) return false;
        if (key == "@type") {
          if (!SkipString(fv.value())) return false;
          continue;
        }
        if (key != "value") return FieldError(key, "Cannot find field.");
        if (have_value) return FieldError(key, "field given more than once.");
        have_value = true;
        if (!Value(fv.value(), *payload, nullptr)) return Within("value");
      }
    } else {
      DepthGuard payload_guard(depth_);
      if (Deep()) return TooDeep();
      // The payload is serialised below: its elements must all be in it.
      ++any_payloads_;
      const bool ok = Fields(object, *payload, payload_type, true);
      --any_payloads_;
      if (!ok) return false;
    }
    const pb::Reflection* r = m.GetReflection();
    const pb::Descriptor* d = m.GetDescriptor();
    std::string bytes;
    payload->SerializePartialToString(&bytes);
    r->SetString(&m, d->FindFieldByNumber(1), std::string(url));
    r->SetString(&m, d->FindFieldByNumber(2), std::move(bytes));
    return true;
  }

  // The members of an opened object into `m`; with `skip_type`, the key "@type" is passed
  // over (the object of an Any, rewound after its type was read).
  bool Fields(od::object& object, pb::Message& m, const pb::Descriptor* d, bool skip_type) {
    const pb::Reflection* r = m.GetReflection();
    int likely = 0;
    // Which fields this object has set, to refuse a second key for the same field.
    const size_t seen_base = seen_.size();
    seen_.resize(seen_base + static_cast<size_t>(d->field_count()));
    struct SeenRelease {
      std::vector<uint8_t>& seen;
      size_t base;
      ~SeenRelease() { seen.resize(base); }
    } release{seen_, seen_base};
    std::string key_buffer;
    for (auto member : object) {
      od::field fv;
      if (auto e = std::move(member).get(fv)) return Syntax(e);
      std::string_view key;
      if (!Key(fv.key(), key_buffer, key)) return false;
      if (skip_type && key == "@type") {
        if (!SkipString(fv.value())) return false;
        continue;
      }
      const FD* f = FindField(d, key, likely);
      if (f == nullptr) return FieldError(key, "Cannot find field.");
      likely = f->index() + 1;
      // An index, not a reference: nested objects grow the vector.
      const size_t seen = seen_base + static_cast<size_t>(f->index());
      if (seen_[seen] != 0) return FieldError(key, "field given more than once.");
      seen_[seen] = 1;
      od::value& value = fv.value();
      od::json_type t{};
      if (!Type(value, t)) return false;
      if (t == od::json_type::null) {
        bool is_null = false;
        if (auto e = value.is_null().get(is_null); e || !is_null) return Syntax(e ? e : simdjson::N_ATOM_ERROR);
        if (!AcceptsNull(f)) continue;  // null leaves the field unset
        if (f->cpp_type() == FD::CPPTYPE_ENUM) {
          r->SetEnumValue(&m, f, 0);
        } else {
          StructNull(*r->MutableMessage(&m, f));
        }
      } else if (f->is_map()) {
        if (t == od::json_type::array) {
          failure_ = {Failure::Kind::kValue, "",
                      fmt::format("invalid value Cannot bind a list to map for field '{}'. for type Map", key)};
          return false;
        }
        if (!Map(value, m, f)) return Within(key);
      } else if (f->is_repeated()) {
        if (!Repeated(value, m, f)) return Within(key);
      } else {
        if (t == od::json_type::array && f->message_type() != nullptr && !IsArrayWellKnown(f->message_type()))
          return FieldError(key, "Proto field is not repeating, cannot start list.");
        if (!Field(value, m, r, f)) return Within(key);
      }
      if (const pb::OneofDescriptor* oneof = f->real_containing_oneof()) {
        for (int i = 0; i < oneof->field_count(); ++i) {
          const FD* other = oneof->field(i);
          if (other != f && seen_[seen_base + static_cast<size_t>(other->index())] == 2) {
            failure_ = {Failure::Kind::kValue, "",
                        fmt::format("invalid value oneof field '{}' is already set. Cannot set '{}' for type oneof",
                                    oneof->name(), key)};
            return false;
          }
        }
        seen_[seen] = 2;
      }
    }
    return true;
  }

  static void StructNull(pb::Message& value) {
    value.GetReflection()->SetEnumValue(&value, value.GetDescriptor()->FindFieldByName("null_value"), 0);
  }

  bool Time(od::value& v, pb::Message& m) {
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    od::json_type t{};
    if (!Type(v, t)) return false;
    const std::string type = TypeUrl(m.GetDescriptor()->full_name());
    if (t != od::json_type::string) return InvalidValue(t == od::json_type::object ? "{...}" : Describe(v), type);
    std::string s;
    if (!String(v, s)) return false;
    int64_t seconds = 0;
    int32_t nanos = 0;
    const bool ok = ClassifyWellKnown(m.GetDescriptor()) == WellKnown::kTimestamp ? ParseTimestamp(s, seconds, nanos)
                                                                                  : ParseDuration(s, seconds, nanos);
    if (!ok) return InvalidValue(fmt::format("\"{}\"", s), type);
    const pb::Reflection* r = m.GetReflection();
    r->SetInt64(&m, m.GetDescriptor()->field(0), seconds);
    r->SetInt32(&m, m.GetDescriptor()->field(1), nanos);
    return true;
  }

  bool FieldMask(od::value& v, pb::Message& m) {
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::string)
      return InvalidValue(t == od::json_type::object ? "{...}" : Describe(v), "type.googleapis.com/google.protobuf.FieldMask");
    std::string s;
    if (!String(v, s)) return false;
    std::vector<std::string> paths;
    if (!ParseFieldMask(s, paths)) return InvalidValue(fmt::format("\"{}\"", s), "type.googleapis.com/google.protobuf.FieldMask");
    const pb::Reflection* r = m.GetReflection();
    const FD* f = m.GetDescriptor()->field(0);
    for (std::string& p : paths) r->AddString(&m, f, std::move(p));
    return true;
  }

  bool Struct(od::value& v, pb::Message& m) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::object) return InvalidValue(Describe(v), "type.googleapis.com/google.protobuf.Struct");
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    DepthGuard object_guard(objects_);
    if (Deep()) return TooDeep();
    od::object object;
    if (auto e = v.get_object().get(object)) return Syntax(e);
    const pb::Reflection* r = m.GetReflection();
    const FD* fields = m.GetDescriptor()->field(0);
    const FD* key_field = fields->message_type()->map_key();
    const FD* value_field = fields->message_type()->map_value();
    KeySet keys;
    std::string key_buffer;
    for (auto member : object) {
      od::field fv;
      if (auto e = std::move(member).get(fv)) return Syntax(e);
      std::string_view key;
      if (!Key(fv.key(), key_buffer, key)) return false;
      if (!keys.Insert(key, key.data() == key_buffer.data())) return FieldError(key, "field given more than once.");
      DepthGuard entry_guard(depth_);
      if (Deep()) return TooDeep();
      pb::Message* entry = r->AddMessage(&m, fields);
      entry->GetReflection()->SetString(entry, key_field, std::string(key));
      if (!StructValue(fv.value(), *entry->GetReflection()->MutableMessage(entry, value_field))) return Within(key);
    }
    return true;
  }

  bool ListValue(od::value& v, pb::Message& m) {
    od::json_type t{};
    if (!Type(v, t)) return false;
    if (t != od::json_type::array) return InvalidValue(Describe(v), "type.googleapis.com/google.protobuf.ListValue");
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    od::array array;
    if (auto e = v.get_array().get(array)) return Syntax(e);
    const pb::Reflection* r = m.GetReflection();
    const FD* values = m.GetDescriptor()->field(0);
    size_t i = 0;
    for (auto element : array) {
      od::value ev;
      if (auto e = element.get(ev)) return Syntax(e);
      if (!StructValue(ev, *r->AddMessage(&m, values))) return WithinIndex(i);
      ++i;
    }
    return true;
  }

  bool StructValue(od::value& v, pb::Message& m) {
    DepthGuard guard(depth_);
    if (Deep()) return TooDeep();
    od::json_type t{};
    if (!Type(v, t)) return false;
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    switch (t) {
      case od::json_type::null: {
        bool is_null = false;
        if (auto e = v.is_null().get(is_null); e || !is_null) return Syntax(e ? e : simdjson::N_ATOM_ERROR);
        r->SetEnumValue(&m, d->FindFieldByName("null_value"), 0);
        return true;
      }
      case od::json_type::number: {
        double x = 0;
        if (auto e = v.get_double().get(x)) {
          if (e == simdjson::NUMBER_ERROR) return InvalidValue(Describe(v), "type.googleapis.com/google.protobuf.Value");
          return Syntax(e);
        }
        r->SetDouble(&m, d->FindFieldByName("number_value"), x);
        return true;
      }
      case od::json_type::string: {
        std::string s;
        if (!String(v, s)) return false;
        r->SetString(&m, d->FindFieldByName("string_value"), std::move(s));
        return true;
      }
      case od::json_type::boolean: {
        bool b = false;
        if (auto e = v.get_bool().get(b)) return Syntax(e);
        r->SetBool(&m, d->FindFieldByName("bool_value"), b);
        return true;
      }
      case od::json_type::object:
        return Struct(v, *r->MutableMessage(&m, d->FindFieldByName("struct_value")));
      case od::json_type::array:
        return ListValue(v, *r->MutableMessage(&m, d->FindFieldByName("list_value")));
    }
    return Syntax(simdjson::INCORRECT_TYPE);
  }

  od::parser& parser_;
  od::document* doc_ = nullptr;  // the document being read, for the place an element ends
  int max_depth_;
  size_t defer_after_;
  DeferredElements* deferred_;
  const ElementVisitor* visitor_;
  const pb::Message* root_ = nullptr;  // the top-level message
  int whole_ = 0;  // visited elements open: their lists are decoded whole, never deferred
  bool recording_ = true;  // false inside an element that is only checked
  int any_payloads_ = 0;   // Any payloads open
  int depth_ = 0;    // messages open, the top-level one included
  int objects_ = 0;  // JSON objects open
  // Per open object, one byte per field of its message: 0 unseen, 1 seen, 2 set a oneof.
  std::vector<uint8_t> seen_;
  Failure failure_;
};

Result<> Decode(simdjson::padded_string_view json, pb::Message& message, const DecodeOptions& options,
                od::parser& parser, DeferredElements* deferred, const ElementVisitor* visitor = nullptr) {
  message.Clear();
  Decoder decoder(options, parser, deferred, visitor);
  if (!decoder.Run(json, message)) return Fail(decoder.failure().Text());
  return {};
}

Result<> Decode(simdjson::padded_string_view json, pb::Message& message, const DecodeOptions& options) {
  od::parser parser;
  return Decode(json, message, options, parser, nullptr);
}

void Pad(std::string& json) {
  if (json.capacity() - json.size() < kDecodeTailRoom) json.reserve(json.size() + kDecodeTailRoom);
}

}  // namespace

Result<> DecodeJson(std::string_view json, pb::Message& message, const DecodeOptions& options) {
  const simdjson::padded_string padded(json);
  return Decode(padded, message, options);
}

Result<> DecodeJsonBuffer(std::string& json, pb::Message& message, const DecodeOptions& options) {
  Pad(json);
  return Decode(simdjson::padded_string_view(json.data(), json.size(), json.capacity()), message, options);
}

Result<> DecodeJsonBuffer(std::string& json, pb::Message& message, const ElementVisitor& visitor,
                          const DecodeOptions& options) {
  Pad(json);
  od::parser parser;
  return Decode(simdjson::padded_string_view(json.data(), json.size(), json.capacity()), message, options, parser,
                nullptr, &visitor);
}

struct DeferredElements::Parser {
  od::parser parser;
};

DeferredElements::DeferredElements() = default;
DeferredElements::~DeferredElements() = default;

std::span<const std::string_view> DeferredElements::Of(const pb::Message& message, const FD* field) const {
  auto it = spans_.find({&message, field});
  if (it == spans_.end()) return {};
  return it->second;
}

std::vector<std::string_view>& DeferredElements::Record(const pb::Message& message, const FD* field) {
  return spans_[{&message, field}];
}

void DeferredElements::Reset(std::string text, const DecodeOptions& options) {
  options_ = options;
  text_ = std::move(text);
  Pad(text_);
  end_ = text_.data() + text_.capacity();
  spans_.clear();
}

void DeferredElements::Reset(const char* end, const DecodeOptions& options) {
  options_ = options;
  std::string().swap(text_);
  end_ = end;
  spans_.clear();
}

Result<> DeferredElements::Decode(std::string_view text, pb::Message& element, DeferredElements& nested) const {
  if (!parser_) parser_ = std::make_unique<Parser>();
  nested.Reset(end_, options_);
  // The text lies inside the buffer, which stays readable up to end_: the padding is there.
  const simdjson::padded_string_view padded(text.data(), text.size(), static_cast<size_t>(end_ - text.data()));
  return protojson::Decode(padded, element, options_, parser_->parser, &nested);
}

Result<> DecodeJsonDeferring(std::string json, pb::Message& message, DeferredElements& deferred,
                             const DecodeOptions& options) {
  deferred.Reset(std::move(json), options);
  const std::string& text = deferred.text_;
  od::parser parser;
  return Decode(simdjson::padded_string_view(text.data(), text.size(), text.capacity()), message, options, parser,
                &deferred);
}

}  // namespace kelvane::protojson

// simdjson allocates its parse buffers with `new (std::nothrow) T[n]`; for a large answer the
// index of its structural characters alone is tens of megabytes, filled once from start to
// end. Large requests of this form are asked for on huge pages: filled in 4 KiB pages it costs
// one page fault each, which on virtual machines made up a third of decoding a 60 MB answer.
// Allocation itself is the default operator's, so the default delete[] frees it.
__attribute__((visibility("default"))) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    void* p = ::operator new[](size);
    kelvane::PreferHugePages(p, size);
    return p;
  } catch (...) {
    return nullptr;
  }
}
