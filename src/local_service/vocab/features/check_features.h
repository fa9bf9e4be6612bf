// Applies a search service's feature table to a document's nodes. Each item that triggers a
// feature where the feature says it must sit is checked by that feature's rules; a nested
// item is checked only by the paths of the feature that holds it. Findings (stable codes):
//   seo/required-property-missing       ERROR, at the node that lacks the path (or has too few values)
//   seo/recommended-properties-missing  WARNING, one per item and feature, listing the paths
//   seo/invalid-value                   ERROR (or WARNING where it does not block), at the value
//   seo/feature-retired                 INFO, one per item of a retired feature, nothing else
//   seo/eligibility                     INFO, one per top-level item: the features it qualifies
//                                       for and those it is blocked from, with the paths
// Their metadata names the service, the feature, the path and the guide.
#pragma once

#include <string_view>

#include "rdf/diagnostic.h"
#include "vocab/features/feature.h"
#include "vocab/nodes.h"
#include "vocab/term_checks.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab::features {

inline constexpr std::string_view kRequiredPropertyMissing = "seo/required-property-missing";
inline constexpr std::string_view kRecommendedPropertiesMissing = "seo/recommended-properties-missing";
inline constexpr std::string_view kInvalidValue = "seo/invalid-value";
inline constexpr std::string_view kFeatureRetired = "seo/feature-retired";
inline constexpr std::string_view kEligibility = "seo/eligibility";

// Appends the findings to `out`.
void CheckFeatures(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary, const Service& service,
                   rdf::FindingList& out);

}  // namespace kelvane::vocab::features
