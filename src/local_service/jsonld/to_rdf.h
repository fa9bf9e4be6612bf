// JSON-LD to RDF: walks a parsed JSON-LD document with its active contexts and sends each
// statement, with where it was stated, to a quad sink. Produces the same graph as
// expansion followed by the node-map conversion, without building the expanded form.
// Errors of the document (an invalid @id, @type, context or value object) become
// diagnostics; the value at fault is left out and the rest is still converted.
#pragma once

#include <cstdint>
#include <string>

#include "jsonld/json.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"
#include "rdf/nquads.h"

namespace kelvane::jsonld {

class ContextLoader;

// How statements carry a string's base direction ("@direction").
enum class RdfDirection : uint8_t {
  kNone,             // left out
  kI18nDatatype,     // a literal typed https://www.w3.org/ns/i18n#<language>_<direction>
  kCompoundLiteral,  // a blank node with rdf:value, rdf:language and rdf:direction
};

// The JSON-LD API's options that change the statements of a document.
struct JsonLdOptions {
  bool json_ld_10 = false;  // the "json-ld-1.0" processing mode
  RdfDirection rdf_direction = RdfDirection::kNone;
  bool generalized_rdf = false;  // statements with blank node predicates are kept
  // A context applied before the document's own: a context's IRI, or its JSON text.
  std::string expand_context;
  // Where remote contexts come from; null: only the built-in ones resolve.
  const ContextLoader* loader = nullptr;
  // Which JSON-LD scripts of an HTML page are read, and how.
  enum class Scripts : uint8_t {
    kEach,   // every script, each as a document of its own
    kFirst,  // the first (extractAllScripts false), or the one the URL's fragment names
    kAll,    // every script, as the elements of one array (extractAllScripts true)
  } scripts = Scripts::kEach;
};

struct ToRdfOptions {
  std::string base;          // the document's base IRI; relative IRIs stay unresolved without one
  bool capture_offsets = true;
  size_t offset_shift = 0;   // added to every range (the block's start in a page)
  size_t max_depth = 256;    // node objects nested deeper are left out
  JsonLdOptions jsonld;
  // The document is one element of a larger array (a page's script, all read together): a
  // top-level object with only "@graph" is a graph object then, named by a blank node.
  bool in_array = false;
};

// Converts `doc` into `sink`. Blank nodes get labels from `blanks`, so several documents of
// one upload never share one by accident. False when the request was asked to stop
// (rdf::StopRequested, looked at every few thousand values) before the end: the sink then
// holds only a part of the document's statements.
bool ToRdf(const JsonDocument& doc, const ToRdfOptions& options, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& sink,
           rdf::Diagnostics& diagnostics);

// Writes the statements of `doc` as N-Quads (or N-Triples without `with_graph`) to `write`
// while it converts, duplicates removed, without offsets or diagnostics; the lines are those
// of the dataset's writers. False once `write` refuses, or when the request is asked to stop
// before the end: the lines written are then not the whole document.
bool StreamNQuads(const JsonDocument& doc, const std::string& base, bool with_graph, const rdf::ByteWriter& write,
                  const JsonLdOptions& jsonld = {});

// Whether converting `doc` gives any statement in a named graph. Asked to stop, it answers
// from the statements it got to; the caller looks at rdf::StopRequested().
bool HasNamedGraphs(const JsonDocument& doc, const std::string& base, const JsonLdOptions& jsonld = {});
// False when the document cannot give one, seen without converting it: named graphs come
// from "@graph" and from contexts that name it, which the text shows unless they are remote.
// A root object of "@context" and "@graph" alone, the usual form, makes the default graph.
bool MayHaveNamedGraphs(const JsonDocument& doc, const JsonLdOptions& jsonld = {});

// The canonical lexical form of a JSON number as JSON-LD gives it in RDF: an integer
// ("5", datatype xsd:integer) or a double ("1.1E0", xsd:double). With `as_double` an
// integral number is written as a double too.
std::string NumberLexical(double value, bool as_double, bool* is_integer);

}  // namespace kelvane::jsonld
