// The time and field-mask forms come from the runtime's own utilities, so both directions
// agree with the runtime's converter; the range checks are the JSON mapping's.
#include "protojson/well_known.h"

#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/duration.pb.h>
#include <google/protobuf/field_mask.pb.h>
#include <google/protobuf/timestamp.pb.h>
#include <google/protobuf/util/field_mask_util.h>
#include <google/protobuf/util/time_util.h>

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;

constexpr int64_t kTimestampMinSeconds = -62135596800;  // 0001-01-01T00:00:00Z
constexpr int64_t kTimestampMaxSeconds = 253402300799;  // 9999-12-31T23:59:59Z
constexpr int64_t kDurationMaxSeconds = 315576000000;   // 10,000 years

bool DurationInRange(int64_t seconds, int32_t nanos) {
  if (seconds < -kDurationMaxSeconds || seconds > kDurationMaxSeconds) return false;
  if (nanos <= -1000000000 || nanos >= 1000000000) return false;
  return !((seconds < 0 && nanos > 0) || (seconds > 0 && nanos < 0));
}

}  // namespace

WellKnown ClassifyWellKnown(const pb::Descriptor* d) {
  switch (d->well_known_type()) {
    case pb::Descriptor::WELLKNOWNTYPE_ANY:
      return WellKnown::kAny;
    case pb::Descriptor::WELLKNOWNTYPE_TIMESTAMP:
      return WellKnown::kTimestamp;
    case pb::Descriptor::WELLKNOWNTYPE_DURATION:
      return WellKnown::kDuration;
    case pb::Descriptor::WELLKNOWNTYPE_FIELDMASK:
      return WellKnown::kFieldMask;
    case pb::Descriptor::WELLKNOWNTYPE_STRUCT:
      return WellKnown::kStruct;
    case pb::Descriptor::WELLKNOWNTYPE_VALUE:
      return WellKnown::kValue;
    case pb::Descriptor::WELLKNOWNTYPE_LISTVALUE:
      return WellKnown::kListValue;
    case pb::Descriptor::WELLKNOWNTYPE_DOUBLEVALUE:
    case pb::Descriptor::WELLKNOWNTYPE_FLOATVALUE:
    case pb::Descriptor::WELLKNOWNTYPE_INT64VALUE:
    case pb::Descriptor::WELLKNOWNTYPE_UINT64VALUE:
    case pb::Descriptor::WELLKNOWNTYPE_INT32VALUE:
    case pb::Descriptor::WELLKNOWNTYPE_UINT32VALUE:
    case pb::Descriptor::WELLKNOWNTYPE_STRINGVALUE:
    case pb::Descriptor::WELLKNOWNTYPE_BYTESVALUE:
    case pb::Descriptor::WELLKNOWNTYPE_BOOLVALUE:
      return WellKnown::kWrapper;
    default:
      return WellKnown::kNone;
  }
}

// A walk over the graph of types reachable from `root`, which may have cycles.
bool MayHoldRefusedValue(const pb::Descriptor* root) {
  std::vector<const pb::Descriptor*> todo{root};
  std::unordered_set<const pb::Descriptor*> visited;
  while (!todo.empty()) {
    const pb::Descriptor* d = todo.back();
    todo.pop_back();
    if (!visited.insert(d).second) continue;
    switch (ClassifyWellKnown(d)) {
      case WellKnown::kAny:
      case WellKnown::kTimestamp:
      case WellKnown::kDuration:
        return true;
      default:
        break;
    }
    for (int i = 0; i < d->field_count(); ++i)
      if (const pb::Descriptor* t = d->field(i)->message_type()) todo.push_back(t);
  }
  return false;
}

namespace {
constexpr std::string_view kTypeUrlPrefix = "type.googleapis.com/";
}  // namespace

std::string TypeUrl(std::string_view full_name) { return fmt::format("{}{}", kTypeUrlPrefix, full_name); }

bool AnyPayloadType(std::string_view type_url, const pb::Descriptor*& type) {
  if (!type_url.starts_with(kTypeUrlPrefix)) return false;
  type = pb::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(type_url.substr(kTypeUrlPrefix.size())));
  return type != nullptr;
}

std::string AnyTypeError(std::string_view type_url) {
  if (!type_url.starts_with(kTypeUrlPrefix))
    return fmt::format("Invalid type URL, type URLs must be of the form 'type.googleapis.com/<typename>', got: {}", type_url);
  return fmt::format("Invalid type URL, unknown type: {}", type_url.substr(kTypeUrlPrefix.size()));
}

bool ParseTimestamp(const std::string& text, int64_t& seconds, int32_t& nanos) {
  pb::Timestamp ts;
  if (!pb::util::TimeUtil::FromString(text, &ts)) return false;
  if (ts.seconds() < kTimestampMinSeconds || ts.seconds() > kTimestampMaxSeconds) return false;
  seconds = ts.seconds();
  nanos = ts.nanos();
  return true;
}

bool ParseDuration(const std::string& text, int64_t& seconds, int32_t& nanos) {
  // [-+]?digits(.digits)?s with at most nine digits of fraction.
  std::string_view s = text;
  if (s.size() < 2 || s.back() != 's') return false;
  s.remove_suffix(1);
  const bool negative = s.front() == '-';
  if (negative || s.front() == '+') s.remove_prefix(1);
  const size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (whole.empty() || whole.size() > 12 || (dot != std::string_view::npos && (fraction.empty() || fraction.size() > 9)))
    return false;
  int64_t secs = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return false;
    secs = secs * 10 + (c - '0');
  }
  int32_t frac = 0;
  for (size_t i = 0; i < 9; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    frac = frac * 10 + (c - '0');
  }
  seconds = negative ? -secs : secs;
  nanos = negative ? -frac : frac;
  return DurationInRange(seconds, nanos);
}

bool ParseFieldMask(std::string_view text, std::vector<std::string>& paths) {
  // Each comma-separated path is turned into schema names the way the runtime does it: a
  // capital letter after a lower-case one, or before one, starts a new "_" word. Empty
  // paths are dropped.
  // Paths are names and dots only; the runtime's grouped form "a.b(c,d)" and its quoted
  // map keys are not part of the mapping and are refused.
  paths.clear();
  for (char c : text) {
    const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!name && c != '.' && c != ',') return false;
  }
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view path = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string snake;
    bool was_not_underscore = false;
    bool was_not_cap = false;
    for (size_t i = 0; i < path.size(); ++i) {
      const char c = path[i];
      if (c >= 'A' && c <= 'Z') {
        if (was_not_underscore && (was_not_cap || (i + 1 < path.size() && path[i + 1] >= 'a' && path[i + 1] <= 'z')))
          snake += '_';
        snake += static_cast<char>(c - 'A' + 'a');
        was_not_underscore = true;
        was_not_cap = false;
      } else {
        snake += c;
        // Each dotted segment is converted on its own: a capital after "." starts no word.
        was_not_underscore = c != '_' && c != '.';
        was_not_cap = c != '.';
      }
    }
    if (!snake.empty()) paths.push_back(std::move(snake));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

bool FormatTimestamp(int64_t seconds, int32_t nanos, std::string& out, std::string& error) {
  if (seconds < kTimestampMinSeconds || seconds > kTimestampMaxSeconds || nanos < 0 || nanos > 999999999) {
    error = fmt::format("Invalid timestamp seconds={} nanos={}", seconds, nanos);
    return false;
  }
  pb::Timestamp ts;
  ts.set_seconds(seconds);
  ts.set_nanos(nanos);
  out = pb::util::TimeUtil::ToString(ts);
  return true;
}

bool FormatDuration(int64_t seconds, int32_t nanos, std::string& out, std::string& error) {
  if (!DurationInRange(seconds, nanos)) {
    error = fmt::format("Invalid duration seconds={} nanos={}", seconds, nanos);
    return false;
  }
  pb::Duration d;
  d.set_seconds(seconds);
  d.set_nanos(nanos);
  out = pb::util::TimeUtil::ToString(d);
  return true;
}

bool FormatFieldMask(const std::vector<std::string>& paths, std::string& out, std::string& /*error*/) {
  pb::FieldMask mask;
  for (const std::string& p : paths) mask.add_paths(p);
  if (pb::util::FieldMaskUtil::ToJsonString(mask, &out)) return true;
  // A path that has no lower-camel-case form (capitals, doubled underscores) is written as
  // it is, as the runtime writes it.
  out.clear();
  for (const std::string& p : paths) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return true;
}

}  // namespace kelvane::protojson
