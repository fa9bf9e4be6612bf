#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "fake_response.h"
#include "google/rpc/status.pb.h"
#include "kelvane/api/v1/document_process.pb.h"
#include "kelvane/api/v1/document_validate.pb.h"

namespace kelvane::app {
namespace {

using kelvane::app_test::FakeResponse;

class ResponseTest : public ::testing::Test {
 protected:
  std::string out_, err_;
  StringOutput out_stream_{out_}, err_stream_{err_};
  App app_{"1.2.3", out_stream_, err_stream_};
  net::Request request_{.url = "https://api.test/v1/things/"};
};

TEST_F(ResponseTest, ErrorResponses) {
  const std::string html = "<html>" + std::string(294, 'x');
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string want_error;
    std::string want_stderr;
  };
  const std::vector<Case> cases = {
      {"status json", 400, R"({"code":3,"message":"bad <input>"})", "request failed with an error from the server",
       "{\n\t\"code\": 3,\n\t\"message\": \"bad \\u003cinput\\u003e\"\n}\n"},
      {"empty body", 502, "", "unexpected response [status=502]: ", ""},
      {"html page shows 256 bytes", 500, html,
       "unexpected response [status=500]: "
       "PGh0bWw+eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eH"
       "h4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"
       "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eH"
       "h4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA==",
       ""},
      {"unknown detail type", 400,
       R"({"code":3,"details":[{"@type":"type.googleapis.com/unknown.Thing","a":1}]})",
       "unexpected response [status=400]: eyJjb2RlIjozLCJkZXRhaWxzIjpbeyJAdHlwZSI6InR5cGUuZ29vZ2xlYXBpcy5jb20vdW5rbm93bi5UaGluZyIsImEiOjF9XX0=",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    err_.clear();
    FakeResponse resp(c.status, c.body, "text/html");
    Error e = app_.HandleErrorResponse(request_, resp);
    EXPECT_EQ(e.message(), c.want_error);
    EXPECT_EQ(err_, c.want_stderr);
    EXPECT_TRUE(resp.closed);
  }
}

TEST_F(ResponseTest, ErrorDetailsOfKnownTypesArePrinted) {
  FakeResponse resp(
      403,
      R"({"code":7,"message":"no","details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"R","metadata":{"b":"2","a":"1"}}]})");
  EXPECT_EQ(app_.HandleErrorResponse(request_, resp).message(), "request failed with an error from the server");
  EXPECT_EQ(err_,
            "{\n\t\"code\": 7,\n\t\"message\": \"no\",\n\t\"details\": [\n\t\t{\n"
            "\t\t\t\"@type\": \"type.googleapis.com/google.rpc.ErrorInfo\",\n\t\t\t\"reason\": \"R\",\n"
            "\t\t\t\"metadata\": {\n\t\t\t\t\"a\": \"1\",\n\t\t\t\t\"b\": \"2\"\n\t\t\t}\n\t\t}\n\t]\n}\n");
}

TEST_F(ResponseTest, DecodeByContentType) {
  api::v1::Document_Process_Response wire_msg;
  wire_msg.mutable_source()->set_content_type("text/html");
  std::string wire = wire_msg.SerializeAsString();
  wire += std::string("\xa0\x06\x01", 3);  // field 100, varint 1: not in the schema
  struct Case {
    std::string name, content_type, body, want_error, want_content_type;
  };
  const std::vector<Case> cases = {
      {"json", "application/json", R"({"source":{"contentType":"a"}})", "", "a"},
      {"json schema names", "application/json", R"({"source":{"content_type":"b"}})", "", "b"},
      {"json unknown field", "application/json", R"({"nope":1})", "failed to parse response: ", ""},
      {"json with charset", "application/json; charset=utf-8", "{}",
       "unexpected content type: application/json; charset=utf-8", ""},
      {"no content type", "", "{}", "unexpected content type: ", ""},
      {"wire keeps unknown fields", "application/protobuf", wire, "", "text/html"},
      {"wire garbage", "application/protobuf", "\xff\xff\xff", "failed to parse response: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeResponse resp(200, c.body, c.content_type);
    api::v1::Document_Process_Response msg;
    auto r = app_.DecodeResponseMessage(Context{}, resp, msg);
    EXPECT_TRUE(resp.closed);
    if (!c.want_error.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().message().starts_with(c.want_error)) << r.error().message();
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(msg.source().content_type(), c.want_content_type);
    if (c.name == "wire keeps unknown fields") {
      EXPECT_EQ(msg.SerializeAsString(), wire);
    }
  }
}

// A small error body nested far past the decoder's depth limit (an Any of a Value holding
// lists in lists) is refused at once and shown in its Base64 form, not decoded for minutes.
TEST_F(ResponseTest, DeeplyNestedErrorBodyFallsBackQuickly) {
  const int depth = 100000;
  const std::string body = R"({"code":13,"details":[{"@type":"type.googleapis.com/google.protobuf.Value","value":)" +
                           std::string(depth, '[') + std::string(depth, ']') + "}]}";
  FakeResponse resp(500, body, "application/json");
  const Error e = app_.HandleErrorResponse(request_, resp);
  EXPECT_TRUE(e.message().starts_with("unexpected response [status=500]: eyJjb2RlIjoxMywiZGV0YWlscyI6W3siQHR5cGUi"))
      << e.message();
  EXPECT_EQ(err_, "");
}

// What the JSON mapping refuses, in an answer of either kind: a success answer fails to
// decode, an error answer takes the Base64 fallback.
TEST_F(ResponseTest, AnswersTheMappingRefuses) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"object for a repeated field", R"({"data":{"info":{}}})",
       "failed to parse response: (data): invalid value {...} for type "
       "type.googleapis.com/kelvane.api.v1.Document_Validate_Response.Message: a repeated field takes a list"},
      {"null in a list", R"({"data":[null]})",
       "failed to parse response: (data[0]): invalid value null for type "
       "type.googleapis.com/kelvane.api.v1.Document_Validate_Response.Message: a list holds no null"},
      {"duplicate key", R"({"data":[{"info":{"kind":"a","kind":"b"}}]})",
       "failed to parse response: (data[0].info) kind: field given more than once."},
      {"enum number in a string", R"({"data":[{"info":{"severity":"4"}}]})",
       "failed to parse response: (data[0].info.severity): invalid value \"4\" for type "
       "type.googleapis.com/kelvane.api.v1.Shared.MessageInfo.SeverityEnum.Value"},
      {"nesting past the limit",
       R"({"data":[{"info":{"links":[)" + std::string(200, '[') + std::string(200, ']') + "]}}]}",
       "failed to parse response: (data[0].info.links[0]): invalid value [...] for type "
       "type.googleapis.com/kelvane.api.v1.Shared.MessageInfo.Link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeResponse ok(200, c.body, "application/json");
    api::v1::Document_Validate_Response msg;
    auto r = app_.DecodeResponseMessage(Context{}, ok, msg);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.error);

    err_.clear();
    FakeResponse failed(400, R"({"code":3,"details":[{"@type":"type.googleapis.com/kelvane.api.v1.Document_Validate_Response",)" +
                                 c.body.substr(1) + "]}",
                        "application/json");
    EXPECT_TRUE(app_.HandleErrorResponse(request_, failed).message().starts_with("unexpected response [status=400]: "));
    EXPECT_EQ(err_, "");
  }
}

TEST_F(ResponseTest, NestingWithinTheLimitIsDecoded) {
  // 33 levels of Struct in an error detail (three messages each: Struct, entry, Value) stay
  // within the limit of 100 nested messages.
  std::string value;
  for (int i = 0; i < 32; ++i) value += R"({"a":)";
  value += "{}";
  for (int i = 0; i < 32; ++i) value += "}";
  FakeResponse resp(500, R"({"code":13,"details":[{"@type":"type.googleapis.com/google.protobuf.Struct","value":)" + value + "}]}",
                    "application/json");
  EXPECT_EQ(app_.HandleErrorResponse(request_, resp).message(), "request failed with an error from the server");
  EXPECT_TRUE(err_.starts_with("{\n\t\"code\": 13,")) << err_;
}

TEST_F(ResponseTest, CreatedNoteFollowsTheJSON) {
  FakeResponse resp(201, R"({"data":[]})", "application/json");
  resp.headers.Set("Content-Location", "../created/1");
  api::v1::Document_Validate_Response msg;
  ASSERT_TRUE(app_.HandleRequestResponse(Context{}, request_, resp, msg).has_value());
  EXPECT_EQ(out_, "{}\n");
  EXPECT_EQ(err_, "ok: resource: https://api.test/v1/created/1 (created)\n");

  // A server URL with a password lends it to a relative location; the note hides it.
  out_.clear();
  err_.clear();
  net::Request with_password{.url = "https://user:secret@api.test/v1/x"};
  FakeResponse again(201, R"({"data":[]})", "application/json");
  again.headers.Set("Content-Location", "/created/2");
  ASSERT_TRUE(app_.HandleRequestResponse(Context{}, with_password, again, msg).has_value());
  EXPECT_EQ(err_, "ok: resource: https://user:xxxxx@api.test/created/2 (created)\n");
}

TEST_F(ResponseTest, DecodeFailureWritesNothing) {
  FakeResponse resp(201, "{", "application/json");
  resp.headers.Set("Content-Location", "/x");
  api::v1::Document_Validate_Response msg;
  auto r = app_.HandleRequestResponse(Context{}, request_, resp, msg);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("decode response: failed to parse response: "));
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "");
}

class FixedValidator final : public Validator {
 public:
  explicit FixedValidator(ValidationOutcome o) : outcome_(std::move(o)) {}
  ValidationOutcome Validate(const google::protobuf::Message&) override { return outcome_; }

 private:
  ValidationOutcome outcome_;
};

TEST(MessageValidationTest, ViolationsArePrintedWithJSONPaths) {
  std::string out, err;
  StringOutput o(out), e(err);
  App app("1", o, e,
          std::make_shared<FixedValidator>(std::vector<Violation>{{{"form", "base_url"}, "must be a URL"},
                                                                  {{"form", "source", "source_ref"}, "too long"}}));
  api::v1::Document_Process_Request msg;
  auto r = app.HandleMessageValidation(msg);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "failed to validate message");
  EXPECT_EQ(err, "Error: field[=form.baseUrl]: must be a URL\nError: field[=form.sourceRef]: too long\n");
}

TEST(MessageValidationTest, OtherFailuresAndSuccess) {
  std::string out, err;
  StringOutput o(out), e(err);
  App failing("1", o, e, std::make_shared<FixedValidator>(Error("rule does not compile")));
  api::v1::Document_Process_Request msg;
  EXPECT_EQ(failing.HandleMessageValidation(msg).error().message(), "rule does not compile");
  App builtin("1", o, e);
  EXPECT_TRUE(builtin.HandleMessageValidation(msg).has_value());
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace kelvane::app
