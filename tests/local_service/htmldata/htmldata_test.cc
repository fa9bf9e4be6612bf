#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmldata/page.h"
#include "rdf/dataset.h"
#include "rdf/nquads.h"
#include "vocab/validate.h"

namespace kelvane::htmldata {
namespace {

using ::testing::ElementsAreArray;

// The page's statements as N-Triples terms, without the final " .".
std::vector<std::string> Extract(std::string_view page, std::string_view base = "https://example.org/page") {
  rdf::BlankNodeIssuer blanks;
  rdf::Dataset out;
  ExtractHtmlData(page, base, blanks, out);
  std::vector<std::string> lines;
  for (size_t i = 0; i < out.size(); ++i) {
    const rdf::QuadView q = out.quad(i);
    std::string line;
    for (rdf::TermView t : {q.s, q.p, q.o}) {
      if (!line.empty()) line += ' ';
      rdf::AppendTerm(line, t);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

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
  EXPECT_THAT(Extract(page),
              ElementsAreArray({
                  std::string("<https://example.org/page#fair> ") + kType + " <https://schema.org/Event>",
                  std::string("<https://example.org/page#fair> <https://schema.org/name> \"Spring Fair\"@en"),
                  std::string("<https://example.org/page#fair> <https://schema.org/eventStatus> \"EventScheduled\"@en"),
                  std::string("<https://example.org/page#fair> <https://schema.org/startDate> "
                              "\"2025-05-01T10:00\"^^<http://www.w3.org/2001/XMLSchema#dateTime>"),
                  std::string("<https://example.org/page#fair> <https://schema.org/url> <https://example.org/fair>"),
                  std::string("<https://example.org/page#fair> <https://schema.org/image> <https://example.org/fair.png>"),
                  std::string("<https://example.org/page#fair> <https://schema.org/maximumAttendeeCapacity> \"300\"@en"),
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
  const Case cases[] = {
      {"no markup", "<p>plain</p>", {}},
      {"an item without a type has no vocabulary for plain names",
       "<div itemscope><span itemprop=name>x</span></div>", {}},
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
  for (const Case& c : cases) EXPECT_THAT(Extract(c.page), ElementsAreArray(c.expected)) << c.name;
}

TEST(HtmlData, RdfaLite) {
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
  EXPECT_THAT(Extract(page),
              ElementsAreArray({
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
  auto text = [&](rdf::SourceRange r) {
    return r.valid ? "[" + page.substr(r.begin, r.end - r.begin) + "]" : std::string("none");
  };
  std::vector<std::string> got;
  for (size_t i = 0; i < out.size(); ++i)
    for (const rdf::StatementOffsets& where : out.offsets(i))
      got.push_back(text(where.g) + " " + text(where.s) + " " + text(where.p) + " " + text(where.o));
  EXPECT_THAT(got, ElementsAreArray({
                       std::string("none [<div itemscope itemtype='https://schema.org/Thing'>] "
                                   "[https://schema.org/Thing] [https://schema.org/Thing]"),
                       std::string("none [<div itemscope itemtype='https://schema.org/Thing'>] [name] [Kettle]"),
                       std::string("none [] [url] [/k]"),
                   }));
}

// An attribute written without a value (`content` alone) gives an empty value placed where its
// name ends; gumbo leaves such a value's own positions unset (found by fuzzing).
TEST(HtmlData, ValuelessAttributeIsPlacedAfterItsName) {
  const std::string pages[] = {
      "<div itemscope itemtype='https://schema.org/Thing'><meta itemprop=name content></div>",
      "<div vocab='https://schema.org/' typeof='Thing'><meta property=name content></div>",
  };
  for (const std::string& page : pages) {
    rdf::BlankNodeIssuer blanks;
    rdf::Dataset out;
    ExtractHtmlData(page, "https://example.org/", blanks, out);
    ASSERT_EQ(out.size(), 2u) << page;
    const size_t after_name = page.find("content") + std::string_view("content").size();
    EXPECT_EQ(out.quad(1).o.value, "") << page;
    ASSERT_EQ(out.offsets(1).size(), 1u) << page;
    EXPECT_EQ(out.offsets(1).front().o, rdf::SourceRange::Of(after_name, after_name)) << page;
  }
}

// "L<line>C<col>" of a byte offset of `text`.
std::string Position(std::string_view text, size_t offset) {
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
  const Case cases[] = {
      {"clean microdata",
       "<div itemscope itemtype='https://schema.org/Event'>\n"
       "<span itemprop=name>Fair</span>\n"
       "<time itemprop=startDate datetime=2025-05-01>May</time>\n"
       "<span itemprop=location>Town hall</span></div>",
       {"google-seo-hints"},
       {"seo/recommended-property-missing WARNING L1C1 description",
        "seo/recommended-property-missing WARNING L1C1 endDate",
        "seo/recommended-property-missing WARNING L1C1 eventAttendanceMode",
        "seo/recommended-property-missing WARNING L1C1 eventStatus",
        "seo/recommended-property-missing WARNING L1C1 image", "seo/recommended-property-missing WARNING L1C1 offers",
        "seo/recommended-property-missing WARNING L1C1 organizer",
        "seo/recommended-property-missing WARNING L1C1 performer"}},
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
