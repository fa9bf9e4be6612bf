// Timestamps and durations: RFC 3339 and duration-string parsing and
// formatting, civil-time fields and time zones (fixed offsets, "UTC", and IANA
// names read from the system's zoneinfo files).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::cel::timeutil {

// Durations and the fractions of timestamps count nanoseconds.
inline constexpr int64_t kNanosPerMicrosecond = 1'000;
inline constexpr int64_t kNanosPerMillisecond = 1'000'000;
inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kNanosPerMinute = 60 * kNanosPerSecond;
inline constexpr int64_t kNanosPerHour = 60 * kNanosPerMinute;

// Valid timestamps: 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999999999Z.
inline constexpr int64_t kMinTimestampSeconds = -62135596800;
inline constexpr int64_t kMaxTimestampSeconds = 253402300799;

bool TimestampInRange(int64_t seconds);

// RFC 3339 ("2009-02-13T23:31:30.123Z", "2023-08-26T12:39:00-07:00").
bool ParseTimestamp(std::string_view text, int64_t* seconds, int32_t* nanos);
// RFC 3339 in UTC with "Z", fractional seconds without trailing zeros.
std::string FormatTimestamp(int64_t seconds, int32_t nanos);

// Go-style duration strings: "1h30m", "-1.5h", "300ms", "0" (units h m s ms us µs ns).
bool ParseDuration(std::string_view text, int64_t* nanos);
// Seconds with an "s" suffix and the fraction that is needed: "60.001s".
std::string FormatDuration(int64_t nanos);

struct CivilTime {
  int64_t year;
  int month;        // 1-12
  int day;          // 1-31
  int hour, minute, second;
  int day_of_week;  // 0 = Sunday
  int day_of_year;  // 0-based
};

// Days since 1970-01-01 to civil date and back (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day);
int64_t DaysFromCivil(int64_t year, int month, int day);

// Fields of the instant `seconds` in the time zone `zone` ("" or "UTC" for
// UTC, "+05:30"/"-08:00", or an IANA name). nullopt for an unknown zone.
std::optional<CivilTime> ToCivil(int64_t seconds, std::string_view zone);

}  // namespace kelvane::cel::timeutil
