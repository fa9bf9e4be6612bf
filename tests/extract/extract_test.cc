// Structured data of uploads: format detection, JSON-LD blocks of pages with offsets into
// the page, pages without data, RDF text documents and their syntax errors.
#include <gtest/gtest.h>

#include <set>

#include "extract/document.h"
#include "rdf/source_range.h"

namespace kelvane::extract {
namespace {

// A content type beats the file name, which beats the bytes: "{}" in page.html sent as text/turtle
// is Turtle. The name "stdin" has no extension, so those cases fall through to the bytes, where
// leading white space and a byte order mark are skipped and "<http:" must not be taken for an HTML
// tag. The PNG case passes its length, 10, since a plain literal would end at the first zero byte
// and lose the last two.
TEST(DetectFormatTest, ContentTypeThenFileNameThenBytes) {
  struct Case {
    std::string bytes, file_name, content_type;
    Format want;
  };
  const std::vector<Case> cases = {
      {"{}", "page.html", "text/turtle", Format::kTurtle},
      {"{}", "page.HTML", "", Format::kHtml},
      {"<p>", "data.jsonld", "", Format::kJsonLd},
      {"x", "d.nq", "", Format::kNQuads},
      {"  \n[{}]", "stdin", "", Format::kJsonLd},
      {"\xEF\xBB\xBF{}", "stdin", "", Format::kJsonLd},
      {"<!doctype html><p>", "stdin", "", Format::kHtml},
      {"<html>", "stdin", "", Format::kHtml},
      {"<http://e.test/a> <http://e.test/p> \"x\" .", "stdin", "", Format::kTurtle},
      {"@prefix s: <http://schema.org/> .", "stdin", "", Format::kTurtle},
      {"PREFIX s: <http://schema.org/>", "stdin", "", Format::kTurtle},
      {std::string("\x89PNG\r\n\x1a\n\0\0", 10), "stdin", "", Format::kUnknown},
      {"", "stdin", "", Format::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(DetectFormat(c.bytes, c.file_name, c.content_type), c.want) << c.bytes;
}

// Ranges are half-open byte offsets, so end - begin is the length. The text must be the one the
// range was made for, with begin no greater than end: the subtraction would otherwise wrap around,
// and substr throws if begin lies past the text.
std::string At(std::string_view text, rdf::SourceRange r) { return std::string(text.substr(r.begin, r.end - r.begin)); }

// Offsets must count from the start of the page, not of the block, through CRLF and LF line ends
// alike. The first script's type differs in case and has a charset parameter but still counts as
// JSON-LD.
TEST(ExtractTest, PageBlocksWithOffsetsIntoThePage) {
  const std::string page =
      "<!doctype html>\r\n"
      "<html><head><base href=\"https://site.test/dir/\">\r\n"
      "<script type=\"Application/LD+JSON; charset=utf-8\">{\"@context\": \"https://schema.org\",\r\n"
      "  \"@id\": \"event\", \"@type\": \"Event\", \"name\": \"Fair &amp; more</b>\"}</script>\n"
      "<script type=\"text/javascript\">{\"@id\": 1}</script>\n"
      "<script type=\"application/ld+json\">\n"
      "  [{\"@context\": {\"@vocab\": \"http://v.test/\"}, \"@id\": \"#x\", \"n\": 1}]\n"
      "</script></head><body></body></html>\n";
  Extraction out;
  Extract(page, Format::kHtml, {}, out);
  // The text/javascript element looks like JSON but is not counted as a block.
  EXPECT_EQ(out.blocks, 2u);
  EXPECT_TRUE(out.diagnostics.empty());
  // Built over the whole page, because the ranges point into it and not into a script's text.
  rdf::LineIndex lines(page);
  std::map<std::string, std::string> found;  // predicate -> subject IRI, o text, o offsets
  // Keying by predicate loses nothing here, as each of the three predicates occurs once in the
  // page.
  for (const rdf::Statement& st : out.dataset.statements()) {
    ASSERT_EQ(st.offsets.size(), 1u);
    found[st.quad.p.value] = st.quad.s.value + " " + At(page, st.offsets[0].o) + " " + lines.Format(st.offsets[0].o);
  }
  // Relative IRIs resolve against <base href>; text in the block is not HTML-decoded.
  EXPECT_EQ(found["http://schema.org/name"],
            "https://site.test/dir/event \"Fair &amp; more</b>\" L4C45:L4C66");
  // Ranges of JSON strings include their quotes: "Event" with its quotes is 7 characters, from
  // column 28 up to but not including 35.
  EXPECT_EQ(found["http://www.w3.org/1999/02/22-rdf-syntax-ns#type"],
            "https://site.test/dir/event \"Event\" L4C28:L4C35");
  EXPECT_EQ(found["http://v.test/n"], "https://site.test/dir/#x 1 L7C65:L7C66");
}

// Each page must give exactly one message, so a broken or empty block is not also reported as a
// page without data. An empty `at` means the message has no place in the page. The opening tag is
// 35 characters long, so block text on its line starts at column 36: the stray byte after {"a": "
// is at column 43, and the unterminated text of 8 characters ends at column 44, where the range is
// empty. An empty block is marked by its opening tag, columns 1 to 35.
TEST(ExtractTest, MessagesOfPages) {
  struct Case {
    std::string name, page, kind, at;
  };
  const std::vector<Case> cases = {
      {"no structured data", "<html><body><p>hello</p></body></html>", "document/no-structured-data", ""},
      {"syntax error in a block", "<script type=\"application/ld+json\">\n{\"a\": 1,\n}</script>", "json/syntax-error",
       "L3C1:L3C2"},
      {"truncated UTF-8 in a block", "<script type=\"application/ld+json\">{\"a\": \"\xC3\"}</script>",
       "json/syntax-error", "L1C43:L1C44"},
      {"empty block", "<p>\n<script type=\"application/ld+json\">  </script>", "html/empty-json-ld", "L2C1:L2C36"},
      {"unterminated script", "<script type=\"application/ld+json\">{\"@id\": ", "json/syntax-error", "L1C44:L1C44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction out;
    Extract(c.page, Format::kHtml, {}, out);
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_EQ(out.diagnostics[0].kind, c.kind);
    EXPECT_EQ(rdf::LineIndex(c.page).Format(out.diagnostics[0].range), c.at);
  }
}

// Both names have the same predicate, so the results are kept as a set of predicate and text; a
// map by predicate would hold just one of them. The https form of the vocabulary stays as the
// markup writes it, and the ranges cover the element text, which has no quotes.
TEST(ExtractTest, MicrodataAndRdfaJoinTheDataset) {
  const std::string page =
      "<div itemscope itemtype=\"https://schema.org/Person\"><span itemprop=\"name\">Ada</span></div>\n"
      "<p vocab=\"https://schema.org/\" typeof=\"Place\"><span property=\"name\">Square</span></p>\n";
  Extraction out;
  Extract(page, Format::kHtml, {}, out);
  EXPECT_TRUE(out.diagnostics.empty());  // data without any JSON-LD block is still data
  std::set<std::string> found;
  for (const rdf::Statement& st : out.dataset.statements()) {
    ASSERT_EQ(st.offsets.size(), 1u);
    found.insert(st.quad.p.value + " " + At(page, st.offsets[0].o));
  }
  EXPECT_TRUE(found.contains("https://schema.org/name Ada")) << out.dataset.size();
  EXPECT_TRUE(found.contains("https://schema.org/name Square"));
}

// Well-formed Turtle keeps the order of its statements, with <a> resolved against the base passed
// in.
TEST(ExtractTest, RdfTextDocuments) {
  Extraction good;
  Extract("@prefix s: <http://schema.org/> .\n<a> a s:Thing ; s:name \"x\"@en .\n", Format::kTurtle,
          {"http://base.test/", true}, good);
  ASSERT_EQ(good.dataset.size(), 2u);
  EXPECT_EQ(good.dataset.statements()[0].quad.s.value, "http://base.test/a");
  EXPECT_EQ(good.dataset.statements()[1].quad.o.language, "en");

  // A fatal syntax error does not discard what came before it: the first line's statement stays in
  // the dataset.
  Extraction bad;
  Extract("<http://e.test/a> <http://e.test/p> \"x\" .\n<http://e.test/a> <http://e.test/p> oops .\n",
          Format::kNTriples, {}, bad);
  EXPECT_EQ(bad.dataset.size(), 1u);
  ASSERT_EQ(bad.diagnostics.size(), 1u);
  EXPECT_EQ(bad.diagnostics[0].kind, "rdf/syntax-error");
  EXPECT_EQ(bad.diagnostics[0].severity, rdf::Severity::kFatal);
  EXPECT_EQ(rdf::LineIndex("x\n").Position(bad.diagnostics[0].range.begin).first, 2u);

  // An error at the end of the text is placed at its end, not past it (found by fuzzing).
  Extraction cut;
  Extract("<d", Format::kTurtle, {}, cut);
  ASSERT_EQ(cut.diagnostics.size(), 1u);
  EXPECT_EQ(cut.diagnostics[0].range, rdf::SourceRange::Of(2, 3));
}

TEST(ExtractTest, NestingOfMarkupIsBounded) {
  // Tree building slows down with the depth of open elements, so a page nested past the
  // limit is refused before it is parsed; elements that close themselves do not count.
  const std::string block =
      "<script type=\"application/ld+json\">{\"@id\": \"http://e.test/a\", \"http://v.test/p\": 1}</script>";
  std::string deep, flat;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  // Each round leaves p, li, br and img without an end tag, 20,000 in all, and has a div inside a
  // comment. A depth check that merely set start tags against end tags would refuse this page.
  for (int i = 0; i < 5000; ++i) flat += "<p>x<li>y<br><img src=a><!-- <div> --><span>z</span>";
  Extraction refused, parsed;
  Extract(deep + block, Format::kHtml, {}, refused);
  // The block at the end is valid, yet the page yields a single fatal message, because the check
  // comes before parsing.
  ASSERT_EQ(refused.diagnostics.size(), 1u);
  EXPECT_EQ(refused.diagnostics[0].kind, "html/too-deep");
  EXPECT_EQ(refused.diagnostics[0].severity, rdf::Severity::kFatal);
  Extract(flat + block, Format::kHtml, {}, parsed);
  EXPECT_TRUE(parsed.diagnostics.empty());
  // The block after all that markup is still found, and gives its one statement.
  EXPECT_EQ(parsed.dataset.size(), 1u);
}

}  // namespace
}  // namespace kelvane::extract
