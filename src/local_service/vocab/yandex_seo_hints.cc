// What Yandex's rich snippets ask of each common type of item.
#include "vocab/seo_rules.h"

namespace kelvane::vocab {

namespace {

// Each row gives a type's name and then lists of property names, separated by spaces within one
// string. A "|" without spaces joins alternative names into one entry, as in
// "ratingCount|reviewCount", so a space beside it would change the entry. Within a row no property
// stands in more than one list.
constexpr SeoRule kRules[] = {
    {"Article", "datePublished headline", "author image", ""},
    {"BreadcrumbList", "itemListElement", "", ""},
    {"ListItem", "name position", "item", ""},
    {"Event", "location name startDate", "description endDate image offers", ""},
    {"FAQPage", "mainEntity", "", ""},
    {"Question", "acceptedAnswer name", "", ""},
    {"Answer", "text", "", ""},
    {"HowTo", "name step", "image totalTime", ""},
    {"JobPosting", "datePosted description hiringOrganization title", "baseSalary employmentType jobLocation", ""},
    {"LocalBusiness", "address name telephone", "openingHours|openingHoursSpecification url", ""},
    {"Organization", "address name", "telephone url", ""},
    {"Product", "name offers", "description image", ""},
    {"Offer", "price priceCurrency", "availability", ""},
    {"AggregateRating", "ratingValue ratingCount|reviewCount", "bestRating worstRating", ""},
    {"Review", "author reviewRating", "datePublished reviewBody", ""},
    {"Recipe", "name recipeIngredient recipeInstructions", "author image recipeYield totalTime", ""},
    {"VideoObject", "name thumbnailUrl", "description duration uploadDate", ""},
};

}  // namespace

// The object is a constant with static storage, so the returned reference stays valid for the
// whole run and every call gives the same address.
const SeoService& YandexSeoHints() {
  static constexpr SeoService kService{"service/yandex-seo-hints", "Yandex", kRules};
  return kService;
}

}  // namespace kelvane::vocab
