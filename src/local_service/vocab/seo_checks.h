// Applies the rich-result tables of a search service to a document's items, and runs the
// services a validation asks for.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vocab/finding.h"
#include "vocab/input.h"
#include "vocab/seo_rules.h"
#include "vocab/term_checks.h"
#include "vocab/vocabulary.h"

namespace kelvane::vocab {

inline constexpr std::string_view kRequiredPropertyMissing = "seo/required-property-missing";
inline constexpr std::string_view kRecommendedPropertyMissing = "seo/recommended-property-missing";
inline constexpr std::string_view kUnknownService = "service/unknown-service";

void CheckSeo(const Input& input, const NodeIndex& index, const Vocabulary& vocabulary, const SeoService& service,
              std::vector<Finding>& out);

// Every check a validation runs: the vocabulary checks, then each named service in order.
// An unknown service name gives a WARNING finding, not a failure.
std::vector<Finding> Validate(const Input& input, std::span<const std::string> services,
                              const Vocabulary& vocabulary = Vocabulary::SchemaOrg());

}  // namespace kelvane::vocab
