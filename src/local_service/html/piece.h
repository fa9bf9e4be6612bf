// A piece of a page as gumbo parses it on its own, and what gumbo's tree of the piece shows:
// whether the page's parse can be cut at the piece's end, and the piece's nodes, copied into
// the page's tree.
//
// The page is parsed a piece at a time so that gumbo's tree (about ten times the bytes it
// comes from) never exists for the whole page. A piece after the first is parsed after a
// prefix of start tags that puts a parser where the page's parse was at the cut: a document
// in the same quirks mode, html and body, and the elements open there reopened in order. That
// holds only at some places, so a cut is never assumed: the parse of the piece before it must
// prove it (CutVerdict), and the prefix's own parse must give exactly the open elements
// (PrefixMatches).
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/page_scan.h"
#include "html/tree.h"

namespace kelvane::html {

// The text gumbo parses for page[begin, end): a prefix, then the piece's bytes without the
// script bodies gumbo is spared; and the way back from its offsets to the page's.
class PieceText {
 public:
  // `spared`: bodies in page order; those inside the piece are left out of its text.
  void Fill(std::string_view page, size_t begin, size_t end, std::string_view prefix,
            std::span<const ScriptBody> spared);

  std::string_view page() const { return page_; }
  std::string_view text() const { return text_; }
  size_t prefix() const { return prefix_; }
  size_t spared() const { return cuts_.size(); }
  // The page offset of an offset of the text after the prefix; 0 for one in the prefix. An
  // offset where a body was left out maps to the body's start.
  uint32_t ToPage(size_t offset) const;
  // The body left out at `offset` of the text, if any.
  const ScriptBody* SparedAt(size_t offset) const;

 private:
  struct Cut {
    size_t at;  // in the text
    ScriptBody body;
  };
  std::string_view page_;
  std::string text_;
  size_t prefix_ = 0, begin_ = 0;
  std::vector<Cut> cuts_;
};

// The prefix of a piece that starts where `builder` stands: the doctype that gives the
// document `quirks` mode (no doctype for quirks), html, body, and a start tag for each
// element open below the body.
std::string ReopeningPrefix(const TreeBuilder& builder, GumboQuirksModeEnum quirks);

enum class Verdict {
  kCut,   // the next piece can start at this piece's end
  kGrow,  // no cut is proven here: the piece must take more of the page
  kRest,  // no cut can be proven after this point: the piece takes the rest of the page
};

// What gumbo's tree of a piece shows. Offsets are of the piece's text.
class PieceSurvey {
 public:
  PieceSurvey(const GumboOutput& output, const PieceText& text);

  // Whether each body left out of the text was the whole text of a script element in the
  // HTML namespace, as FindScriptBodies took it to be (else the piece is parsed with it).
  bool SparedBodiesHold() const { return confirmed_ == text_.spared(); }

  // Whether the page's parse is, after the piece, where a parse of the prefix for the next
  // piece puts a parser. Proven when: an end tag read by gumbo ends the piece (so the
  // tokenizer is in its data state and no text is pending); the elements still open form the
  // chain html, body and elements whose start tags have no other effect than their opening
  // (Reopens); no formatting element is left on the list of active formatting elements (each
  // is closed by its own end tag, and no node was reconstructed, moved by the adoption agency
  // or foster-parented); no form element is left as the form element pointer (each was
  // closed by its own end tag); and nothing was made at the piece's end.
  Verdict CutVerdict() const;

  // For a piece after the first: whether the prefix's tags gave the document in `quirks`
  // mode, an html, an empty head, a body and exactly the elements `builder` has open below
  // it, none with attributes at the end (a later <html> or <body> start tag adds its
  // attributes to the open one) and no other node.
  bool PrefixMatches(const TreeBuilder& builder, GumboQuirksModeEnum quirks) const;

 private:
  void Note(const GumboNode& n);

  const GumboOutput& output_;
  const PieceText& text_;
  size_t confirmed_ = 0;  // spared bodies found in place
  size_t in_prefix_ = 0;  // nodes that start in the prefix
  bool end_tag_last_ = false;
  bool unprovable_ = false;
  std::vector<const GumboNode*> open_;  // elements open at the piece's end, outermost first
};

// Copies the piece's nodes into `out` in document order: the prefix's elements are the ones
// open in `out`, and its head is left out. With `keep_open`, the elements open at the
// piece's end stay open in `out`, for the next piece.
void CopyPiece(const GumboOutput& output, const PieceText& text, bool keep_open, TreeBuilder& out);

}  // namespace kelvane::html
