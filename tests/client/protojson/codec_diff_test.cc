// The JSON codec against the protobuf runtime's converter: hand-picked documents decode to
// the same message or fail where the runtime fails, except for the runtime's leniencies,
// each named; random messages of every schema type encode to the runtime's output form.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/field_comparator.h>
#include <google/protobuf/util/message_differencer.h>

#include "codec_test.pb.h"
#include "core/stream.h"
#include "google/rpc/error_details.pb.h"
#include "google/rpc/status.pb.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "protojson/json_decode.h"
#include "protojson/json_encode.h"
#include "runtime_oracle.h"

namespace {

namespace pb = google::protobuf;
namespace v1 = kelvane::api::v1;
using kelvane::testing::RuntimeDecode;
using kelvane::testing::RuntimeOutputForm;

std::unique_ptr<pb::Message> New(const pb::Descriptor* d) {
  return std::unique_ptr<pb::Message>(pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

std::string Encode(const pb::Message& m, const kelvane::protojson::DeferredElements* deferred = nullptr) {
  std::string s;
  kelvane::StringOutput out(s);
  auto r = kelvane::protojson::EncodeJson(out, m, deferred);
  EXPECT_TRUE(r) << r.error().message();
  return s;
}

// Every repeated field that can defers all its elements but the first.
constexpr kelvane::protojson::DecodeOptions kDeferAll{.defer_after = 0};

// A decode that leaves elements in the text fails exactly as the plain decode does, and
// otherwise writes the same output form.
void ExpectDeferringDecodeAgrees(const pb::Descriptor* type, const std::string& json) {
  auto plain = New(type);
  auto lazy = New(type);
  kelvane::protojson::DeferredElements held;
  auto rp = kelvane::protojson::DecodeJson(json, *plain);
  auto rl = kelvane::protojson::DecodeJsonDeferring(json, *lazy, held, kDeferAll);
  ASSERT_EQ(rp.has_value(), rl.has_value()) << (rp ? "deferring: " + rl.error().message() : "plain: " + rp.error().message());
  if (!rp) {
    EXPECT_EQ(rl.error().message(), rp.error().message());
    return;
  }
  EXPECT_EQ(Encode(*lazy, &held), Encode(*plain));
}

// Where the runtime accepts what the JSON mapping (or JSON itself) refuses, and ours refuses.
enum class Outcome {
  kSame,
  kObjectForRepeated,   // {"data": {...}} taken as a one-element list
  kNullInList,          // [null] taken as an empty list
  kDuplicateKey,        // the last of two equal keys wins
  kEnumNumberInString,  // "4" taken as the enum number 4
  kNonStandardJson,     // single quotes, bare keys, trailing commas, raw control characters, \x
  kNestedListInList,    // [[]] for a repeated message taken as nothing
  kFieldMaskGroups,     // "a.b(c,d)" taken as the paths a.b.c and a.b.d
};

struct DecodeCase {
  const char* name;
  const pb::Descriptor* type;
  std::string json;
  Outcome outcome = Outcome::kSame;
};

const pb::Descriptor* S() { return kelvane::testing::Scalars::descriptor(); }
const pb::Descriptor* W() { return kelvane::testing::WellKnown::descriptor(); }
const pb::Descriptor* V() { return v1::Document_Validate_Response::descriptor(); }
const pb::Descriptor* St() { return google::rpc::Status::descriptor(); }

// Equal messages, NaN equal to NaN.
bool Same(const pb::Message& a, const pb::Message& b, std::string* diff = nullptr) {
  pb::util::DefaultFieldComparator comparator;
  comparator.set_treat_nan_as_equal(true);
  pb::util::MessageDifferencer differencer;
  if (diff != nullptr) differencer.ReportDifferencesToString(diff);
  differencer.set_field_comparator(&comparator);
  return differencer.Compare(a, b);
}

// An object of `count` keys k0, k1, ... (every fifth written with an escape), each with the
// value 1, under the key `field` (none when empty); then k<repeat> once more when repeat >= 0.
std::string ManyKeys(const std::string& field, int count, int repeat) {
  const auto key = [](int i) { return i % 5 == 0 ? "\\u006b" + std::to_string(i) : "k" + std::to_string(i); };
  std::string s = field.empty() ? "{" : "{\"" + field + "\":{";
  for (int i = 0; i < count; ++i) s += (i > 0 ? ",\"" : "\"") + key(i) + "\":1";
  if (repeat >= 0) s += ",\"" + key(repeat) + "\":2";
  return s + (field.empty() ? "}" : "}}");
}

std::string Nested(int depth) {
  std::string s = R"({"val":)";
  for (int i = 0; i < depth; ++i) s += '[';
  for (int i = 0; i < depth; ++i) s += ']';
  return s + "}";
}

// The first list of messages in `type`, if any.
const pb::FieldDescriptor* FirstMessageList(const pb::Descriptor* type) {
  for (int i = 0; i < type->field_count(); ++i) {
    const pb::FieldDescriptor* f = type->field(i);
    if (f->is_repeated() && !f->is_map() && f->message_type() != nullptr) return f;
  }
  return nullptr;
}

// A decode that hands the elements of the first list of messages to a visitor fails exactly as
// the plain decode does; otherwise the visitor sees the plain decode's elements in order (each
// decoded whole, in a message reused for the next), and the message then holds those it kept
// (every other one here).
void ExpectVisitingDecodeAgrees(const pb::Descriptor* type, const std::string& json) {
  const pb::FieldDescriptor* field = FirstMessageList(type);
  if (field == nullptr) return;
  auto plain = New(type);
  auto rp = kelvane::protojson::DecodeJson(json, *plain);
  auto want = New(type);
  if (rp) {
    want->CopyFrom(*plain);
    want->GetReflection()->ClearField(want.get(), field);
    for (int i = 0; i < plain->GetReflection()->FieldSize(*plain, field); i += 2)
      want->GetReflection()->AddMessage(want.get(), field)->CopyFrom(plain->GetReflection()->GetRepeatedMessage(*plain, field, i));
  }
  std::vector<std::unique_ptr<pb::Message>> seen;
  const kelvane::protojson::ElementVisitor visitor{field, [&](const pb::Message& element) {
                                                     seen.emplace_back(element.New())->CopyFrom(element);
                                                     return seen.size() % 2 == 1;
                                                   }};
  auto m = New(type);
  std::string buffer = json;
  auto r = kelvane::protojson::DecodeJsonBuffer(buffer, *m, visitor);
  ASSERT_EQ(rp.has_value(), r.has_value()) << (rp ? "visiting: " + r.error().message() : "plain: " + rp.error().message());
  if (!rp) {
    EXPECT_EQ(r.error().message(), rp.error().message());
    return;
  }
  ASSERT_EQ(seen.size(), static_cast<size_t>(plain->GetReflection()->FieldSize(*plain, field)));
  for (size_t i = 0; i < seen.size(); ++i) {
    std::string diff;
    EXPECT_TRUE(Same(*seen[i], plain->GetReflection()->GetRepeatedMessage(*plain, field, static_cast<int>(i)), &diff))
        << "element " << i << ": " << diff;
  }
  std::string diff;
  EXPECT_TRUE(Same(*m, *want, &diff)) << diff;
}

TEST(CodecDiff, DecodesLikeTheRuntime) {
  const std::vector<DecodeCase> cases = {
      // Names, kinds and presence.
      {"json and schema names", S(), R"({"snakeCaseName":"a","i32":1,"snake_case_name":"b"})", Outcome::kDuplicateKey},
      {"custom json name", S(), R"({"renamed":5})"},
      {"schema name of a renamed field", S(), R"({"custom":5})"},
      {"unknown field", S(), R"({"nope":1})"},
      {"unknown nested field", V(), R"({"data":[{"info":{"links":[{"x":1}]}}]})"},
      {"key case matters", S(), R"({"I32":1})"},
      {"null leaves fields unset", S(), R"({"i32":null,"s":null,"child":null,"rS":null,"mSi":null,"optI32":null})"},
      {"optional zero is present", S(), R"({"optI32":0,"optS":"","optColor":"COLOR_UNSPECIFIED"})"},
      {"empty object", S(), "{}"},
      {"whitespace around", S(), " \t\r\n{ \"i32\" : 1 } \n"},
      {"oneof once", S(), R"({"oS":"x"})"},
      {"oneof twice", S(), R"({"oS":"x","oI":1})"},
      {"oneof with null", S(), R"({"oS":null,"oI":1})"},
      {"oneof message", S(), R"({"oM":{"i32":1}})"},
      // Integers.
      {"int32 bounds", S(), R"({"i32":-2147483648,"u32":4294967295,"s32":2147483647,"sf32":-1,"f32":0})"},
      {"int32 too big", S(), R"({"i32":2147483648})"},
      {"uint32 negative", S(), R"({"u32":-1})"},
      {"int as string", S(), R"({"i32":"12","u64":"18446744073709551615","i64":"-9223372036854775808"})"},
      {"int64 as number", S(), R"({"i64":9007199254740993,"u64":18446744073709551615,"sf64":-5,"f64":7})"},
      {"int64 2^63", S(), R"({"i64":9223372036854775808})"},
      {"int64 2^63 string", S(), R"({"i64":"9223372036854775808"})"},
      {"uint64 2^64", S(), R"({"u64":18446744073709551616})"},
      {"int with fraction zero", S(), R"({"i32":1.0,"i64":"2.0"})"},
      {"int with exponent", S(), R"({"i32":1e2,"u32":"1e2"})"},
      {"int with fraction", S(), R"({"i32":1.5})"},
      {"int minus zero", S(), R"({"i32":-0,"i64":"-0"})"},
      {"int from bool", S(), R"({"i32":true})"},
      {"int string with spaces", S(), R"({"i32":" 1"})"},
      {"int string empty", S(), R"({"i32":""})"},
      {"int string hex", S(), R"({"i32":"0x10"})"},
      {"int leading zero", S(), R"({"i32":01})"},
      {"int plus sign", S(), R"({"i32":+1})"},
      // Floating point.
      {"double forms", S(), R"({"db":-0,"fl":1.5,"rDb":[1e-300,2.5e+10,-0.0,123456789012345678901234567890]})"},
      {"double specials", S(), R"({"db":"NaN","fl":"-Infinity","rDb":["Infinity"]})"},
      {"double 1e400", S(), R"({"db":1e400})"},
      {"double 1e400 string", S(), R"({"db":"1e400"})"},
      {"double string", S(), R"({"db":"1.25","fl":"-3"})"},
      {"double nan lower", S(), R"({"db":"nan"})"},
      {"float out of range", S(), R"({"fl":1e39})"},
      {"float max", S(), R"({"fl":3.4028234663852886e38})"},
      {"double from string garbage", S(), R"({"db":"1.5x"})"},
      {"NaN bare", S(), R"({"db":NaN})"},
      // Bools, strings, bytes.
      {"bools", S(), R"({"b":true,"rB":[false,true]})"},
      {"bool as string", S(), R"({"b":"true"})"},
      {"bool as number", S(), R"({"b":1})"},
      {"bool as other words", S(), R"({"b":"Yes","rB":["f","1","N"]})"},
      {"bool as bad word", S(), R"({"b":"yess"})"},
      {"string escapes", S(), R"({"s":"\/\b\f\n\r\t\"\\\u00e9\u0000\ud83d\ude00"})"},
      {"string raw utf8", S(), "{\"s\":\"\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80\"}"},
      {"unpaired high surrogate", S(), R"({"s":"a\ud800"})"},
      {"unpaired high surrogate then text", S(), R"({"s":"a\ud83dx"})"},
      {"lone low surrogate", S(), R"({"s":"\udc00x"})"},
      {"bad unicode escape", S(), R"({"s":"a\u12"})"},
      {"invalid utf8", S(), "{\"s\":\"a\xff\"}"},
      {"encoded surrogate", S(), "{\"s\":\"\xed\xa0\x80\"}"},
      {"overlong utf8", S(), "{\"s\":\"\xc0\xaf\"}"},
      {"string from number", S(), R"({"s":1})"},
      {"bytes standard", S(), R"({"by":"+/8=","rBy":["YWJj","","YQ=="]})"},
      {"bytes url safe", S(), R"({"by":"-_8"})"},
      {"bytes unpadded", S(), R"({"by":"YQ"})"},
      {"bytes invalid", S(), R"({"by":"a*b"})"},
      {"bytes stray bits", S(), R"({"rBy":["-_9"]})"},
      {"bytes stray bits standard", S(), R"({"by":"YR"})"},
      {"bytes partial padding", S(), R"({"by":"YQ="})"},
      {"bytes mixed alphabets", S(), R"({"by":"-/8="})"},
      {"bytes padding inside", S(), R"({"by":"YQ==YQ=="})"},
      // Enums.
      {"enum by name and number", S(), R"({"color":"GREEN","rColor":[1,"RED",7],"optColor":2})"},
      {"enum unknown name", S(), R"({"color":"BLUE"})"},
      {"enum number in string", V(), R"({"data":[{"info":{"severity":"4"}}]})", Outcome::kEnumNumberInString},
      {"enum open number", V(), R"({"data":[{"info":{"severity":99}}]})"},
      {"enum negative", V(), R"({"data":[{"info":{"severity":-1}}]})"},
      {"enum fraction", V(), R"({"data":[{"info":{"severity":4.5}}]})"},
      {"enum out of int32", V(), R"({"data":[{"info":{"severity":3000000000}}]})"},
      {"enum bool", V(), R"({"data":[{"info":{"severity":true}}]})"},
      // Repeated fields and maps.
      {"object for repeated", V(), R"({"data":{"info":{}}})", Outcome::kObjectForRepeated},
      {"scalar for repeated", S(), R"({"rS":"x"})", Outcome::kObjectForRepeated},
      {"null in list", V(), R"({"data":[null]})", Outcome::kNullInList},
      {"null in scalar list", S(), R"({"rS":["x",null]})", Outcome::kNullInList},
      {"list in list", V(), R"({"data":[[]]})", Outcome::kNestedListInList},
      {"scalar in message list", V(), R"({"data":[1]})"},
      {"list for singular message", V(), R"({"data":[{"info":[]}]})"},
      {"maps", S(), R"({"mSi":{"b":2,"a":1},"mIs":{"-5":"x","7":"y"},"mBm":{"true":{},"false":{"i32":1}},"mUe":{"3":"RED"}})"},
      {"more maps", S(), R"({"mSb":{"-1":"YQ=="},"mFd":{"18446744073709551615":1.5}})"},
      {"map duplicate key", V(), R"({"data":[{"info":{"metadata":{"a":"1","a":"2"}}}]})"},
      {"map null value", V(), R"({"data":[{"info":{"metadata":{"a":null}}}]})"},
      {"map message null value", S(), R"({"mBm":{"true":null}})"},
      {"map bad int key", S(), R"({"mIs":{"x":"y"}})"},
      {"map bool key words", S(), R"({"mBm":{"1":{},"F":{}}})"},
      {"map bad bool key", S(), R"({"mBm":{"2":{}}})"},
      {"duplicate map key", S(), R"({"mSi":{"a":1,"b":2,"a":3}})"},
      {"duplicate map key, one escaped", S(), R"({"mSi":{"\u0061b":1,"ab":2}})"},
      {"many map keys, escaped ones among them", S(), ManyKeys("mSi", 40, -1)},
      {"duplicate map key past many", S(), ManyKeys("mSi", 40, 3)},
      {"duplicate escaped map key past many", S(), ManyKeys("mSi", 40, 5)},
      {"duplicate struct key past many", W(), "{\"st\":" + ManyKeys("", 30, 7) + "}"},
      {"map from list", V(), R"({"data":[{"info":{"metadata":[]}}]})"},
      {"map empty key", V(), R"({"data":[{"info":{"metadata":{"":"x"}}}]})"},
      {"map wrong value kind", V(), R"({"data":[{"info":{"metadata":{"a":1}}}]})"},
      // Duplicates.
      {"duplicate scalar", V(), R"({"data":[{"info":{"kind":"a","kind":"b"}}]})", Outcome::kDuplicateKey},
      {"duplicate repeated", V(), R"({"data":[],"data":[]})", Outcome::kDuplicateKey},
      {"duplicate message", S(), R"({"child":{"i32":1},"child":{"u32":2}})", Outcome::kDuplicateKey},
      // Non-standard JSON that the runtime reads.
      {"single quotes", V(), R"({'data':[]})", Outcome::kNonStandardJson},
      {"bare key", V(), R"({data:[]})", Outcome::kNonStandardJson},
      {"trailing comma", V(), R"({"data":[],})", Outcome::kNonStandardJson},
      {"raw tab in string", S(), "{\"s\":\"a\tb\"}", Outcome::kNonStandardJson},
      {"unknown escape", S(), R"({"s":"a\x"})", Outcome::kNonStandardJson},
      // Malformed documents.
      {"empty document", S(), ""},
      {"trailing content", S(), R"({} x)"},
      {"two documents", S(), R"({}{})"},
      {"unclosed object", S(), R"({"i32":1)"},
      {"missing comma", S(), R"({"i32":1 "u32":2})"},
      {"top-level list", S(), "[]"},
      {"top-level number", S(), "1"},
      {"top-level null", S(), "null"},
      {"bad literal", S(), R"({"b":tru})"},
      {"bad literal tail", S(), R"({"b":truex})"},
      {"nul in document", S(), std::string("{\"s\":\"a\"}\0", 10)},
      // Well-known types.
      {"timestamps", W(), R"({"ts":"1972-01-01T10:00:20.021Z","rTs":["0001-01-01T00:00:00Z","9999-12-31T23:59:59.999999999Z","2020-02-29T12:00:00+01:30"]})"},
      {"timestamp too early", W(), R"({"ts":"0000-12-31T23:59:59Z"})"},
      {"timestamp no zone", W(), R"({"ts":"1972-01-01T10:00:20"})"},
      {"timestamp lower case", W(), R"({"ts":"1972-01-01t10:00:20z"})"},
      {"timestamp ten digits", W(), R"({"ts":"1972-01-01T10:00:20.0123456789Z"})"},
      {"timestamp number", W(), R"({"ts":1})"},
      {"timestamp object", W(), R"({"ts":{"seconds":1}})"},
      {"durations", W(), R"({"dur":"-1.5s"})"},
      {"duration forms", W(), R"({"dur":"315576000000.999999999s"})"},
      {"duration too long", W(), R"({"dur":"315576000001s"})"},
      {"duration no unit", W(), R"({"dur":"1"})"},
      {"duration fraction only", W(), R"({"dur":".5s"})"},
      {"duration plus", W(), R"({"dur":"+1s"})"},
      {"duration minus fraction", W(), R"({"dur":"-0.000000001s"})"},
      {"field masks", W(), R"({"fm":"a.bC,dE"})"},
      {"field mask empty", W(), R"({"fm":""})"},
      {"field mask underscore", W(), R"({"fm":"a_b"})"},
      {"field mask capitals", W(), R"({"fm":"fooBAR,FooBar,aBCd.eF,ab.C,a_.B"})"},
      {"field mask empty path", W(), R"({"fm":"a,,b"})"},
      {"field mask group", W(), R"j({"fm":"a.b(cD,e)"})j", Outcome::kFieldMaskGroups},
      {"field mask unbalanced", W(), R"j({"fm":"a.(B"})j"},
      {"field mask brackets", W(), R"({"fm":"a.[[bC"})"},
      {"struct", W(), R"({"st":{"a":1,"b":[true,null,"x",{"c":{}}],"d":null}})"},
      {"struct duplicate key", W(), R"({"st":{"a":1,"a":2}})"},
      {"value kinds", W(), R"({"val":null,"rVal":[1,"s",false,null,[],{}],"mVal":{"n":null}})"},
      {"value null alone", W(), R"({"val":null})"},
      {"value 1e400", W(), R"({"val":1e400})"},
      {"list value", W(), R"({"lv":[1,[2,[3]]]})"},
      {"list value from object", W(), R"({"lv":{"values":[1]}})"},
      {"struct from list", W(), R"({"st":[]})"},
      {"wrappers", W(), R"({"wDb":1.5,"wFl":"NaN","wI64":"-3","wU64":4,"wI32":-5,"wU32":6,"wB":false,"wS":"","wBy":"YQ=="})"},
      {"wrapper null", W(), R"({"wI32":null,"rWI32":[1,2]})"},
      {"wrapper from object", W(), R"({"wI32":{"value":1}})"},
      {"field mask from object", W(), R"({"fm":{"paths":["a_b"]}})"},
      {"null value enum", W(), R"({"nullEnum":null})"},
      {"null value enum by name", W(), R"({"nullEnum":"NULL_VALUE"})"},
      {"empty message", W(), R"({"empty":{}})"},
      {"any of a message", W(), R"({"any":{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"R","metadata":{"k":"v"}}})"},
      {"any type last", W(), R"({"any":{"reason":"R","@type":"type.googleapis.com/google.rpc.ErrorInfo"}})"},
      {"any of a wkt", W(), R"({"rAny":[{"@type":"type.googleapis.com/google.protobuf.Duration","value":"1s"},{"@type":"type.googleapis.com/google.protobuf.Value","value":[1,{"a":null}]}]})"},
      {"any of an any", W(), R"({"any":{"@type":"type.googleapis.com/google.protobuf.Any","value":{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"R"}}})"},
      {"any empty", W(), R"({"any":{}})"},
      {"any without type", W(), R"({"any":{"reason":"R"}})"},
      {"any unknown type", W(), R"({"any":{"@type":"type.googleapis.com/no.Such"}})"},
      {"any unknown field", W(), R"({"any":{"@type":"type.googleapis.com/google.rpc.ErrorInfo","nope":1}})"},
      {"any other prefix", W(), R"({"any":{"@type":"example.com/x/google.rpc.ErrorInfo","reason":"R"}})"},
      {"any wkt extra key", W(), R"({"any":{"@type":"type.googleapis.com/google.protobuf.Duration","value":"1s","x":1}})"},
      {"status with details", St(), R"({"code":3,"message":"m","details":[{"@type":"type.googleapis.com/google.rpc.BadRequest","fieldViolations":[{"field":"f","description":"d"}]}]})"},
      // Depth.
      {"nesting at the limit", W(), Nested(49)},
      {"nesting one past the limit", W(), Nested(50)},
      {"nesting two past the limit", W(), Nested(51)},
      {"messages nested to the limit", S(), [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += R"({"child":)";
         s += "{}";
         for (int i = 0; i < 100; ++i) s += "}";
         return s;
       }()},
      {"messages nested past the limit", S(), [] {
         std::string s;
         for (int i = 0; i < 101; ++i) s += R"({"child":)";
         s += "{}";
         for (int i = 0; i < 101; ++i) s += "}";
         return s;
       }()},
      {"map entries count", S(), [] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += R"({"mBm":{"true":)";
         s += "{}";
         for (int i = 0; i < 50; ++i) s += "}}";
         return s;
       }()},
      {"lists nested past the limit", W(), Nested(150)},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (getenv("TRACE_CASES")) fprintf(stderr, "case %s\n", c.name);
    auto ours = New(c.type);
    auto theirs = New(c.type);
    auto ro = kelvane::protojson::DecodeJson(c.json, *ours);
    auto rt = RuntimeDecode(c.json, *theirs);
    ExpectDeferringDecodeAgrees(c.type, c.json);
    ExpectVisitingDecodeAgrees(c.type, c.json);
    if (c.outcome != Outcome::kSame) {
      EXPECT_TRUE(rt) << "the runtime refuses it too: " << rt.error().message();
      EXPECT_FALSE(ro) << "ours accepts it: " << ours->ShortDebugString();
      continue;
    }
    ASSERT_EQ(ro.has_value(), rt.has_value()) << "ours: " << (ro ? "ok" : ro.error().message())
                                              << "\nruntime: " << (rt ? "ok" : rt.error().message());
    if (ro) {
      EXPECT_TRUE(Same(*ours, *theirs))
          << "ours: " << ours->ShortDebugString() << "\nruntime: " << theirs->ShortDebugString();
    }
  }
}

TEST(CodecDiff, DeepNestingIsRefusedQuickly) {
  // Far past the limit, in an error answer's details: refused without the runtime's
  // super-linear slow path.
  std::string json = R"({"code":13,"details":[{"@type":"type.googleapis.com/google.protobuf.Value","value":)";
  json += std::string(100000, '[') + std::string(100000, ']') + "}]}";
  google::rpc::Status status;
  auto r = kelvane::protojson::DecodeJson(json, status);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "JSON nested deeper than 100 levels");
}

// ---- random messages -----------------------------------------------------------------------

class RandomMessages {
 public:
  explicit RandomMessages(uint32_t seed) : rng_(seed) {}

  void Fill(pb::Message& m, int depth) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    if (FillWellKnown(m, depth)) return;
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      if (Chance(2)) continue;
      if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE && depth >= 4) continue;
      if (f->is_repeated()) {
        const int n = Int(0, 3);
        for (int k = 0; k < n; ++k) {
          if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
            Fill(*r->AddMessage(&m, f), depth + 1);
          } else {
            AddScalar(m, f);
          }
        }
      } else if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
        Fill(*r->MutableMessage(&m, f), depth + 1);
      } else {
        SetScalar(m, f);
      }
    }
  }

 private:
  bool Chance(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_) == 0; }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  int64_t I64() {
    switch (Int(0, 4)) {
      case 0:
        return 0;
      case 1:
        return Int(-100, 100);
      case 2:
        return std::numeric_limits<int64_t>::min();
      case 3:
        return std::numeric_limits<int64_t>::max();
      default:
        return static_cast<int64_t>(rng_());
    }
  }
  double Double() {
    switch (Int(0, 7)) {
      case 0:
        return 0.0;
      case 1:
        return -0.0;
      case 2:
        return std::numeric_limits<double>::quiet_NaN();
      case 3:
        return -std::numeric_limits<double>::infinity();
      case 4:
        return 0.1 * Int(-1000, 1000);
      case 5:
        return std::ldexp(static_cast<double>(rng_()), Int(-1070, 960));
      case 6:
        return 1e21;
      default:
        return std::numeric_limits<double>::denorm_min();
    }
  }
  std::string Text() {
    static const char* const kPieces[] = {"a", "Z", " ", "<", ">", "&", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f",
                                          "\x7f", "\xc2\x80", "\xc2\xad", "\xc3\xa9", "\xe2\x80\xa8", "\xe2\x80\xa9",
                                          "\xe2\x80\x8b", "\xe2\x82\xac", "\xef\xbb\xbf", "\xf0\x9f\x98\x80",
                                          "\xf0\x9d\x85\xb3", "\xd8\x80", "\xe2\x81\xa0", "'"};
    std::string s;
    const int n = Int(0, 6);
    for (int i = 0; i < n; ++i) s += kPieces[Int(0, std::size(kPieces) - 1)];
    return s;
  }
  std::string Bytes() {
    std::string s(static_cast<size_t>(Int(0, 7)), '\0');
    for (char& c : s) c = static_cast<char>(rng_());
    return s;
  }

  void SetScalar(pb::Message& m, const pb::FieldDescriptor* f) {
    const pb::Reflection* r = m.GetReflection();
    switch (f->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32:
        r->SetInt32(&m, f, static_cast<int32_t>(I64()));
        break;
      case pb::FieldDescriptor::CPPTYPE_INT64:
        r->SetInt64(&m, f, I64());
        break;
      case pb::FieldDescriptor::CPPTYPE_UINT32:
        r->SetUInt32(&m, f, static_cast<uint32_t>(I64()));
        break;
      case pb::FieldDescriptor::CPPTYPE_UINT64:
        r->SetUInt64(&m, f, static_cast<uint64_t>(I64()));
        break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT:
        r->SetFloat(&m, f, static_cast<float>(Double()));
        break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        r->SetDouble(&m, f, Double());
        break;
      case pb::FieldDescriptor::CPPTYPE_BOOL:
        r->SetBool(&m, f, Chance(2));
        break;
      case pb::FieldDescriptor::CPPTYPE_ENUM:
        r->SetEnumValue(&m, f, Chance(4) ? Int(-3, 9) : f->enum_type()->value(Int(0, f->enum_type()->value_count() - 1))->number());
        break;
      case pb::FieldDescriptor::CPPTYPE_STRING:
        r->SetString(&m, f, f->type() == pb::FieldDescriptor::TYPE_BYTES ? Bytes() : Text());
        break;
      default:
        break;
    }
  }

  void AddScalar(pb::Message& m, const pb::FieldDescriptor* f) {
    // Add through a scratch singular write: set the last element after adding a default.
    const pb::Reflection* r = m.GetReflection();
    switch (f->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32:
        r->AddInt32(&m, f, static_cast<int32_t>(I64()));
        break;
      case pb::FieldDescriptor::CPPTYPE_INT64:
        r->AddInt64(&m, f, I64());
        break;
      case pb::FieldDescriptor::CPPTYPE_UINT32:
        r->AddUInt32(&m, f, static_cast<uint32_t>(I64()));
        break;
      case pb::FieldDescriptor::CPPTYPE_UINT64:
        r->AddUInt64(&m, f, static_cast<uint64_t>(I64()));
        break;
      case pb::FieldDescriptor::CPPTYPE_FLOAT:
        r->AddFloat(&m, f, static_cast<float>(Double()));
        break;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        r->AddDouble(&m, f, Double());
        break;
      case pb::FieldDescriptor::CPPTYPE_BOOL:
        r->AddBool(&m, f, Chance(2));
        break;
      case pb::FieldDescriptor::CPPTYPE_ENUM:
        r->AddEnumValue(&m, f, Chance(4) ? Int(-3, 9) : f->enum_type()->value(Int(0, f->enum_type()->value_count() - 1))->number());
        break;
      case pb::FieldDescriptor::CPPTYPE_STRING:
        r->AddString(&m, f, f->type() == pb::FieldDescriptor::TYPE_BYTES ? Bytes() : Text());
        break;
      default:
        break;
    }
  }

  // Well-known types get values their forms can hold.
  bool FillWellKnown(pb::Message& m, int depth) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    const std::string& name = d->full_name();
    if (name == "google.protobuf.Timestamp") {
      r->SetInt64(&m, d->field(0), Int(-62135596, 253402300) * int64_t{1000} + Int(0, 999));
      r->SetInt32(&m, d->field(1), Chance(2) ? 0 : Int(0, 999) * (Chance(2) ? 1000000 : Chance(2) ? 1000 : 1));
      return true;
    }
    if (name == "google.protobuf.Duration") {
      const int64_t s = Int(-100000, 100000);
      const int32_t n = Chance(2) ? 0 : Int(1, 999999999);
      r->SetInt64(&m, d->field(0), s);
      r->SetInt32(&m, d->field(1), s < 0 ? -n : s == 0 && Chance(2) ? -n : n);
      return true;
    }
    if (name == "google.protobuf.FieldMask") {
      static const char* const kPaths[] = {"a", "foo_bar", "x.y_z", "form.base_url"};
      for (int i = Int(0, 3); i > 0; --i) r->AddString(&m, d->field(0), kPaths[Int(0, 3)]);
      return true;
    }
    if (name == "google.protobuf.Value") {
      FillValue(m, depth);
      return true;
    }
    if (name == "google.protobuf.Struct") {
      for (int i = Int(0, 3); i > 0; --i) {
        pb::Message* entry = r->AddMessage(&m, d->field(0));
        entry->GetReflection()->SetString(entry, entry->GetDescriptor()->field(0), Text());
        FillValue(*entry->GetReflection()->MutableMessage(entry, entry->GetDescriptor()->field(1)), depth + 1);
      }
      return true;
    }
    if (name == "google.protobuf.Any") {
      if (Chance(3)) return true;
      google::rpc::ErrorInfo info;
      info.set_reason(Text());
      (*info.mutable_metadata())[Text()] = Text();
      google::protobuf::Duration dur;
      dur.set_seconds(Int(0, 100));
      if (Chance(2)) {
        static_cast<pb::Any&>(m).PackFrom(info);
      } else {
        static_cast<pb::Any&>(m).PackFrom(dur);
      }
      return true;
    }
    return false;
  }

  void FillValue(pb::Message& m, int depth) {
    const pb::Descriptor* d = m.GetDescriptor();
    const pb::Reflection* r = m.GetReflection();
    switch (depth >= 4 ? Int(0, 3) : Int(0, 5)) {
      case 0:
        r->SetEnumValue(&m, d->FindFieldByName("null_value"), 0);
        break;
      case 1: {
        const double v = Double();
        r->SetDouble(&m, d->FindFieldByName("number_value"), std::isfinite(v) ? v : 1.0);
        break;
      }
      case 2:
        r->SetString(&m, d->FindFieldByName("string_value"), Text());
        break;
      case 3:
        r->SetBool(&m, d->FindFieldByName("bool_value"), Chance(2));
        break;
      case 4:
        FillWellKnown(*r->MutableMessage(&m, d->FindFieldByName("struct_value")), depth + 1);
        break;
      default: {
        pb::Message* list = r->MutableMessage(&m, d->FindFieldByName("list_value"));
        for (int i = Int(0, 3); i > 0; --i) FillValue(*list->GetReflection()->AddMessage(list, list->GetDescriptor()->field(0)), depth + 1);
        break;
      }
    }
  }

  std::mt19937 rng_;
};

// Every message type of the service schemas, the error details and the test messages.
std::vector<const pb::Descriptor*> AllTypes() {
  std::vector<const pb::Descriptor*> types;
  std::vector<const pb::FileDescriptor*> files = {
      v1::Document_Process_Response::descriptor()->file(), v1::Document_Validate_Response::descriptor()->file(),
      google::rpc::Status::descriptor()->file(), google::rpc::ErrorInfo::descriptor()->file(),
      kelvane::testing::Scalars::descriptor()->file()};
  for (const char* name : {"kelvane/api/v1/service.proto", "kelvane/api/client_v1/service.proto",
                           "kelvane/api/examples_v1/service.proto"}) {
    if (const pb::FileDescriptor* f = pb::DescriptorPool::generated_pool()->FindFileByName(name)) {
      files.push_back(f);
      for (int i = 0; i < f->dependency_count(); ++i) files.push_back(f->dependency(i));
    }
  }
  std::function<void(const pb::Descriptor*)> add = [&](const pb::Descriptor* d) {
    if (d->options().map_entry()) return;
    if (std::find(types.begin(), types.end(), d) != types.end()) return;
    types.push_back(d);
    for (int i = 0; i < d->nested_type_count(); ++i) add(d->nested_type(i));
  };
  for (const pb::FileDescriptor* f : files)
    for (int i = 0; i < f->message_type_count(); ++i) add(f->message_type(i));
  return types;
}

TEST(CodecDiff, RandomMessagesEncodeToTheRuntimesOutput) {
  const std::vector<const pb::Descriptor*> types = AllTypes();
  ASSERT_GT(types.size(), 60u);
  RandomMessages random(20240611);
  for (const pb::Descriptor* type : types) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(type->full_name() + " #" + std::to_string(round));
      auto m = New(type);
      random.Fill(*m, 0);
      m->ParseFromString(m->SerializeAsString());  // one entry per map key, as in a decoded message
      auto want = RuntimeOutputForm(*m);
      ASSERT_TRUE(want) << want.error().message();
      const std::string got = Encode(*m);
      ASSERT_EQ(got, *want) << m->ShortDebugString();
      // What we write, we read back as the runtime reads it (negative zero in a field
      // without presence is its default, for both).
      auto back = New(type);
      auto theirs = New(type);
      auto r = kelvane::protojson::DecodeJson(got, *back);
      ASSERT_TRUE(r) << r.error().message() << "\n" << got;
      ASSERT_TRUE(RuntimeDecode(got, *theirs));
      std::string diff;
      EXPECT_TRUE(Same(*theirs, *back, &diff)) << diff;
      // Written from a decode that left its lists in the text, it is what the plain decode
      // writes.
      auto lazy = New(type);
      kelvane::protojson::DeferredElements held;
      auto rl = kelvane::protojson::DecodeJsonDeferring(got, *lazy, held, kDeferAll);
      ASSERT_TRUE(rl) << rl.error().message();
      ASSERT_EQ(Encode(*lazy, &held), Encode(*back));
      ExpectVisitingDecodeAgrees(type, got);
    }
  }
}

// Long lists nested in long lists, as in a large processed dataset: the elements past the
// first megabyte of each list stay in the text and are written in order after the others.
TEST(CodecDiff, DeferredListsAreWrittenInOrder) {
  v1::Document_Process_Response dataset;
  for (int g = 0; g < 3; ++g) {
    auto* graph = dataset.mutable_dataset()->add_graphs();
    if (g > 0) graph->mutable_g()->set_iri("https://example.com/g" + std::to_string(g));
    for (int i = 0; i < 20000; ++i) {
      auto* st = graph->add_statements();
      st->mutable_s()->set_iri("https://example.com/s" + std::to_string(i));
      st->mutable_p()->set_iri("https://schema.org/name");
      st->mutable_o()->mutable_literal()->set_lexical_form("value " + std::to_string(i));
      st->add_source_offsets()->set_s("L" + std::to_string(i) + "C1");
    }
  }
  const std::string want = Encode(dataset);
  ASSERT_GT(want.size(), 6u << 20);
  for (size_t after : {size_t{0}, size_t{1000}, kelvane::protojson::DecodeOptions{}.defer_after}) {
    SCOPED_TRACE(after);
    v1::Document_Process_Response lazy;
    kelvane::protojson::DeferredElements held;
    ASSERT_TRUE(kelvane::protojson::DecodeJsonDeferring(want, lazy, held, {.defer_after = after}));
    EXPECT_LT(lazy.dataset().graphs_size(), 3);
    EXPECT_EQ(Encode(lazy, &held), want);
  }
}

}  // namespace
