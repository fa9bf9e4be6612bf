// The parts of an HTML page that carry structured data, found with gumbo: the JSON-LD
// script blocks (with where their text starts in the page) and the base IRI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::extract {

struct ScriptBlock {
  std::string_view text;  // the block's raw text, a slice of the page
  size_t offset = 0;      // where `text` starts in the page
  size_t element_begin = 0, element_end = 0;  // the <script> element's start tag, for messages on it
};

struct HtmlPage {
  std::vector<ScriptBlock> json_ld;
  std::string base_href;  // the first <base href>, as written; empty when absent
  // Where the page opens more than kMaxHtmlDepth elements at once; nothing else is filled
  // then. gumbo's tree building takes time in proportion to the depth of open elements
  // for every tag, so such a page would take minutes.
  std::optional<size_t> too_deep_at;
};

inline constexpr size_t kMaxHtmlDepth = 512;

// Parses `page` (which must outlive the result).
HtmlPage ParseHtml(std::string_view page);

}  // namespace kelvane::extract
