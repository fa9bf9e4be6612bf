// The decoder's well-known types in the forms of their own: Any, Timestamp and Duration,
// FieldMask, and Struct, Value and ListValue.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <simdjson.h>

#include "protojson/json_decoder.h"
#include "protojson/well_known.h"

namespace kelvane::protojson {
namespace {

namespace pb = google::protobuf;
namespace od = simdjson::ondemand;
using FD = pb::FieldDescriptor;

}  // namespace

// Fills the messages of the well-known types from simdjson values through reflection. Any walks
// its object twice, once for the type and, after a rewind, once for the payload, which it stores
// as wire bytes. Time and FieldMask read one string and hand it to a parser, while Struct,
// ListValue and StructValue call one another down the JSON tree. Handlers look at the JSON type
// before they read the value, and return false with the reason in failure_, to which callers add
// path segments on the way out.
bool Decoder::Any(od::value& v, pb::Message& m) {
  const pb::Descriptor* d = m.GetDescriptor();
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t != od::json_type::object) return InvalidValue(Describe(v), d);
  const Nesting nesting(*this, kMessageObject);
  if (!nesting) return TooDeep();
  od::object object;
  if (auto e = v.get_object().get(object)) return Syntax(e);
  std::optional<std::string> type_url;
  bool has_other = false;
  if (!AnyTypeUrl(object, d, type_url, has_other)) return false;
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

  // On-demand iteration only runs forwards, and the first pass has used the object up. The rewind
  // lets "@type" stand anywhere, as in {"a":1,"@type":"..."}.
  if (auto e = object.reset().error()) return Syntax(e);
  if (!AnyPayload(object, *payload, payload_type)) return false;
  const pb::Reflection* r = m.GetReflection();
  std::string bytes;
  payload->SerializePartialToString(&bytes);
  // The message is written only once the payload is complete, so a failure above leaves it as it
  // was. The URL is stored as given, not rebuilt from the payload's type.
  r->SetString(&m, d->FindFieldByNumber(1), std::string(url));
  r->SetString(&m, d->FindFieldByNumber(2), std::move(bytes));
  return true;
}

// Goes on to the end of the object after the type is found: that is how a second "@type" is
// refused.
bool Decoder::AnyTypeUrl(od::object& object, const pb::Descriptor* any, std::optional<std::string>& type_url,
                         bool& has_other) {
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
      if (tt != od::json_type::string) return InvalidValue(Describe(fv.value()), any);
      std::string s;
      if (!String(fv.value(), s)) return false;
      type_url = std::move(s);
    } else {
      has_other = true;  // its value is passed over when the iteration moves on
    }
  }
  return true;
}

// An ordinary payload has its fields beside "@type", as in {"@type":"...","name":"x"}. A
// well-known one may not be a JSON object at all, so its own form needs a member to itself.
bool Decoder::AnyPayload(od::object& object, pb::Message& payload, const pb::Descriptor* payload_type) {
  if (ClassifyWellKnown(payload_type) == WellKnown::kNone) {
    // Only a message is entered here: Any has already counted the JSON object that holds these
    // fields.
    const Nesting nesting(*this, kMessage);
    if (!nesting) return TooDeep();
    // The payload is serialised below: its elements must all be in it.
    ++any_payloads_;
    // Kept in a local so that the counter comes down on failure too; unlike Nesting, it has no
    // scope to do that.
    const bool ok = Fields(object, payload, payload_type, true);
    --any_payloads_;
    return ok;
  }
  // A well-known payload stands under "value".
  bool have_value = false;
  std::string key_buffer;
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
    // Other keys are refused above, so one flag does the work of a KeySet.
    if (have_value) return FieldError(key, "field given more than once.");
    have_value = true;
    if (!Value(fv.value(), payload, nullptr)) return Within("value");
  }
  // Without "value" the payload stays as it was created, and an empty payload is stored.
  return true;
}

bool Decoder::Time(od::value& v, pb::Message& m) {
  const Nesting nesting(*this, kMessage);
  if (!nesting) return TooDeep();
  od::json_type t{};
  if (!Type(v, t)) return false;
  const pb::Descriptor* d = m.GetDescriptor();
  if (t != od::json_type::string) return InvalidValue(t == od::json_type::object ? "{...}" : Describe(v), d);
  std::string s;
  if (!String(v, s)) return false;
  int64_t seconds = 0;
  int32_t nanos = 0;
  // Whatever is not a Timestamp is parsed as a Duration, so Time must be called for these two
  // types only.
  const bool ok = ClassifyWellKnown(d) == WellKnown::kTimestamp ? ParseTimestamp(s, seconds, nanos)
                                                                : ParseDuration(s, seconds, nanos);
  if (!ok) return InvalidValue(fmt::format("\"{}\"", s), d);
  const pb::Reflection* r = m.GetReflection();
  // Both types declare seconds first and nanos second, which is why indexes serve for either.
  r->SetInt64(&m, d->field(0), seconds);
  r->SetInt32(&m, d->field(1), nanos);
  return true;
}

bool Decoder::FieldMask(od::value& v, pb::Message& m) {
  const Nesting nesting(*this, kMessage);
  if (!nesting) return TooDeep();
  od::json_type t{};
  if (!Type(v, t)) return false;
  const pb::Descriptor* d = m.GetDescriptor();
  if (t != od::json_type::string) return InvalidValue(t == od::json_type::object ? "{...}" : Describe(v), d);
  std::string s;
  if (!String(v, s)) return false;
  std::vector<std::string> paths;
  if (!ParseFieldMask(s, paths)) return InvalidValue(fmt::format("\"{}\"", s), d);
  const pb::Reflection* r = m.GetReflection();
  const FD* f = d->field(0);
  for (std::string& p : paths) r->AddString(&m, f, std::move(p));
  return true;
}

// A level of Struct costs three messages and one object: for {"a":1} the Struct, the map entry and
// the Value are open together. {"a":{"b":1}} reaches six messages and two objects.
bool Decoder::Struct(od::value& v, pb::Message& m) {
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t != od::json_type::object) return InvalidValue(Describe(v), m.GetDescriptor());
  const Nesting nesting(*this, kMessageObject);
  if (!nesting) return TooDeep();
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
    const Nesting entry_nesting(*this, kMessage);
    if (!entry_nesting) return TooDeep();
    // The map is filled as a list of entries, which takes equal keys without complaint; the check
    // above is what keeps them unique. The entry is in place before its value is read, so a
    // failure leaves the message partly filled.
    pb::Message* entry = r->AddMessage(&m, fields);
    entry->GetReflection()->SetString(entry, key_field, std::string(key));
    if (!StructValue(fv.value(), *entry->GetReflection()->MutableMessage(entry, value_field))) return Within(key);
  }
  return true;
}

bool Decoder::ListValue(od::value& v, pb::Message& m) {
  od::json_type t{};
  if (!Type(v, t)) return false;
  if (t != od::json_type::array) return InvalidValue(Describe(v), m.GetDescriptor());
  // An array is no JSON object, so only the message limit bounds nested lists: [[1]] opens four
  // messages and no object.
  const Nesting nesting(*this, kMessage);
  if (!nesting) return TooDeep();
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

// Type only peeks, so objects and arrays are passed on unread and Struct or ListValue checks the
// type again.
bool Decoder::StructValue(od::value& v, pb::Message& m) {
  const Nesting nesting(*this, kMessage);
  if (!nesting) return TooDeep();
  od::json_type t{};
  if (!Type(v, t)) return false;
  const pb::Descriptor* d = m.GetDescriptor();
  const pb::Reflection* r = m.GetReflection();
  switch (t) {
    case od::json_type::null:
      if (!ReadNull(v)) return false;
      // Setting a oneof member marks it as present even at 0, which keeps null apart from a Value
      // with no kind.
      r->SetEnumValue(&m, d->FindFieldByName("null_value"), 0);
      return true;
    case od::json_type::number: {
      double x = 0;
      if (auto e = v.get_double().get(x)) {
        // Such as 1e999, which is beyond a double: the value is at fault, not the syntax.
        if (e == simdjson::NUMBER_ERROR) return InvalidValue(Describe(v), d);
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
      // MutableMessage selects the kind before any member is read, so {} still gives a Value that
      // holds an empty Struct.
      return Struct(v, *r->MutableMessage(&m, d->FindFieldByName("struct_value")));
    case od::json_type::array:
      return ListValue(v, *r->MutableMessage(&m, d->FindFieldByName("list_value")));
  }
  return Syntax(simdjson::INCORRECT_TYPE);
}

// Makes the same write as the null case above but reads no JSON and enters no level; the caller
// sees to both.
void Decoder::StructNull(pb::Message& value) {
  value.GetReflection()->SetEnumValue(&value, value.GetDescriptor()->FindFieldByName("null_value"), 0);
}

}  // namespace kelvane::protojson
