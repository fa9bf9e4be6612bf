// N-Quads and N-Triples text of terms and quads, in the canonical form: IRIs as written,
// literals with the minimal escapes, "^^<xsd:string>" left out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rdf/dataset.h"
#include "rdf/term.h"

namespace kelvane::rdf {

void AppendTerm(std::string& out, TermView t);
inline void AppendTerm(std::string& out, const Term& t) { AppendTerm(out, t.View()); }
// One line: subject, predicate, object, the graph unless `with_graph` is false or it is the
// default graph, then " .\n".
void AppendQuad(std::string& out, const QuadView& q, bool with_graph = true);
inline void AppendQuad(std::string& out, const Quad& q, bool with_graph = true) {
  AppendQuad(out, QuadView{q.s.View(), q.p.View(), q.o.View(), q.g.View()}, with_graph);
}
std::string QuadLine(const Quad& q, bool with_graph = true);

// Takes the bytes of a document as they are written; false stops the writer (the reader
// went away).
using ByteWriter = std::function<bool(std::string_view bytes)>;

// The statements of `dataset`, one per line, in dataset order, handed to `write` in pieces
// of about 64 KiB. N-Triples (`with_graph` false) drops graph names, and with them
// statements that differ only by their graph. False when `write` refused a piece.
bool WriteNQuads(const Dataset& dataset, bool with_graph, const ByteWriter& write);
// The same as one string.
std::string WriteNQuads(const Dataset& dataset);
std::string WriteNTriples(const Dataset& dataset);

// Writes N-Triples or N-Quads lines as quads arrive, each statement once (the first time it
// comes), without gathering a dataset: statements are told apart by interned term ids, and
// those of a reader's own blank nodes (AddScoped) only until the item that made them ends.
// The lines reach `write` in pieces of about 256 KiB: a streamed answer goes out in few,
// large writes.
class NQuadsStreamWriter final : public QuadSink {
 public:
  NQuadsStreamWriter(bool with_graph, ByteWriter write);
  ~NQuadsStreamWriter() override { Finish(); }
  void AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) override;
  void AddScoped(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where,
                 unsigned made) override;
  void AddUnique(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) override;
  void EndScope() override;
  // Hands over what is still buffered. False once `write` has refused a piece: what came
  // after it was dropped.
  bool Finish();

 private:
  void Flush();

  bool with_graph_;
  ByteWriter write_;
  bool failed_ = false;
  std::string buffer_;
  void StartRun(TermId subject);

  // Statements kept for the whole document: subject, predicate and graph interned, the
  // object's text stored and compared as text.
  TermTable terms_;
  internal::ChunkedArray<QuadIds> statements_;
  // A reader states a subject's statements together: the current run of one subject is told
  // apart in a small table. A subject met again after others has all its statements put in
  // the document-wide table, which serves for it from then on.
  struct Subject {
    TermId id;
    uint32_t begin, end;  // its one run in statements_, until it is indexed
    bool indexed;
  };
  std::vector<Subject> subjects_;
  internal::PositionIndex subject_index_;
  uint32_t run_ = 0;  // the subject of the current run, in subjects_
  bool in_run_ = false;
  internal::PositionIndex run_index_;
  internal::PositionIndex statement_index_;  // the statements of indexed subjects
  // The lines of the current item's scoped statements, until its end: in the buffer while
  // it holds them, copied aside when it is handed over.
  struct ScopedLine {
    size_t offset, size;
    bool aside;  // in scope_lines_ rather than buffer_
  };
  std::string_view LineOf(const ScopedLine& l) const {
    return std::string_view(l.aside ? scope_lines_ : buffer_).substr(l.offset, l.size);
  }
  std::string scope_lines_;
  std::vector<ScopedLine> scope_entries_;
  internal::PositionIndex scope_index_;
};

}  // namespace kelvane::rdf
