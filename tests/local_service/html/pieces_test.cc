// A page parsed in pieces: the tree is the one its parse at once gives, where the page can be
// cut and where it cannot, and the parse stops when the work is asked to.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/parse.h"
#include "outline.h"
#include "rdf/cancellation.h"
#include "testutil/build_paths.h"

namespace kelvane::html {
namespace {

// Parses `page` at once and in pieces of each size, and compares the trees.
void ExpectSameInPieces(const std::string& page, const std::string& label, const std::vector<size_t>& sizes) {
  const ParsedPage whole = ParsePage(page, {.piece_size = 0});
  ASSERT_TRUE(whole.tree) << label;
  EXPECT_EQ(whole.pieces, 1u) << label;
  const std::string expected = Outline(*whole.tree);
  for (size_t size : sizes) {
    for (bool spare : {true, false}) {
      const ParsedPage pieces = ParsePage(page, {.leave_out_scripts = spare, .piece_size = size});
      ASSERT_TRUE(pieces.tree) << label;
      EXPECT_EQ(Outline(*pieces.tree), expected)
          << label << " in pieces of " << size << " bytes" << (spare ? "" : ", scripts read");
    }
  }
}

size_t PiecesOf(const std::string& page) { return ParsePage(page, {.piece_size = 1}).pieces; }

// Every size up to 48 bytes: where a cut is not proven the piece grows to twice its size, so
// that sizes apart try different places.
std::vector<size_t> EverySize() {
  std::vector<size_t> sizes;
  for (size_t size = 1; size <= 48; ++size) sizes.push_back(size);
  return sizes;
}

TEST(PiecesTest, OrdinaryMarkupIsCutAtItsEndTags) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>t</title></head><body><main><div><p>a <em>b</em></p><ul><li>c</li>"
      "<li><span>d</span></li></ul></div><section><h2>e</h2><x-card a=1>f</x-card></section></main>\n</body></html>";
  ExpectSameInPieces(page, page, EverySize());
  // No cut in the head (the body is not open there): the first piece grows to twice its size,
  // to the first </li>; then a cut after each end tag up to </main>, and the rest.
  EXPECT_EQ(PiecesOf(page), 10u);
}

// Pages where a cut would not reopen the parse where it was. The trees must match; each page
// has an ordinary end tag after the spot, so that cuts are tried there.
TEST(PiecesTest, PlacesThatCannotBeCutAreNot) {
  const std::vector<std::string> pages = {
      // Formatting elements left open, closed by another end tag or reconstructed.
      "<!DOCTYPE html><body><div><b>x</div><div>y</div><p>z</p>",
      "<!DOCTYPE html><body><p><i>x</p><span>y</span><p>z</p>",
      "<!DOCTYPE html><body><a href=1><div>x</div></a><div>y</div>",
      "<!DOCTYPE html><body><b>1<p>2</b>3</p><div>4</div>",
      "<!DOCTYPE html><body><b><b><b><b>x</b></b></b></b><div>y</div>",
      "<!DOCTYPE html><body><nobr>a<nobr>b</nobr></nobr><div>c</div>",
      // Markers: applet, object, marquee; table cells and captions.
      "<!DOCTYPE html><body><object><div>x</div><b>y</b></object><div>z</div>",
      "<!DOCTYPE html><body><marquee><span>x</span></marquee><b>y</b><div>z</div>",
      "<!DOCTYPE html><body><table><tr><td><b>x</b><span>y</span></td></tr></table><div>z</div>",
      "<!DOCTYPE html><body><table><caption><span>x</span></caption><tr><td>y</td></tr></table><b>z</b>",
      // Foster parenting out of a table, and tables left open.
      "<!DOCTYPE html><body><table><span>x</span><tr><td>y</td></tr></table><div>z</div>",
      "<!DOCTYPE html><body><table><tbody><tr><th>x</th></tr><div>y</div>",
      // select, template, form, button.
      "<!DOCTYPE html><body><select><option>a</option><option>b</option></select><div>c</div>",
      "<!DOCTYPE html><body><template><div>x</div><td>y</td></template><div>z</div>",
      "<!DOCTYPE html><body><p>a</p><div><form></div><form><span>y</span></form><div>z</div>",
      "<!DOCTYPE html><body><form><div>x</div></form><form><div>y</div></form>",
      // gumbo takes a form that its end tag closes off the stack, leaving what it holds open.
      "<!DOCTYPE html><body><p>a</p><form><div></form><span>x</span></div><div>z</div>",
      "<!DOCTYPE html><body><button><span>x</span><button>y</button></button><div>z</div>",
      // A newline dropped after <pre>, <listing> or <textarea>.
      "<!DOCTYPE html><body><pre><span>x</span>\ny</pre><listing><b>z</b>\nw</listing><div>v</div>",
      "<!DOCTYPE html><body><textarea><b>x</b>\ny</textarea><div>z</div>",
      // Raw text, RCDATA, script data, plaintext: end tags that are text.
      "<!DOCTYPE html><body><title><b>x</b></title><style>a</b>{}</style><xmp><i>y</i></xmp><div>z</div>",
      "<!DOCTYPE html><body><script>if (a</b) x = '</p>';</script><div>z</div>",
      "<!DOCTYPE html><body><script><!--<script></b></script>--></script><div>z</div>",
      "<!DOCTYPE html><body><noscript><b>x</b></noscript><iframe><i>y</i></iframe><noembed>w</noembed><div>z</div>",
      "<!DOCTYPE html><body><div>x</div><plaintext><b>y</b></plaintext><div>z</div>",
      // End tags inside comments, attribute values and bogus comments.
      "<!DOCTYPE html><body><div>a</div><!-- <p>x</p> --><div title='</b>'>y</div></x y='>'></div>",
      "<!DOCTYPE html><body><p>a</p><div title='</b> x'>y</div><p>z</p>",
      "<!DOCTYPE html><body><div>a</div><!--- </p> --!><? </b> ><div>b</div>",
      // Foreign content: svg and math, with an HTML breakout and integration points.
      "<!DOCTYPE html><body><svg><g><title>t</title></g><foreignObject><div>x</div></foreignObject></svg><div>y</div>",
      "<!DOCTYPE html><body><math><mi>x</mi><annotation-xml encoding=text/html><div>y</div></annotation-xml></math>"
      "<svg><![CDATA[</b>]]><p>z</p></svg><div>w</div>",
      // Text that an ignored end tag does not end: one text node across it.
      "<!DOCTYPE html><body><div>a</x>b</div><p>c</q>d</p><div>e</div>",
      // After </body> and </html>: the rest goes on where the page's parse is.
      "<!DOCTYPE html><body><div>a</div></body><div>b</div></html><!--c--><div>d</div>",
      "<!DOCTYPE html><body><object></body><div>a</div></object><div>b</div>",
      // A second html or body start tag adds its attributes to the open element.
      "<!DOCTYPE html><html lang=en><body class=a><div>x</div><body id=b><div>y</div><html dir=rtl><div>z</div>",
      "<!DOCTYPE html><body><div>x</div><head><div>y</div></div><body><div>z</div>",
      // Frames: whether a frameset replaces the body hangs on what came before it.
      "<!DOCTYPE html><div></div><div></div><frameset><frame></frameset>",
      // Quirks and limited quirks: a table does not close a paragraph in quirks mode.
      "<div>a</div><p>x<table><tr><td>y</td></tr></table><div>z</div>",
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><div>a</div><p>x<table></table><div>z</div>",
      // The head: cuts before the body is open are not proven.
      "<html><head><title>x</title><style>a{}</style><script>b</script></head><body><div>y</div>",
      "<!DOCTYPE html><html><head></head><!--c--><body><div>y</div></body></html>",
      // Elements implied by end tags and converted ones.
      "<!DOCTYPE html><body><div></p><span></br></span></div><div>z</div>",
      "<!DOCTYPE html><body><dl><dt>a<dd>b</dl><ul><li>c<li>d</ul><h1>e<h2>f</h2></h1><div>g</div>",
      // An <isindex> makes up a form, with attributes at no place of the page.
      "<!DOCTYPE html><body><p>a</p><isindex id=x><p>b</p><div>c</div>",
      // Custom elements: gumbo matches an unknown end tag with any unknown element.
      "<!DOCTYPE html><body><x-a><x-b>1</x-a>2</x-b><my-el>3</my-el><div>4</div>",
      // Character references and CR LF around the cuts.
      "<!DOCTYPE html><body><div>a&amp;</div>\r\n<div>&lt;b</div>\r<div>\r\nc&#x0;</div>\0<div>d</div>",
  };
  for (const std::string& page : pages) ExpectSameInPieces(page, page, EverySize());
}

// A page in quirks or limited quirks mode is cut too: each piece's document is in that mode.
TEST(PiecesTest, QuirksModePagesAreCutToo) {
  for (const std::string& page : {
           std::string("<html><body><p>a</p><p>x<table><tr><td>y</td></tr></table><div>z</div>"
                       "<div>w</div><div>v</div><div>u</div>"),
           std::string("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
                       "Transitional//EN\"><p>a</p><p>x<table></table><div>w</div>"
                       "<div>z</div>"),
       }) {
    ExpectSameInPieces(page, page, EverySize());
    EXPECT_GT(PiecesOf(page), 2u) << page;
  }
}

// The W3C suites' pages (RDFa, Microdata and JSON-LD in HTML) and the examples.
TEST(PiecesTest, SuitePagesAndExamplesAreTheSameInPieces) {
  namespace fs = std::filesystem;
  const fs::path source(testutil::kSourceDir);
  const fs::path w3c = source / "../shared/conformance/w3c";
  size_t read = 0;
  for (const fs::path& dir : {w3c / "rdfa/test-cases/rdfa1.1/html5", w3c / "microdata/tests",
                              w3c / "json-ld-api/tests/html", source / "examples"}) {
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".html") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream page;
      page << in.rdbuf();
      ExpectSameInPieces(page.str(), entry.path().filename().string(), {1, 7, 64});
      ++read;
    }
  }
  EXPECT_GT(read, 300u);
}

TEST(PiecesTest, AStopEndsTheParseWithNothingRead) {
  std::string page = "<!DOCTYPE html><body>";
  for (int i = 0; i < 100; ++i) page += "<div>x</div>";
  std::atomic<bool> stop{true};
  rdf::StopScope scope(&stop);
  const ParsedPage parsed = ParsePage(page, {.piece_size = 16});
  EXPECT_TRUE(parsed.stopped);
  ASSERT_TRUE(parsed.tree);
  EXPECT_EQ(parsed.tree->size(), 1u);
}

}  // namespace
}  // namespace kelvane::html
