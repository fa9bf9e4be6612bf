// The schema.org JSON-LD context, built into the program so that pages naming it need no
// network: its vocabulary mapping, keyword aliases, the usual prefixes, and the type
// coercions of the properties whose values are links.
#pragma once

#include <string_view>

namespace kelvane::jsonld {

inline constexpr std::string_view kSchemaOrgContext = R"({
  "@context": {
    "@vocab": "http://schema.org/",
    "type": "@type",
    "id": "@id",
    "HTML": {"@id": "rdf:HTML"},
    "schema": "http://schema.org/",
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "rdfs": "http://www.w3.org/2000/01/rdf-schema#",
    "xsd": "http://www.w3.org/2001/XMLSchema#",
    "owl": "http://www.w3.org/2002/07/owl#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "dct": "http://purl.org/dc/terms/",
    "dctype": "http://purl.org/dc/dcmitype/",
    "foaf": "http://xmlns.com/foaf/0.1/",
    "skos": "http://www.w3.org/2004/02/skos/core#",
    "void": "http://rdfs.org/ns/void#",
    "url": {"@id": "schema:url", "@type": "@id"},
    "sameAs": {"@id": "schema:sameAs", "@type": "@id"},
    "additionalType": {"@id": "schema:additionalType", "@type": "@id"},
    "mainEntityOfPage": {"@id": "schema:mainEntityOfPage", "@type": "@id"},
    "contentUrl": {"@id": "schema:contentUrl", "@type": "@id"},
    "embedUrl": {"@id": "schema:embedUrl", "@type": "@id"},
    "thumbnailUrl": {"@id": "schema:thumbnailUrl", "@type": "@id"},
    "downloadUrl": {"@id": "schema:downloadUrl", "@type": "@id"},
    "installUrl": {"@id": "schema:installUrl", "@type": "@id"},
    "codeRepository": {"@id": "schema:codeRepository", "@type": "@id"},
    "discussionUrl": {"@id": "schema:discussionUrl", "@type": "@id"},
    "hasMap": {"@id": "schema:hasMap", "@type": "@id"},
    "license": {"@id": "schema:license", "@type": "@id"},
    "logo": {"@id": "schema:logo", "@type": "@id"},
    "image": {"@id": "schema:image", "@type": "@id"},
    "photo": {"@id": "schema:photo", "@type": "@id"}
  }
})";

}  // namespace kelvane::jsonld
