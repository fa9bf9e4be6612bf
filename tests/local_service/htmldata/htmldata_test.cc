/*
 * Feeds small HTML pages, held as strings, to ExtractHtmlData and compares the RDF statements it
 * leaves in a Dataset with lists written out by hand. Microdata and RDFa go through that one entry
 * point, so a page may mix them. Later tests look past the terms: at source ranges, at findings
 * for ignored markup, at work that is bounded or stopped early, and at a registry that changes how
 * properties are written. The last test hands the dataset to vocab::Validate and checks messages
 * by line and column. Expected lists are compared in order, so statement order is tested too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "htmldata/page.h"
#include "rdf/cancellation.h"
#include "rdf/dataset.h"
#include "rdf/nquads.h"
#include "vocab/validate.h"

namespace kelvane::htmldata {
namespace {

using ::testing::ElementsAreArray;

// The page's statements as N-Triples terms, without the final " .".
std::vector<std::string> Extract(std::string_view page, std::string_view base = "https://example.org/page") {
  // A fresh issuer for each call makes the blank node labels start at _:b0 again, which the
  // expected lists rely on.
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset out;
  ExtractHtmlData(page, base, blanks, out);
  std::vector<std::string> lines;
  for (size_t i = 0; i < out.size(); ++i) {
    const rdf::QuadView q = out.quad(i);
    std::string line;
    for (rdf::TermView t : {q.s, q.p, q.o}) {
      // The line is empty only before the subject, so the space falls between terms and none leads
      // or trails.
      if (!line.empty()) line += ' ';
      rdf::AppendTerm(line, t);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// A plain char pointer: an expected line that joins it must begin with a std::string, since two
// char pointers cannot be added.
constexpr const char* kType = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";

TEST(HtmlData, MicrodataValueRules) {
  const std::string page = R"(<!doctype html><html lang="en"><body>
<div itemscope itemtype="https://schema.org/Event" itemid="#fair">
  <h1 itemprop="name">Spring <b>Fair</b></h1>
  <meta itemprop="eventStatus" content="EventScheduled">
  <time itemprop="startDate" datetime="2025-05-01T10:00">May 1st</time>
  <a itemprop="url" href="/fair">tickets</a>
  <img itemprop="image" src="fair.png">
  <data itemprop="maximumAttendeeCapacity" value="300">three hundred</data>
  <div itemprop="location" itemscope itemtype="https://schema.org/Place" itemref="addr">
    <span itemprop="name">Town hall</span>
  </div>
  <span itemprop="https://example.org/own#prop">custom</span>
</div>
<p id="addr" itemprop="address">1 Main St</p>
</body></html>)";
  // The Place's own statements come before the location statement that links to it, because the
  // nested item is written out in full first.
  EXPECT_THAT(Extract(page),
              ElementsAreArray({
                  std::string("<https://example.org/page#fair> ") + kType + " <https://schema.org/Event>",
                  std::string("<https://example.org/page#fair> <https://schema.org/name> \"Spring Fair\"@en"),
                  std::string("<https://example.org/page#fair> <https://schema.org/eventStatus> \"EventScheduled\"@en"),
                  std::string("<https://example.org/page#fair> <https://schema.org/startDate> "
                              "\"2025-05-01T10:00\"^^<http://www.w3.org/2001/XMLSchema#dateTime>"),
                  std::string("<https://example.org/page#fair> <https://schema.org/url> <https://example.org/fair>"),
                  std::string("<https://example.org/page#fair> <https://schema.org/image> <https://example.org/fair.png>"),
                  std::string("<https://example.org/page#fair> <https://schema.org/maximumAttendeeCapacity> "
                              "\"300\"^^<http://www.w3.org/2001/XMLSchema#integer>"),
                  std::string("_:b0 ") + kType + " <https://schema.org/Place>",
                  std::string("_:b0 <https://schema.org/name> \"Town hall\"@en"),
                  std::string("_:b0 <https://schema.org/address> \"1 Main St\"@en"),
                  std::string("<https://example.org/page#fair> <https://schema.org/location> _:b0"),
                  std::string("<https://example.org/page#fair> <https://example.org/own#prop> \"custom\"@en"),
              }));
}

TEST(HtmlData, MicrodataEdgeCases) {
  struct Case {
    const char* name;
    const char* page;
    std::vector<std::string> expected;
  };
  // What the rows pin down: "-2.5e3" is a double and "12" an integer, but "1." has no digit after
  // its point and stays a plain string. A <time> without datetime is read from its text, so
  // 2024-09 becomes a gYearMonth. An additionalType gives both its own statement and an rdf:type.
  // Under itemprop-reverse the link becomes the subject, and the span's text, which cannot be one,
  // gives nothing. The item whose itemref names itself states its name just once.
  const Case cases[] = {
      {"no markup", "<p>plain</p>", {}},
      {"an item without a type names its properties under the page's URL",
       "<div itemscope><span itemprop=name>x</span></div>", {"_:b0 <https://example.org/page#name> \"x\""}},
      {"a nested item without a type keeps the vocabulary",
       "<div itemscope itemtype='https://schema.org/Person'><div itemprop=address itemscope>"
       "<span itemprop=streetAddress>1 Main St</span></div></div>",
       {std::string("_:b0 ") + kType + " <https://schema.org/Person>",
        "_:b1 <https://schema.org/streetAddress> \"1 Main St\"", "_:b0 <https://schema.org/address> _:b1"}},
      {"numbers, years and schema:additionalType",
       "<div itemscope itemtype='http://schema.org/Thing'><meter itemprop=a value=-2.5e3></meter>"
       "<data itemprop=b value=12></data><data itemprop=c value=1.></data><time itemprop=d>2024-09</time>"
       "<link itemprop=additionalType href='http://schema.org/Product'></div>",
       {std::string("_:b0 ") + kType + " <http://schema.org/Thing>",
        "_:b0 <http://schema.org/a> \"-2.5e3\"^^<http://www.w3.org/2001/XMLSchema#double>",
        "_:b0 <http://schema.org/b> \"12\"^^<http://www.w3.org/2001/XMLSchema#integer>",
        "_:b0 <http://schema.org/c> \"1.\"",
        "_:b0 <http://schema.org/d> \"2024-09\"^^<http://www.w3.org/2001/XMLSchema#gYearMonth>",
        "_:b0 <http://schema.org/additionalType> <http://schema.org/Product>",
        std::string("_:b0 ") + kType + " <http://schema.org/Product>"}},
      {"itemprop-reverse",
       "<div itemscope itemtype='https://schema.org/Person' itemid='#me'>"
       "<link itemprop-reverse=author href='/book'><span itemprop-reverse=author>no literal subject</span></div>",
       {std::string("<https://example.org/page#me> ") + kType + " <https://schema.org/Person>",
        "<https://example.org/book> <https://schema.org/author> <https://example.org/page#me>"}},
      {"an item that refers to itself gives no value",
       "<div id=a itemscope itemtype='https://schema.org/Thing' itemref=a><span itemprop=name>x</span></div>",
       {std::string("_:b0 ") + kType + " <https://schema.org/Thing>", "_:b0 <https://schema.org/name> \"x\""}},
      {"several names and types",
       "<div itemscope itemtype='https://schema.org/Person https://schema.org/Patient'>"
       "<span itemprop='name alternateName'>Jo</span></div>",
       {std::string("_:b0 ") + kType + " <https://schema.org/Person>",
        std::string("_:b0 ") + kType + " <https://schema.org/Patient>", "_:b0 <https://schema.org/name> \"Jo\"",
        "_:b0 <https://schema.org/alternateName> \"Jo\""}},
  };
  // An empty expected list matches only an empty result, so the "no markup" row proves that
  // nothing was extracted.
  for (const Case& c : cases) EXPECT_THAT(Extract(c.page), ElementsAreArray(c.expected)) << c.name;
}

TEST(HtmlData, RdfaLite) {
  // Terms are resolved in three ways here: "name" through vocab, "ex:colour" through the page's
  // own prefix, and "og:title" through a prefix the page does not declare. The last <p> stands
  // outside the typed <div>, so its subject is the page itself.
  const char* page = R"(<body vocab="https://schema.org/" prefix="ex: https://example.org/ns#">
<div typeof="Product" resource="#kettle">
  <span property="name">Kettle</span>
  <span property="ex:colour">red</span>
  <div property="offers" typeof="Offer">
    <meta property="price" content="25.00">
    <link property="availability" href="https://schema.org/InStock">
  </div>
  <time property="releaseDate" datetime="2024-09-01">last September</time>
</div>
<p property="og:title" content="Page title"></p>
</body>)";
  // The vocab attribute yields a statement of its own, usesVocabulary, ahead of the rest. The
  // Offer has no resource and so becomes _:b0. Its type comes first, then the link from the
  // kettle, then its price; the Microdata reader instead writes the link after the nested item's
  // properties.
  EXPECT_THAT(Extract(page),
              ElementsAreArray({
                  std::string("<https://example.org/page> <http://www.w3.org/ns/rdfa#usesVocabulary> "
                              "<https://schema.org/>"),
                  std::string("<https://example.org/page#kettle> ") + kType + " <https://schema.org/Product>",
                  std::string("<https://example.org/page#kettle> <https://schema.org/name> \"Kettle\""),
                  std::string("<https://example.org/page#kettle> <https://example.org/ns#colour> \"red\""),
                  std::string("_:b0 ") + kType + " <https://schema.org/Offer>",
                  std::string("<https://example.org/page#kettle> <https://schema.org/offers> _:b0"),
                  std::string("_:b0 <https://schema.org/price> \"25.00\""),
                  std::string("_:b0 <https://schema.org/availability> <https://schema.org/InStock>"),
                  std::string("<https://example.org/page#kettle> <https://schema.org/releaseDate> "
                              "\"2024-09-01\"^^<http://www.w3.org/2001/XMLSchema#date>"),
                  std::string("<https://example.org/page> <http://ogp.me/ns#title> \"Page title\""),
              }));
}

// Property copying, however the page names rdfa:copy: the resource gets the pattern's
// statements and the pattern goes, in the order the page gives them.
TEST(HtmlData, RdfaCopyingHoweverNamed) {
  const std::string title = "<https://example.org/page#a> <http://purl.org/dc/terms/title> \"T\"";
  const std::string uses =
      "<https://example.org/page> <http://www.w3.org/ns/rdfa#usesVocabulary> <http://www.w3.org/ns/rdfa#>";
  // Each row is a way to write the copy link and the statements expected after the creator. The
  // fourth splits the IRI inside a word: r: stands for "...rdfa#co", so r:py expands to
  // "...rdfa#copy". In the fifth the prefix is the whole IRI and nothing follows the colon. The
  // third also sets a vocab, whose usesVocabulary statement stays although the copy statement
  // goes.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {R"(<link rel="rdfa:copy" href="#p">)", {title}},
      {R"(<link rel="http://www.w3.org/ns/rdfa#copy" href="#p">)", {title}},
      {R"(<link vocab="http://www.w3.org/ns/rdfa#" property="copy" href="#p">)", {uses, title}},
      {R"(<link prefix="r: http://www.w3.org/ns/rdfa#co" rel="r:py" href="#p">)", {title}},
      {R"(<link xmlns:r="http://www.w3.org/ns/rdfa#copy" rel="r:" href="#p">)", {title}},
  };
  for (const auto& [copy, copied] : cases) {
    // The copy link precedes the pattern it names, so the title can be filled in only once the
    // later <div> has been read.
    const std::string page = std::string(R"(<p about="#a" property="dc:creator">Al</p><div resource="#a">)") + copy +
                             R"(</div><div resource="#p" typeof="rdfa:Pattern"><i property="dc:title">T</i></div>)";
    // The creator is stated before the copy and must stay in front. As the match is exact, a
    // leftover rdfa:copy statement or rdfa:Pattern type would fail the row.
    std::vector<std::string> expected{"<https://example.org/page#a> <http://purl.org/dc/terms/creator> \"Al\""};
    expected.insert(expected.end(), copied.begin(), copied.end());
    EXPECT_THAT(Extract(page), ElementsAreArray(expected)) << copy;
  }
}

// gumbo's memory for a page comes from an arena: values that grow through many blocks (a
// text and an attribute value larger than its pages) and thousands of small ones all come
// through whole.
TEST(HtmlData, LongAndManyValues) {
  std::string text(300000, ' '), content(70000, ' ');
  // Cycling through 26 letters makes misplaced blocks visible: 4096 is 157 * 26 + 14, so
  // neighbouring stretches of 4096 bytes start 14 letters apart. Upper case in the attribute value
  // keeps it distinct from the text.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('A' + i % 26);
  // The property names are absolute URLs, so the item needs no type or vocabulary to name them.
  std::string page = "<div itemscope><p itemprop=http://e.test/t>" + text +
                     "</p><meta itemprop=http://e.test/c content='" + content + "'>";
  for (int i = 0; i < 5000; ++i)
    page += "<span itemprop=http://e.test/n title=t" + std::to_string(i) + ">" + std::to_string(i) + "</span>";
  page += "</div>";
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset out;
  ExtractHtmlData(page, "https://example.org/", blanks, out);
  // One long text, one long attribute value and 5000 spans make 5002. The check is an ASSERT
  // because the lines below index into the dataset.
  ASSERT_EQ(out.size(), 5002u);
  EXPECT_EQ(out.quad(0).o.value, text);
  EXPECT_EQ(out.quad(1).o.value, content);
  // The spans start at statement 2, so statement 2 holds "0" and statement 5001 holds "4999".
  for (size_t i = 2; i < out.size(); ++i) ASSERT_EQ(out.quad(i).o.value, std::to_string(i - 2));
}

// Where the page states each part: the item's start tag, the itemprop or property value, the
// value's attribute or the element's content; a property of the page itself has its subject
// placed at the page's start.
TEST(HtmlData, PlacesOfTheParts) {
  const std::string page =
      "<div itemscope itemtype='https://schema.org/Thing'><b itemprop=\"name\">Kettle</b></div>\n"
      "<p vocab='https://schema.org/'><a property=url href=\"/k\">k</a></p>";
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset out;
  ExtractHtmlData(page, "https://example.org/", blanks, out);
  // Keeps two cases apart: a part with no place reads "none", while a valid but empty range reads
  // "[]".
  auto text = [&](rdf::SourceRange r) {
    return r.valid ? "[" + page.substr(r.begin, r.end - r.begin) + "]" : std::string("none");
  };
  std::vector<std::string> got;
  // A statement carries a list of places, so each of its entries gives a line of its own.
  for (size_t i = 0; i < out.size(); ++i)
    for (const rdf::StatementOffsets& where : out.offsets(i))
      got.push_back(text(where.g) + " " + text(where.s) + " " + text(where.p) + " " + text(where.o));
  // The type statement has its predicate and its object at the same spot, the itemtype value, and
  // usesVocabulary likewise at the vocab value. The graph has no place in any of the four. The
  // "[]" is the page as subject of url, an empty range.
  EXPECT_THAT(got, ElementsAreArray({
                       std::string("none [<div itemscope itemtype='https://schema.org/Thing'>] "
                                   "[https://schema.org/Thing] [https://schema.org/Thing]"),
                       std::string("none [<div itemscope itemtype='https://schema.org/Thing'>] [name] [Kettle]"),
                       std::string("none [<p vocab='https://schema.org/'>] [https://schema.org/] "
                                   "[https://schema.org/]"),
                       std::string("none [] [url] [/k]"),
                   }));
}

// An attribute written without a value (`content` alone) gives an empty value placed where its
// name ends; gumbo leaves such a value's own positions unset (found by fuzzing).
TEST(HtmlData, ValuelessAttributeIsPlacedAfterItsName) {
  // The same valueless attribute once for the Microdata reader and once for the RDFa reader.
  const std::string pages[] = {
      "<div itemscope itemtype='https://schema.org/Thing'><meta itemprop=name content></div>",
      "<div vocab='https://schema.org/' typeof='Thing'><meta property=name content></div>",
  };
  for (const std::string& page : pages) {
    rdf::BlankNodeIssuer blanks;
    rdf::Dataset out;
    ExtractHtmlData(page, "https://example.org/", blanks, out);
    // The first "content" in either page is the attribute itself; a page added here must keep that
    // true. In the first page it starts at byte 71, so the expected empty range is 78 to 78.
    const size_t after_name = page.find("content") + std::string_view("content").size();
    // The dataset's size serves as "not found", which the ASSERT_LT below catches before the index
    // is used.
    size_t name = out.size();
    for (size_t i = 0; i < out.size(); ++i)
      if (out.quad(i).p.value == "https://schema.org/name") name = i;
    ASSERT_LT(name, out.size()) << page;
    EXPECT_EQ(out.quad(name).o.value, "") << page;
    // A single place is expected, and front() needs at least one.
    ASSERT_EQ(out.offsets(name).size(), 1u) << page;
    EXPECT_EQ(out.offsets(name).front().o, rdf::SourceRange::Of(after_name, after_name)) << page;
  }
}

// Markup that gives no statement, or not the one it seems to mean, is reported where the page
// writes it.
TEST(HtmlData, FindingsOfIgnoredMarkup) {
  // Rows that leave out the base get the default. The two that set it to "" leave relative IRIs
  // with nothing to resolve against.
  struct Case {
    const char* page;
    std::vector<std::string> expected;  // kind, severity, the page's text at the finding
    const char* base = "https://example.org/";
  };
  // The text shown is the page's raw source, so d&amp;c:x keeps its entity. Findings need not
  // follow page order: [:x] inside the item comes before the earlier [name] outside one. A
  // relative IRI is reported once, at its first use, though in both rows several statements depend
  // on it. Of ':x _:b' only the second is reported. In the loop row, b refers back to r, which
  // contains a, and the finding sits on a's start tag.
  const Case cases[] = {
      {"<p property=title>x</p>", {"rdfa/unknown-term WARNING [title]"}},
      {"<p property='zz:title dc:title'>x</p>", {"rdfa/unknown-prefix WARNING [zz:title]"}},
      {"<p property=':x _:b'>x</p>", {"rdfa/blank-predicate WARNING [_:b]"}},
      {"<p property='d&amp;c:x'>x</p>", {"rdfa/not-an-iri WARNING [d&amp;c:x]"}},
      {"<p about='[zz:a]' property=dc:title datatype=zz:t>x</p>",
       {"rdfa/unknown-curie WARNING [[zz:a]]", "rdfa/unknown-prefix WARNING [zz:t]"}},
      {"<p property='http://e.test/p'>x</p><p vocab='https://schema.org/' property=name>y</p>", {}},
      {"<span itemprop=name>x</span><div itemscope><b itemprop=':x'>y</b></div>",
       {"microdata/bad-property-name WARNING [:x]", "microdata/itemprop-outside-item WARNING [name]"}},
      {"<div itemscope><span itemprop='http://e.test/a' itemprop-reverse='http://e.test/b'>x</span>"
       "<a itemprop-reverse=http://e.test/c href=http://e.test/>y</a></div>",
       {"microdata/reverse-of-text WARNING [http://e.test/b]"}},
      {"<div itemscope itemid=a><b itemprop=http://e.test/p>1</b><b itemprop=http://e.test/q>2</b></div>",
       {"microdata/relative-iri WARNING [<div itemscope itemid=a>]"},
       ""},
      {"<p><b property=dc:title>t</b><b property=dc:date>d</b><a about='http://e.test/' rel=dc:source href=x>x</a></p>",
       {"rdfa/relative-iri WARNING [dc:title]"},
       ""},
      {"<div itemscope><div id=r><div itemprop=a itemscope><div itemprop=b itemscope itemref=r></div></div></div>"
       "</div>",
       {"microdata/itemref-loop ERROR [<div itemprop=a itemscope>]"}},
  };
  for (const Case& c : cases) {
    const std::string page = c.page;
    rdf::BlankNodeIssuer blanks;
    rdf::Dataset out;
    rdf::Diagnostics findings;
    // The options hold the Microdata registry first, here none, and then the list that receives
    // the findings.
    ExtractHtmlData(page, c.base, blanks, out, {nullptr, &findings});
    std::vector<std::string> got;
    // Indexed by the numeric value of rdf::Severity, so the names must stay in the order of that
    // enum.
    static const char* const kSeverity[] = {"?", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
    for (const rdf::Diagnostic& f : findings)
      got.push_back(f.kind + " " + kSeverity[static_cast<int>(f.severity)] + " [" +
                    page.substr(f.range.begin, f.range.end - f.range.begin) + "]");
    EXPECT_THAT(got, ElementsAreArray(c.expected)) << page;
  }
}

// itemref lets every item of a page share one long list of properties: the crawls stop once
// they have visited many times the page's elements, and the page says so.
TEST(HtmlData, SharedItemrefIsBounded) {
  // The 2000 items each refer to the same 2000 properties, which without a bound would come to
  // 4,000,000 statements.
  std::string page = "<div id=big>";
  for (int i = 0; i < 2000; ++i) page += "<b itemprop=p>" + std::to_string(i) + "</b>";
  page += "</div>";
  for (int i = 0; i < 2000; ++i) page += "<i itemscope itemref=big></i>";
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset out;
  rdf::Diagnostics findings;
  ExtractHtmlData(page, "https://example.org/", blanks, out, {nullptr, &findings});
  // Must hold before front() is read below.
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.front().kind, "microdata/itemref-overload");
  EXPECT_EQ(findings.front().severity, rdf::Severity::kError);
  // More than 2000 statements means the crawl went on past a single item's list before it stopped.
  EXPECT_GT(out.size(), 2000u);
  // The ceiling comes to 100,128, about a fortieth of the unbounded count.
  EXPECT_LT(out.size(), 16u * 6002 + 4096);
}

// A request asked to stop (its client gone, its time up) ends the readers within a few
// thousand nodes: a page of 16,000 statements gives a small part of them.
TEST(HtmlData, ReadersEndEarlyWhenTheRequestStops) {
  std::string page;
  // Each round adds one Microdata item and one RDFa paragraph with a statement apiece, so both
  // readers have 8000 to give.
  for (int i = 0; i < 8000; ++i)
    page += "<div itemscope><b itemprop=http://e.test/p>" + std::to_string(i) + "</b></div><p about=#a" +
            std::to_string(i) + " property=http://e.test/q>y</p>";
  std::atomic<bool> stop{false};
  // ExtractHtmlData takes no stop flag as an argument; this scope is what makes the flag known to
  // it. The scope is declared after the flag and so ends before it.
  rdf::StopScope scope(&stop);
  size_t read[2];
  for (size_t& statements : read) {
    rdf::BlankNodeIssuer blanks;
    rdf::Dataset out;
    ExtractHtmlData(page, "https://example.org/", blanks, out);
    statements = out.size();
    // Set after the first run, so read[0] counts a full extraction and read[1] one whose request
    // had already stopped when it began.
    stop = true;
  }
  EXPECT_EQ(read[0], 16000u);
  EXPECT_LT(read[1], 4096u);
}

// A registry in its JSON form: what it says of lists and added properties, and the errors
// that refuse it.
TEST(HtmlData, MicrodataRegistry) {
  // The "@comment" entry is accepted although its value is a string, while a namespace entry that
  // is not an object is refused in the error table below.
  auto registry = MicrodataRegistry::Parse(R"({"@comment": "x", "https://v.test/": {"multipleValues": "list",
      "properties": {"tag": {"multipleValues": "unordered", "subPropertyOf": "https://w.test/label"}}}})");
  ASSERT_TRUE(registry) << registry.error().message();
  const std::string page =
      "<div itemscope itemtype='https://v.test/T'><b itemprop=step>1</b><b itemprop=tag>a</b><b itemprop=step>2</b>"
      "</div>";
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset out;
  // The registry is passed by pointer into the parsed result, which has to outlive the call.
  ExtractHtmlData(page, "https://example.org/", blanks, out, {&*registry, nullptr});
  std::vector<std::string> lines;
  for (size_t i = 0; i < out.size(); ++i) {
    std::string line;
    for (rdf::TermView t : {out.quad(i).s, out.quad(i).p, out.quad(i).o}) {
      if (!line.empty()) line += ' ';
      rdf::AppendTerm(line, t);
    }
    lines.push_back(line);
  }
  const std::string first = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#first>";
  const std::string rest = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#rest>";
  // The tag comes out before step, though the page starts with a step: the values of a list
  // property are gathered first and then written as one rdf:first/rdf:rest chain, _:b1 for "1" and
  // _:b2 for "2", closed by rdf:nil. As tag is "unordered" it stays a plain statement, and its
  // subPropertyOf repeats the value under label.
  EXPECT_THAT(lines, ElementsAreArray({
                         std::string("_:b0 ") + kType + " <https://v.test/T>",
                         std::string("_:b0 <https://v.test/tag> \"a\""),
                         std::string("_:b0 <https://w.test/label> \"a\""),
                         std::string("_:b0 <https://v.test/step> _:b1"),
                         "_:b1 " + first + " \"1\"",
                         "_:b1 " + rest + " _:b2",
                         "_:b2 " + first + " \"2\"",
                         "_:b2 " + rest + " <http://www.w3.org/1999/02/22-rdf-syntax-ns#nil>",
                     }));

  // Messages lead with the place of the mistake: the namespace, then the property if there is one.
  const std::pair<const char*, const char*> errors[] = {
      {"[]", "the registry is not a JSON object"},
      {R"({"https://v.test/": 1})", "https://v.test/: must be an object"},
      {R"({"https://v.test/": {"multipleValues": "some"}})",
       "https://v.test/: multipleValues must be \"list\" or \"unordered\""},
      {R"({"https://v.test/": {"properties": {"p": {"subPropertyOf": 2}}}})",
       "https://v.test/ p: subPropertyOf must be a string"},
  };
  for (auto [json, message] : errors) {
    auto r = MicrodataRegistry::Parse(json);
    ASSERT_FALSE(r) << json;
    EXPECT_EQ(r.error().message(), message);
  }
}

// "L<line>C<col>" of a byte offset of `text`.
std::string Position(std::string_view text, size_t offset) {
  // Both numbers start at 1 and columns count bytes, not characters. In "ab\nc" offset 2, the line
  // break itself, is L1C3 and offset 3 is L2C1. An offset past the end gives the position of the
  // end.
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "L" + std::to_string(line) + "C" + std::to_string(col);
}

// Pages and the messages they give: kind, severity, where the offset starts, the term.
TEST(HtmlData, PagesAndTheirMessages) {
  struct Case {
    const char* name;
    const char* page;
    std::vector<std::string> services;
    std::vector<std::string> expected;
  };
  // Columns point at the value, not at the tag: <span itemprop=location> takes 24 bytes, so its
  // text starts at L4C25. 30 February has the form of a date but names no day, so it falls outside
  // the range of startDate. One use can draw two messages, as actors does for being superseded and
  // for not belonging to Person.
  const Case cases[] = {
      {"clean microdata",
       "<div itemscope itemtype='https://schema.org/Event'>\n"
       "<span itemprop=name>Fair</span>\n"
       "<time itemprop=startDate datetime=2025-05-01>May</time>\n"
       "<span itemprop=location>Town hall</span></div>",
       {"google-seo-hints"},
       // The location is text, where the Event feature asks for a Place with an address.
       {"seo/required-property-missing ERROR L4C25 ", "seo/recommended-properties-missing WARNING L1C1 ",
        "seo/eligibility INFO L1C1 "}},
      {"microdata mistakes",
       "<div itemscope itemtype='https://schema.org/Evnt'>\n"
       "  <span itemprop=locaton>Town hall</span>\n"
       "</div>\n"
       "<div itemscope itemtype='https://schema.org/Event'>\n"
       "  <time itemprop=startDate datetime=2025-02-30>Feb 30</time>\n"
       "  <span itemprop=name></span>\n"
       "</div>",
       {},
       {"vocabulary/unknown-type ERROR L1C26 Evnt", "vocabulary/unknown-property ERROR L2C18 locaton",
        "vocabulary/value-outside-range ERROR L5C37 startDate", "vocabulary/empty-value WARNING L6C23 name"}},
      {"rdfa mistakes",
       "<div vocab='https://schema.org/' typeof='Person'>\n"
       "  <span property='startDate'>2025-01-01</span>\n"
       "  <span property='actors'>x</span>\n"
       "</div>",
       {},
       {"vocabulary/property-outside-domain ERROR L2C19 startDate",
        "vocabulary/superseded-term WARNING L3C19 actors", "vocabulary/property-outside-domain ERROR L3C19 actors"}},
      {"a page with none", "<html><body><p>Nothing here.</p></body></html>", {"service/google-seo-hints"}, {}},
  };
  for (const Case& c : cases) {
    rdf::BlankNodeIssuer blanks;
    rdf::Dataset dataset;
    ExtractHtmlData(c.page, "https://example.org/", blanks, dataset);
    std::vector<std::string> got;
    for (const rdf::Diagnostic& f : vocab::Validate(dataset, c.services)) {
      std::string term;
      if (auto it = f.metadata.find("term"); it != f.metadata.end()) term = it->second.substr(it->second.rfind('/') + 1);
      static const char* const kSeverity[] = {"?", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};
      got.push_back(f.kind + " " + kSeverity[static_cast<int>(f.severity)] + " " + Position(c.page, f.range.begin) +
                    " " + term);
    }
    EXPECT_THAT(got, ElementsAreArray(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace kelvane::htmldata
