// Applies the rich-result tables of a search service to a document's items.
#pragma once

#include <string_view>

#include "rdf/diagnostic.h"
#include "vocab/nodes.h"
#include "vocab/seo_rules.h"
#include "vocab/term_checks.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab {

inline constexpr std::string_view kRequiredPropertyMissing = "seo/required-property-missing";
inline constexpr std::string_view kRecommendedPropertyMissing = "seo/recommended-property-missing";

// A service's findings name it in their "service" metadata and are placed on the item.
void CheckSeo(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary, const SeoService& service,
              rdf::Diagnostics& out);

}  // namespace kelvane::vocab
