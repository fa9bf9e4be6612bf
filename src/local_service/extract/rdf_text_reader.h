// N-Triples, N-Quads, Turtle and TriG documents, read with serd into quads. serd 0.30's
// faults are mended around it (rdf_text_reader.cc) rather than replaced by a reader of our
// own: the grammar is serd's, well kept, and the faults sit where its values come out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::extract {

enum class RdfSyntax { kNTriples, kNQuads, kTurtle, kTriG };

// Collections and blank node property lists nested deeper than this are refused (the
// JSON-LD reader's bound on arrays and objects is of the same order).
inline constexpr size_t kMaxRdfNesting = 512;

// Reads `text` into `sink`; a syntax error becomes a FATAL diagnostic at its line and column
// (statements before it are kept), and so does nesting past kMaxRdfNesting (with no
// statements read). A stop requested on this thread (rdf/cancellation.h) ends the reading. Relative IRIs resolve against `base` when it is set.
void ReadRdfText(std::string_view text, RdfSyntax syntax, const std::string& base, rdf::BlankNodeIssuer& blanks,
                 rdf::QuadSink& sink, rdf::Diagnostics& diagnostics);

}  // namespace kelvane::extract
