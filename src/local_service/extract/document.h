// Structured data of an uploaded document: decides what kind of document it is, reads its
// data into a dataset and collects what was found wrong with it.
#pragma once

#include <string>
#include <string_view>

#include "htmldata/microdata_registry.h"
#include "jsonld/json.h"
#include "jsonld/to_rdf.h"
#include "rdf/dataset.h"
#include "rdf/diagnostic.h"

namespace kelvane::extract {

enum class Format { kUnknown, kHtml, kJsonLd, kNTriples, kNQuads, kTurtle, kTriG };

// The media type of a format ("text/html", "application/ld+json", ...).
std::string_view MediaType(Format f);

// Decides the format from the content type (when it names one), the file name's extension,
// then the first bytes.
Format DetectFormat(std::string_view bytes, std::string_view file_name, std::string_view content_type);

struct ExtractOptions {
  std::string base_url;  // the base IRI of the document, when known
  bool capture_offsets = true;
  const htmldata::MicrodataRegistry* microdata_registry = nullptr;  // null: the W3C default registry
  jsonld::JsonLdOptions jsonld;  // for JSON-LD documents and blocks
};

struct Extraction {
  Format format = Format::kUnknown;
  rdf::Dataset dataset;
  rdf::Diagnostics diagnostics;
  size_t blocks = 0;  // structured data blocks found (a page's scripts; 1 for a data document)
  // True when a FATAL diagnostic means the document (or a block of it) could not be read.
  bool Fatal() const;
};

// The message of a JSON text that does not parse, `shift` bytes into the upload.
rdf::Diagnostic JsonSyntaxDiagnostic(const jsonld::JsonSyntaxError& error, size_t shift);

// Reads `bytes` (which must outlive nothing: the result holds no view into them).
void Extract(std::string_view bytes, Format format, const ExtractOptions& options, Extraction& out);

}  // namespace kelvane::extract
