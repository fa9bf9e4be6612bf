// kelvane export / convert end to end.
#include "e2e.h"

namespace kelvane::e2e_test {
namespace {

class ExportTest : public E2ETest {};

TEST_F(ExportTest, SendsTheFormatAndCopiesTheAnswer) {
  const std::string turtle = "<a> <b> \"c\" .\n\x00\xff binary tail";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<Part> want;
  };
  // An omitted --out-type and an empty one must both reach the service as jsonld, and convert must
  // upload the same fields as export. The order inside want matters, because Parts() keeps the
  // order of the recorded parts.
  const std::vector<Case> cases = {
      {"default format", {"export"}, {{"sourceFile", "stdin", "doc"}, {"format", "-", "jsonld"}}},
      {"empty format", {"export", "--out-type="}, {{"sourceFile", "stdin", "doc"}, {"format", "-", "jsonld"}}},
      {"alias", {"convert", "--out-type", "turtle"}, {{"sourceFile", "stdin", "doc"}, {"format", "-", "turtle"}}},
      {"all fields",
       {"export", "--in-base", "https://b.test/", "--out-type", "nquads", "--canonicalize"},
       {{"sourceFile", "stdin", "doc"}, {"baseUrl", "-", "https://b.test/"}, {"format", "-", "nquads"},
        {"canonicalize", "-", "true"}}},
  };
  // The answer's content type is never consulted.
  server_.Handle("POST", "/v1/document.export", TestResponse::Make(200, "text/x-anything", turtle));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = Run(c.args, {.stdin_data = "doc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, turtle);
    EXPECT_EQ(server_.LastRequest().target, "/v1/document.export");
    EXPECT_EQ(Parts(server_.LastRequest()), c.want);
  }
}

TEST_F(ExportTest, StreamsALargeAnswerToAFile) {
  std::string big;
  // Adds up to 3,888,890 bytes. Numbering the lines makes a lost, repeated or misplaced piece show
  // in the comparison.
  for (int i = 0; i < 200000; ++i) big += "<s" + std::to_string(i) + "> <p> <o> .\n";
  TestResponse resp = TestResponse::Make(200, "application/n-triples", big);
  // With chunked coding the client learns the end of the body from the last chunk, not from an
  // announced length.
  resp.chunked = true;
  server_.Handle("POST", "/v1/document.export", resp);
  RunResult r = Run({"export", "-o", "out.nt"}, {.stdin_data = "doc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("out.nt"), big);
}

TEST_F(ExportTest, EmptyAnswerAndErrors) {
  // A success without a body must still create the output file, empty.
  server_.Handle("POST", "/v1/document.export", TestResponse::Make(204, "", ""));
  RunResult r = Run({"export", "-o", "empty.jsonld"}, {.stdin_data = "doc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(Path("empty.jsonld")));
  EXPECT_EQ(ReadFile("empty.jsonld"), "");

  // The earlier content shows that a refused export leaves an existing output file as it was.
  WriteFile("keep.jsonld", "previous");
  server_.Handle("POST", "/v1/document.export",
                 TestResponse::Make(422, "application/json", R"({"code":3,"message":"unknown format"})"));
  r = Run({"export", "-o", "keep.jsonld", "--out-type", "rdfxml"}, {.stdin_data = "doc"});
  EXPECT_EQ(r.status, 1);
  // The server's JSON is printed again with tab indentation, followed by a fixed closing line, all
  // on standard error.
  EXPECT_EQ(r.err,
            "{\n\t\"code\": 3,\n\t\"message\": \"unknown format\"\n}\nrequest failed with an error from the server\n");
  EXPECT_EQ(ReadFile("keep.jsonld"), "previous");
}

}  // namespace
}  // namespace kelvane::e2e_test
