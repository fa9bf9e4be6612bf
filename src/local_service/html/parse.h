// An HTML page parsed into its Tree (html/tree), with the bounds a page must keep.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "html/tree.h"

namespace kelvane::html {

inline constexpr size_t kMaxDepth = 512;
inline constexpr size_t kMaxAttributes = 1024;

struct ParsedPage {
  std::unique_ptr<Tree> tree;  // null when the page is refused
  // Where the page opens more than kMaxDepth elements at once: gumbo's tree building takes
  // time in proportion to the depth of open elements for every tag, so such a page would
  // take minutes.
  std::optional<size_t> too_deep_at;
  // Where a start tag has more than kMaxAttributes attributes: gumbo compares each
  // attribute of an element with all before it, so such a page would take seconds per
  // element.
  std::optional<size_t> crowded_at;
  // The page is 4 GiB or more: the tree's offsets are 32 bits.
  bool too_large = false;
  // gumbo failed one of its own assertions on the page (it has a few, in tables holding SVG
  // or MathML): there is no tree.
  bool gumbo_failed = false;
  // The work was asked to stop (rdf/cancellation.h) before the page was read: the tree holds
  // only the document.
  bool stopped = false;
  // The pieces gumbo parsed the page in.
  size_t pieces = 0;
};

struct ParseOptions {
  // False: gumbo reads the script bodies too, rather than being spared the plain ones (the
  // tree is the same; a reference for tests).
  bool leave_out_scripts = true;
  // About how many bytes of the page gumbo parses at a time (html/piece.h), so that its tree,
  // some ten times the bytes, never holds the whole page; 0 parses the page at once.
  size_t piece_size = size_t{1} << 20;
};

// Parses `page`, which must outlive the tree.
ParsedPage ParsePage(std::string_view page, const ParseOptions& options = {});

}  // namespace kelvane::html
