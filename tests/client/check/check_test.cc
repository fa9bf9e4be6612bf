/*
 * Checks how report messages become findings and how names and sitemaps are read as inputs. A
 * finding is built from a text-format message and a SourceLines over the document: the offsets
 * give the region, and the line lookup gives its text and its columns in code points. SourceLines
 * is itself held against the report's own line splitting, so that both number lines alike. The
 * sitemap tests take XML strings to entries or to an exact error text, with gzip inflation tested
 * as a separate step.
 */
#include <gtest/gtest.h>

#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "check/document_check.h"
#include "check/inputs.h"
#include "check/sitemap.h"
#include "report/text_report.h"
#include "testutil/gzip.h"

namespace kelvane::check {
namespace {

// Line numbers start at 1, so entry i of the split is line i + 1. Zero and the number just past
// the last line give empty text instead of failing.
TEST(SourceLinesTest, SplitAsTheReportSplits) {
  for (const std::string source : {"", "a", "a\n", "a\nb", "a\r\nb\r\n", "a\rb\n\n", "\n", "x\r"}) {
    SCOPED_TRACE(::testing::PrintToString(source));
    const std::vector<std::string_view> want = report::SplitLines(source);
    SourceLines lines(source);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines.Line(static_cast<int64_t>(i + 1)), want[i]) << i;
    EXPECT_EQ(lines.Line(static_cast<int64_t>(want.size() + 1)), "");
    EXPECT_EQ(lines.Line(0), "");
  }
}

// A parse failure is recorded but does not stop the test, which goes on with whatever the message
// then holds.
report::Message ParseMessage(const std::string& text) {
  report::Message m;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &m)) << text;
  return m;
}

TEST(FindingTest, PlacesTheFirstOffsetInItsDocument) {
  // Line 2 holds a two-byte character before "bad": bytes 6 to 8 are code points 5 to 7.
  const std::string source = "line one\n  \xC3\xA9 bad\nlast";
  struct Case {
    std::string scope;
    bool placed;
    // In the order line, column, end line, end column, then the start and end columns in code
    // points. The end column is exclusive: {2, 6, 2, 9, 5, 8} covers the three bytes of "bad".
    Region want;
    // The text runs from the start to the end of the region or of its first line: L1C6:L3C2 gives
    // "one". A lone position such as L2C6 gives the rest of its line.
    std::string source_text;
  };
  const std::vector<Case> cases = {
      {R"(service { source_offsets: "L2C6:L2C9" source_offsets: "L1C1" })", true, {2, 6, 2, 9, 5, 8}, "bad"},
      {R"(service { source_offsets: "L2C6:L2C9;extra" })", true, {2, 6, 2, 9, 5, 8}, "bad"},
      {R"(service { source_offsets: "L2C6" })", true, {2, 6, 2, 6, 5, 5}, "bad"},
      {R"(service { source_offsets: "L1C6:L3C2" })", true, {1, 6, 3, 2, 6, 2}, "one"},
      {R"(graph_statement { source_offsets { s: "L1C1:L3C5" p: "L1C6:L1C9" } })", true, {1, 6, 1, 9, 6, 9}, "one"},
      // Past the end of the document: columns count on by bytes, and there is no text.
      {R"(service { source_offsets: "L9C3:L9C4" })", true, {9, 3, 9, 4, 3, 4}, ""},
      {R"(service { source_offsets: "L2C40" })", true, {2, 40, 2, 40, 39, 39}, ""},
      {R"(service { source_offsets: "2:6" })", false, {}, ""},
      {R"(service { source_offsets: "L0C1" })", false, {}, ""},
      {R"(service { source_offsets: "L99999999999999999999C1" })", false, {}, ""},
      {R"(graph_resource { })", false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    SourceLines lines(source);
    const Finding f =
        FindingOf(ParseMessage(R"(info { kind: "k" severity: ERROR } scope { )" + c.scope + " }"), lines);
    // Must be fatal, as the checks below dereference the region.
    ASSERT_EQ(f.region.has_value(), c.placed);
    if (!c.placed) continue;
    EXPECT_EQ(f.region->line, c.want.line);
    EXPECT_EQ(f.region->column, c.want.column);
    EXPECT_EQ(f.region->end_line, c.want.end_line);
    EXPECT_EQ(f.region->end_column, c.want.end_column);
    EXPECT_EQ(f.region->char_column, c.want.char_column);
    EXPECT_EQ(f.region->char_end_column, c.want.char_end_column);
    EXPECT_EQ(f.source_text, c.source_text);
  }
}

TEST(FindingTest, CodeTextSubjectAndHelp) {
  SourceLines lines("");
  // Holds both a metadata property and a statement property, and two links, to show which one is
  // taken: the metadata's value and the first link.
  Finding f = FindingOf(ParseMessage(R"(info { kind: "vocabulary/x" severity: WARNING description: "Text."
      metadata { key: "property" value: "startDate" } links { url: "https://a.test/" } links { url: "b" } }
      scope { graph_statement { p { iri: "https://schema.org/name" } } })"),
                        lines);
  EXPECT_EQ(f.code, "vocabulary/x");
  EXPECT_EQ(f.text, "Text.");
  EXPECT_EQ(f.subject, "startDate");
  EXPECT_EQ(f.help_uri, "https://a.test/");
  EXPECT_TRUE(f.IsWarning());
  // Without a property in the metadata, the statement's property; without a description, the kind.
  f = FindingOf(ParseMessage(R"(info { kind: "k" severity: FATAL }
      scope { graph_statement { p { iri: "https://schema.org/name" } } })"),
                lines);
  EXPECT_EQ(f.subject, "https://schema.org/name");
  EXPECT_EQ(f.text, "k");
  EXPECT_TRUE(f.IsError());
}

TEST(InputNamesTest, WebInputsAndCheckedFileNames) {
  // The scheme must stand at the very start and in lower case.
  EXPECT_TRUE(IsWebInput("https://a.test/x"));
  EXPECT_FALSE(IsWebInput("HTTP://a.test"));  // a file name, as validate takes it
  EXPECT_FALSE(IsWebInput("ftp://a.test/x"));
  EXPECT_FALSE(IsWebInput("site/http://x"));
  // Extensions match in any case, and .gz counts when a checked extension stands before it.
  for (const char* name : {"a.html", "A.HTM", "b.xhtml", "c.jsonld", "d.json", "e.ttl", "f.nt", "g.nq", "h.html.gz"})
    EXPECT_TRUE(IsCheckedFileName(name)) << name;
  // A bare extension is not a file name, and the last extension decides unless it is .gz.
  for (const char* name : {"a.txt", "html", ".html", "a.gz", "a.html.bak", "a.gz.html.zip"})
    EXPECT_FALSE(IsCheckedFileName(name)) << name;
}

TEST(SitemapTest, ReadsTheLocationsOfSitemapsAndIndexes) {
  struct Case {
    std::string xml;
    bool index;
    std::vector<std::string> locs;
  };
  // Locations come out trimmed, with &amp; and CDATA resolved, and a blank one is dropped.
  // Elements match with a namespace prefix or without a namespace, and the root element decides
  // between sitemap and index.
  const std::vector<Case> cases = {
      {R"(<?xml version="1.0"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">
          <url><loc> https://a.test/?a=1&amp;b=2 </loc><lastmod>2024</lastmod></url>
          <url><loc><![CDATA[https://a.test/c]]></loc></url><url><loc> </loc></url></urlset>)",
       false, {"https://a.test/?a=1&b=2", "https://a.test/c"}},
      {R"(<s:sitemapindex xmlns:s="http://www.sitemaps.org/schemas/sitemap/0.9"><s:sitemap><s:loc>x.xml</s:loc>
          </s:sitemap></s:sitemapindex>)",
       true, {"x.xml"}},
      // A <loc> elsewhere than in an entry is not one.
      {"<urlset><loc>no</loc><url><x><loc>no</loc></x></url></urlset>", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    auto entries = ParseSitemap(c.xml);
    ASSERT_TRUE(entries) << entries.error().message();
    EXPECT_EQ(entries->index, c.index);
    EXPECT_EQ(entries->locs, c.locs);
  }
}

TEST(SitemapTest, RefusesWhatIsNotASitemap) {
  std::string nested = "<urlset>";
  // With the root this opens one element more than kMaxSitemapDepth. None is closed, so the depth
  // error must come before the end of the input is reported.
  for (int i = 0; i < kMaxSitemapDepth; ++i) nested += "<a>";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html><loc>x</loc></html>", "not a sitemap"},
      {"<urlset><url><loc>x</loc></url>", "XML: no element found at line 1"},
      {"not xml", "XML: syntax error at line 1"},
      {R"(<!DOCTYPE urlset [<!ENTITY a "aaaa">]><urlset/>)", "entity declarations are not allowed"},
      {nested, "too deeply nested"},
  };
  for (const auto& [xml, want] : cases) {
    SCOPED_TRACE(xml);
    auto entries = ParseSitemap(xml);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().message(), want);
  }
}

TEST(SitemapTest, InflatesGzip) {
  EXPECT_EQ(InflateIfGzip(testutil::Gzip("<urlset/>")).value(), "<urlset/>");
  EXPECT_EQ(InflateIfGzip("<urlset/>").value(), "<urlset/>");
  // The first two bytes mark the data as gzip, so it is inflated and fails rather than being
  // passed through like the plain text above.
  auto broken = InflateIfGzip(std::string("\x1f\x8b", 2) + "garbage");
  EXPECT_FALSE(broken);
}

}  // namespace
}  // namespace kelvane::check
