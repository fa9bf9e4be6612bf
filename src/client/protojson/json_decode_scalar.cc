// The decoder's fields that hold no message: numbers, booleans, enums, strings and bytes, and
// the keys of maps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/strutil.h>
#include <simdjson.h>

#include "protojson/json_decoder.h"
#include "protojson/json_number.h"

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;
namespace od = simdjson::ondemand;
using FD = pb::FieldDescriptor;

// A boolean in a string, in the words the runtime reads (any case): true, t, yes, y, 1
// and false, f, no, n, 0.
std::optional<bool> ParseBoolText(std::string_view s) {
  // Setting bit 0x20 folds an ASCII capital to its small letter ('T', 0x54, becomes 't', 0x74) and
  // leaves the digits '0' and '1' as they are. Only the input is folded, so the words below must
  // be listed in lower case. The size check has to come first, because std::equal reads as many
  // bytes of word as s has.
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

// Standard or URL-safe alphabet, padding optional but whole when present; the text must
// be the canonical encoding of what it decodes to (no stray trailing bits), as the
// runtime requires.
bool DecodeBase64(std::string_view s, std::string& out) {
  // Four characters make a group, so "QQ==" and the unpadded "QQ" go on from here, while "QQ=" is
  // refused.
  if (s.find('=') != std::string_view::npos && s.size() % 4 != 0) return false;
  // A single '-' or '_' selects the URL-safe alphabet for the whole text. Mixing in '+' or '/'
  // cannot succeed, since the URL-safe re-encoding compared below never contains them.
  const bool web_safe = s.find_first_of("-_") != std::string_view::npos;
  const pb::StringPiece piece(s.data(), s.size());
  if (!(web_safe ? pb::WebSafeBase64Unescape(piece, &out) : pb::Base64Unescape(piece, &out))) return false;
  std::string again;
  if (web_safe) {
    pb::WebSafeBase64Escape(out, &again);  // unpadded
  } else {
    // The final false turns padding off, so both branches produce unpadded text for the
    // comparison.
    pb::Base64Escape(reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()), &again, false);
  }
  while (!s.empty() && s.back() == '=') s.remove_suffix(1);
  // "QR" carries the bits of one byte, 0x41, plus stray low bits; that byte encodes as "QQ", so
  // the texts differ and the input is refused. Anything the unescaper skipped would show up here
  // in the same way.
  return again == s;
}

// T must match the field's C++ type, since reflection does not convert between types. An int32_t
// serves both int32 and enum fields, which only the descriptor can tell apart at run time.
template <typename T>
void SetScalar(const pb::Reflection* r, pb::Message& m, const FD* f, T value) {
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

// The counterpart of SetScalar for repeated fields: each call appends one element, so it is called
// once per array element.
template <typename T>
void AddScalar(const pb::Reflection* r, pb::Message& m, const FD* f, T value) {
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

}  // namespace

// Where a scalar read goes: set into the singular field `field` of `message`, or with `add`
// appended to the repeated one, in the field's C++ type.
struct Decoder::ScalarSink {
  const pb::Reflection* reflection;
  // Borrowed, not owned: a sink must not outlive the message it writes to.
  pb::Message& message;
  const FD* field;
  bool add;

  // T is deduced from the argument and picks the reflection call, so callers pass the exact type,
  // such as int32_t{0} for an enum or a float cast from the double.
  template <typename T>
  void operator()(T value) const {
    if (add) {
      AddScalar(reflection, message, field, std::move(value));
    } else {
      SetScalar(reflection, message, field, std::move(value));
    }
  }
};

// Picks the reader by the field's C++ type, not by the JSON value. Floating, Bool, Enum and
// StringOrBytes call the sink only after their checks pass, so a refused value is neither set nor
// appended.
bool Decoder::Scalar(od::value& v, pb::Message& m, const pb::Reflection* r, const FD* f, bool add) {
  const ScalarSink sink{r, m, f, add};
  switch (f->cpp_type()) {
    case FD::CPPTYPE_INT32:
    case FD::CPPTYPE_INT64:
    case FD::CPPTYPE_UINT32:
    case FD::CPPTYPE_UINT64:
      return Integer(v, sink);
    case FD::CPPTYPE_DOUBLE:
    case FD::CPPTYPE_FLOAT:
      return Floating(v, sink);
    case FD::CPPTYPE_BOOL:
      return Bool(v, sink);
    case FD::CPPTYPE_ENUM:
      return Enum(v, sink);
    case FD::CPPTYPE_STRING:
      return StringOrBytes(v, sink);
    case FD::CPPTYPE_MESSAGE:
      break;
  }
  return InvalidValue(Describe(v), f);
}

// The value can be read only once, so ReadNumber also hands back its text, which the error quotes
// if the number does not fit the field.
bool Decoder::Integer(od::value& v, const ScalarSink& sink) {
  const FD* f = sink.field;
  Number n{};
  std::string text;
  if (!ReadNumber(v, f, n, text)) return false;
  if (!FitIntegerField(n, f, sink)) return InvalidValue(text, f);
  return true;
}

bool Decoder::Floating(od::value& v, const ScalarSink& sink) {
  const FD* f = sink.field;
  od::json_type t{};
  if (!Type(v, t)) return false;
  double d = 0;
  std::string text;
  if (t == od::json_type::string) {
    std::string s;
    if (!String(v, s)) return false;
    // These three names are matched exactly, case included. They leave text empty, which does no
    // harm: the range check that would quote it skips values that are not finite.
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
    // Converting a finite double beyond the float range is undefined, so 1e39 is refused for a
    // float field (the limit is about 3.4e38) but accepted for a double. Infinity and NaN convert
    // as they are.
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return InvalidValue(text, f);
    sink(static_cast<float>(d));
  } else {
    sink(d);
  }
  return true;
}

bool Decoder::Bool(od::value& v, const ScalarSink& sink) {
  const FD* f = sink.field;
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
  // A bare 1 is refused here, although the string "1" was read as true above.
  if (t != od::json_type::boolean) return WrongKind(v, t, f);
  if (auto e = v.get_bool().get(b)) return Syntax(e);
  sink(b);
  return true;
}

bool Decoder::Enum(od::value& v, const ScalarSink& sink) {
  const FD* f = sink.field;
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t == od::json_type::null) {  // NullValue
    if (!ReadNull(v)) return false;
    sink(int32_t{0});
    return true;
  }
  if (t == od::json_type::string) {
    std::string s;
    if (!String(v, s)) return false;
    // The lookup is by exact, case-sensitive name. A string such as "1" finds nothing, because an
    // enum name cannot start with a digit.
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
  // For an enum from a file that is not proto2, an undeclared number is stored as it is.
  sink(number);
  return true;
}

bool Decoder::StringOrBytes(od::value& v, const ScalarSink& sink) {
  const FD* f = sink.field;
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t != od::json_type::string) return WrongKind(v, t, f);
  std::string s;
  if (!String(v, s)) return false;
  // String and bytes fields share one C++ type, so only the declared type tells which of them
  // needs Base64 decoding.
  if (f->type() == FD::TYPE_BYTES) {
    std::string bytes;
    if (!DecodeBase64(s, bytes)) return InvalidValue(fmt::format("\"{}\"", s), f);
    sink(std::move(bytes));
    return true;
  }
  sink(std::move(s));
  return true;
}

bool Decoder::ReadNumber(od::value& v, const FD* f, Number& n, std::string& text) {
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

bool Decoder::NumberToken(od::value& v, const FD* f, Number& n, std::string& text) {
  // Taken before the reads below consume the value.
  text = Describe(v);
  od::number_type nt;
  if (auto e = v.get_number_type().get(nt)) return Syntax(e);
  // Integers keep their full 64 bits instead of passing through a double: 9223372036854775807 is
  // read as signed, 9223372036854775808 as unsigned, and 18446744073709551616, too large for both,
  // falls through to the double read.
  if (nt == od::number_type::signed_integer && v.get_int64().get(n.i) == simdjson::SUCCESS) {
    n.kind = Number::Kind::kInt;
    return true;
  }
  if (nt == od::number_type::unsigned_integer && v.get_uint64().get(n.u) == simdjson::SUCCESS) {
    n.kind = Number::Kind::kUint;
    return true;
  }
  if (auto e = v.get_double().get(n.d)) {
    // These two codes blame the number itself, so the error names the field and quotes the text;
    // others are reported as syntax errors.
    if (e == simdjson::NUMBER_ERROR || e == simdjson::INCORRECT_TYPE) return InvalidValue(text, f);
    return Syntax(e);
  }
  n.kind = Number::Kind::kDouble;
  return true;
}

bool Decoder::NumberText(const std::string& s, const FD* f, Number& n, std::string& text) {
  text = fmt::format("\"{}\"", s);
  const bool integral = f->cpp_type() != FD::CPPTYPE_FLOAT && f->cpp_type() != FD::CPPTYPE_DOUBLE;
  // A quoted number that parses as a double is refused at once for an integer field, whereas
  // NumberToken passes a double on and leaves the decision to FitIntegerField.
  if (!ParseNumberText(s, n) || (integral && n.kind == Number::Kind::kDouble)) return InvalidValue(text, f);
  return true;
}

// JSON object keys are always strings, so the key is converted from text according to the type of
// the entry's key field f.
bool Decoder::MapKey(std::string_view key, pb::Message& entry, const pb::Reflection* r, const FD* f) {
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
      // The key must parse before n is used. The sink sets rather than appends, since an entry
      // holds a single key.
      if (ParseJsonInteger(key, n) && FitIntegerField(n, f, ScalarSink{r, entry, f, false})) return true;
      break;
  }
  return InvalidValue(fmt::format("\"{}\"", key), f);
}

}  // namespace kelvane::protojson
