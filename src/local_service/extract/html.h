// The parts of an HTML page that carry structured data: the page's tree (html/), for the
// Microdata and RDFa readers, with the JSON-LD script blocks (with where their text starts in
// the page) and the base IRI found in it.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/tree.h"

namespace kelvane::extract {

struct ScriptBlock {
  std::string_view text;  // the block's raw text, a slice of the page
  size_t offset = 0;      // where `text` starts in the page
  size_t element_begin = 0, element_end = 0;  // the <script> element's start tag, for messages on it
  std::string id;  // the element's id attribute
};

struct HtmlPage {
  // The page's tree, in page coordinates, for the readers of Microdata and RDFa too: one
  // parse serves all. Null when the page is refused (the bounds below).
  std::unique_ptr<html::Tree> tree;

  std::vector<ScriptBlock> json_ld;
  std::string base_href;  // the first <base href>, as written; empty when absent
  // Where the page opens more than html::kMaxDepth elements at once; nothing else is filled
  // then (see html/parse.h).
  std::optional<size_t> too_deep_at;
  // Where a start tag has more than html::kMaxAttributes attributes; nothing else is
  // filled then.
  std::optional<size_t> crowded_at;
  // The page is 4 GiB or larger; nothing else is filled then.
  bool too_large = false;
  // The HTML parser failed on the page (html/parse.h); nothing else is filled then.
  bool unparsable = false;
};

// The JSON-LD scripts to read, as JSON-LD in HTML gives them: the one the document URL's
// fragment names; else all of them, or only the first with `first_only`. An error text
// (for "loading document failed") when the fragment names no JSON-LD script, or
// `first_only` finds none.
std::expected<std::vector<const ScriptBlock*>, std::string> SelectScripts(const HtmlPage& page,
                                                                         std::string_view document_url,
                                                                         bool first_only);

// Parses `page` (which must outlive the result). `leave_out_scripts` false has gumbo read
// the script bodies too, as a reference for tests.
HtmlPage ParseHtml(std::string_view page, bool leave_out_scripts = true);

}  // namespace kelvane::extract
