// Structured data of uploads: format detection, JSON-LD blocks of pages with offsets into
// the page (also where script bodies are left out of the parse), pages without data, RDF
// text documents and their syntax errors.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <set>
#include <tuple>

#include "extract/document.h"
#include "extract/html.h"
#include "html/parse.h"
#include "htmldata/page.h"
#include "rdf/dataset.h"
#include "rdf/source_range.h"

namespace kelvane::extract {
namespace {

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

std::string At(std::string_view text, rdf::SourceRange r) { return std::string(text.substr(r.begin, r.end - r.begin)); }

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
  EXPECT_EQ(out.blocks, 2u);
  EXPECT_TRUE(out.diagnostics.empty());
  rdf::LineIndex lines(page);
  std::map<std::string, std::string> found;  // predicate -> subject IRI, o text, o offsets
  for (size_t i = 0; i < out.dataset.size(); ++i) {
    ASSERT_EQ(out.dataset.offsets(i).size(), 1u);
    const rdf::StatementOffsets& where = out.dataset.offsets(i).front();
    const rdf::QuadView q = out.dataset.quad(i);
    found[std::string(q.p.value)] = std::string(q.s.value) + " " + At(page, where.o) + " " + lines.Format(where.o);
  }
  // Relative IRIs resolve against <base href>; text in the block is not HTML-decoded.
  EXPECT_EQ(found["http://schema.org/name"],
            "https://site.test/dir/event \"Fair &amp; more</b>\" L4C45:L4C66");
  EXPECT_EQ(found["http://www.w3.org/1999/02/22-rdf-syntax-ns#type"],
            "https://site.test/dir/event \"Event\" L4C28:L4C35");
  EXPECT_EQ(found["http://v.test/n"], "https://site.test/dir/#x 1 L7C65:L7C66");
}

// Script bodies are left out of the HTML parse where that cannot change the tree; every
// block and every Microdata or RDFa statement and place must still be those of the page
// parsed whole, script bodies and all.
TEST(ParseHtmlTest, ScriptBodiesLeftOutKeepThePage) {
  const std::string jsonld = "<script type=\"application/ld+json\">{\"@id\": \"http://e.test/a\"}</script>";
  const std::string item =
      "<div itemscope itemtype=\"https://schema.org/Thing\"><span itemprop=\"name\">A</span></div>"
      "<p vocab=\"https://schema.org/\" typeof=\"Place\"><span property=\"name\">B</span></p>";
  struct Case {
    std::string name, page;
    std::vector<std::string> blocks;  // the JSON-LD texts found
  };
  const std::vector<Case> cases = {
      {"blocks and scripts", jsonld + "<script>var a = '<b>';</script>\n" + item + jsonld,
       {"{\"@id\": \"http://e.test/a\"}", "{\"@id\": \"http://e.test/a\"}"}},
      {"upper case and a quoted >", "<SCRIPT data-x='a>b' TYPE=\"application/ld+json\">[1]</SCRIPT >" + item,
       {"[1]"}},
      {"a script in a comment", "<!-- <script type=\"application/ld+json\">[2]</script> -->" + item + jsonld,
       {"{\"@id\": \"http://e.test/a\"}"}},
      {"an escaped body stops the cutting", jsonld + "<script><!-- x --></script>" + item + jsonld,
       {"{\"@id\": \"http://e.test/a\"}", "{\"@id\": \"http://e.test/a\"}"}},
      {"a body ended by no end tag", jsonld + "<script>x</scripts>" + item, {"{\"@id\": \"http://e.test/a\"}"}},
      {"a script in a property's text", jsonld + "<div itemscope><p itemprop=\"d\">x" + jsonld + "</p></div>",
       {"{\"@id\": \"http://e.test/a\"}", "{\"@id\": \"http://e.test/a\"}"}},
      {"a script in SVG", "<svg><script>var a = 1;</script></svg>" + item + jsonld,
       {"{\"@id\": \"http://e.test/a\"}"}},
      {"script text in a textarea", "<textarea><script>[3]</script></textarea>" + item + jsonld,
       {"{\"@id\": \"http://e.test/a\"}"}},
      {"an empty body", "<script type=\"application/ld+json\"></script>" + item + jsonld,
       {"", "{\"@id\": \"http://e.test/a\"}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HtmlPage parsed = ParseHtml(c.page), reference = ParseHtml(c.page, false);
    ASSERT_TRUE(parsed.tree && reference.tree);
    std::vector<std::string> blocks;
    ASSERT_EQ(parsed.json_ld.size(), reference.json_ld.size());
    for (size_t i = 0; i < parsed.json_ld.size(); ++i) {
      const ScriptBlock &b = parsed.json_ld[i], &r = reference.json_ld[i];
      blocks.emplace_back(b.text);
      EXPECT_EQ(c.page.substr(b.offset, b.text.size()), b.text);
      EXPECT_TRUE(c.page.substr(b.element_begin, 7) == "<script" || c.page.substr(b.element_begin, 7) == "<SCRIPT");
      EXPECT_EQ(c.page[b.element_end - 1], '>');
      EXPECT_EQ(c.page.substr(b.element_end, b.text.size()), b.text);
      EXPECT_EQ(std::tie(b.offset, b.element_begin, b.element_end, b.text),
                std::tie(r.offset, r.element_begin, r.element_end, r.text));
    }
    EXPECT_EQ(blocks, c.blocks);

    // The Microdata and RDFa of the tree, at the places a whole parse gives them.
    rdf::BlankNodeIssuer whole_labels('m'), cut_labels('m');
    rdf::Dataset whole, cut;
    htmldata::ExtractHtmlData(*reference.tree, "", whole_labels, whole);
    htmldata::ExtractHtmlData(*parsed.tree, "", cut_labels, cut);
    ASSERT_EQ(cut.size(), whole.size());
    for (size_t i = 0; i < cut.size(); ++i) {
      EXPECT_EQ(cut.quad(i), whole.quad(i)) << i;
      ASSERT_EQ(cut.offsets(i).size(), whole.offsets(i).size()) << i;
      auto want = whole.offsets(i).begin();
      for (const rdf::StatementOffsets& got : cut.offsets(i)) {
        for (auto [g, w] : {std::pair{got.s, want->s}, std::pair{got.p, want->p}, std::pair{got.o, want->o}})
          EXPECT_EQ(g, w) << i;
        ++want;
      }
    }
  }
}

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

// Which scripts of a page are read: each as a document by default (a fragment of the base
// names nothing then), the first or the named one, or all as one array.
TEST(ExtractTest, ScriptsOfAPage) {
  const std::string page =
      R"(<script id="a" type="application/ld+json">{"@id": "http://e.test/a", "http://e.test/p": 1}</script>)"
      R"(<script id="b" type="application/ld+json">)"
      R"({"@graph": {"@id": "http://e.test/b", "http://e.test/p": 2}}</script>)";
  using Scripts = jsonld::JsonLdOptions::Scripts;
  struct Case {
    std::string name, base;
    Scripts scripts;
    size_t statements, named;  // statements, and those in a named graph
    std::string error;         // the code of a FATAL message
  };
  const std::vector<Case> cases = {
      {"each, the default", "http://e.test/page#b", Scripts::kEach, 2, 0, ""},
      {"the first", "http://e.test/page", Scripts::kFirst, 1, 0, ""},
      {"the one the fragment names", "http://e.test/page#b", Scripts::kFirst, 1, 0, ""},
      {"a fragment that names none", "http://e.test/page#c", Scripts::kAll, 0, 0, "loading document failed"},
      {"all, a top-level @graph a graph of its own", "http://e.test/page", Scripts::kAll, 2, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExtractOptions options;
    options.base_url = c.base;
    options.jsonld.scripts = c.scripts;
    Extraction out;
    Extract(page, Format::kHtml, options, out);
    EXPECT_EQ(out.dataset.size(), c.statements);
    size_t named = 0;
    for (size_t i = 0; i < out.dataset.size(); ++i) named += out.dataset.ids(i).g != rdf::kDefaultGraphId;
    EXPECT_EQ(named, c.named);
    EXPECT_EQ(out.Fatal(), !c.error.empty());
    if (!c.error.empty()) {
      EXPECT_EQ(out.diagnostics.back().metadata.at("code"), c.error);
    }
  }
}

TEST(ExtractTest, MicrodataAndRdfaJoinTheDataset) {
  const std::string page =
      "<div itemscope itemtype=\"https://schema.org/Person\"><span itemprop=\"name\">Ada</span></div>\n"
      "<p vocab=\"https://schema.org/\" typeof=\"Place\"><span property=\"name\">Square</span></p>\n";
  Extraction out;
  Extract(page, Format::kHtml, {}, out);
  EXPECT_TRUE(out.diagnostics.empty());  // data without any JSON-LD block is still data
  std::set<std::string> found;
  for (size_t i = 0; i < out.dataset.size(); ++i) {
    ASSERT_EQ(out.dataset.offsets(i).size(), 1u);
    found.insert(std::string(out.dataset.quad(i).p.value) + " " + At(page, out.dataset.offsets(i).front().o));
  }
  EXPECT_TRUE(found.contains("https://schema.org/name Ada")) << out.dataset.size();
  EXPECT_TRUE(found.contains("https://schema.org/name Square"));
}

TEST(ExtractTest, RdfTextDocuments) {
  Extraction good;
  Extract("@prefix s: <http://schema.org/> .\n<a> a s:Thing ; s:name \"x\"@en .\n", Format::kTurtle,
          {"http://base.test/", true}, good);
  ASSERT_EQ(good.dataset.size(), 2u);
  EXPECT_EQ(good.dataset.quad(0).s.value, "http://base.test/a");
  EXPECT_EQ(good.dataset.quad(1).o.language, "en");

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

// Where serd 0.30 is mended: prefixes, relative references, escapes, final integers, escapes
// after a quote in a long string.
TEST(ExtractTest, TurtleToTheLetter) {
  struct Case {
    std::string name, text;
    std::string object;  // of the one statement read; empty: a FATAL message instead
  };
  const std::string p = "@prefix ex: <http://e.test/> .\n";
  const std::vector<Case> cases = {
      {"an undefined prefix", "ex2:s <http://e.test/p> 1 .", ""},
      {"a literal as subject", p + "true ex:p ex:o .", ""},
      {"a lone surrogate in a literal", p + "ex:s ex:p \"\\ud800\" .", ""},
      {"a lone surrogate in an IRI", p + "ex:s ex:p <http://e.test/\\udfff> .", ""},
      {"dot segments of a relative reference", "@base <http://a/b/c/d;p?q> .\n<s:s> <s:p> <../../g> .", "http://a/g"},
      {"a relative prefix", "@base <http://a/b/> .\n@prefix x: <../y/> .\n<s:s> <s:p> x:z .", "http://a/y/z"},
      {"an integer that ends the statement", p + "ex:s ex:p 56705.", "56705^^http://www.w3.org/2001/XMLSchema#integer"},
      {"a dot in a string is no end", p + "ex:s ex:p \"5.\" .", "5.^^http://www.w3.org/2001/XMLSchema#string"},
      {"an escaped backslash after a quote in a long string", p + R"(ex:s ex:p """a"\\b""" .)",
       "a\"\\b^^http://www.w3.org/2001/XMLSchema#string"},
      {"an escape after a quote in a single-quoted long string", p + R"(ex:s ex:p '''a'\n''' .)",
       "a'\n^^http://www.w3.org/2001/XMLSchema#string"},
      {"an escape after two quotes in a long string", p + R"(ex:s ex:p """a""\\""" .)",
       "a\"\"\\^^http://www.w3.org/2001/XMLSchema#string"},
      {"an escaped backslash before the closing quotes", p + R"(ex:s ex:p """a"\\""" .)",
       "a\"\\^^http://www.w3.org/2001/XMLSchema#string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extraction out;
    Extract(c.text, Format::kTurtle, {}, out);
    if (c.object.empty()) {
      EXPECT_TRUE(out.Fatal());
      EXPECT_EQ(out.dataset.size(), 0u);
      continue;
    }
    ASSERT_FALSE(out.Fatal()) << out.diagnostics[0].description;
    ASSERT_EQ(out.dataset.size(), 1u);
    auto o = out.dataset.quad(0).o;
    EXPECT_EQ(o.IsLiteral() ? std::string(o.value) + "^^" + std::string(o.datatype) : std::string(o.value), c.object);
  }
}

TEST(ExtractTest, NestingOfMarkupIsBounded) {
  // Tree building slows down with the depth of open elements, so a page nested past the
  // limit is refused before it is parsed; elements that close themselves do not count.
  const std::string block =
      "<script type=\"application/ld+json\">{\"@id\": \"http://e.test/a\", \"http://v.test/p\": 1}</script>";
  std::string deep, flat;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  for (int i = 0; i < 5000; ++i) flat += "<p>x<li>y<br><img src=a><!-- <div> --><span>z</span>";
  Extraction refused, parsed;
  Extract(deep + block, Format::kHtml, {}, refused);
  ASSERT_EQ(refused.diagnostics.size(), 1u);
  EXPECT_EQ(refused.diagnostics[0].kind, "html/too-deep");
  EXPECT_EQ(refused.diagnostics[0].severity, rdf::Severity::kFatal);
  Extract(flat + block, Format::kHtml, {}, parsed);
  EXPECT_TRUE(parsed.diagnostics.empty());
  EXPECT_EQ(parsed.dataset.size(), 1u);
}

TEST(ExtractTest, AttributesOfOneElementAreBounded) {
  // gumbo compares each attribute of an element with those before it: a tag with more
  // attributes than any real page writes is refused before the parse. Values (quoted or
  // not, with spaces and "=" in them) and end tags do not count.
  const std::string block =
      "<script type=\"application/ld+json\">{\"@id\": \"http://e.test/a\", \"http://v.test/p\": 1}</script>";
  auto tag = [](int n, const char* before, const char* after) {
    std::string t = "<div";
    for (int i = 0; i < n; ++i) t += before + std::to_string(i) + after;
    return t + ">";
  };
  struct Case {
    std::string page;
    bool refused;
  } cases[] = {
      {tag(80000, " a", "=x"), true},
      {tag(1025, " a", ""), true},
      {tag(1024, " a", "='x y=z'"), false},
      {tag(1024, " a", " = \"1 2\""), false},
      {tag(1024, "/a", "=v"), false},
      {"<div></div" + tag(2000, " a", "").substr(4), false},
  };
  for (const Case& c : cases) {
    Extraction out;
    Extract(c.page + block, Format::kHtml, {}, out);
    if (c.refused) {
      ASSERT_EQ(out.diagnostics.size(), 1u) << c.page.substr(0, 40);
      EXPECT_EQ(out.diagnostics[0].kind, "html/too-many-attributes");
      EXPECT_EQ(out.diagnostics[0].severity, rdf::Severity::kFatal);
      EXPECT_EQ(out.diagnostics[0].range, rdf::SourceRange::Of(0, 1));
    } else {
      EXPECT_TRUE(out.diagnostics.empty()) << c.page.substr(0, 40);
      EXPECT_EQ(out.dataset.size(), 1u) << c.page.substr(0, 40);
    }
  }
}

// The tree's offsets are 32 bits: a page of 4 GiB or more is refused before any byte of it
// is read (so the page here is address space that was never written).
TEST(ExtractTest, PagesOf4GiBAreRefused) {
  const size_t size = size_t{1} << 32;
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  Extraction out;
  Extract(std::string_view(static_cast<const char*>(pages), size), Format::kHtml, {}, out);
  munmap(pages, size);
  ASSERT_EQ(out.diagnostics.size(), 1u);
  EXPECT_EQ(out.diagnostics[0].kind, "html/too-large");
  EXPECT_EQ(out.diagnostics[0].severity, rdf::Severity::kFatal);
  EXPECT_EQ(out.diagnostics[0].description, "The page is 4 GiB or larger; it is not read.");
}

// gumbo fails assertions of its own on a few pages of tables with foreign content; the page
// is refused, and the pages after it are read as before.
TEST(ExtractTest, PagesTheHtmlParserFailsOnAreRefused) {
  const std::string block = R"(<script type="application/ld+json">{"@id": "http://a.example/", "@type": "http://schema.org/Thing"}</script>)";
  for (const std::string page : {"<table><svg><title><![CDATA[</b>]]>x",
                                 "<table><svg id=x><select><foreignObject><select></table>"}) {
    for (size_t piece_size : {size_t{0}, size_t{1} << 20}) {
      html::ParsedPage parsed = html::ParsePage(block + page, {.piece_size = piece_size});
      EXPECT_TRUE(parsed.gumbo_failed) << page;
      EXPECT_FALSE(parsed.tree) << page;
    }
    Extraction out;
    Extract(block + page, Format::kHtml, {}, out);
    ASSERT_EQ(out.diagnostics.size(), 1u) << page;
    EXPECT_EQ(out.diagnostics[0].kind, "html/parser-failed");
    EXPECT_EQ(out.diagnostics[0].severity, rdf::Severity::kFatal);
    EXPECT_EQ(out.diagnostics[0].description, "The HTML parser failed on this page; it is not read.");
    Extraction next;
    Extract(block, Format::kHtml, {}, next);
    EXPECT_TRUE(next.diagnostics.empty());
    EXPECT_EQ(next.dataset.size(), 1u);
  }
}

}  // namespace
}  // namespace kelvane::extract
