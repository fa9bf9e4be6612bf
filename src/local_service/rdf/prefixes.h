// The well-known namespace prefixes used when writing compact forms (Turtle, JSON-LD).
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace kelvane::rdf {

// Pairs of prefix and namespace, scanned in order by the JSON-LD writer, where the first usable
// match wins. Keep the count equal to the rows: a spare slot would hold an empty namespace, which
// every IRI starts with.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kKnownPrefixes = {{
    {"schema", "http://schema.org/"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
    {"owl", "http://www.w3.org/2002/07/owl#"},
    {"dcterms", "http://purl.org/dc/terms/"},
    {"foaf", "http://xmlns.com/foaf/0.1/"},
    {"skos", "http://www.w3.org/2004/02/skos/core#"},
    {"sdo", "https://schema.org/"},
}};

}  // namespace kelvane::rdf
