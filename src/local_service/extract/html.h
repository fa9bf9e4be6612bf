// The parts of an HTML page that carry structured data, found with gumbo: the JSON-LD
// script blocks (with where their text starts in the page) and the base IRI.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalOutput;

namespace kelvane::extract {

struct ScriptBlock {
  std::string_view text;  // the block's raw text, a slice of the page
  size_t offset = 0;      // where `text` starts in the page
  size_t element_begin = 0, element_end = 0;  // the <script> element's start tag, for messages on it
  std::string id;  // the element's id attribute
};

struct HtmlPage {
  // A script body left out of the parsed text: it stood at `at` of the parsed text, and is
  // [begin, end) of the page.
  struct Cut {
    size_t at, begin, end;
  };
  // gumbo's tree, for the readers of Microdata and RDFa too: one parse serves all. It was
  // parsed from `text`, the page without the script bodies in `cuts` (in page order), when
  // any were left out, else from the page itself; ToPage turns its offsets into the page's.
  std::shared_ptr<GumboInternalOutput> tree;
  std::shared_ptr<const std::string> text;
  std::vector<Cut> cuts;
  // The page offset of an offset in the parsed text. An offset where a body was cut out
  // maps to the body's start.
  size_t ToPage(size_t offset) const;

  std::vector<ScriptBlock> json_ld;
  std::string base_href;  // the first <base href>, as written; empty when absent
  // Where the page opens more than kMaxHtmlDepth elements at once; nothing else is filled
  // then. gumbo's tree building takes time in proportion to the depth of open elements
  // for every tag, so such a page would take minutes.
  std::optional<size_t> too_deep_at;
  // Where a start tag has more than kMaxHtmlAttributes attributes; nothing else is filled
  // then. gumbo compares each attribute of an element with all before it, so such a page
  // would take seconds per element.
  std::optional<size_t> crowded_at;
};

inline constexpr size_t kMaxHtmlDepth = 512;
inline constexpr size_t kMaxHtmlAttributes = 1024;

// The JSON-LD scripts to read, as JSON-LD in HTML gives them: the one the document URL's
// fragment names; else all of them, or only the first with `first_only`. An error text
// (for "loading document failed") when the fragment names no JSON-LD script, or
// `first_only` finds none.
std::expected<std::vector<const ScriptBlock*>, std::string> SelectScripts(const HtmlPage& page,
                                                                         std::string_view document_url,
                                                                         bool first_only);

// Parses `page` (which must outlive the result). `leave_out_scripts` false parses the page
// whole, as a reference for tests.
HtmlPage ParseHtml(std::string_view page, bool leave_out_scripts = true);

}  // namespace kelvane::extract
