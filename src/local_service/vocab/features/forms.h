// The value forms of the rich-result rules: what a value must look like, and how to say so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vocab/features/feature.h"

namespace kelvane::vocab::features {

bool IsCurrencyCode(std::string_view s);  // an active ISO 4217 code
bool IsCountryCode(std::string_view s);   // an ISO 3166-1 alpha-2 code
// A GTIN of `digits` digits (0: 8, 12, 13 or 14), with its check digit.
bool IsGtin(std::string_view s, unsigned digits);
// A price: digits with an optional fraction after a dot, no sign, symbol or separator.
std::optional<double> ParsePrice(std::string_view s);
// A plain decimal number ("4.5", "-1"); a fraction ("6 / 10") or percentage is no number.
std::optional<double> ParseNumber(std::string_view s);

// Whether a single text has form `form` (not the list forms kRating and kPositions); `rule`
// gives the values, lengths and property name the form needs.
bool HasForm(std::string_view text, const Rule& rule, std::string_view property);
// What a value of the form looks like, with an example: "an ISO 8601 duration, such as
// \"PT15M\"".
std::string Expected(const Rule& rule, std::string_view property);

}  // namespace kelvane::vocab::features
