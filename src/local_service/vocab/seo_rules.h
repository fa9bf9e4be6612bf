// Rich-result hints as data: per search service, which properties each type of item must
// carry (a missing one is an ERROR) and which it should carry (a WARNING). The tables live
// in one file per service; seo_checks.cc applies them.
#pragma once

#include <span>
#include <string_view>

namespace kelvane::vocab {

// `required` and `recommended` are property names separated by spaces; "a|b" is satisfied
// by either. A rule applies to items of `type` and of its subtypes.
struct SeoRule {
  std::string_view type;
  std::string_view required;
  std::string_view recommended;
  std::string_view guide;  // a page about this rich result, or empty
};

struct SeoService {
  std::string_view name;   // "service/google-seo-hints"
  std::string_view label;  // the search service's name in descriptions
  std::span<const SeoRule> rules;
};

const SeoService& GoogleSeoHints();
const SeoService& YandexSeoHints();

// The service named "service/NAME-seo-hints", "NAME-seo-hints" or "NAME" (google, yandex).
const SeoService* FindSeoService(std::string_view name);

}  // namespace kelvane::vocab
