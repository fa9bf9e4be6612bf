#include "html/parse.h"

#include <gumbo.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "html/gumbo_arena.h"
#include "html/page_scan.h"
#include "html/piece.h"
#include "rdf/cancellation.h"

namespace kelvane::html {
namespace {

// Builds a page's tree from gumbo's parses of its pieces, each piece's tree let go before the
// next is parsed. A piece takes about `piece_size` bytes and ends at an end tag where the
// page's parse can be proven to be cut (piece.h); where no cut is proven, the piece grows to
// twice its size and is parsed again, so that the page is read at most about twice.
class PieceBuilder {
 public:
  PieceBuilder(std::string_view page, std::span<const ScriptBody> spared, size_t piece_size)
      : page_(page), spared_(spared), piece_size_(piece_size), builder_(page) {}

  // Null when a prefix did not give what it should (the page is then parsed whole), or when
  // gumbo gave no tree.
  std::unique_ptr<Tree> Build(ParsedPage& out);
  // Whether gumbo failed one of its own assertions on a piece.
  bool GumboFailed() const { return parser_.failed(); }

 private:
  // Parses page[begin, end) after `prefix` and surveys gumbo's tree, with the spared bodies
  // left out unless the parse shows that one is not what it was taken for. False when gumbo
  // gives no tree.
  bool Parse(size_t begin, size_t end, const std::string& prefix);

  std::string_view page_;
  std::span<const ScriptBody> spared_;
  size_t piece_size_;
  TreeBuilder builder_;
  GumboParser parser_;
  PieceText text_;
  const GumboOutput* output_ = nullptr;
  std::optional<PieceSurvey> survey_;
};

bool PieceBuilder::Parse(size_t begin, size_t end, const std::string& prefix) {
  text_.Fill(page_, begin, end, prefix, spared_);
  output_ = parser_.Parse(text_.text());
  if (output_) survey_.emplace(*output_, text_);
  if (output_ && !survey_->SparedBodiesHold()) {
    text_.Fill(page_, begin, end, prefix, {});
    output_ = parser_.Parse(text_.text());
    if (output_) survey_.emplace(*output_, text_);
  }
  return output_ != nullptr;
}

std::unique_ptr<Tree> PieceBuilder::Build(ParsedPage& out) {
  const MarkCounts marks = CountMarks(page_);
  // Each node but the document starts at a '<' or after one (a text); '=' count the attribute
  // values, and some attributes come without one. Nodes and attributes take two bytes of the
  // page at least, which bounds the room asked for on a page of '<' and '=' alone.
  const size_t most = page_.size() / 2 + 16;
  builder_.Reserve(std::min(2 * marks.tags + 2, most), std::min(marks.equals + marks.tags / 2, most));
  GumboQuirksModeEnum quirks = GUMBO_DOCTYPE_NO_QUIRKS;
  bool cutting = piece_size_ != 0;
  size_t begin = 0, want = piece_size_;
  while (begin < page_.size() || out.pieces == 0) {
    if (rdf::StopRequested()) {
      out.stopped = true;
      return TreeBuilder(page_).Finish();
    }
    size_t end = page_.size();
    if (cutting && page_.size() - begin > want) end = std::min(end, NextEndTag(page_, begin + want - 1, spared_));
    const bool last = end == page_.size();
    if (!Parse(begin, end, begin == 0 ? std::string() : ReopeningPrefix(builder_, quirks))) return nullptr;
    if (begin != 0 && !survey_->PrefixMatches(builder_, quirks)) return nullptr;
    if (!last) {
      const Verdict verdict = survey_->CutVerdict();
      if (verdict != Verdict::kCut) {
        if (verdict == Verdict::kRest) cutting = false;
        want = 2 * (end - begin);
        continue;
      }
    }
    if (begin == 0) quirks = output_->document->v.document.doc_type_quirks_mode;
    CopyPiece(*output_, text_, !last, builder_);
    ++out.pieces;
    begin = end;
    want = piece_size_;
  }
  return builder_.Finish();
}

}  // namespace

ParsedPage ParsePage(std::string_view page, const ParseOptions& options) {
  ParsedPage out;
  if (page.size() >= std::numeric_limits<uint32_t>::max()) {
    out.too_large = true;
    return out;
  }
  TagScan scan = ScanTags(page, kMaxDepth, kMaxAttributes);
  out.too_deep_at = scan.too_deep_at;
  out.crowded_at = scan.crowded_at;
  if (out.too_deep_at || out.crowded_at) return out;
  std::vector<ScriptBody> spared;
  if (options.leave_out_scripts) spared = FindScriptBodies(page);
  // A frameset start tag acts on whether anything before it has made frames impossible, which
  // no prefix can restore.
  const size_t piece_size = MayHoldFrameset(page) ? 0 : options.piece_size;
  out.tree = PieceBuilder(page, spared, piece_size).Build(out);
  if (!out.tree) {
    out.pieces = 0;
    PieceBuilder whole(page, spared, 0);
    out.tree = whole.Build(out);
    out.gumbo_failed = !out.tree && whole.GumboFailed();
  }
  return out;
}

}  // namespace kelvane::html
