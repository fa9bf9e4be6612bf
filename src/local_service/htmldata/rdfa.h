// RDFa 1.1 Core processing of an HTML5 page (HTML+RDFa 1.1): about, rel, rev, resource,
// href, src, typeof, property, content, datatype, inlist, vocab, prefix, xmlns:*, lang, with
// incomplete triples handed down to children, lists, and property copying (rdfa:copy,
// rdfa:Pattern) once the page is read.
#pragma once

#include <string_view>

#include "html/tree.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::htmldata {

// Hands the statements of the page's tree to `out`, each with the byte ranges of the page's
// markup that made its subject, predicate and object. `base` is the page's IRI (a fragment
// in it is dropped); `findings`, when given, receives a WARNING for each RDFa value that
// names nothing. A request asked to stop ends the reading early.
void ReadRdfa(const html::Tree& tree, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
              rdf::Diagnostics* findings = nullptr);

}  // namespace kelvane::htmldata
