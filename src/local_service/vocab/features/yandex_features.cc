// Yandex's rich snippets, only as far as its help pages could be read: products, offer
// catalogues, recipes, movies, Q&A, video and organizations. Where a page's field list was cut
// off before it said what is mandatory, the fields are recommended, not required. The pages
// carry no date; every row was last held against them on kChecked.
#include "vocab/features/feature.h"

namespace kelvane::vocab::features {

namespace {

#define SCHEMAS(page) "https://yandex.com/support/webmaster/en/supported-schemas/" page

constexpr std::string_view kChecked = "2027-01-02";
constexpr std::string_view kPage = "top; main";

constexpr Rule kProduct[] = {
    Req("name description"),
    Req("offers.price", "@Offer"),
    Req("offers.lowPrice", "@AggregateOffer"),  // shown as "from N"
    Req("offers.priceCurrency"),
    Value("offers.priceCurrency", Form::kCurrency),
};

constexpr Rule kCatalog[] = {
    Req("name description image"),
    Req("itemListElement.url itemListElement.name itemListElement.description itemListElement.image "
        "itemListElement.availability itemListElement.price itemListElement.priceCurrency",
        "@Offer"),
    Value("itemListElement.priceCurrency", Form::kCurrency),
};

constexpr Rule kRecipe[] = {
    Req("name recipeIngredient"),
    // `cookTime` stands in for a missing `totalTime`.
    Rec("recipeInstructions recipeYield prepTime image nutrition totalTime|cookTime"),
    Value("totalTime cookTime prepTime", Form::kDuration),
};

// The page also names `dateReleased`, which is no schema.org property, and its list is cut off
// after `producer`.
constexpr Rule kMovie[] = {
    Rec("aggregateRating genre dateCreated director actor description duration inLanguage musicBy producer"),
    Req("aggregateRating.ratingValue aggregateRating.bestRating"),
    Value("aggregateRating.ratingValue aggregateRating.bestRating", Form::kNumber),
    Value("duration", Form::kDuration),
};

// The table is cut off after `upvoteCount`.
constexpr Rule kQa[] = {
    Rec("mainEntity.name mainEntity.acceptedAnswer|mainEntity.suggestedAnswer mainEntity.upvoteCount"),
    Rec("mainEntity.acceptedAnswer.text mainEntity.suggestedAnswer.text"),
};

constexpr Rule kVideo[] = {
    Req("url name description duration isFamilyFriendly thumbnail uploadDate"),
    Value("uploadDate", Form::kDate),
    Value("duration", Form::kDuration),
};

// The page was cut off before it said which fields are mandatory.
constexpr Rule kOrganization[] = {
    Rec("name url address telephone"),
    Rec("address.addressLocality address.streetAddress"),
};

constexpr Feature kFeatures[] = {
    {"Product snippet", Status::kActive, {}, SCHEMAS("goods-prices"), {}, kChecked, "Product", kPage,
     "offers@Offer|AggregateOffer", kProduct},
    {"Offer catalog", Status::kActive, {}, SCHEMAS("catalogs"), {}, kChecked, "OfferCatalog", kPage, {}, kCatalog},
    {"Recipe", Status::kActive, {}, SCHEMAS("recipe"), {}, kChecked, "Recipe", kPage, {}, kRecipe},
    {"Movie", Status::kActive, {}, "https://www.yandex.com/support/webmaster/en/supported-schemas/movie-description.html",
     {}, kChecked, "Movie", kPage, {}, kMovie},
    {"Q&A", Status::kActive, {}, "https://yandex.com/support/webmaster/supported-schemas/q-and-a.html", {}, kChecked,
     "QAPage", "top", {}, kQa},
    {"Video", Status::kActive, {}, "https://yandex.com/support/video/en/partners/schema-org.md", {}, kChecked,
     "VideoObject", "any", {}, kVideo},
    {"Organization", Status::kActive, {}, "https://yandex.com/support/webmaster/tr/supported-schemas/address-organization",
     {}, kChecked, "Organization+ LocalBusiness+", kPage, {}, kOrganization},
};

#undef SCHEMAS

}  // namespace

const Service& Yandex() {
  static constexpr Service kService{"service/yandex-seo-hints", "Yandex", kFeatures};
  return kService;
}

}  // namespace kelvane::vocab::features
