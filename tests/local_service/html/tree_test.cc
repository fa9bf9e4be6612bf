// The page's tree: nodes and attributes where the page writes them, decoded texts, and the
// same tree whether gumbo reads the script bodies or is spared them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/parse.h"
#include "html/tree.h"
#include "outline.h"

namespace kelvane::html {
namespace {

TEST(TreeTest, NodesAttributesAndTextsWhereThePageWritesThem) {
  const std::string page =
      "<!DOCTYPE html><html lang=en><body><p id=a CLASS='x &amp; y'>A &lt; B<br>\r\nC</p><!-- note --><x-y hidden>"
      "</x-y></body></html>";
  ParsedPage parsed = ParsePage(page);
  ASSERT_TRUE(parsed.tree);
  EXPECT_EQ(Outline(*parsed.tree),
            "#document [0,0)\n"
            "  html [15,125) tag_end=29 content_end=118 lang=\"en\"@21-25/26-28\n"
            "    head [29,29) tag_end=29 content_end=29\n"
            "    body [29,118) tag_end=35 content_end=111\n"
            "      p [35,80) tag_end=61 content_end=76 id=\"a\"@38-40/41-42 class=\"x & y\"@43-48/50-59\n"
            "        #text [61,69) \"A < B\"\n"
            "        br [69,73) tag_end=73 content_end=73\n"
            // gumbo places a text after CR LF at the LF.
            "        #text [74,76) \"\nC\"\n"
            "      #comment [80,93) \" note \"\n"
            "      x-y [93,111) tag_end=105 content_end=105 hidden=\"\"@98-104/104-104\n");
}

TEST(TreeTest, TheSameTreeWithScriptBodiesLeftOut) {
  const std::vector<std::string> pages = {
      "<html><head><script type=\"application/ld+json\">{\"@id\": \"a\"}</script></head><body>x</body></html>",
      "<p><script>\r\nlet a = '\0';\r</script><script></script><span>y</span>",
      "<div itemprop=name><script>text</script></div>",
      "<svg><script>a<b>c</b></script></svg><script>d</script>",
      "<script>a</script ><script>b<!--c--></script><script>e</script>",
      // Ill-formed UTF-8 (a bad lead, a bad second byte, a surrogate, past U+10FFFF, a
      // sequence cut short), controls and noncharacters: each as gumbo decodes it.
      "<script>\x80"
      "a\xE0\x80"
      "b\xED\xA0\x80"
      "c\xF4\x90"
      "d\x01\x7F\xC2\x85\xEF\xB7\x90\xEF\xBF\xBE"
      "e\xC3</script>",
  };
  for (const std::string& page : pages) {
    ParsedPage spared = ParsePage(page), whole = ParsePage(page, {.leave_out_scripts = false});
    ASSERT_TRUE(spared.tree && whole.tree) << page;
    EXPECT_EQ(Outline(*spared.tree), Outline(*whole.tree)) << page;
  }
}

TEST(ParsePageTest, PagesPastTheBoundsAreRefused) {
  std::string deep;
  for (size_t i = 0; i <= kMaxDepth; ++i) deep += "<div>";
  std::string crowded = "<p";
  for (size_t i = 0; i <= kMaxAttributes; ++i) crowded += " a" + std::to_string(i);
  crowded += ">";
  ParsedPage a = ParsePage(deep), b = ParsePage(crowded);
  EXPECT_FALSE(a.tree);
  EXPECT_TRUE(a.too_deep_at);
  EXPECT_FALSE(b.tree);
  EXPECT_EQ(b.crowded_at, 0u);
}

}  // namespace
}  // namespace kelvane::html
