// Lexical checks of the schema.org data types, for values written as text.
#pragma once

#include <string_view>

namespace kelvane::vocab {

// YYYY-MM-DD with a real calendar day (2025-02-30 is not a date), optional time zone.
bool IsDate(std::string_view s);
// A date, "T", a time of day (seconds optional) and an optional time zone.
bool IsDateTime(std::string_view s);
// hh:mm, hh:mm:ss or hh:mm:ss.fraction with an optional time zone.
bool IsTime(std::string_view s);
// An ISO 8601 duration: P[nY][nM][nW][nD][T[nH][nM][n[.n]S]] with at least one part.
bool IsDuration(std::string_view s);
// A decimal number, optionally signed, with an optional fraction and exponent.
bool IsNumber(std::string_view s);
bool IsInteger(std::string_view s);
// true/false in either case, or the schema.org True and False members.
bool IsBoolean(std::string_view s);
// An absolute URL (a scheme, and a host for http and https) or a relative reference that
// starts with "/", ".", "#" or "?"; never with white space or control characters.
bool IsUrl(std::string_view s);

}  // namespace kelvane::vocab
