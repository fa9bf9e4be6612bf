#include "net/multipart.h"

#include <gtest/gtest.h>

#include "net/http.h"
#include "testutil/http_test_server.h"

namespace kelvane::net {
namespace {

MultipartWriter Fixed() {
  auto w = MultipartWriter::WithBoundary("XYZ");
  EXPECT_TRUE(w);
  return std::move(*w);
}

TEST(MultipartTest, Layout) {
  MultipartWriter w = Fixed();
  ASSERT_TRUE(w.AddFile("sourceFile", "index.html", "<p>hi</p>"));
  ASSERT_TRUE(w.AddField("captureOffsets", "true"));
  ASSERT_TRUE(w.AddField("baseUrl", ""));
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(w.ContentType(), "multipart/form-data; boundary=XYZ");
  EXPECT_EQ(w.Contents(),
            "--XYZ\r\n"
            "Content-Disposition: form-data; name=\"sourceFile\"; filename=\"index.html\"\r\n"
            "Content-Type: application/octet-stream\r\n"
            "\r\n"
            "<p>hi</p>\r\n"
            "--XYZ\r\n"
            "Content-Disposition: form-data; name=\"captureOffsets\"\r\n"
            "\r\n"
            "true\r\n"
            "--XYZ\r\n"
            "Content-Disposition: form-data; name=\"baseUrl\"\r\n"
            "\r\n"
            "\r\n"
            "--XYZ--\r\n");
}

TEST(MultipartTest, EmptyBodyAndWritesAfterClose) {
  MultipartWriter w = Fixed();
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(w.Contents(), "--XYZ--\r\n");
  EXPECT_FALSE(w.AddField("late", "x"));
  EXPECT_FALSE(w.AddFile("late", "f", "x"));
}

TEST(MultipartTest, RandomBoundary) {
  MultipartWriter a, b;
  EXPECT_EQ(a.Boundary().size(), 60u);
  EXPECT_EQ(a.Boundary().find_first_not_of("0123456789abcdef"), std::string::npos) << a.Boundary();
  EXPECT_NE(a.Boundary(), b.Boundary());
  EXPECT_EQ(a.ContentType(), "multipart/form-data; boundary=" + a.Boundary());
}

TEST(MultipartTest, InvalidBoundaries) {
  EXPECT_FALSE(MultipartWriter::WithBoundary(""));
  EXPECT_FALSE(MultipartWriter::WithBoundary(std::string(71, 'a')));
  EXPECT_FALSE(MultipartWriter::WithBoundary("a\r\nb"));
  EXPECT_FALSE(MultipartWriter::WithBoundary("ends with space "));
}

struct NameCase {
  std::string in;
  std::string escaped;
  std::string parsed;  // what a standard parser reads back
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.in); }

class NameEscapingTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameEscapingTest, NamesStayInTheirHeader) {
  const NameCase& c = GetParam();
  EXPECT_EQ(EscapeQuotes(c.in), c.escaped);
  MultipartWriter w;
  ASSERT_TRUE(w.AddFile(c.in, c.in, "content"));
  ASSERT_TRUE(w.AddField(c.in, "value"));
  ASSERT_TRUE(w.Close());
  std::vector<testutil::MultipartPart> parts;
  ASSERT_EQ(testutil::ParseMultipart(w.ContentType(), w.Contents(), parts), "");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, c.parsed);
  EXPECT_EQ(parts[0].filename, c.parsed);
  EXPECT_EQ(parts[0].content_type, "application/octet-stream");
  EXPECT_EQ(parts[0].headers.size(), 2u);
  EXPECT_EQ(parts[0].content, "content");
  EXPECT_EQ(parts[1].name, c.parsed);
  EXPECT_EQ(parts[1].headers.size(), 1u);
  EXPECT_EQ(parts[1].content, "value");
}

INSTANTIATE_TEST_SUITE_P(
    Multipart, NameEscapingTest,
    ::testing::Values(NameCase{"plain.html", "plain.html", "plain.html"},
                      NameCase{"a\"b", "a\\\"b", "a\"b"}, NameCase{"a\\b", "a\\\\b", "a\\b"},
                      NameCase{"x\"; filename=\"evil", "x\\\"; filename=\\\"evil", "x\"; filename=\"evil"},
                      NameCase{"a\r\nContent-Type: text/html\r\n\r\nb", "a%0D%0AContent-Type: text/html%0D%0A%0D%0Ab",
                               "a%0D%0AContent-Type: text/html%0D%0A%0D%0Ab"},
                      NameCase{"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"}));

// An upload through the client arrives as the same parts, in the order written.
TEST(MultipartTest, UploadArrivesInOrder) {
  testutil::HttpTestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  server.Handle("POST", "/v1/document.process", testutil::TestResponse::Make(200, "application/json", "{}"));
  std::string document(3 << 20, '\0');
  for (size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 7);
  MultipartWriter w;
  ASSERT_TRUE(w.AddFile("sourceFile", "stdin", document));
  ASSERT_TRUE(w.AddField("captureOffsets", "true"));
  ASSERT_TRUE(w.AddField("baseUrl", "https://example.org/"));
  ASSERT_TRUE(w.Close());
  Request request;
  request.method = "POST";
  request.url = server.URL("/v1/document.process");
  request.headers.Set("Content-Type", w.ContentType());
  request.body = w.TakeBody();
  auto response = NewClient({})->Do(std::move(request));
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ((*response)->status, 200);
  auto got = server.LastRequest();
  EXPECT_EQ(got.multipart_error, "");
  ASSERT_EQ(got.parts.size(), 3u);
  EXPECT_EQ(got.parts[0].name, "sourceFile");
  EXPECT_EQ(got.parts[0].filename, "stdin");
  EXPECT_TRUE(got.parts[0].content == document);
  EXPECT_EQ(got.parts[1].name, "captureOffsets");
  EXPECT_EQ(got.parts[1].content, "true");
  EXPECT_FALSE(got.parts[1].has_filename);
  EXPECT_EQ(got.parts[2].name, "baseUrl");
  EXPECT_EQ(got.parts[2].content, "https://example.org/");
}

}  // namespace
}  // namespace kelvane::net
