// N-Quads and N-Triples text of terms and quads, in the canonical form: IRIs as written,
// literals with the minimal escapes, "^^<xsd:string>" left out.
#pragma once

#include <string>
#include <string_view>

#include "rdf/dataset.h"
#include "rdf/term.h"

namespace kelvane::rdf {

void AppendTerm(std::string& out, const Term& t);
// One line: subject, predicate, object, the graph unless `with_graph` is false or it is the
// default graph, then " .\n".
void AppendQuad(std::string& out, const Quad& q, bool with_graph = true);
std::string QuadLine(const Quad& q, bool with_graph = true);

// The statements of `dataset`, one per line, in dataset order. N-Triples drops graph names.
std::string WriteNQuads(const Dataset& dataset);
std::string WriteNTriples(const Dataset& dataset);

// Streams N-Triples or N-Quads lines to a byte sink as quads arrive (no duplicate check).
class NQuadsStreamWriter final : public QuadSink {
 public:
  using Flush = void (*)(void* ctx, std::string_view bytes);
  NQuadsStreamWriter(bool with_graph, Flush flush, void* ctx) : with_graph_(with_graph), flush_(flush), ctx_(ctx) {
    buffer_.reserve(kFlushAt + 4096);
  }
  ~NQuadsStreamWriter() override { Finish(); }
  void AddTerms(const Term& s, const Term& p, const Term& o, const Term& g, const StatementOffsets& where) override;
  void Finish();

 private:
  static constexpr size_t kFlushAt = 1 << 16;  // bytes gathered before each flush
  bool with_graph_;
  Flush flush_;
  void* ctx_;
  std::string buffer_;
};

}  // namespace kelvane::rdf
