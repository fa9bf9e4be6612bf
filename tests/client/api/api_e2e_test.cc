// kelvane api ... end to end: the built binary against the recording test service.
#include <string>
#include <vector>

#include "e2e/e2e.h"
#include "google/api/httpbody.pb.h"
#include "kelvane/api/client_v1/client_profile__resource.pb.h"
#include "kelvane/api/examples_v1/collection_example_snippet__resource.pb.h"

namespace kelvane::e2e_test {
namespace {

// Adds a catch-all answer to the shared fixture, so a test that cares about the request alone
// needs no handler of its own.
class ApiTest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    // Matches any method and path. Handlers that a test adds for a particular route win over it,
    // and "{}" decodes as an empty message for whichever response type the command expects.
    server_.Handle("*", "*", TestResponse::Make(200, "application/json", "{}"));
  }
};

TEST_F(ApiTest, SendsEachRouteBodilessWithItsPathAndQuery) {
  struct Case {
    // The words after "api". A name with a leading dot becomes a query parameter, one without it
    // fills a path key.
    std::vector<std::string> words;
    std::string method, target;
  };
  // Each target is compared exactly, which fixes the escaping. In a query a space becomes + and &
  // becomes %26; in a path value / becomes %2F, so it cannot open a new segment. A word splits at
  // its first =, so .filter=a=b has the value a=b, sent as a%3Db.
  const std::vector<Case> cases = {
      {{"v1", "document.process", ".form.sourceRef=a b&c"}, "POST", "/v1/document.process?form.sourceRef=a+b%26c"},
      {{"v1", "document.export", ".form.format=turtle", ".form.preferSimpleTypes=true"},
       "POST", "/v1/document.export?form.format=turtle&form.preferSimpleTypes=true"},
      // An empty query value is sent as one.
      {{"v1", "document.validate", ".form.baseUrl="}, "POST", "/v1/document.validate?form.baseUrl="},
      // The profile request has no fields: its words are ignored.
      {{"client_v1", "client.profile", "x", "y=1", "y=1"}, "GET", "/client.v1/profile"},
      {{"examples_v1", "collection.list"}, "GET", "/examples.v1/collection.list"},
      // Parameters stand in name order, not in the order given.
      {{"examples_v1", "collection.list", ".page.token=t/1", ".page.limit=5"},
       "GET", "/examples.v1/collection.list?page.limit=5&page.token=t%2F1"},
      {{"examples_v1", "collection/example.list", ".filter=a=b", ".expand=tags.collection,tags.filterProfile"},
       "GET", "/examples.v1/collection/example.list?expand=tags.collection%2Ctags.filterProfile&filter=a%3Db"},
      // Path keys in any order; each value stays one segment.
      {{"examples_v1", "collection/example/snippet", "snippet=y", "example=x", "collection=a/b"},
       "GET", "/examples.v1/collection=a%2Fb/example=x/snippet=y"},
      {{"examples_v1", "collection/example/snippet", "collection=é", "example=100%", "snippet={p2}", ".expand=tags"},
       "GET", "/examples.v1/collection=%C3%A9/example=100%25/snippet=%7Bp2%7D?expand=tags"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> args = {"api"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    // Drops the previous case's request, so that the count of one below belongs to this run.
    server_.ClearRequests();
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The empty message is still printed, as an object followed by a newline.
    EXPECT_EQ(r.out, "{}\n");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(server_.RequestCount(), 1u);
    const RecordedRequest req = server_.LastRequest();
    EXPECT_EQ(req.method, c.method);
    EXPECT_EQ(req.target, c.target);
    // The command asks for protobuf but also accepts the JSON sent here, since decoding goes by
    // the content type of the answer.
    EXPECT_EQ(req.HeaderValues("Accept"), std::vector<std::string>{"application/protobuf"});
    EXPECT_TRUE(req.Header("User-Agent").ends_with(" (cli)")) << req.Header("User-Agent");
    EXPECT_EQ(req.body, "");
  }
}

// Words are checked before anything is sent, so a bad one costs no request.
TEST_F(ApiTest, ArgumentErrorsSendNothing) {
  const std::string list = "collection.list", snippet = "collection/example/snippet";
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // Words are read from left to right and the first bad one is reported. The dot is part of the
  // name, so page.limit is unknown where .page.limit is a parameter, and an unknown name is
  // reported before its repetition. Missing path keys are looked for afterwards, in path order:
  // with just snippet given, collection is named. An empty value is refused for a path key, though
  // a query parameter may have one.
  const std::vector<Case> cases = {
      {{list, "page.limit=5"}, "arg[=page.limit]: unknown argument"},
      {{list, ".page.limit=1", ".page.limit=2"}, "arg[=.page.limit]: already specified"},
      {{list, "x=1", "x=1"}, "arg[=x]: unknown argument"},
      {{list, ".page.limit"}, "arg[=.page.limit]: value must be provided"},
      {{list, ".page.token", ".page.limit=5"}, "arg[=.page.token]: value must be provided"},
      // The first bad word wins over a missing path key.
      {{snippet, "collection"}, "arg[=collection]: value must be provided"},
      {{snippet, "collection="}, "arg[=collection]: value must not be empty"},
      {{snippet, "collection=a", "example=b", "snippet="}, "arg[=snippet]: value must not be empty"},
      {{snippet, "collection=a", "example=b"}, "arg[=snippet]: must be provided"},
      {{snippet, "snippet=c"}, "arg[=collection]: must be provided"},
      {{snippet, "collection=a", "collection=b"}, "arg[=collection]: already specified"},
      {{snippet, "collection=a", "example=b", "snippet=c", ".expand"}, "arg[=.expand]: value must be provided"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    std::vector<std::string> args = {"api", "examples_v1"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole of stderr is compared: one line, with no usage text after it.
    EXPECT_EQ(r.err, c.error + "\n");
  }
  RunResult r = Run({"api", "v1", "document.process", ".form.services=a", ".form.services=b"});
  EXPECT_EQ(r.err, "arg[=.form.services]: already specified\n");
  // Nothing clears the recorder in this test, so zero covers the cases in the loop as well as the
  // last run.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// Takes one command through protobuf and JSON answers and compares the printed text byte for byte,
// including tabs and key order.
TEST_F(ApiTest, DecodesAndPrintsTheAnswer) {
  kelvane::api::examples_v1::CollectionExampleSnippet_Resource snippet;
  snippet.set_type("snippet");
  snippet.mutable_data()->set_name("<b>");
  snippet.mutable_data()->mutable_document()->set_body_bytes("hi");
  server_.Handle("GET", "/examples.v1/collection=c/example=e/snippet=s",
                 TestResponse::Make(200, "application/protobuf", snippet.SerializeAsString()));
  RunResult r = Run({"api", "examples_v1", "collection/example/snippet", "collection=c", "example=e", "snippet=s"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Names are printed in their JSON form, body_bytes as bodyBytes, bytes as base64, "hi" as aGk=,
  // and fields that were not set are left out.
  EXPECT_EQ(r.out,
            "{\n\t\"type\": \"snippet\",\n\t\"data\": {\n\t\t\"name\": \"\\u003cb\\u003e\",\n\t\t\"document\": {\n"
            "\t\t\t\"bodyBytes\": \"aGk=\"\n\t\t}\n\t}\n}\n");

  // An HttpBody gets no special treatment: its data is printed as base64 inside the message, not
  // written out as Turtle.
  google::api::HttpBody body;
  body.set_content_type("text/turtle");
  body.set_data("<a> <b> <c> .\n");
  server_.Handle("POST", "/v1/document.export", TestResponse::Make(200, "application/protobuf", body.SerializeAsString()));
  r = Run({"api", "v1", "document.export"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n\t\"contentType\": \"text/turtle\",\n\t\"data\": \"PGE+IDxiPiA8Yz4gLgo=\"\n}\n");

  server_.Handle("GET", "/client.v1/profile",
                 TestResponse::Make(200, "application/json", R"({"data":{"principal":{"none":false}}})"));
  r = Run({"api", "client_v1", "client.profile"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A value given as false is kept in the output, unlike a field that is not set.
  EXPECT_EQ(r.out, "{\n\t\"data\": {\n\t\t\"principal\": {\n\t\t\t\"none\": false\n\t\t}\n\t}\n}\n");

  // A field the answer's message does not declare fails a JSON decode.
  server_.Handle("GET", "/client.v1/profile", TestResponse::Make(200, "application/json", R"({"nope":1})"));
  r = Run({"api", "client_v1", "client.profile"});
  EXPECT_EQ(r.status, 1);
  // Decoding fails before printing starts, so no partial object reaches stdout.
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("decode response: failed to parse response: ")) << r.err;
}

TEST_F(ApiTest, CreatedAndErrorAnswers) {
  // A relative location is resolved against the request's URL.
  TestResponse created = TestResponse::Make(201, "application/json", R"({"type":"profile"})");
  // Resolving replaces the last segment of /client.v1/profile, which gives /client.v1/profiles/p1.
  created.headers.emplace_back("Content-Location", "profiles/p1");
  server_.Handle("GET", "/client.v1/profile", created);
  RunResult r = Run({"api", "client_v1", "client.profile"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\n\t\"type\": \"profile\"\n}\n");
  // The note about the new resource goes to stderr, so stdout holds nothing but the JSON and can
  // be piped on.
  EXPECT_EQ(r.err, "ok: resource: " + server_.URL("/client.v1/profiles/p1") + " (created)\n");

  server_.Handle("GET", "/client.v1/profile",
                 TestResponse::Make(404, "application/json", R"({"code":5,"message":"no profile"})"));
  r = Run({"api", "client_v1", "client.profile"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // An error answer is formatted like a normal one but goes to stderr, followed by a summary line,
  // and the exit status is 1.
  EXPECT_EQ(r.err, "{\n\t\"code\": 5,\n\t\"message\": \"no profile\"\n}\nrequest failed with an error from the server\n");
}

TEST_F(ApiTest, GroupsPrintHelpAndTheTreeStaysHidden) {
  // The expected texts are prefixes of the output. Names are padded to the longest one plus a
  // space, which leaves trailing blanks where a command has no description. A word that names no
  // command prints the group's help and still exits with 0.
  const std::vector<std::pair<std::vector<std::string>, std::string>> groups = {
      {{"api"}, "Usage:\n  kelvane api [command]\n\nAvailable Commands:\n  client_v1   \n  examples_v1 \n  v1          \n"},
      {{"api", "nonsense"}, "Usage:\n  kelvane api [command]\n"},
      {{"api", "v1"},
       "Usage:\n  kelvane api v1 [command]\n\nAvailable Commands:\n  document.export   \n  document.process  \n"
       "  document.validate \n"},
      {{"api", "examples_v1", "nonsense", "more"}, "Usage:\n  kelvane api examples_v1 [command]\n"},
      {{"api", "examples_v1", "collection/example/snippet", "--help"},
       "Usage:\n  kelvane api examples_v1 collection/example/snippet collection=string example=string "
       "snippet=string [flags]\n"},
  };
  for (const auto& [args, help] : groups) {
    SCOPED_TRACE(::testing::PrintToString(args));
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(help)) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // The group works when named but is kept out of the root help and the shell completion, so both
  // outputs are searched for it.
  EXPECT_EQ(Run({"--help"}).out.find("\n  api "), std::string::npos);
  RunResult completion = Run({"__complete", ""});
  EXPECT_EQ(completion.out.find("api"), std::string::npos) << completion.out;
  // None of the runs above, help or completion, may contact the service.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace
}  // namespace kelvane::e2e_test
