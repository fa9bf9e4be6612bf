/*
 * Converts between text, counts of seconds or nanoseconds, and calendar fields. The two civil-date
 * functions are the base: ParseTimestamp goes from fields to a day number, while FormatTimestamp
 * and ToCivil split seconds into days of 86400 seconds and go back to fields. The parsers report
 * bad input by returning false and leave their outputs unwritten. Named zones are read from
 * /usr/share/zoneinfo by LoadZone, whose process-wide cache, guarded by a mutex, is the only
 * mutable state shared between calls.
 */
#include "cel/time_util.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvane::cel::timeutil {

bool TimestampInRange(int64_t seconds) { return seconds >= kMinTimestampSeconds && seconds <= kMaxTimestampSeconds; }

// Howard Hinnant's civil-date algorithms.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years run from March here, so January and February count toward the year before and a leap day
  // comes last, where it shifts no other month.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
  // lowered by 399 first: year -1 gives era -1, not 0, and yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days before a month counted from March: March (0) gives 2 / 5 = 0, April (1) gives 155 / 5 =
  // 31, May (2) gives 308 / 5 = 61.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the place of 1970-01-01 on this scale: four eras make 584388 days, and year 369 with
  // day 306 adds 135080, so that date returns 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days so that dividing by 365 gives the year. The last one
  // matters on the final day of an era: for 2000-02-29 doe is 146096, and (146096 - 100 + 4 - 1) /
  // 365 is 399; without it the result would be 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Month 0 is March, so 10 and 11 become January and February, which belong to the next calendar
  // year.
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = y + (m <= 2);
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

namespace {

// Rounds down rather than toward zero, so instants before 1970 land on the right day: -1 second is
// day -1, which leaves 86399 seconds, or 23:59:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, as it indexes the table; ParseTimestamp tests it before calling.
int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Checks the length itself and writes *out only when all n characters are digits.
bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// A time zone read from a TZif file: transition instants and UTC offsets.
struct Zone {
  // Must ascend for the search in OffsetAt; the order is the file's own. Each entry pairs with the
  // one at the same index in offsets.
  std::vector<int64_t> transitions;
  std::vector<int32_t> offsets;  // offset in force from transitions[i]
  // Applies before the first transition, and at all times in a zone without transitions.
  int32_t initial_offset = 0;
  int32_t OffsetAt(int64_t t) const {
    // Last transition <= t.
    size_t lo = 0, hi = transitions.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (transitions[mid] <= t) lo = mid + 1;
      else hi = mid;
    }
    // Here lo counts the transitions at or before t. With transitions 100 and 200, t = 100 gives
    // lo = 1 and offsets[0], while t = 99 gives 0 and the initial offset.
    return lo == 0 ? initial_offset : offsets[lo - 1];
  }
};

int64_t ReadBE(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  // Four-byte values are signed, so they pass through int32_t to keep their sign: FF FF B9 B0
  // becomes -18000, five hours west of UTC.
  if (n == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

std::shared_ptr<const Zone> LoadZone(std::string_view name) {
  // The name becomes part of a file path, so absolute names and ".." are refused before the
  // character check below.
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string_view::npos)
    return nullptr;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
          c == '+' || c == '/'))
      return nullptr;
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<const Zone>, std::less<>> cache;
  // Held while the file is read too, so concurrent requests for a new zone load it once.
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  std::shared_ptr<const Zone> result;
  std::ifstream in("/usr/share/zoneinfo/" + std::string(name), std::ios::binary);
  if (in) {
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parses one header and data block at pos, with transition times of time_size bytes, and sets
    // *end just past it. Returns null if the block is malformed or cut short.
    auto parse = [&](size_t pos, int time_size, size_t* end) -> std::shared_ptr<Zone> {
      if (data.size() < pos + 44 || data[pos] != 'T' || data[pos + 1] != 'Z' || data[pos + 2] != 'i' ||
          data[pos + 3] != 'f')
        return nullptr;
      const unsigned char* h = data.data() + pos + 20;
      int64_t isutcnt = ReadBE(h, 4), isstdcnt = ReadBE(h + 4, 4), leapcnt = ReadBE(h + 8, 4),
              timecnt = ReadBE(h + 12, 4), typecnt = ReadBE(h + 16, 4), charcnt = ReadBE(h + 20, 4);
      size_t p = pos + 44;
      size_t need = static_cast<size_t>(timecnt * time_size + timecnt + typecnt * 6 + charcnt +
                                        leapcnt * (time_size + 4) + isstdcnt + isutcnt);
      if (typecnt <= 0 || data.size() < p + need) return nullptr;
      auto z = std::make_shared<Zone>();
      std::vector<int32_t> type_offsets(static_cast<size_t>(typecnt));
      // The block holds the transition times, then a one-byte type index for each, then the
      // six-byte type records, whose first four bytes are the UTC offset.
      const unsigned char* types = data.data() + p + timecnt * time_size + timecnt;
      for (int64_t i = 0; i < typecnt; ++i) type_offsets[i] = static_cast<int32_t>(ReadBE(types + i * 6, 4));
      z->initial_offset = type_offsets[0];
      for (int64_t i = 0; i < timecnt; ++i) {
        z->transitions.push_back(ReadBE(data.data() + p + i * time_size, time_size));
        unsigned idx = data[p + timecnt * time_size + i];
        if (idx >= type_offsets.size()) return nullptr;
        z->offsets.push_back(type_offsets[idx]);
      }
      *end = p + need;
      return z;
    };
    size_t end = 0;
    auto v1 = parse(0, 4, &end);
    // From version 2 on, a second block with 64-bit times follows the 32-bit one, so the first
    // must be parsed to find where it starts. If the second does not parse, the first is kept.
    if (v1 && data[4] >= '2') {
      size_t end2 = 0;
      if (auto v2 = parse(end, 8, &end2)) v1 = v2;
    }
    result = v1;
  }
  // A null result is stored as well, so an unknown name does not touch the disk again.
  cache.emplace(std::string(name), result);
  return result;
}

// Nanoseconds in one of the units of a duration string, 0 for an unknown unit.
int64_t DurationUnitNanos(std::string_view unit) {
  static constexpr std::pair<std::string_view, int64_t> kUnits[] = {
      {"ns", 1},
      {"us", kNanosPerMicrosecond},
      {"\xC2\xB5s", kNanosPerMicrosecond},  // micro sign
      {"\xCE\xBCs", kNanosPerMicrosecond},  // Greek mu
      {"ms", kNanosPerMillisecond},
      {"s", kNanosPerSecond},
      {"m", kNanosPerMinute},
      {"h", kNanosPerHour},
  };
  for (const auto& [name, nanos] : kUnits)
    if (name == unit) return nanos;
  return 0;
}

}  // namespace

bool ParseTimestamp(std::string_view s, int64_t* seconds, int32_t* nanos) {
  int y, mo, d, h, mi, se;
  // The shortest valid text is 19 characters of date and time plus "Z". The size test comes before
  // the direct indexing that relies on it.
  if (!Digits(s, 0, 4, &y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, &mo) || s[7] != '-' ||
      !Digits(s, 8, 2, &d) || (s[10] != 'T' && s[10] != 't') || !Digits(s, 11, 2, &h) || s[13] != ':' ||
      !Digits(s, 14, 2, &mi) || s[16] != ':' || !Digits(s, 17, 2, &se))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || se > 59) return false;
  size_t p = 19;
  int32_t ns = 0;
  if (p < s.size() && s[p] == '.') {
    ++p;
    size_t start = p;
    int digits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // Digits past the ninth are read but dropped, so the fraction is truncated, not rounded.
      if (digits < 9) {
        ns = ns * 10 + (s[p] - '0');
        ++digits;
      }
      ++p;
    }
    if (p == start) return false;
    // Scales short fractions to nanoseconds: ".123" gives 123, then six more zeros make 123000000.
    for (; digits < 9; ++digits) ns *= 10;
  }
  int64_t offset = 0;
  if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
    ++p;
  } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    int oh, om;
    if (!Digits(s, p + 1, 2, &oh) || p + 3 >= s.size() || s[p + 3] != ':' || !Digits(s, p + 4, 2, &om) || oh > 23 ||
        om > 59)
      return false;
    offset = (oh * 3600 + om * 60) * (s[p] == '-' ? -1 : 1);
    p += 6;
  } else {
    return false;
  }
  if (p != s.size()) return false;
  // Local time is ahead of UTC by the offset, so the offset is subtracted: 12:39:00-07:00 becomes
  // 19:39:00Z.
  int64_t secs = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se - offset;
  if (!TimestampInRange(secs)) return false;
  *seconds = secs;
  *nanos = ns;
  return true;
}

std::string FormatTimestamp(int64_t seconds, int32_t nanos) {
  int64_t days = FloorDiv(seconds, 86400);
  int64_t rem = seconds - days * 86400;
  int64_t y;
  int m, d;
  CivilFromDays(days, &y, &m, &d);
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", y, m, d, rem / 3600, (rem / 60) % 60,
                                rem % 60);
  if (nanos > 0) {
    std::string frac = fmt::format("{:09d}", nanos);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  out += "Z";
  return out;
}

bool ParseDuration(std::string_view s, int64_t* out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") {
    *out = 0;
    return true;
  }
  if (s.empty()) return false;
  // The magnitude may reach 2^63, one more than INT64_MAX, because the lowest int64_t is a valid
  // negative duration. Positive totals are held to one less at the end.
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return false;
    uint64_t v = 0;
    size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      uint64_t digit = static_cast<uint64_t>(s[i] - '0');
      if (v > (kLimit - digit) / 10) return false;
      v = v * 10 + digit;
      ++i;
    }
    bool pre = i > 0;
    s.remove_prefix(i);
    uint64_t frac = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t j = 0;
      bool overflow = false;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        if (!overflow) {
          // Further digits no longer fit and are skipped; frac and scale stop together, so their
          // ratio stays right.
          if (frac > (kLimit - 9) / 10) {
            overflow = true;
          } else {
            frac = frac * 10 + static_cast<uint64_t>(s[j] - '0');
            scale *= 10;
          }
        }
        ++j;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    // "1.s" and ".5s" pass, but a lone "." has no digits on either side.
    if (!pre && !post) return false;
    size_t u = 0;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) ++u;
    if (u == 0) return false;
    std::string_view unit_name = s.substr(0, u);
    s.remove_prefix(u);
    auto unit = static_cast<uint64_t>(DurationUnitNanos(unit_name));
    // Must precede the next check, which divides by the unit.
    if (unit == 0) return false;
    if (v > kLimit / unit) return false;
    v *= unit;
    if (frac > 0) {
      // For "1.5h", frac is 5 and scale 10, so 5 * (3600e9 / 10) adds 1800e9 nanoseconds to the
      // 3600e9 of the whole hour.
      v += static_cast<uint64_t>(static_cast<double>(frac) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return false;
    }
    if (v > kLimit - total) return false;
    total += v;
  }
  if (neg) {
    *out = total == kLimit ? INT64_MIN : -static_cast<int64_t>(total);
    return true;
  }
  if (total > kLimit - 1) return false;
  *out = static_cast<int64_t>(total);
  return true;
}

std::string FormatDuration(int64_t nanos) {
  bool neg = nanos < 0;
  // Negating as unsigned also works for INT64_MIN, whose magnitude does not fit in int64_t.
  uint64_t a = neg ? uint64_t{0} - static_cast<uint64_t>(nanos) : static_cast<uint64_t>(nanos);
  std::string out = neg ? "-" : "";
  constexpr auto kPerSecond = static_cast<uint64_t>(kNanosPerSecond);
  out += std::to_string(a / kPerSecond);
  uint64_t frac = a % kPerSecond;
  if (frac) {
    std::string f = fmt::format("{:09d}", frac);
    while (f.back() == '0') f.pop_back();
    out += "." + f;
  }
  out += "s";
  return out;
}

std::optional<CivilTime> ToCivil(int64_t seconds, std::string_view zone) {
  int64_t offset = 0;
  if (zone.empty() || zone == "UTC" || zone == "Z") {
    offset = 0;
  } else if ((zone[0] == '+' || zone[0] == '-') && zone.size() == 6 && zone[3] == ':') {
    int h, m;
    if (!Digits(zone, 1, 2, &h) || !Digits(zone, 4, 2, &m) || h > 23 || m > 59) return std::nullopt;
    offset = (h * 3600 + m * 60) * (zone[0] == '-' ? -1 : 1);
  } else {
    auto z = LoadZone(zone);
    if (!z) return std::nullopt;
    offset = z->OffsetAt(seconds);
  }
  int64_t local = seconds + offset;
  int64_t days = FloorDiv(local, 86400);
  int64_t rem = local - days * 86400;
  CivilTime c{};
  CivilFromDays(days, &c.year, &c.month, &c.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>((rem / 60) % 60);
  c.second = static_cast<int>(rem % 60);
  // Day 0 gives 4, Thursday. The remainder can be negative, so 7 is added first: day -1 gives (-1
  // + 11) % 7 = 3, Wednesday.
  c.day_of_week = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  c.day_of_year = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
  return c;
}

}  // namespace kelvane::cel::timeutil
