/*
 * Carries out the operators and functions of the expression language at run time, on values whose
 * kind is known only then. FindStandardFunction turns a name such as "_+_" or "size" into an
 * implementation, which gets an argument array with its length, picks a case by the kinds it finds
 * and returns a new value. Failure is a value too: NoSuchOverload for kinds or counts that do not
 * fit, and other errors for overflow, a zero divisor or a bad index. Numbers of different kinds
 * compare by numeric value, yet binary arithmetic wants operands of one kind, except when a
 * timestamp meets a duration. ValuesEqual and CompareValues carry the comparison operators, and
 * ValuesEqual also decides list membership.
 */
#include "cel/functions.h"

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "cel/time_util.h"
#include "core/strings.h"
#include "core/utf8.h"

namespace kelvane::cel {

namespace {

// Both powers of two are exact as doubles. The largest int64, 2^63 - 1, is not: it would round up
// to 2^63, so the conversions below test with a strict "less than" against these constants.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

bool IsNumber(ValueKind k) { return k == ValueKind::kInt || k == ValueKind::kUint || k == ValueKind::kDouble; }

// With NaN neither "less" test holds and the answer would be kEqual, so the callers that pass
// doubles rule out NaN first.
template <typename T>
Ordering Cmp3(T a, T b) {
  return a < b ? Ordering::kLess : (b < a ? Ordering::kGreater : Ordering::kEqual);
}

// Gives the answer for swapped operands. Equal, unordered and invalid read the same from both
// sides and pass through.
Ordering Flip(Ordering o) {
  if (o == Ordering::kLess) return Ordering::kGreater;
  if (o == Ordering::kGreater) return Ordering::kLess;
  return o;
}

// Int and uint against double compare as the reference implementations do:
// out-of-range doubles first, then the integer converted to double.
Ordering CompareDoubles(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return Ordering::kUnordered;
  return Cmp3(x, y);
}

Ordering CompareIntDouble(int64_t i, double d) {
  if (std::isnan(d)) return Ordering::kUnordered;
  // A double beyond the int range is decided without converting: 1e19 is greater than any int64.
  if (d < -kTwo63) return Ordering::kGreater;
  if (d > kTwo63) return Ordering::kLess;
  // The conversion rounds above 2^53, so the int 9007199254740993 becomes 9007199254740992.0 and
  // compares equal to that double.
  return CompareDoubles(static_cast<double>(i), d);
}

Ordering CompareUintDouble(uint64_t u, double d) {
  if (std::isnan(d)) return Ordering::kUnordered;
  if (d < 0) return Ordering::kGreater;
  if (d > kTwo64) return Ordering::kLess;
  return CompareDoubles(static_cast<double>(u), d);
}

Ordering CompareIntUint(int64_t i, uint64_t u) {
  // The sign has to be tested before the cast, which would turn -1 into 18446744073709551615 and
  // make it greater than nearly any uint.
  if (i < 0) return Ordering::kLess;
  return Cmp3(static_cast<uint64_t>(i), u);
}

// Both values must be numbers, since the default branch reads `a` as a double without a test. Each
// mixed pair is coded in one direction only and the other is flipped: for the uint 2 against the
// int -1, CompareIntUint(-1, 2) says less, which becomes greater.
Ordering CompareNumbers(const Value& a, const Value& b) {
  switch (a.kind()) {
    case ValueKind::kInt:
      if (b.kind() == ValueKind::kInt) return Cmp3(a.int_value(), b.int_value());
      if (b.kind() == ValueKind::kUint) return CompareIntUint(a.int_value(), b.uint_value());
      return CompareIntDouble(a.int_value(), b.double_value());
    case ValueKind::kUint:
      if (b.kind() == ValueKind::kUint) return Cmp3(a.uint_value(), b.uint_value());
      if (b.kind() == ValueKind::kInt) return Flip(CompareIntUint(b.int_value(), a.uint_value()));
      return CompareUintDouble(a.uint_value(), b.double_value());
    default:
      if (b.kind() == ValueKind::kDouble) {
        double x = a.double_value(), y = b.double_value();
        if (std::isnan(x) || std::isnan(y)) return Ordering::kUnordered;
        return Cmp3(x, y);
      }
      if (b.kind() == ValueKind::kInt) return Flip(CompareIntDouble(b.int_value(), a.double_value()));
      return Flip(CompareUintDouble(b.uint_value(), a.double_value()));
  }
}

std::string ArgTypes(const Value* args, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ", ";
    s += args[i].TypeName();
  }
  return s;
}

// --- arithmetic ---

Value Overflow() { return Value::Error("return error for overflow"); }

// Adds `dur` nanoseconds to the instant of `s` seconds and `n` nanoseconds. Division truncates
// toward zero, so the remainder takes the sign of `dur`, and one carry or borrow brings the
// nanoseconds back into range as long as `n` lies within one second. For 10.2 s plus -1.5 s, ds is
// -1 and dn -500000000; nanos becomes -300000000, then 700000000 with a borrow, which gives 8.7 s.
Value AddTimestamp(int64_t s, int32_t n, int64_t dur) {
  int64_t ds = dur / timeutil::kNanosPerSecond, dn = dur % timeutil::kNanosPerSecond;
  int64_t secs;
  if (__builtin_add_overflow(s, ds, &secs)) return Overflow();
  int64_t nanos = n + dn;
  if (nanos < 0) {
    nanos += timeutil::kNanosPerSecond;
    --secs;
  } else if (nanos >= timeutil::kNanosPerSecond) {
    nanos -= timeutil::kNanosPerSecond;
    ++secs;
  }
  // The range is tested after the carry, because a carry or borrow can itself move the seconds
  // past a limit.
  if (!timeutil::TimestampInRange(secs)) return Overflow();
  return Value::Timestamp(secs, static_cast<int32_t>(nanos));
}

// Integer arithmetic where overflow is an error, not a wrap, for two int, uint or duration
// operands of one kind. `overflows` is one of the __builtin_*_overflow operations.
template <typename Op>
Value Checked(const Value& x, const Value& y, Op overflows) {
  // The kinds are not compared here: the default branch reads both operands as durations, so
  // callers must have matched them already.
  switch (x.kind()) {
    case ValueKind::kInt: {
      int64_t r;
      if (overflows(x.int_value(), y.int_value(), &r)) return Overflow();
      return Value::Int(r);
    }
    case ValueKind::kUint: {
      uint64_t r;
      if (overflows(x.uint_value(), y.uint_value(), &r)) return Overflow();
      return Value::Uint(r);
    }
    default: {
      int64_t r;
      if (overflows(x.duration_nanos(), y.duration_nanos(), &r)) return Overflow();
      return Value::Duration(r);
    }
  }
}
// The compiler builtins cannot be passed around as functions, so lambdas wrap them. The type
// behind `r` decides whether the result is checked against int64_t or uint64_t.
constexpr auto kAddOverflows = [](auto p, auto q, auto* r) { return __builtin_add_overflow(p, q, r); };
constexpr auto kSubOverflows = [](auto p, auto q, auto* r) { return __builtin_sub_overflow(p, q, r); };
constexpr auto kMulOverflows = [](auto p, auto q, auto* r) { return __builtin_mul_overflow(p, q, r); };

Value Add(const Value* a, size_t n) {
  if (n == 2) {
    const Value &x = a[0], &y = a[1];
    // There is no promotion between numeric kinds: an int plus a uint falls through to the error
    // at the end, although the two can be compared.
    if (x.kind() == y.kind()) {
      switch (x.kind()) {
        case ValueKind::kInt:
        case ValueKind::kUint:
        case ValueKind::kDuration: return Checked(x, y, kAddOverflows);
        case ValueKind::kDouble: return Value::Double(x.double_value() + y.double_value());
        case ValueKind::kString: return Value::String(std::string(x.string_value()) + std::string(y.string_value()));
        case ValueKind::kBytes: return Value::Bytes(std::string(x.string_value()) + std::string(y.string_value()));
        case ValueKind::kList: {
          // Adding an empty list returns the other operand as it is; only two non-empty lists pay
          // for a new vector.
          if (y.list().size() == 0) return x;
          if (x.list().size() == 0) return y;
          std::vector<Value> out;
          out.reserve(x.list().size() + y.list().size());
          for (size_t i = 0; i < x.list().size(); ++i) out.push_back(x.list().Get(i));
          for (size_t i = 0; i < y.list().size(); ++i) out.push_back(y.list().Get(i));
          return Value::List(std::move(out));
        }
        // Two timestamps have equal kinds and so end up here, not in the branches below, and get
        // the no-overload error.
        default: break;
      }
    } else if (x.kind() == ValueKind::kTimestamp && y.kind() == ValueKind::kDuration) {
      return AddTimestamp(x.timestamp_seconds(), x.timestamp_nanos(), y.duration_nanos());
    } else if (x.kind() == ValueKind::kDuration && y.kind() == ValueKind::kTimestamp) {
      // Adding a timestamp and a duration works in both orders; the operands are swapped to fit
      // AddTimestamp.
      return AddTimestamp(y.timestamp_seconds(), y.timestamp_nanos(), x.duration_nanos());
    }
  }
  return NoSuchOverload("_+_", a, n);
}

Value Sub(const Value* a, size_t n) {
  if (n == 2) {
    const Value &x = a[0], &y = a[1];
    if (x.kind() == y.kind()) {
      switch (x.kind()) {
        case ValueKind::kInt:
        case ValueKind::kUint:
        case ValueKind::kDuration: return Checked(x, y, kSubOverflows);
        case ValueKind::kDouble: return Value::Double(x.double_value() - y.double_value());
        case ValueKind::kTimestamp: {
          int64_t ds, dn, r;
          if (__builtin_sub_overflow(x.timestamp_seconds(), y.timestamp_seconds(), &ds)) return Overflow();
          // Seconds and nanoseconds are subtracted apart and dn may be negative. For 5.1 s minus
          // 3.9 s, ds is 2 and dn is -800000000, which together make 1200000000 ns.
          dn = static_cast<int64_t>(x.timestamp_nanos()) - y.timestamp_nanos();
          // A duration is an int64 count of nanoseconds, which spans about 292 years either way,
          // so timestamps further apart than that overflow here.
          if (__builtin_mul_overflow(ds, timeutil::kNanosPerSecond, &r) || __builtin_add_overflow(r, dn, &r))
            return Overflow();
          return Value::Duration(r);
        }
        default: break;
      }
    } else if (x.kind() == ValueKind::kTimestamp && y.kind() == ValueKind::kDuration) {
      // Subtraction is done by adding the negated duration, and the smallest int64 has no positive
      // counterpart, so it is stopped before the minus sign below.
      if (y.duration_nanos() == std::numeric_limits<int64_t>::min()) return Overflow();
      return AddTimestamp(x.timestamp_seconds(), x.timestamp_nanos(), -y.duration_nanos());
    }
  }
  return NoSuchOverload("_-_", a, n);
}

Value Mul(const Value* a, size_t n) {
  if (n == 2 && a[0].kind() == a[1].kind()) {
    const Value &x = a[0], &y = a[1];
    switch (x.kind()) {
      case ValueKind::kInt:
      case ValueKind::kUint: return Checked(x, y, kMulOverflows);
      case ValueKind::kDouble: return Value::Double(x.double_value() * y.double_value());
      // Durations land here as well: Checked could multiply them, but a duration times a duration
      // is not offered.
      default: break;
    }
  }
  return NoSuchOverload("_*_", a, n);
}

// Division and modulus: by zero is an error, and so is the one int quotient that overflows
// (the smallest int by -1). Modulus has no double overload.
template <bool kModulus>
Value Quotient(const Value* a, size_t n) {
  constexpr const char* kByZero = kModulus ? "modulus by zero" : "division by zero";
  if (n == 2 && a[0].kind() == a[1].kind()) {
    const Value &x = a[0], &y = a[1];
    switch (x.kind()) {
      case ValueKind::kInt: {
        int64_t p = x.int_value(), q = y.int_value();
        if (q == 0) return Value::Error(kByZero);
        // This must come before both operators: in C++ the remainder of this pair is as undefined
        // as the quotient.
        if (p == std::numeric_limits<int64_t>::min() && q == -1) return Overflow();
        // Both operators truncate toward zero, so -7 / 2 is -3 and -7 % 2 is -1.
        return Value::Int(kModulus ? p % q : p / q);
      }
      case ValueKind::kUint: {
        uint64_t p = x.uint_value(), q = y.uint_value();
        if (q == 0) return Value::Error(kByZero);
        return Value::Uint(kModulus ? p % q : p / q);
      }
      case ValueKind::kDouble:
        // Doubles have no zero test and follow IEEE rules: 1.0 / 0.0 is infinity, not an error.
        if (!kModulus) return Value::Double(x.double_value() / y.double_value());
        break;
      default: break;
    }
  }
  return NoSuchOverload(kModulus ? "_%_" : "_/_", a, n);
}

Value Negate(const Value* a, size_t n) {
  if (n == 1) {
    if (a[0].kind() == ValueKind::kInt) {
      // The negative of the smallest int64 does not fit in an int64. A uint has no negation at all
      // and gets the no-overload error.
      if (a[0].int_value() == std::numeric_limits<int64_t>::min()) return Overflow();
      return Value::Int(-a[0].int_value());
    }
    if (a[0].kind() == ValueKind::kDouble) return Value::Double(-a[0].double_value());
  }
  return NoSuchOverload("-_", a, n);
}

Value Not(const Value* a, size_t n) {
  if (n == 1 && a[0].kind() == ValueKind::kBool) return Value::Bool(!a[0].bool_value());
  return NoSuchOverload("!_", a, n);
}

// --- comparisons ---

Value Eq(const Value* a, size_t n) {
  // Only a wrong argument count fails here. Values of unrelated kinds are simply unequal, so
  // comparing a string with an int gives false and not an error.
  if (n != 2) return NoSuchOverload("_==_", a, n);
  return Value::Bool(ValuesEqual(a[0], a[1]));
}
// The exact opposite of Eq, which makes NaN != NaN true.
Value Ne(const Value* a, size_t n) {
  if (n != 2) return NoSuchOverload("_!=_", a, n);
  return Value::Bool(!ValuesEqual(a[0], a[1]));
}

// `kOp` is both the index into kNames and the selector in the last switch: 0 is <, 1 is <=, 2 is >
// and 3 is >=. The two have to stay in step with the entries in the function table.
template <int kOp>
Value Relation(const Value* a, size_t n) {
  static constexpr const char* kNames[] = {"_<_", "_<=_", "_>_", "_>=_"};
  if (n != 2) return NoSuchOverload(kNames[kOp], a, n);
  Ordering o = CompareValues(a[0], a[1]);
  switch (o) {
    case Ordering::kInvalid: return NoSuchOverload(kNames[kOp], a, n);
    // With NaN on either side all four relations are false, so a false "<" does not imply a true
    // ">=".
    case Ordering::kUnordered: return Value::Bool(false);
    default: break;
  }
  switch (kOp) {
    case 0: return Value::Bool(o == Ordering::kLess);
    // "Not greater" may stand for "less or equal" only because unordered and invalid results have
    // already returned above.
    case 1: return Value::Bool(o != Ordering::kGreater);
    case 2: return Value::Bool(o == Ordering::kGreater);
    default: return Value::Bool(o != Ordering::kLess);
  }
}

// --- lists and maps ---

bool ListIndex(const Value& idx, size_t size, size_t* out, Value* err) {
  // There are two ways to return false. If `err` was set, the kind can index a list but the value
  // is bad; if `err` was left alone, the kind cannot index a list at all. Index relies on that
  // difference to choose its error.
  int64_t i;
  switch (idx.kind()) {
    case ValueKind::kInt: i = idx.int_value(); break;
    case ValueKind::kUint:
      // Such a uint would turn negative in the cast below, so it is reported here with the number
      // as given.
      if (idx.uint_value() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        *err = Value::Error(fmt::format("index out of bounds: {}", idx.uint_value()));
        return false;
      }
      i = static_cast<int64_t>(idx.uint_value());
      break;
    case ValueKind::kDouble: {
      double d = idx.double_value();
      // A double is accepted if it is a whole number: 2.0 works as 2, 1.5 does not. NaN fails the
      // first test because it differs from itself; infinity passes that one and is caught by the
      // range. Casting either to an int would be undefined.
      if (d != std::trunc(d) || !(d > -kTwo63 && d < kTwo63)) {
        *err = Value::Error(fmt::format("unsupported index value: {}", FormatDouble(d)));
        return false;
      }
      i = static_cast<int64_t>(d);
      break;
    }
    default: return false;
  }
  // Negative indexes do not count from the end. With three elements 0 to 2 are valid, and an empty
  // list accepts none.
  if (i < 0 || static_cast<uint64_t>(i) >= size) {
    *err = Value::Error(fmt::format("index out of bounds: {}", i));
    return false;
  }
  *out = static_cast<size_t>(i);
  return true;
}

Value Index(const Value* a, size_t n) {
  if (n == 2) {
    const Value &c = a[0], &k = a[1];
    if (c.kind() == ValueKind::kList) {
      size_t i;
      Value err;
      if (ListIndex(k, c.list().size(), &i, &err)) return c.list().Get(i);
      // Without an error in `err` the key was of an unsuitable kind, and control goes on to the
      // no-overload error at the end.
      if (err.IsError()) return err;
    } else if (c.kind() == ValueKind::kMap) {
      Value v;
      if (c.map().Find(k, &v)) return v;
      // The lookup has failed, and the key's kind decides how to say so: these kinds report a
      // missing key, while others, such as a list used as a key, count as a missing overload.
      switch (k.kind()) {
        case ValueKind::kInt:
        case ValueKind::kUint:
        case ValueKind::kDouble:
        case ValueKind::kBool:
        case ValueKind::kString: return Value::Error(fmt::format("no such key: {}", k.DebugString()));
        default: break;
      }
    }
  }
  return NoSuchOverload("_[_]", a, n);
}

Value In(const Value* a, size_t n) {
  if (n == 2) {
    const Value &x = a[0], &c = a[1];
    if (c.kind() == ValueKind::kList) {
      const ListValue& l = c.list();
      // A linear search with ValuesEqual, so 1 is in [1.0], and an element of an unrelated kind is
      // passed over without an error.
      for (size_t i = 0; i < l.size(); ++i)
        if (ValuesEqual(x, l.Get(i))) return Value::Bool(true);
      return Value::Bool(false);
    }
    if (c.kind() == ValueKind::kMap) {
      Value v;
      // For a map, membership is about keys; the value that was found is thrown away.
      return Value::Bool(c.map().Find(x, &v));
    }
  }
  return NoSuchOverload("@in", a, n);
}

Value Size(const Value* a, size_t n) {
  if (n == 1) {
    switch (a[0].kind()) {
      // Strings count code points and bytes count octets: "é" in UTF-8 has size 1 as a string and
      // 2 as bytes.
      case ValueKind::kString: return Value::Int(CodePointCount(a[0].string_value()));
      case ValueKind::kBytes: return Value::Int(static_cast<int64_t>(a[0].string_value().size()));
      case ValueKind::kList: return Value::Int(static_cast<int64_t>(a[0].list().size()));
      case ValueKind::kMap: return Value::Int(static_cast<int64_t>(a[0].map().size()));
      default: break;
    }
  }
  return NoSuchOverload("size", a, n);
}

// --- strings ---

bool TwoStrings(const Value* a, size_t n) {
  // The first argument is the text examined and the second the pattern or part sought. Bytes are a
  // kind of their own and are refused.
  return n == 2 && a[0].kind() == ValueKind::kString && a[1].kind() == ValueKind::kString;
}

Value Contains(const Value* a, size_t n) {
  if (!TwoStrings(a, n)) return NoSuchOverload("contains", a, n);
  // An empty search text is found at position 0, so the result is true even for an empty string.
  return Value::Bool(a[0].string_value().find(a[1].string_value()) != std::string_view::npos);
}
Value StartsWith(const Value* a, size_t n) {
  if (!TwoStrings(a, n)) return NoSuchOverload("startsWith", a, n);
  return Value::Bool(a[0].string_value().starts_with(a[1].string_value()));
}
Value EndsWith(const Value* a, size_t n) {
  if (!TwoStrings(a, n)) return NoSuchOverload("endsWith", a, n);
  return Value::Bool(a[0].string_value().ends_with(a[1].string_value()));
}
Value Matches(const Value* a, size_t n) {
  if (!TwoStrings(a, n)) return NoSuchOverload("matches", a, n);
  // The pattern is compiled anew on each call, so a call's cost includes compilation even when the
  // pattern is constant.
  RE2::Options opts;
  // A bad pattern comes from the expression and is returned as an error value below, so RE2 need
  // not log it too.
  opts.set_log_errors(false);
  RE2 re(re2::StringPiece(a[1].string_value().data(), a[1].string_value().size()), opts);
  if (!re.ok()) return Value::Error(fmt::format("invalid regular expression '{}': {}", a[1].string_value(), re.error()));
  // A match anywhere in the text is enough: "b" matches "abc". A pattern that should cover the
  // whole text needs ^ and $.
  return Value::Bool(RE2::PartialMatch(re2::StringPiece(a[0].string_value().data(), a[0].string_value().size()), re));
}

// --- conversions ---

Value ConversionError(std::string_view to, const Value& v) {
  return Value::Error(fmt::format("type conversion error from '{}' to '{}'", v.TypeName(), to));
}

bool ParseInt64(std::string_view s, int64_t* out) {
  // from_chars understands a minus but not a plus, so one leading plus is removed by hand and "+5"
  // gives 5.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out, 10);
  // The whole text must be used up: "12a" stops at the letter and fails, as does a number too
  // large for int64.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseUint64(std::string_view s, uint64_t* out) {
  // No sign is accepted for a uint, not even the plus that ParseInt64 allows.
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out, 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool ParseDouble(std::string_view s, double* out) {
  bool neg = false;
  std::string_view body = s;
  // The sign is taken off and remembered, because from_chars rejects a plus; it is put back when
  // the result is stored.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (EqualFold(body, "inf") || EqualFold(body, "infinity")) {
    *out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualFold(body, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // A second sign has to be refused here: from_chars would read the rest of "--1" as -1 and the
  // remembered sign would turn it into 1.
  if (body.empty() || body[0] == '+' || body[0] == '-') return false;
  double d;
  auto r = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
  // Trailing characters fail, and so does a number out of range: "1e400" is an error and does not
  // become infinity.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return false;
  *out = neg ? -d : d;
  return true;
}

// --- type conversions ---
// Each takes one argument and yields nothing for a kind it does not convert: no overload.

using Conversion = std::optional<Value> (*)(const Value&);

// A number parsed from the text `v`, or a conversion error naming `type`.
template <typename T, bool (*kParse)(std::string_view, T*), Value (*kMake)(T)>
Value FromText(const Value& v, const char* type) {
  // Read only after a successful parse. The value must be a string, which the callers' switches
  // ensure.
  T number;
  if (!kParse(v.string_value(), &number)) return ConversionError(type, v);
  return kMake(number);
}

// Adapts a one-argument conversion to the signature the function table holds. An empty optional
// becomes the no-overload error under the name `kType`, while a conversion that was tried and
// failed returns an error value of its own, which passes through unchanged.
template <const char* kType, Conversion kConvert>
Value Convert(const Value* a, size_t n) {
  if (n == 1) {
    if (std::optional<Value> v = kConvert(a[0])) return *std::move(v);
  }
  return NoSuchOverload(kType, a, n);
}

std::optional<Value> IntOf(const Value& v) {
  switch (v.kind()) {
    case ValueKind::kInt: return v;
    case ValueKind::kUint:
      if (v.uint_value() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Overflow();
      return Value::Int(static_cast<int64_t>(v.uint_value()));
    case ValueKind::kDouble: {
      double d = v.double_value();
      // Written as a negated range so that NaN, for which both comparisons are false, is an
      // overflow as well. The cast after it drops the fraction: 3.9 gives 3 and -3.9 gives -3.
      if (!(d > -kTwo63 && d < kTwo63)) return Overflow();
      return Value::Int(static_cast<int64_t>(d));
    }
    case ValueKind::kString: return FromText<int64_t, ParseInt64, Value::Int>(v, "int");
    // The nanoseconds are dropped, so converting to int and back to a timestamp loses the fraction
    // of a second.
    case ValueKind::kTimestamp: return Value::Int(v.timestamp_seconds());
    default: return std::nullopt;
  }
}

std::optional<Value> UintOf(const Value& v) {
  switch (v.kind()) {
    case ValueKind::kUint: return v;
    case ValueKind::kInt:
      if (v.int_value() < 0) return Overflow();
      return Value::Uint(static_cast<uint64_t>(v.int_value()));
    case ValueKind::kDouble: {
      double d = v.double_value();
      // The test precedes truncation, so -0.5 is an overflow even though its whole part is 0. NaN
      // fails it too.
      if (!(d >= 0 && d < kTwo64)) return Overflow();
      return Value::Uint(static_cast<uint64_t>(d));
    }
    case ValueKind::kString: return FromText<uint64_t, ParseUint64, Value::Uint>(v, "uint");
    default: return std::nullopt;
  }
}

std::optional<Value> DoubleOf(const Value& v) {
  switch (v.kind()) {
    case ValueKind::kDouble: return v;
    // Integers beyond 2^53 may be rounded to the nearest double.
    case ValueKind::kInt: return Value::Double(static_cast<double>(v.int_value()));
    case ValueKind::kUint: return Value::Double(static_cast<double>(v.uint_value()));
    case ValueKind::kString: return FromText<double, ParseDouble, Value::Double>(v, "double");
    default: return std::nullopt;
  }
}

std::optional<Value> StringOf(const Value& v) {
  switch (v.kind()) {
    case ValueKind::kString: return v;
    case ValueKind::kInt: return Value::String(std::to_string(v.int_value()));
    case ValueKind::kUint: return Value::String(std::to_string(v.uint_value()));
    case ValueKind::kDouble: return Value::String(FormatDouble(v.double_value()));
    case ValueKind::kBool: return Value::StringView(v.bool_value() ? "true" : "false");
    case ValueKind::kBytes:
      // A string must be valid UTF-8, whereas bytes may hold anything, so the check is needed in
      // this direction and not in BytesOf.
      if (!IsValidUtf8(v.string_value())) return Value::Error("invalid UTF-8 in bytes, cannot convert to string");
      // The result is a view of the same bytes and not a copy, so the owner of those bytes is
      // passed along with it.
      return Value::StringView(v.string_value(), v.owner());
    case ValueKind::kTimestamp:
      return Value::String(timeutil::FormatTimestamp(v.timestamp_seconds(), v.timestamp_nanos()));
    case ValueKind::kDuration: return Value::String(timeutil::FormatDuration(v.duration_nanos()));
    default: return std::nullopt;
  }
}

std::optional<Value> BytesOf(const Value& v) {
  if (v.kind() == ValueKind::kBytes) return v;
  if (v.kind() == ValueKind::kString) return Value::BytesView(v.string_value(), v.owner());
  return std::nullopt;
}

std::optional<Value> BoolOf(const Value& v) {
  if (v.kind() == ValueKind::kBool) return v;
  if (v.kind() == ValueKind::kString) {
    // Which spellings count is up to ParseBool; text it rejects becomes a conversion error, and
    // numbers have no conversion to bool.
    if (auto b = ParseBool(v.string_value())) return Value::Bool(*b);
    return ConversionError("bool", v);
  }
  return std::nullopt;
}

// There is nothing to convert at run time, since a value carries its own kind already.
std::optional<Value> DynOf(const Value& v) {
  return v;
}

// The type is represented by its name, and ValuesEqual compares two types by that name.
std::optional<Value> TypeOfValue(const Value& v) {
  return Value::Type(v.TypeName());
}

std::optional<Value> TimestampOf(const Value& v) {
  if (v.kind() == ValueKind::kTimestamp) return v;
  if (v.kind() == ValueKind::kString) {
    int64_t s;
    int32_t ns;
    if (!timeutil::ParseTimestamp(v.string_value(), &s, &ns))
      return Value::Error(fmt::format("invalid timestamp '{}'", v.string_value()));
    return Value::Timestamp(s, ns);
  }
  if (v.kind() == ValueKind::kInt) {
    // An int is taken as whole seconds, the counterpart of IntOf, and must lie in the same range
    // that AddTimestamp enforces.
    if (!timeutil::TimestampInRange(v.int_value())) return Overflow();
    return Value::Timestamp(v.int_value(), 0);
  }
  return std::nullopt;
}

// Only text and durations are converted. An int is not, although TimestampOf takes one.
std::optional<Value> DurationOf(const Value& v) {
  if (v.kind() == ValueKind::kDuration) return v;
  if (v.kind() == ValueKind::kString) {
    int64_t ns;
    if (!timeutil::ParseDuration(v.string_value(), &ns))
      return Value::Error(fmt::format("invalid duration '{}'", v.string_value()));
    return Value::Duration(ns);
  }
  return std::nullopt;
}

// String literals cannot be template arguments, so the names handed to Convert are arrays with
// static storage.
constexpr char kIntName[] = "int";
constexpr char kUintName[] = "uint";
constexpr char kDoubleName[] = "double";
constexpr char kStringName[] = "string";
constexpr char kBytesName[] = "bytes";
constexpr char kBoolName[] = "bool";
constexpr char kDynName[] = "dyn";
constexpr char kTypeName[] = "type";
constexpr char kTimestampName[] = "timestamp";
constexpr char kDurationName[] = "duration";

// --- timestamp and duration accessors ---

enum class TimeField { kFullYear, kMonth, kDayOfYear, kDayOfMonth, kDate, kDayOfWeek, kHours, kMinutes, kSeconds, kMillis };

// Serves two receivers. A timestamp yields one field of its civil time, with an optional zone name
// as second argument; a duration yields its length in a unit and takes no zone.
template <TimeField kField>
Value TimeAccessor(const Value* a, size_t n) {
  // Indexed by `kField`, so the order has to match the enumerators of TimeField.
  static constexpr const char* kNames[] = {"getFullYear", "getMonth",   "getDayOfYear", "getDayOfMonth", "getDate",
                                           "getDayOfWeek", "getHours", "getMinutes",   "getSeconds",    "getMilliseconds"};
  const char* name = kNames[static_cast<int>(kField)];
  if (n >= 1 && n <= 2 && a[0].kind() == ValueKind::kTimestamp &&
      (n == 1 || a[1].kind() == ValueKind::kString)) {
    std::string_view zone = n == 2 ? a[1].string_value() : std::string_view();
    auto c = timeutil::ToCivil(a[0].timestamp_seconds(), zone);
    if (!c) return Value::Error(fmt::format("unknown time zone '{}'", zone));
    switch (kField) {
      case TimeField::kFullYear: return Value::Int(c->year);
      // Months and getDayOfMonth count from 0 and getDate from 1: with c->month 3 and c->day 15
      // the three return 2, 14 and 15.
      case TimeField::kMonth: return Value::Int(c->month - 1);
      case TimeField::kDayOfYear: return Value::Int(c->day_of_year);
      case TimeField::kDayOfMonth: return Value::Int(c->day - 1);
      case TimeField::kDate: return Value::Int(c->day);
      case TimeField::kDayOfWeek: return Value::Int(c->day_of_week);
      case TimeField::kHours: return Value::Int(c->hour);
      case TimeField::kMinutes: return Value::Int(c->minute);
      case TimeField::kSeconds: return Value::Int(c->second);
      // Taken from the timestamp itself, since a time zone does not shift the fraction of a
      // second: 123456789 ns gives 123.
      case TimeField::kMillis: return Value::Int(a[0].timestamp_nanos() / timeutil::kNanosPerMillisecond);
    }
  }
  if (n == 1 && a[0].kind() == ValueKind::kDuration) {
    int64_t d = a[0].duration_nanos();
    switch (kField) {
      // Hours, minutes and seconds are the whole duration in that unit, not a clock reading: 90
      // minutes give 1 for getHours and 90 for getMinutes.
      case TimeField::kHours: return Value::Int(d / timeutil::kNanosPerHour);
      case TimeField::kMinutes: return Value::Int(d / timeutil::kNanosPerMinute);
      case TimeField::kSeconds: return Value::Int(d / timeutil::kNanosPerSecond);
      // Milliseconds, by contrast, are only the part within the second: 1.5 s gives 500 and -1.5 s
      // gives -500.
      case TimeField::kMillis: return Value::Int((d / timeutil::kNanosPerMillisecond) % 1000);
      // Calendar fields have no meaning for a duration and lead to the no-overload error.
      default: break;
    }
  }
  return NoSuchOverload(name, a, n);
}

}  // namespace

Value NoSuchOverload(std::string_view function, const Value* args, size_t count) {
  return Value::Error(fmt::format("no such overload: {}({})", function, ArgTypes(args, count)));
}

// Numbers are tried first, across kinds, so 1, 1u and 1.0 are all equal. Other unlike kinds are
// unequal without an error. Lists and maps recurse into this function, which makes [1] equal to
// [1.0] as well.
bool ValuesEqual(const Value& a, const Value& b) {
  if (IsNumber(a.kind()) && IsNumber(b.kind())) return CompareNumbers(a, b) == Ordering::kEqual;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::kNull: return true;
    case ValueKind::kBool: return a.bool_value() == b.bool_value();
    case ValueKind::kString:
    case ValueKind::kBytes:
    case ValueKind::kType: return a.string_value() == b.string_value();
    case ValueKind::kTimestamp:
      return a.timestamp_seconds() == b.timestamp_seconds() && a.timestamp_nanos() == b.timestamp_nanos();
    case ValueKind::kDuration: return a.duration_nanos() == b.duration_nanos();
    case ValueKind::kList: {
      const ListValue &x = a.list(), &y = b.list();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!ValuesEqual(x.Get(i), y.Get(i))) return false;
      return true;
    }
    case ValueKind::kMap: {
      const MapValue &x = a.map(), &y = b.map();
      // With equal sizes it is enough to look up each key of `x` in `y`. The order of the entries
      // plays no part.
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        Value other;
        if (!y.Find(x.KeyAt(i), &other) || !ValuesEqual(x.ValueAt(i), other)) return false;
      }
      return true;
    }
    case ValueKind::kMessage:
      // MessageDifferencer expects both messages to share a descriptor, so this test has to come
      // first. It compares pointers: the same type name from two descriptor pools counts as
      // different.
      if (a.message()->GetDescriptor() != b.message()->GetDescriptor()) return false;
      return google::protobuf::util::MessageDifferencer::Equals(*a.message(), *b.message());
    default: return false;
  }
}

// Reports kInvalid when there is no order, which Relation turns into the no-overload error. Null,
// types, lists, maps and messages can be equal but not less or greater.
Ordering CompareValues(const Value& a, const Value& b) {
  if (IsNumber(a.kind()) && IsNumber(b.kind())) return CompareNumbers(a, b);
  if (a.kind() != b.kind()) return Ordering::kInvalid;
  switch (a.kind()) {
    case ValueKind::kBool: return Cmp3(a.bool_value(), b.bool_value());
    case ValueKind::kString:
    case ValueKind::kBytes: {
      // Compares byte by byte as unsigned values, which for valid UTF-8 is also code point order:
      // "Z" sorts before "a".
      int c = a.string_value().compare(b.string_value());
      return c < 0 ? Ordering::kLess : c > 0 ? Ordering::kGreater : Ordering::kEqual;
    }
    case ValueKind::kTimestamp: {
      Ordering o = Cmp3(a.timestamp_seconds(), b.timestamp_seconds());
      // The nanoseconds only break a tie between equal seconds.
      return o != Ordering::kEqual ? o : Cmp3(a.timestamp_nanos(), b.timestamp_nanos());
    }
    case ValueKind::kDuration: return Cmp3(a.duration_nanos(), b.duration_nanos());
    default: return Ordering::kInvalid;
  }
}

// Takes the shortest digits that read back as the same double and lays them out itself. For
// 1234.5, to_chars gives "1.2345e+03"; the digits are "12345" and the exponent 3, so four digits
// go before the point. A whole number prints without a point: 2.0 becomes "2".
std::string FormatDouble(double d) {
  // NaN and infinity have no exponent part, which the parsing below depends on.
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  // The shortest scientific form of a double needs about two dozen characters, so it fits with
  // room to spare.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  // from_chars rejects a plus, so the start moves one further to step over it; a minus is left in
  // place to be read.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  std::string out = neg ? "-" : "";
  int nd = static_cast<int>(digits.size());
  // Exponents from -4 to 5 are written out in full: 100000 stays "100000", while 1000000 becomes
  // "1e+06" and 0.00001 becomes "1e-05".
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (nd > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exp < 0 ? "e-" : "e+";
    int ax = exp < 0 ? -exp : exp;
    // The exponent has at least two digits, hence "e+06", but a longer one such as "e+100" is kept
    // whole.
    if (ax < 10) out += '0';
    out += std::to_string(ax);
    return out;
  }
  int dp = exp + 1;  // digits before the decimal point
  if (dp <= 0) {
    out += "0.";
    // For 0.00012 the exponent is -4 and dp is -3, so three zeros come before the digits "12".
    out.append(static_cast<size_t>(-dp), '0');
    out += digits;
    return out;
  }
  if (nd <= dp) {
    out += digits;
    // For 1200 the digits are "12" and dp is 4, so two zeros fill the places up to the decimal
    // point.
    out.append(static_cast<size_t>(dp - nd), '0');
    return out;
  }
  out += digits.substr(0, static_cast<size_t>(dp));
  out += '.';
  out += digits.substr(static_cast<size_t>(dp));
  return out;
}

FunctionImpl FindStandardFunction(std::string_view name) {
  // Built once on first use and never freed, so lookups made while the program shuts down still
  // find it. The string_view keys point at literals, which live as long.
  static const auto* table = new std::unordered_map<std::string_view, FunctionImpl>{
      {"_+_", Add},
      {"_-_", Sub},
      {"_*_", Mul},
      {"_/_", Quotient<false>},
      {"_%_", Quotient<true>},
      {"-_", Negate},
      {"!_", Not},
      {"_==_", Eq},
      {"_!=_", Ne},
      {"_<_", Relation<0>},
      {"_<=_", Relation<1>},
      {"_>_", Relation<2>},
      {"_>=_", Relation<3>},
      {"_[_]", Index},
      {"@in", In},
      {"size", Size},
      {"contains", Contains},
      {"startsWith", StartsWith},
      {"endsWith", EndsWith},
      {"matches", Matches},
      {"int", Convert<kIntName, IntOf>},
      {"uint", Convert<kUintName, UintOf>},
      {"double", Convert<kDoubleName, DoubleOf>},
      {"string", Convert<kStringName, StringOf>},
      {"bytes", Convert<kBytesName, BytesOf>},
      {"bool", Convert<kBoolName, BoolOf>},
      {"dyn", Convert<kDynName, DynOf>},
      {"type", Convert<kTypeName, TypeOfValue>},
      {"timestamp", Convert<kTimestampName, TimestampOf>},
      {"duration", Convert<kDurationName, DurationOf>},
      {"getFullYear", TimeAccessor<TimeField::kFullYear>},
      {"getMonth", TimeAccessor<TimeField::kMonth>},
      {"getDayOfYear", TimeAccessor<TimeField::kDayOfYear>},
      {"getDayOfMonth", TimeAccessor<TimeField::kDayOfMonth>},
      {"getDate", TimeAccessor<TimeField::kDate>},
      {"getDayOfWeek", TimeAccessor<TimeField::kDayOfWeek>},
      {"getHours", TimeAccessor<TimeField::kHours>},
      {"getMinutes", TimeAccessor<TimeField::kMinutes>},
      {"getSeconds", TimeAccessor<TimeField::kSeconds>},
      {"getMilliseconds", TimeAccessor<TimeField::kMillis>},
  };
  auto it = table->find(name);
  // An unknown name gives a null pointer, which the caller must test before calling.
  return it == table->end() ? nullptr : it->second;
}

}  // namespace kelvane::cel
