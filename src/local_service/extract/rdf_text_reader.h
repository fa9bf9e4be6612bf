// N-Triples, N-Quads, Turtle and TriG documents, read with serd into quads. serd 0.30's
// faults are mended around it (rdf_text_reader.cc) rather than replaced by a reader of our
// own: the grammar is serd's, well kept, and the faults sit where its values come out.
#pragma once

#include <string>
#include <string_view>

#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::extract {

enum class RdfSyntax { kNTriples, kNQuads, kTurtle, kTriG };

// Reads `text` into `sink`; a syntax error becomes a FATAL diagnostic at its line and column
// (statements before it are kept). Relative IRIs resolve against `base` when it is set.
void ReadRdfText(std::string_view text, RdfSyntax syntax, const std::string& base, rdf::BlankNodeIssuer& blanks,
                 rdf::QuadSink& sink, rdf::Diagnostics& diagnostics);

}  // namespace kelvane::extract
