// The decoder behind DecodeJson and its variants, inside protojson only. It walks simdjson's
// on-demand iterator and the message's descriptor together: each value is read once, straight
// into the field it belongs to, with no parse tree and no intermediate wire encoding. simdjson
// validates UTF-8, string control characters and the structure; the mapping's own rules
// (names, kinds, duplicates, depth) are checked here. Its parts: json_decode.cc (the document,
// messages, lists and maps), json_decode_scalar.cc (the fields that hold no message) and
// json_decode_well_known.cc (the well-known types in their own forms).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <simdjson.h>

#include "protojson/json_decode.h"

namespace kelvane::protojson {

class ScratchMessage;
struct Number;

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

  std::string Text() const;
};

// The keys of one JSON object so far, to refuse a second of the same: views into the text, or
// copies of those written with escapes (unescaped into a buffer that the next key reuses). A
// look along a list while they are few, a hash set past that.
class KeySet {
 public:
  // False when `key` is there already; `escaped` when it must be copied to be kept.
  bool Insert(std::string_view key, bool escaped);

 private:
  static constexpr size_t kListed = 16;
  std::array<std::string_view, kListed> list_;
  size_t listed_ = 0;  // past kListed, the keys are in set_
  std::unordered_set<std::string_view> set_;
  std::vector<std::unique_ptr<std::string>> owned_;  // stable addresses
};

class Decoder {
 public:
  // With `deferred`, the elements of large repeated fields are checked and left in the text.
  // With `visitor`, the elements of its field in the top-level message go through it.
  Decoder(const DecodeOptions& options, simdjson::ondemand::parser& parser, DeferredElements* deferred,
          const ElementVisitor* visitor)
      : parser_(parser),
        max_depth_(options.max_depth),
        defer_after_(options.defer_after),
        deferred_(deferred),
        visitor_(visitor) {}

  // Decodes the document `json` (padded) into `message`; false with failure() set on error.
  bool Run(simdjson::padded_string_view json, google::protobuf::Message& message);

  const Failure& failure() const { return failure_; }

 private:
  using FD = google::protobuf::FieldDescriptor;
  using JsonType = simdjson::ondemand::json_type;
  using JsonValue = simdjson::ondemand::value;
  struct ScalarSink;

  // What a Nesting enters: a message, a JSON object, or both.
  enum Nest : uint8_t { kMessage = 1, kObject = 2, kMessageObject = kMessage | kObject };

  // One level deeper for the two depth limits (see Deep), left again when it goes out of
  // scope; false when the level entered passes a limit.
  class Nesting {
   public:
    Nesting(Decoder& decoder, Nest nest) : decoder_(decoder), nest_(nest) {
      if ((nest_ & kMessage) != 0) ++decoder_.depth_;
      if ((nest_ & kObject) != 0) ++decoder_.objects_;
    }
    ~Nesting() {
      if ((nest_ & kMessage) != 0) --decoder_.depth_;
      if ((nest_ & kObject) != 0) --decoder_.objects_;
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    explicit operator bool() const { return !decoder_.Deep(); }

   private:
    Decoder& decoder_;
    const Nest nest_;
  };

  // A scalar at the top (a well-known type such as Value or a wrapper): read as the only
  // element of an array, so the same code reads it and anything after it is refused.
  bool RunScalarRoot(std::string_view text, google::protobuf::Message& message);

  // ---- failures (each returns false) -----------------------------------------------------------

  bool Syntax(simdjson::error_code e);
  bool TooDeep();
  bool InvalidValue(std::string_view value, std::string_view type);
  bool InvalidValue(std::string_view value, const FD* f);
  // `type` named by its type URL.
  bool InvalidValue(std::string_view value, const google::protobuf::Descriptor* type);
  bool FieldError(std::string_view key, std::string_view what);
  // Prefixes the failure's path with `segment` ("name" or "[3]") on the way out.
  bool Within(std::string_view segment);
  bool WithinIndex(size_t i);

  // ---- JSON reading helpers --------------------------------------------------------------------

  // The type of the next value; a bad first byte is a syntax error.
  bool Type(JsonValue& v, JsonType& t);
  // Reads a string value into `out`, unescaped and checked.
  bool String(JsonValue& v, std::string& out);
  bool SkipString(JsonValue& v);
  // The text of a scalar for error messages, as it stands in the input.
  static std::string Describe(JsonValue& v);
  bool Null(JsonValue& v, bool& is_null);
  // Reads the null that `v` holds (of type null): a bad atom is a syntax error.
  bool ReadNull(JsonValue& v);
  // The key of an object member, a view into the text or, when escaped, into `buffer`.
  bool Key(simdjson::ondemand::raw_json_string raw, std::string& buffer, std::string_view& key);
  // The refusal of a value of kind `t` for field `f`.
  bool WrongKind(JsonValue& v, JsonType t, const FD* f);

  // ---- messages, lists and maps (json_decode.cc) -----------------------------------------------

  // Decodes `v` into the message `m`. `field` is the field that holds it (null at the top),
  // used for error texts only.
  bool Value(JsonValue& v, google::protobuf::Message& m, const FD* field);
  // Two limits, as in the runtime: every message counts one level below the top-level one
  // (map entries and the messages of Struct, Value and ListValue included, as in the wire
  // encoding), and JSON objects may nest `max_depth` deep, the top-level one included.
  bool Deep() const { return depth_ > max_depth_ + 1 || objects_ > max_depth_; }
  bool Object(JsonValue& v, google::protobuf::Message& m, const google::protobuf::Descriptor* d);
  // The members of an opened object into `m`; with `skip_type`, the key "@type" is passed
  // over (the object of an Any, rewound after its type was read).
  bool Fields(simdjson::ondemand::object& object, google::protobuf::Message& m, const google::protobuf::Descriptor* d,
              bool skip_type);
  // The field named `key`; the field at index `likely` is tried first (the fields of an object
  // mostly come in the order of their declaration).
  static const FD* FindField(const google::protobuf::Descriptor* d, std::string_view key, int likely);
  // Fields for which null is a value, not "unset": google.protobuf.Value and NullValue.
  static bool AcceptsNull(const FD* f);
  static bool IsArrayWellKnown(const google::protobuf::Descriptor* d);
  // A list. With a deferring decode, the elements of a list of messages whose text starts
  // past defer_after bytes into the list are only checked, in a scratch message, and their
  // text recorded in place of the element (not when the list is itself inside an element
  // being checked, whose text is recorded whole).
  bool Repeated(JsonValue& v, google::protobuf::Message& m, const FD* f);
  // One element `v` of the visited field (a null when `is_null`): decoded whole into
  // `scratch`, shown to the visitor, and copied into the field when kept.
  bool Visit(JsonValue& v, bool is_null, google::protobuf::Message& m, const FD* f, ScratchMessage& scratch);
  // Decodes the element `v`, whose text starts at `start`, into `scratch` (empty) to check it,
  // and records its text in `texts` when given.
  bool Check(JsonValue& v, google::protobuf::Message& scratch, const FD* f, const char* start,
             std::vector<std::string_view>* texts);
  // One element of a repeated field, appended to it.
  bool Element(JsonValue& v, google::protobuf::Message& m, const google::protobuf::Reflection* r, const FD* f);
  // A singular field.
  bool Field(JsonValue& v, google::protobuf::Message& m, const google::protobuf::Reflection* r, const FD* f);
  bool Map(JsonValue& v, google::protobuf::Message& m, const FD* f);

  // ---- fields that hold no message (json_decode_scalar.cc) -------------------------------------

  // Reads a non-message value of field `f` into `m`: set, or with `add` appended.
  bool Scalar(JsonValue& v, google::protobuf::Message& m, const google::protobuf::Reflection* r, const FD* f, bool add);
  bool Integer(JsonValue& v, const ScalarSink& sink);
  bool Floating(JsonValue& v, const ScalarSink& sink);
  bool Bool(JsonValue& v, const ScalarSink& sink);
  bool Enum(JsonValue& v, const ScalarSink& sink);
  bool StringOrBytes(JsonValue& v, const ScalarSink& sink);
  // A JSON number, or a string holding one (the mapping's form for 64-bit integers, and
  // accepted for every numeric field). `text` is the value as it stands, for error texts.
  bool ReadNumber(JsonValue& v, const FD* f, Number& n, std::string& text);
  // A number token: an integer token is read as an integer, so "-0" is zero, not negative
  // zero (which a field without presence would then keep), as the runtime reads it.
  bool NumberToken(JsonValue& v, const FD* f, Number& n, std::string& text);
  // The text of a string given for a number. Integer fields take integers only; numbers may
  // have a zero fraction.
  bool NumberText(const std::string& s, const FD* f, Number& n, std::string& text);
  // The key of a map entry, in the type of the map's key field `f`.
  bool MapKey(std::string_view key, google::protobuf::Message& entry, const google::protobuf::Reflection* r,
              const FD* f);

  // ---- well-known types (json_decode_well_known.cc) --------------------------------------------

  bool Any(JsonValue& v, google::protobuf::Message& m);
  // The first pass over the object of an Any (of type `any`): its "@type", wherever it
  // stands (none when it has none), and whether it has other members.
  bool AnyTypeUrl(simdjson::ondemand::object& object, const google::protobuf::Descriptor* any,
                  std::optional<std::string>& type_url, bool& has_other);
  // The second pass: the members other than "@type" into `payload`, of type `payload_type`.
  bool AnyPayload(simdjson::ondemand::object& object, google::protobuf::Message& payload,
                  const google::protobuf::Descriptor* payload_type);
  bool Time(JsonValue& v, google::protobuf::Message& m);
  bool FieldMask(JsonValue& v, google::protobuf::Message& m);
  bool Struct(JsonValue& v, google::protobuf::Message& m);
  bool ListValue(JsonValue& v, google::protobuf::Message& m);
  bool StructValue(JsonValue& v, google::protobuf::Message& m);
  // Sets the Value `value` to null.
  static void StructNull(google::protobuf::Message& value);

  simdjson::ondemand::parser& parser_;
  simdjson::ondemand::document* doc_ = nullptr;  // the document being read, for the place an element ends
  int max_depth_;
  size_t defer_after_;
  DeferredElements* deferred_;
  const ElementVisitor* visitor_;
  const google::protobuf::Message* root_ = nullptr;  // the top-level message
  int whole_ = 0;  // visited elements open: their lists are decoded whole, never deferred
  bool recording_ = true;  // false inside an element that is only checked
  int any_payloads_ = 0;   // Any payloads open
  int depth_ = 0;    // messages open, the top-level one included
  int objects_ = 0;  // JSON objects open
  // Per open object, one byte per field of its message: 0 unseen, 1 seen, 2 set a oneof.
  std::vector<uint8_t> seen_;
  Failure failure_;
};

}  // namespace kelvane::protojson
