// Runtime implementations of the standard functions and operators, and the
// heterogeneous equality and ordering they use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cel/value.h"

namespace kelvane::cel {

// A function implementation: dispatches on the runtime kinds of its
// arguments (the receiver first for receiver-style calls) and returns an
// error value ("no such overload: ...") when none applies. Arguments are
// never errors: the caller propagates those first.
using FunctionImpl = Value (*)(const Value* args, size_t count);

// The standard implementation of `name` ("_+_", "size", "int", ...), or null.
FunctionImpl FindStandardFunction(std::string_view name);

// CEL equality: numbers compare across int, uint and double on one number
// line; values of different types are unequal; lists in order, maps by key.
bool ValuesEqual(const Value& a, const Value& b);

enum class Ordering : uint8_t { kLess, kEqual, kGreater, kUnordered /* NaN */, kInvalid /* no overload */ };
// Ordering for bool, numbers (across types), string, bytes, timestamp, duration.
Ordering CompareValues(const Value& a, const Value& b);

Value NoSuchOverload(std::string_view function, const Value* args, size_t count);

// Go's "%g" rendering of a double, as CEL's string(double) gives it.
std::string FormatDouble(double d);

}  // namespace kelvane::cel
