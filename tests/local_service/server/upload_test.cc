// Upload bodies read in pieces: multipart forms cut anywhere, their malformed shapes, and
// gzip bodies against the upload limit and the ratio bound.
#include <gtest/gtest.h>
#include <zlib.h>

#include "server/multipart.h"
#include "server/upload_reader.h"
#include "testutil/gzip.h"

namespace kelvane::server {
namespace {

// Cuts request bodies into fixed-size pieces, pushes them through UploadReader and compares the
// finished parts or the error with what is expected. The tests go through ReadInPieces, which
// returns the first refusal from Feed and calls Finish only once the whole body is in. The same
// form is read plain and gzipped, so both paths must yield the same part content. The boundary and
// Content-Encoding header parsers are checked directly beside them.
std::string GzipBest(std::string_view bytes) { return testutil::Gzip(bytes, Z_BEST_COMPRESSION); }

// The second part's content holds two near-delimiters: "--xyz" after a quote mark instead of a
// line break, and a line break followed by only "--xy". Neither may end the part.
const std::string kForm =
    "preamble\r\n"
    "--xyz\r\nContent-Disposition: form-data; name=\"format\"\r\n\r\nturtle\r\n"
    "--xyz\r\nContent-Disposition: form-data; name=\"sourceFile\"; filename=\"a \\\"b\\\".nt\"\r\n"
    "Content-Type: application/n-triples\r\n\r\n<a:b> <a:c> \"--xyz\r\n--xy\" .\r\n"
    "--xyz--\r\nepilogue";

// `piece` must be above zero or the loop never advances. The last slice may be shorter, since
// substr stops at the end of the body.
std::expected<UploadBody, ServiceError> ReadInPieces(std::string_view body, size_t piece,
                                                    BodyCoding coding = BodyCoding::kIdentity, size_t limit = 1 << 20) {
  UploadReader reader("multipart/form-data; boundary=\"xyz\"", coding, limit, body.size());
  for (size_t at = 0; at < body.size(); at += piece)
    if (auto r = reader.Feed(body.substr(at, piece)); !r) return std::unexpected(r.error());
  return reader.Finish();
}

TEST(UploadReaderTest, PartsDoNotDependOnWhereTheBodyWasCut) {
  // Size 1 puts a cut between each pair of neighbouring bytes; 5 is the length of "--xyz" and 7
  // that of the delimiter with its leading line break.
  for (size_t piece : {kForm.size(), size_t{1}, size_t{2}, size_t{5}, size_t{7}, size_t{64}}) {
    SCOPED_TRACE(piece);
    auto body = ReadInPieces(kForm, piece);
    ASSERT_TRUE(body.has_value()) << body.error().message;
    const auto& parts = *body->parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "format");
    EXPECT_EQ(parts[0].content, "turtle");
    EXPECT_EQ(parts[1].name, "sourceFile");
    EXPECT_EQ(parts[1].filename, "a \"b\".nt");
    EXPECT_EQ(parts[1].content_type, "application/n-triples");
    EXPECT_EQ(parts[1].content, "<a:b> <a:c> \"--xyz\r\n--xy\" .");
  }
}

TEST(UploadReaderTest, MalformedBodies) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no closing delimiter", "--xyz\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx"},
      {"a part without a disposition", "--xyz\r\nContent-Type: text/plain\r\n\r\nx\r\n--xyz--"},
      {"a disposition other than form-data", "--xyz\r\nContent-Disposition: attachment; name=a\r\n\r\nx\r\n--xyz--"},
      {"a part without a name", "--xyz\r\nContent-Disposition: form-data\r\n\r\nx\r\n--xyz--"},
      {"text after a delimiter", "--xyz junk\r\nContent-Disposition: form-data; name=a\r\n\r\nx\r\n--xyz--"},
      {"headers that never end", "--xyz\r\nContent-Disposition: form-data; name=a\r\n" + std::string(20000, 'h')},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    auto r = ReadInPieces(body, 3);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().http_status, 400);
  }
  EXPECT_EQ(MultipartBoundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(MultipartBoundary("text/plain; boundary=x"), std::nullopt);
  // Type and parameter names match in either case, and the semicolon inside the quotes belongs to
  // the boundary.
  EXPECT_EQ(MultipartBoundary("Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a;b\""), "a;b");
}

TEST(UploadReaderTest, GzipIsCountedAsDecoded) {
  auto small = ReadInPieces(GzipBest(kForm), 3, BodyCoding::kGzip);
  ASSERT_TRUE(small.has_value()) << small.error().message;
  EXPECT_EQ((*small->parts)[1].content, "<a:b> <a:c> \"--xyz\r\n--xy\" .");

  std::string part = "--xyz\r\nContent-Disposition: form-data; name=a\r\n\r\n";
  std::string spaces = part + std::string(3 << 20, ' ') + "\r\n--xyz--";
  std::string digits = part;  // inflates about twofold
  // The top four bits of x pick a hex digit: x = 1 gives '0', the next x, 1103527590, gives '4'.
  // Unsigned wraparound and the fixed start make the text the same on each run.
  for (uint32_t x = 1; digits.size() < (3u << 20); x = x * 1103515245 + 12345) digits += "0123456789abcdef"[x >> 28];
  digits += "\r\n--xyz--";
  struct Case {
    std::string name, body;
    size_t limit;
    std::string message;
  };
  // The digits pack to about 1.5 MiB, under the 2 MiB limit, so only their 3 MiB decoded size can
  // exceed it. The spaces decode to far less than 64 MiB, which leaves the ratio as the reason.
  const std::vector<Case> cases = {
      {"past the limit", GzipBest(digits), 2 << 20, "the upload is larger than this service accepts"},
      {"past the ratio", GzipBest(spaces), 64 << 20, "the gzip body inflates more than this service accepts"},
      {"cut short", GzipBest(kForm).substr(0, 20), 1 << 20, "the gzip body ended before its end"},
      {"not gzip", kForm, 1 << 20, "the gzip body could not be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadInPieces(c.body, 4096, BodyCoding::kGzip, c.limit);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(ParseContentEncoding("gzip"), BodyCoding::kGzip);
  EXPECT_EQ(ParseContentEncoding("identity, x-gzip"), BodyCoding::kGzip);
  EXPECT_EQ(ParseContentEncoding("gzip, gzip"), std::nullopt);
  EXPECT_EQ(ParseContentEncoding("br"), std::nullopt);
}

}  // namespace
}  // namespace kelvane::server
