// Microdata items of a page (itemscope, itemtype, itemid, itemprop, itemprop-reverse,
// itemref) as RDF, by the W3C Microdata to RDF note: each item its itemid or a blank node,
// each itemtype an rdf:type, each property name an IRI in the item's vocabulary (inherited
// by nested items without a type; the page URL + "#" when there is none), each value read by
// the element's rules, and the registry's rules for lists and added properties.
#pragma once

#include <string_view>

#include "html/tree.h"
#include "htmldata/microdata_registry.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::htmldata {

// Hands the statements of every top-level item of the page's tree to `out`, with the byte
// ranges of the page's markup that made each part. `base` resolves relative URLs;
// `findings`, when given, receives an ERROR for an item that contains itself through itemref
// and a WARNING for an itemprop outside any item. A request asked to stop ends the reading
// early.
void ReadMicrodata(const html::Tree& tree, std::string_view base, const MicrodataRegistry& registry,
                   rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out, rdf::Diagnostics* findings = nullptr);

}  // namespace kelvane::htmldata
