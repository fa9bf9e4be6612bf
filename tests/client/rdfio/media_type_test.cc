/*
 * Feeds ParseMediaType a table of content type and content disposition texts and compares the
 * value and the parameter map. A case with an empty value expects the whole text to be rejected.
 */
#include <gtest/gtest.h>

#include "rdfio/media_type.h"

namespace kelvane::rdfio {
namespace {

struct MediaTypeCase {
  std::string text;
  std::string value;  // empty: the parse fails
  std::map<std::string, std::string> parameters;
};
// PrintToString quotes and escapes the text, so quotes and raw bytes stay readable in a failure
// message.
void PrintTo(const MediaTypeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class MediaTypeParse : public ::testing::TestWithParam<MediaTypeCase> {};

TEST_P(MediaTypeParse, ParsesOrFails) {
  const MediaTypeCase& c = GetParam();
  auto r = ParseMediaType(c.text);
  if (c.value.empty()) {
    EXPECT_FALSE(r) << c.text;
    return;
  }
  ASSERT_TRUE(r) << c.text << ": " << r.error().message();
  EXPECT_EQ(r->value, c.value);
  EXPECT_EQ(r->parameters, c.parameters);
}

using M = std::map<std::string, std::string>;
// The type and the parameter names come out in lower case, while parameter values keep theirs. A
// backslash escapes a quote but stays in "C:\dir\f.txt". The extended filename* wins over a plain
// filename, and numbered pieces are joined, with percent escapes decoded only in pieces marked by
// a final asterisk: "é", " x" and ".txt" give "é x.txt". An extended value that cannot be decoded
// loses just that parameter, whereas a syntax error or a repeated name fails the parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeParse,
    ::testing::Values(
        MediaTypeCase{"Text/HTML; Charset=UTF-8", "text/html", M{{"charset", "UTF-8"}}},
        MediaTypeCase{"application/octet-stream ; charset=binary;", "application/octet-stream", M{{"charset", "binary"}}},
        MediaTypeCase{"attachment; filename=\"data.jsonld\"", "attachment", M{{"filename", "data.jsonld"}}},
        MediaTypeCase{"attachment; filename=\"a \\\"q\\\" b.txt\"", "attachment", M{{"filename", "a \"q\" b.txt"}}},
        MediaTypeCase{"attachment; filename=\"C:\\dir\\f.txt\"", "attachment", M{{"filename", "C:\\dir\\f.txt"}}},
        MediaTypeCase{"attachment; filename*=UTF-8''%C3%A9t%C3%A9.jsonld", "attachment", M{{"filename", "\xC3\xA9t\xC3\xA9.jsonld"}}},
        MediaTypeCase{"attachment; filename=\"plain.txt\"; filename*=utf-8'en'better%20name.txt", "attachment",
             M{{"filename", "better name.txt"}}},
        MediaTypeCase{"attachment; filename*0=\"part\"; filename*1=\"s.txt\"", "attachment", M{{"filename", "parts.txt"}}},
        MediaTypeCase{"attachment; filename*0*=UTF-8''%C3%A9; filename*1*=%20x; filename*2=.txt", "attachment",
             M{{"filename", "\xC3\xA9 x.txt"}}},
        MediaTypeCase{"attachment; filename*=ISO-8859-1''x.txt", "attachment", M{}},  // unsupported charset: dropped
        MediaTypeCase{"attachment; filename*=UTF-8''%zz", "attachment", M{}},         // bad escape: dropped
        MediaTypeCase{"inline", "inline", M{}},
        MediaTypeCase{"attachment; filename=\"unterminated", "", M{}},
        MediaTypeCase{"attachment; filename=a; filename=b", "", M{}},
        MediaTypeCase{"attachment; =x", "", M{}},
        MediaTypeCase{"attachment; filename", "", M{}},
        MediaTypeCase{"", "", M{}},
        MediaTypeCase{"text/", "", M{}},
        MediaTypeCase{"text/html extra", "", M{}},
        MediaTypeCase{"/html", "", M{}},
        MediaTypeCase{"a\"b", "", M{}}));

}  // namespace
}  // namespace kelvane::rdfio
