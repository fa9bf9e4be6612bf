// What Google's rich results ask of each common type of item.
#include "vocab/seo_rules.h"

namespace kelvane::vocab {

namespace {

// Adjacent string literals are joined, so `page` must be a literal. The result is a constant with
// static storage, which the string_view in each rule can point to.
#define GUIDE(page) "https://developers.google.com/search/docs/appearance/structured-data/" page

// Row order matters where types overlap. CheckSeo applies each rule whose type the item has,
// supertypes included, and reports the same list of alternatives once per item. LocalBusiness
// stands before Organization, so a business without `address` gets the error of the first row and
// not the warning of the second. An empty column asks for nothing, and an empty guide leaves the
// guide link out of the finding.
constexpr SeoRule kRules[] = {
    {"Article", "", "author dateModified datePublished headline image", GUIDE("article")},
    {"BreadcrumbList", "itemListElement", "", GUIDE("breadcrumb")},
    {"ListItem", "name position", "item", GUIDE("breadcrumb")},
    {"Event", "location name startDate",
     "description endDate eventAttendanceMode eventStatus image offers organizer performer", GUIDE("event")},
    {"FAQPage", "mainEntity", "", GUIDE("faqpage")},
    {"Question", "acceptedAnswer name", "", GUIDE("faqpage")},
    {"Answer", "text", "", GUIDE("faqpage")},
    {"HowTo", "name step", "description estimatedCost image supply tool totalTime", ""},
    {"HowToStep", "text|itemListElement", "image name url", ""},
    {"JobPosting", "datePosted description hiringOrganization jobLocation|applicantLocationRequirements title",
     "baseSalary directApply employmentType identifier validThrough", GUIDE("job-posting")},
    {"LocalBusiness", "address name",
     "aggregateRating geo openingHoursSpecification priceRange review telephone url", GUIDE("local-business")},
    {"Organization", "", "address description email logo name sameAs telephone url", GUIDE("organization")},
    {"Product", "name offers|review|aggregateRating", "brand description gtin|gtin8|gtin12|gtin13|gtin14 image sku",
     GUIDE("product-snippet")},
    {"Offer", "price|priceSpecification", "availability priceCurrency priceValidUntil url", GUIDE("product-snippet")},
    {"AggregateRating", "ratingValue ratingCount|reviewCount", "bestRating worstRating", GUIDE("review-snippet")},
    {"Review", "author reviewRating", "datePublished", GUIDE("review-snippet")},
    {"Rating", "ratingValue", "bestRating worstRating", GUIDE("review-snippet")},
    {"Recipe", "image name",
     "aggregateRating author cookTime datePublished description keywords nutrition prepTime recipeCategory "
     "recipeCuisine recipeIngredient recipeInstructions recipeYield totalTime video",
     GUIDE("recipe")},
    {"VideoObject", "name thumbnailUrl uploadDate", "contentUrl|embedUrl description duration", GUIDE("video")},
};

#undef GUIDE

}  // namespace

// The name must keep its "service/" prefix: FindSeoService cuts eight characters off and also
// matches what stands before the first hyphen, so "google" finds this service.
const SeoService& GoogleSeoHints() {
  static constexpr SeoService kService{"service/google-seo-hints", "Google", kRules};
  return kService;
}

}  // namespace kelvane::vocab
