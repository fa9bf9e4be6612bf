// The JSON output form, the re-indenter and the field-path conversion.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <google/protobuf/any.pb.h>

#include "core/stream.h"
#include "google/rpc/error_details.pb.h"
#include "google/rpc/status.pb.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"
#include "protojson/field_path.h"
#include "protojson/json_output.h"
#include "protojson/json_reindent.h"

namespace {

using kelvane::protojson::ConvertPathFromTextToJSON;
using kelvane::protojson::ReindentJson;
using kelvane::protojson::WriteJsonOutputForm;
namespace v1 = kelvane::api::v1;

// Serializes a message and hands back the text. A helper that returns a value can't use ASSERT_*,
// so a failure is recorded with EXPECT_TRUE and the caller still gets whatever reached the string.
// Tests that expect an error call WriteJsonOutputForm directly instead.
std::string Print(const google::protobuf::Message& m) {
  std::string s;
  kelvane::StringOutput out(s);
  auto r = WriteJsonOutputForm(out, m);
  EXPECT_TRUE(r) << r.error().message();
  return s;
}

// Pins the layout byte for byte: one tab per nesting level, a space after each colon, a newline at
// the very end, and empty containers kept closed as {} or [] even when nested.
TEST(ReindentJson, Layout) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In the line separator case, U+2028 and U+2029 are escaped while U+2027, one code point lower,
  // and the euro sign, which has the same lead byte, stay raw. A check that looked only at the
  // first one or two bytes would fail here.
  const Case cases[] = {
      {R"({"code":3,"message":"bad"})", "{\n\t\"code\": 3,\n\t\"message\": \"bad\"\n}\n"},
      {R"({"a":{},"b":[],"c":[{},[]]})", "{\n\t\"a\": {},\n\t\"b\": [],\n\t\"c\": [\n\t\t{},\n\t\t[]\n\t]\n}\n"},
      {"{}", "{}\n"},
      {"[]", "[]\n"},
      {" \t\r\n[ 1 , \"x\" , true , false , null ] \n", "[\n\t1,\n\t\"x\",\n\ttrue,\n\tfalse,\n\tnull\n]\n"},
      {R"({"a":{"b":{"c":[1]}}})", "{\n\t\"a\": {\n\t\t\"b\": {\n\t\t\t\"c\": [\n\t\t\t\t1\n\t\t\t]\n\t\t}\n\t}\n}\n"},
      // Numbers byte for byte.
      {"[-0,1.50E+010,0.0,1e-7,123456789012345678901234567890]",
       "[\n\t-0,\n\t1.50E+010,\n\t0.0,\n\t1e-7,\n\t123456789012345678901234567890\n]\n"},
      {"\"top\"", "\"top\"\n"},
      {"42", "42\n"},
      // HTML-sensitive characters and line separators are escaped, in keys too.
      {R"({"<k>":"a<b>&c"})", "{\n\t\"\\u003ck\\u003e\": \"a\\u003cb\\u003e\\u0026c\"\n}\n"},
      {"\"\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xa7|\xe2\x82\xac\"", "\"\\u2028|\\u2029|\xe2\x80\xa7|\xe2\x82\xac\"\n"},
      // Existing escapes pass through unchanged.
      {R"(["\u003c\n\"\\\/\u00e9\uD83D\uDE00"])", "[\n\t\"\\u003c\\n\\\"\\\\\\/\\u00e9\\uD83D\\uDE00\"\n]\n"},
      // Structure characters inside strings are content.
      {R"({"a,b":"{[:]}"})", "{\n\t\"a,b\": \"{[:]}\"\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s;
    kelvane::StringOutput out(s);
    auto r = ReindentJson(c.in, out);
    // ASSERT leaves the whole test at the first failing row, so later rows aren't reported until
    // that one passes.
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(s, c.out);
  }
}

// Pins the exact error text, which separates input that stops too early from input with a wrong
// character. For example, "tru" could still become true and reports the end of input, while "nul1"
// names the 1 that should have been an l.
TEST(ReindentJson, RejectsInvalidInput) {
  struct Case {
    std::string in;
    const char* error;
  };
  // "01" shows how numbers are scanned: the 0 is already a complete number, so the 1 is reported
  // as following the top-level value and not as a bad digit.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"[1", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"{\"a\"}", "invalid character '}' after object key"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[1}", "invalid character '}' after array element"},
      {"{\"a\":1]", "invalid character ']' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"1 2", "invalid character '2' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {std::string("\"a\x01\""), "invalid character '\\x01' in string literal"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string s;
    kelvane::StringOutput out(s);
    auto r = ReindentJson(c.in, out);
    // Has to be an ASSERT because the next line reads the error. The string isn't compared, so
    // this table promises nothing about output written before the error was found.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
  }
}

// Fails every write with one recognisable error.
class FailingOutput final : public kelvane::OutputStream {
 public:
  // A static constant, so a test can compare the returned error with the same sentinel that Write
  // wraps.
  static inline const kelvane::Sentinel kBroken{"broken pipe"};
  kelvane::Result<> Write(std::string_view) override { return kelvane::Fail(kelvane::Error(kBroken)); }
};

TEST(WriteJsonOutputForm, StatusLayoutAndEscapes) {
  google::rpc::Status status;
  status.set_code(3);
  // The space after \xa8 also ends the hex escape; a hex digit placed directly behind it would be
  // read as part of the escape.
  status.set_message("bad <input> & more \xe2\x80\xa8 end");
  EXPECT_EQ(Print(status),
            "{\n\t\"code\": 3,\n\t\"message\": \"bad \\u003cinput\\u003e \\u0026 more \\u2028 end\"\n}\n");
}

TEST(WriteJsonOutputForm, MapKeysSortedAlsoInsideAnyPayloads) {
  google::rpc::ErrorInfo info;
  info.set_reason("R");
  // Inserted out of order on purpose. Protobuf maps have no defined iteration order, so sorted
  // output has to come from the writer.
  for (const char* k : {"zulu", "mike", "alpha", "kilo", "bravo", "yankee"}) (*info.mutable_metadata())[k] = k;
  google::rpc::BadRequest bad;
  // Only field names change to their JSON form. This is a string value, so base_url keeps its
  // underscore in the expected output while the key around it becomes fieldViolations.
  bad.add_field_violations()->set_field("form.base_url");
  google::rpc::Status status;
  status.set_code(5);
  // PackFrom stores serialized bytes and a type URL, so the metadata is no longer reachable as a
  // map field of the status.
  status.add_details()->PackFrom(info);
  status.add_details()->PackFrom(bad);

  EXPECT_EQ(Print(status),
            "{\n\t\"code\": 5,\n\t\"details\": [\n"
            "\t\t{\n\t\t\t\"@type\": \"type.googleapis.com/google.rpc.ErrorInfo\",\n\t\t\t\"reason\": \"R\",\n"
            "\t\t\t\"metadata\": {\n\t\t\t\t\"alpha\": \"alpha\",\n\t\t\t\t\"bravo\": \"bravo\",\n"
            "\t\t\t\t\"kilo\": \"kilo\",\n\t\t\t\t\"mike\": \"mike\",\n\t\t\t\t\"yankee\": \"yankee\",\n"
            "\t\t\t\t\"zulu\": \"zulu\"\n\t\t\t}\n\t\t},\n"
            "\t\t{\n\t\t\t\"@type\": \"type.googleapis.com/google.rpc.BadRequest\",\n"
            "\t\t\t\"fieldViolations\": [\n\t\t\t\t{\n\t\t\t\t\t\"field\": \"form.base_url\"\n\t\t\t\t}\n\t\t\t]\n"
            "\t\t}\n\t]\n}\n");
  // The caller's message is left as it was.
  google::rpc::ErrorInfo back;
  ASSERT_TRUE(status.details(0).UnpackTo(&back));
  EXPECT_EQ(back.metadata().size(), 6u);
}

TEST(WriteJsonOutputForm, MapKeysSortedInMessages) {
  v1::Document_Process_Response r;
  auto* svc = r.add_services();
  // "ab" covers a key that is a prefix of another: the expected order is a, ab, b, c. The shared
  // value shows that map values are escaped too.
  for (const char* k : {"b", "c", "a", "ab"}) (*svc->mutable_metadata())[k] = "<v>";
  EXPECT_EQ(Print(r),
            "{\n\t\"services\": [\n\t\t{\n\t\t\t\"metadata\": {\n"
            "\t\t\t\t\"a\": \"\\u003cv\\u003e\",\n\t\t\t\t\"ab\": \"\\u003cv\\u003e\",\n"
            "\t\t\t\t\"b\": \"\\u003cv\\u003e\",\n\t\t\t\t\"c\": \"\\u003cv\\u003e\"\n\t\t\t}\n\t\t}\n\t]\n}\n");
}

TEST(WriteJsonOutputForm, MarshalFailureWritesNothing) {
  google::rpc::Status status;
  auto* any = status.add_details();
  // No such type is linked into the test. Protobuf needs the descriptor to print an Any as JSON,
  // so conversion fails.
  any->set_type_url("type.googleapis.com/foo.Bar");
  any->set_value("\x08\x01");
  std::string s;
  kelvane::StringOutput out(s);
  auto r = WriteJsonOutputForm(out, status);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "marshal: Invalid type URL, unknown type: foo.Bar");
  // The output must still be empty after a failed conversion, so a caller never sees half a
  // document.
  EXPECT_EQ(s, "");
}

TEST(WriteJsonOutputForm, WriteErrorIsReturnedUnchanged) {
  google::rpc::Status status;
  status.set_code(1);
  FailingOutput out;
  auto r = WriteJsonOutputForm(out, status);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().IsExactly(FailingOutput::kBroken));
}

TEST(WriteJsonOutputForm, InvalidUtf8IsDroppedSilently) {
  v1::Shared::MessageInfo info;
  // The literal is split because \xffb would be read as one hex escape.
  info.set_description("a\xff" "b");
  // Capture must start before Print, since protobuf may log invalid UTF-8 to stderr;
  // GetCapturedStderr then ends the capture.
  testing::internal::CaptureStderr();
  const std::string json = Print(info);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Only the text up to the a is fixed; what takes the place of the bad byte is left open.
  EXPECT_THAT(json, testing::StartsWith("{\n\t\"description\": \"a"));
}

TEST(WriteJsonOutputForm, LargeOutputIsWrittenInChunks) {
  v1::Document_Validate_Response r;
  for (int i = 0; i < 5000; ++i) r.add_data()->mutable_info()->set_description("message <" + std::to_string(i) + ">");
  std::string s;
  kelvane::StringOutput out(s);
  ASSERT_TRUE(WriteJsonOutputForm(out, r));
  // The last index is 4999. Four tabs match the nesting: outer object, data array, element, info.
  EXPECT_THAT(s, testing::HasSubstr("\t\t\t\t\"description\": \"message \\u003c4999\\u003e\"\n"));
  EXPECT_TRUE(s.ends_with("\n\t]\n}\n"));
}

// Segments such as source, the second scope, term and tag vanish from the result, as oneof names
// have no place in protobuf JSON. So "form.source" gives just "form".
TEST(ConvertPathFromTextToJSON, TextNamesBecomeJsonNames) {
  struct Case {
    const google::protobuf::Descriptor* message;
    const char* path;
    const char* json;
  };
  const auto* request = v1::Document_Process_Request::descriptor();
  const auto* response = v1::Document_Process_Response::descriptor();
  const Case cases[] = {
      {request, "form", "form"},
      {request, "form.base_url", "form.baseUrl"},
      {request, "form.source", "form"},
      {request, "form.source.source_file", "form.sourceFile"},
      {request, "form.source_ref", "form.sourceRef"},
      {response, "dataset.graphs.statements.source_offsets.o", "dataset.graphs.statements.sourceOffsets.o"},
      {response, "dataset.graphs.resource_messages.info.links.url", "dataset.graphs.resourceMessages.info.links.url"},
      {response, "services.metadata.key", "services.metadata.key"},
      {v1::Document_Validate_Response::descriptor(), "data.scope.scope.graph_statement.o.term.literal.tag.language_tag",
       "data.scope.graphStatement.o.literal.languageTag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ConvertPathFromTextToJSON(c.message, c.path), c.json);
  }
}

// EXPECT_DEATH runs the call in a child process and matches a regular expression against its
// stderr, hence the escaped brackets and dots.
TEST(ConvertPathFromTextToJSONDeathTest, UnknownSegmentAborts) {
  const auto* request = v1::Document_Process_Request::descriptor();
  // JSON names aren't accepted as input. The error names Form, the message reached after the first
  // segment, not the one the path started from.
  EXPECT_DEATH(ConvertPathFromTextToJSON(request, "form.baseUrl"),
               "field\\[=baseUrl\\] not found in message\\[=kelvane\\.api\\.v1\\.Document_Process_Request\\.Form\\]");
  // An empty path counts as one empty segment, so it aborts too.
  EXPECT_DEATH(ConvertPathFromTextToJSON(request, ""),
               "field\\[=\\] not found in message\\[=kelvane\\.api\\.v1\\.Document_Process_Request\\]");
}

}  // namespace
