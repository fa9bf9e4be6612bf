/*
 * Runs ParseMediaType over a table of Content-Type and Content-Disposition values. Each row gives
 * either the expected lower-case value with its parameters or, through an empty value, an expected
 * failure.
 */
#include <gtest/gtest.h>

#include "rdfio/media_type.h"

namespace kelvane::rdfio {
namespace {

struct Case {
  std::string text;
  std::string value;  // empty: the parse fails
  std::map<std::string, std::string> parameters;
};
void PrintTo(const Case& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class MediaTypeParse : public ::testing::TestWithParam<Case> {};

TEST_P(MediaTypeParse, ParsesOrFails) {
  const Case& c = GetParam();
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
// Names are lowered but parameter values keep their case. A backslash escapes a quote, yet stays
// as it is in "C:\dir\f.txt". The starred form wins over a plain filename. Numbered pieces are
// joined in order, and just the first carries the charset: "%C3%A9", "%20x" and ".txt" become "é
// x.txt". An undecodable starred value drops that parameter alone, while a duplicate, a missing
// name or value, or an open quote fails the whole parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeParse,
    ::testing::Values(
        Case{"Text/HTML; Charset=UTF-8", "text/html", M{{"charset", "UTF-8"}}},
        Case{"application/octet-stream ; charset=binary;", "application/octet-stream", M{{"charset", "binary"}}},
        Case{"attachment; filename=\"data.jsonld\"", "attachment", M{{"filename", "data.jsonld"}}},
        Case{"attachment; filename=\"a \\\"q\\\" b.txt\"", "attachment", M{{"filename", "a \"q\" b.txt"}}},
        Case{"attachment; filename=\"C:\\dir\\f.txt\"", "attachment", M{{"filename", "C:\\dir\\f.txt"}}},
        Case{"attachment; filename*=UTF-8''%C3%A9t%C3%A9.jsonld", "attachment", M{{"filename", "\xC3\xA9t\xC3\xA9.jsonld"}}},
        Case{"attachment; filename=\"plain.txt\"; filename*=utf-8'en'better%20name.txt", "attachment",
             M{{"filename", "better name.txt"}}},
        Case{"attachment; filename*0=\"part\"; filename*1=\"s.txt\"", "attachment", M{{"filename", "parts.txt"}}},
        Case{"attachment; filename*0*=UTF-8''%C3%A9; filename*1*=%20x; filename*2=.txt", "attachment",
             M{{"filename", "\xC3\xA9 x.txt"}}},
        Case{"attachment; filename*=ISO-8859-1''x.txt", "attachment", M{}},  // unsupported charset: dropped
        Case{"attachment; filename*=UTF-8''%zz", "attachment", M{}},         // bad escape: dropped
        Case{"inline", "inline", M{}},
        Case{"attachment; filename=\"unterminated", "", M{}},
        Case{"attachment; filename=a; filename=b", "", M{}},
        Case{"attachment; =x", "", M{}},
        Case{"attachment; filename", "", M{}},
        Case{"", "", M{}},
        Case{"text/", "", M{}},
        Case{"text/html extra", "", M{}},
        Case{"/html", "", M{}},
        Case{"a\"b", "", M{}}));

}  // namespace
}  // namespace kelvane::rdfio
