// The rich-result features, page by page: for each feature a correct page, then one row per
// rule that a change of the page breaks, with exactly the findings it must give. Pages are
// JSON-LD (and here and there Microdata and RDFa), read as the service reads an upload, so
// that a finding's line is checked.
#include "local_service/vocab/feature_pages.h"

#include "vocab/features/forms.h"

namespace kelvane::vocab::features {
namespace {

// These tables and tests pin down the exact findings of the structured-data checks. A FeaturePage
// gives one correct page with its eligibility line, then rows of a text to find, its replacement
// and the findings the changed page must give; CheckFeature gets the whole table. The later tests
// write their pages inline and compare what Faults and Eligibility return, or call ReadAndCheck or
// Validate where they need the diagnostics themselves. An expected finding reads as severity,
// kind, line, feature and property path, and a | in the path parts alternatives of which one is
// enough.
const FeaturePage kProduct = {
    "Product",
    R"({"@context": "https://schema.org", "@type": "Product",
  "name": "Copper Kettle", "image": "https://kitchen.example/kettle.jpg",
  "offers": {"@type": "Offer", "price": "59.90", "priceCurrency": "EUR",
    "availability": "https://schema.org/InStock"},
  "aggregateRating": {"@type": "AggregateRating", "ratingValue": "4.5", "reviewCount": "12"}
})",
    "Google rich results for this Product: eligible for Merchant listing, Product snippet, Review snippet.",
    {
        {R"("name": "Copper Kettle", )", "",
         {"ERROR seo/required-property-missing L1 Merchant listing: name",
          "ERROR seo/required-property-missing L1 Product snippet: name"}},
        {R"("image": "https://kitchen.example/kettle.jpg")", R"("sku": "CK-17")",
         {"ERROR seo/required-property-missing L1 Merchant listing: image"}},
        {R"("price": "59.90", )", "",
         {"ERROR seo/required-property-missing L3 Merchant listing: offers.price|offers.priceSpecification.price",
          "ERROR seo/required-property-missing L3 Product snippet: offers.price|offers.priceSpecification.price"}},
        // A priceSpecification's price stands in for the offer's own.
        {R"("price": "59.90", "priceCurrency": "EUR")",
         R"("priceSpecification": {"@type": "UnitPriceSpecification", "price": "59.90", "priceCurrency": "EUR"})",
         {}},
        {R"("priceCurrency": "EUR")", R"("sku": "CK-17")",
         {"ERROR seo/required-property-missing L3 Merchant listing: offers.priceCurrency"}},
        // Free is a price for a snippet, not for a listing.
        {R"("price": "59.90")", R"("price": "0")", {"ERROR seo/invalid-value L3 Merchant listing: offers.price"}},
        {R"("price": "59.90")", R"("price": "59,90")",
         {"ERROR seo/invalid-value L3 Merchant listing: offers.price",
          "ERROR seo/invalid-value L3 Product snippet: offers.price"}},
        {R"("priceCurrency": "EUR")", R"("priceCurrency": "€")",
         {"ERROR seo/invalid-value L3 Merchant listing: offers.priceCurrency",
          "ERROR seo/invalid-value L3 Product snippet: offers.priceCurrency"}},
        // An AggregateOffer is no merchant listing; the snippet asks it for lowPrice.
        {R"("@type": "Offer", "price": "59.90")", R"("@type": "AggregateOffer", "highPrice": "79.90")",
         {"ERROR seo/required-property-missing L3 Product snippet: offers.lowPrice"}},
        {R"("name": "Copper Kettle", )", R"("name": "Copper Kettle", "gtin13": "4006381333932", )",
         {"WARNING seo/invalid-value L2 Merchant listing: gtin13"}},
        {R"("ratingValue": "4.5")", R"("ratingValue": "7")",
         {"ERROR seo/invalid-value L5 Review snippet: ratingValue"}},
        {R"("ratingValue": "4.5")", R"("ratingValue": "7", "bestRating": "10")", {}},
        {R"(, "reviewCount": "12")", "",
         {"ERROR seo/required-property-missing L5 Review snippet: ratingCount|reviewCount"}},
    },
};

// The listing and the snippet judge the same offer separately, so one change can give two
// findings, one or none. Cutting the currency blocks only the listing, yet a currency of € fails
// both: the snippet does not ask for one but checks it when given. The gtin13 row has a wrong last
// digit: the first twelve digits, weighted 1 and 3 in turn, add up to 89, so the check digit must
// be 90 - 89 = 1, not 2. A rating of 7 exceeds the default best of 5 and fits once bestRating is
// 10.
TEST(Features, ProductSnippetMerchantListingAndNestedRating) { CheckFeature(kProduct); }


const FeaturePage kRecipe = {
    "Recipe",
    R"({"@context": "https://schema.org", "@type": "Recipe",
  "name": "Lemon tart", "image": "https://bakery.example/tart.jpg",
  "prepTime": "PT30M", "cookTime": "PT25M", "recipeYield": "8",
  "nutrition": {"@type": "NutritionInformation", "calories": "320 calories"},
  "recipeInstructions": [
    {"@type": "HowToStep", "text": "Blind-bake the pastry."},
    {"@type": "HowToSection", "name": "Filling", "itemListElement": [
      {"@type": "HowToStep", "text": "Whisk the eggs, sugar and lemon juice."}]}]
})",
    "Google rich results for this Recipe: eligible for Recipe.",
    {
        {R"("name": "Lemon tart", )", "", {"ERROR seo/required-property-missing L1 Recipe: name"}},
        {R"("image": "https://bakery.example/tart.jpg")", R"("keywords": "tart")",
         {"ERROR seo/required-property-missing L1 Recipe: image"}},
        // Calories per serving need the number of servings.
        {R"(, "recipeYield": "8")", "", {"ERROR seo/required-property-missing L1 Recipe: recipeYield"}},
        {R"("text": "Blind-bake the pastry.")", R"("name": "Pastry")",
         {"ERROR seo/required-property-missing L6 Recipe: recipeInstructions.text|recipeInstructions.itemListElement"}},
        {R"("name": "Filling", )", "", {"ERROR seo/required-property-missing L7 Recipe: recipeInstructions.name"}},
        {R"("text": "Whisk the eggs, sugar and lemon juice.")", R"("name": "Whisk")",
         {"ERROR seo/required-property-missing L8 Recipe: "
          "recipeInstructions.itemListElement.text|recipeInstructions.itemListElement.itemListElement"}},
        // The vocabulary reports a broken duration; the feature does not say it again.
        {R"("PT30M")", R"("30 minutes")", {"ERROR vocabulary/value-outside-range L3 prepTime"}},
    },
};

// The row with the broken duration shows that findings of the vocabulary check are compared here
// too. A Recipe rule that complained about prepTime as well would add a second finding and fail
// the test.
TEST(Features, RecipeWithItsStepsAndSections) { CheckFeature(kRecipe); }

// A crumb may carry its name itself or on its item, which is why the second crumb passes with
// item.name. Positions must count 1, 2, 3: turning the last into 4 is reported at the last crumb.
// Turning the first into 2 is reported at the first crumb alone, although the second then has the
// same number.
const FeaturePage kBreadcrumb = {
    "Breadcrumb",
    R"({"@context": "https://schema.org", "@type": "BreadcrumbList", "itemListElement": [
  {"@type": "ListItem", "position": 1, "name": "Books", "item": "https://shop.example/books"},
  {"@type": "ListItem", "position": 2, "item": {"@id": "https://shop.example/books/sf", "name": "Science fiction"}},
  {"@type": "ListItem", "position": 3, "name": "Dune"}]
})",
    "Google rich results for this BreadcrumbList: eligible for Breadcrumb.",
    {
        {R"("position": 3, )", "", {"ERROR seo/required-property-missing L4 Breadcrumb: itemListElement.position"}},
        {R"(, "name": "Books")", "",
         {"ERROR seo/required-property-missing L2 Breadcrumb: itemListElement.name|itemListElement.item.name"}},
        // Only the last crumb may leave out its item.
        {R"(, "item": "https://shop.example/books")", "",
         {"ERROR seo/required-property-missing L2 Breadcrumb: itemListElement.item"}},
        {R"("position": 3)", R"("position": 4)", {"ERROR seo/invalid-value L4 Breadcrumb: itemListElement.position"}},
        {R"("position": 1)", R"("position": 2)", {"ERROR seo/invalid-value L2 Breadcrumb: itemListElement.position"}},
        {R"("position": 3)", R"("position": "third")",
         {"ERROR seo/invalid-value L4 Breadcrumb: itemListElement.position"}},
        {R"(,
  {"@type": "ListItem", "position": 2, "item": {"@id": "https://shop.example/books/sf", "name": "Science fiction"}},
  {"@type": "ListItem", "position": 3, "name": "Dune"}])",
         "]", {"ERROR seo/required-property-missing L1 Breadcrumb: itemListElement"}},
    },
};

// The last row cuts two crumbs in one go and leaves a single complete one. That is too short for a
// trail, so the finding goes to the list at L1 and not to the crumb. The text to find spans
// several lines, so a new indentation of the page has to be repeated in the row.
TEST(Features, BreadcrumbCountsPositionsAndTheLastItem) { CheckFeature(kBreadcrumb); }

// The previousStartDate rows add a property that makes another one compulsory: with it,
// eventStatus must be there and must say that the event was moved to a new date. EventPostponed is
// therefore an error, and EventRescheduled gives no finding. A start time without its UTC offset
// is worth only a warning, while the plain date in previousStartDate gives none, as it has no time
// that would need an offset.
const FeaturePage kEvent = {
    "Event",
    R"({"@context": "https://schema.org", "@type": "MusicEvent", "name": "Spring concert",
  "startDate": "2026-05-17T19:00:00+02:00",
  "location": {"@type": "Place", "name": "Town hall",
    "address": {"@type": "PostalAddress", "streetAddress": "1 Market Street", "addressLocality": "Springfield"}},
  "offers": {"@type": "Offer", "price": "0", "priceCurrency": "EUR", "url": "https://hall.example/free"},
  "organizer": {"@type": "Organization", "name": "Springfield Orchestra"}
})",
    "Google rich results for this MusicEvent: eligible for Event.",
    {
        {R"("name": "Spring concert",)", "", {"ERROR seo/required-property-missing L1 Event: name"}},
        {R"("startDate": "2026-05-17T19:00:00+02:00",)", "", {"ERROR seo/required-property-missing L1 Event: startDate"}},
        {R"("startDate": "2026-05-17T19:00:00+02:00")", R"("startDate": "2026-05-17T19:00:00")",
         {"WARNING seo/invalid-value L2 Event: startDate"}},
        {R"(,
    "address": {"@type": "PostalAddress", "streetAddress": "1 Market Street", "addressLocality": "Springfield"})",
         "", {"ERROR seo/required-property-missing L3 Event: location.address"}},
        // A location given as text has no address.
        {R"({"@type": "Place", "name": "Town hall",
    "address": {"@type": "PostalAddress", "streetAddress": "1 Market Street", "addressLocality": "Springfield"}})",
         R"("Town hall")", {"ERROR seo/required-property-missing L3 Event: location.address"}},
        {R"("price": "0")", R"("price": "free")", {"ERROR seo/invalid-value L5 Event: offers.price"}},
        {R"("name": "Spring concert",)", R"("name": "Spring concert", "previousStartDate": "2026-05-10",)",
         {"ERROR seo/required-property-missing L1 Event: eventStatus"}},
        {R"("name": "Spring concert",)",
         R"("name": "Spring concert", "previousStartDate": "2026-05-10", "eventStatus": "https://schema.org/EventPostponed",)",
         {"ERROR seo/invalid-value L1 Event: eventStatus"}},
        {R"("name": "Spring concert",)",
         R"("name": "Spring concert", "previousStartDate": "2026-05-10", "eventStatus": "https://schema.org/EventRescheduled",)",
         {}},
    },
};

// A price of 0 is valid here, although the rows of kProduct show that a merchant listing refuses
// it. The eligibility line names Event alone, so neither the ticket offer nor the organizer, which
// has just a name, may open a feature of its own.
TEST(Features, EventWithAFreeOfferAndAnOrganizer) { CheckFeature(kEvent); }

// NewsArticle is a subtype of Article, as MusicEvent is of Event, and the feature must apply to it
// all the same. The eligibility line then names both: the type as the page writes it and the
// feature it is eligible for.
const FeaturePage kArticle = {
    "Article",
    R"({"@context": "https://schema.org", "@type": "NewsArticle", "headline": "Tram line opens",
  "datePublished": "2026-05-17T08:00:00+02:00", "image": "https://news.example/tram.jpg",
  "author": {"@type": "Person", "name": "Ada Jones", "url": "https://news.example/ada"},
  "publisher": {"@type": "Organization", "name": "Springfield News"}
})",
    "Google rich results for this NewsArticle: eligible for Article.",
    {
        // Nothing is required of an article; a date without its zone is worth a word.
        {R"("datePublished": "2026-05-17T08:00:00+02:00")", R"("datePublished": "2026-05-17T08:00:00")",
         {"WARNING seo/invalid-value L2 Article: datePublished"}},
    },
};

// The publisher has a name and nothing else, and the page must pass like that. If it were checked
// on its own, Organization would turn up in the eligibility line, as it does for the Bakery in the
// next table.
TEST(Features, ArticleAsksNothingOfItsPublisher) { CheckFeature(kArticle); }

// A Bakery is both a local business and an organization, so two features look at the same item and
// could report one fault twice. The country row guards against that: the ISO 3166-1 code is GB,
// and UK must give a single warning, under Organization. In the latitude row the decimal comma
// makes 51,50735 an invalid number.
const FeaturePage kLocalBusiness = {
    "Local business",
    R"({"@context": "https://schema.org", "@type": "Bakery", "name": "Corner Bakery",
  "address": {"@type": "PostalAddress", "streetAddress": "2 Mill Lane", "addressCountry": "GB"},
  "geo": {"@type": "GeoCoordinates", "latitude": "51.50735", "longitude": "-0.12776"},
  "department": {"@type": "CafeOrCoffeeShop", "name": "Corner Cafe",
    "address": {"@type": "PostalAddress", "streetAddress": "2 Mill Lane"}}
})",
    "Google rich results for this Bakery: eligible for Local business, Organization.",
    {
        {R"("name": "Corner Bakery",)", "", {"ERROR seo/required-property-missing L1 Local business: name"}},
        {R"("addressCountry": "GB")", R"("addressCountry": "UK")", {"WARNING seo/invalid-value L2 Organization: address.addressCountry"}},
        {R"("latitude": "51.50735")", R"("latitude": "51,50735")", {"ERROR seo/invalid-value L3 Local business: geo.latitude"}},
        // A department is checked as a local business of its own.
        {R"("name": "Corner Cafe",)", "", {"ERROR seo/required-property-missing L4 Local business: name"}},
    },
};

// The department's finding has the bare path name and the department's own line, L4, because the
// check starts afresh at that item. The latitude is different: it is reached from the bakery and
// so has the path geo.latitude. The department has no country and no coordinates, and passes
// without them.
TEST(Features, LocalBusinessWithADepartment) { CheckFeature(kLocalBusiness); }

// The rating of 8 is valid only because bestRating is 10; once that is cut, the default best of 5
// applies and 8 is out of range. The row with 80% leaves bestRating at 10 and still expects no
// finding, so a percentage must not be compared as the bare number 80. An author given as plain
// text has no name property, hence the finding for author.name at the line of the author.
const FeaturePage kReview = {
    "Review snippet",
    R"({"@context": "https://schema.org", "@type": "Review",
  "itemReviewed": {"@type": "Book", "name": "Dune"},
  "author": {"@type": "Person", "name": "Sam Lee"},
  "reviewRating": {"@type": "Rating", "ratingValue": "8", "bestRating": "10"}
})",
    "Google rich results for this Review: eligible for Review snippet.",
    {
        {R"("itemReviewed": {"@type": "Book", "name": "Dune"},)", "",
         {"ERROR seo/required-property-missing L1 Review snippet: itemReviewed"}},
        {R"(, "name": "Dune")", "", {"ERROR seo/required-property-missing L2 Review snippet: itemReviewed.name"}},
        {R"({"@type": "Person", "name": "Sam Lee"})", R"("Sam Lee")",
         {"ERROR seo/required-property-missing L3 Review snippet: author.name"}},
        {R"(, "bestRating": "10")", "", {"ERROR seo/invalid-value L4 Review snippet: reviewRating.ratingValue"}},
        {R"("ratingValue": "8")", R"("ratingValue": "80%")", {}},
        {R"("ratingValue": "8", )", "",
         {"ERROR seo/required-property-missing L4 Review snippet: reviewRating.ratingValue"}},
    },
};

// A review that stands alone must say what it reviews. One nested in a product need not: in
// MicrodataAndRdfaAsTheirJsonLdTwin the review has no itemReviewed, and no finding is expected for
// it.
TEST(Features, StandaloneReview) { CheckFeature(kReview); }

const FeaturePage kVideo = {
    "Video",
    R"({"@context": "https://schema.org", "@type": "VideoObject", "name": "Folding a paper crane",
  "thumbnailUrl": "https://video.example/crane.jpg", "uploadDate": "2026-03-01T10:00:00Z", "duration": "PT4M",
  "hasPart": {"@type": "Clip", "name": "The first fold", "startOffset": 30, "url": "https://video.example/crane?t=30"},
  "publication": {"@type": "BroadcastEvent", "isLiveBroadcast": true,
    "startDate": "2026-03-01T10:00:00Z", "endDate": "2026-03-01T10:30:00Z"}
})",
    "Google rich results for this VideoObject: eligible for Video.",
    {
        {R"("thumbnailUrl": "https://video.example/crane.jpg", )", "",
         {"ERROR seo/required-property-missing L1 Video: thumbnailUrl"}},
        {R"("uploadDate": "2026-03-01T10:00:00Z")", R"("uploadDate": "2026-03-01T10:00:00")",
         {"WARNING seo/invalid-value L2 Video: uploadDate"}},
        {R"(, "startOffset": 30)", "", {"ERROR seo/required-property-missing L3 Video: hasPart.startOffset"}},
        // A broadcast is the video's LIVE badge, not an event of its own.
        {R"(, "endDate": "2026-03-01T10:30:00Z")", "",
         {"ERROR seo/required-property-missing L4 Video: publication.endDate"}},
    },
};

// The BroadcastEvent has neither a name nor a location, both of which the rows of kEvent show to
// be needed for an event. The correct page passes only as long as a video's publication is not
// checked as an event too.
TEST(Features, VideoWithAClipAndABroadcast) { CheckFeature(kVideo); }

// A video inside a recipe is a video too; its findings join the recipe's eligibility line.
TEST(Features, NestedVideo) {
  // The thumbnail is all that this video lacks. Its upload date is a plain date and gives no
  // warning, unlike the one in kVideo that has a time without a zone.
  const char* page = R"({"@context": "https://schema.org", "@type": "Recipe", "name": "Lemon tart",
  "image": "https://bakery.example/tart.jpg",
  "video": {"@type": "VideoObject", "name": "Making the tart", "uploadDate": "2026-03-01"}
})";
  // The path is thumbnailUrl and not video.thumbnailUrl, since the video is checked as an item of
  // its own, from L3 where it opens.
  EXPECT_THAT(Faults(page), ElementsAreArray({"ERROR seo/required-property-missing L3 Video: thumbnailUrl"}));
  // The blocked video does not cost the recipe its eligibility: both results stand in the one
  // line, which is named after the outer item.
  EXPECT_EQ(Eligibility(page),
            "Google rich results for this Recipe: eligible for Recipe; Video blocked by: `thumbnailUrl`.");
}

// Items that are part of another item are checked only by the feature that holds them:
// the publisher, organizer, brand and seller get no Organization findings, recipe steps no
// breadcrumb ones, a free ticket no merchant-listing ones, the carousel's ListItems no
// breadcrumb ones and the questions of a Q&A page no FAQ ones.
TEST(Features, NestedItemsGiveNoTopLevelFindings) {
  // Each page has what its outer item needs, so a finding here points to a nested item that the
  // wrong feature took up. The carousel must stay third, as its eligibility is read below through
  // pages[2].
  const char* pages[] = {
      R"({"@context": "https://schema.org", "@type": "Article", "headline": "Tram line opens",
  "publisher": {"@type": "Organization", "name": "Springfield News"}})",
      R"({"@context": "https://schema.org", "@type": "Product", "name": "Kettle", "image": "https://k.example/k.jpg",
  "brand": {"@type": "Brand", "name": "Copperware"},
  "offers": {"@type": "Offer", "price": "59.90", "priceCurrency": "EUR",
    "seller": {"@type": "Organization", "name": "Kitchen Shop"}}})",
      R"({"@context": "https://schema.org", "@type": "ItemList", "itemListElement": [
  {"@type": "ListItem", "position": 1, "item": {"@type": "Recipe", "name": "Tart", "url": "https://b.example/#tart",
    "image": "https://b.example/tart.jpg", "recipeInstructions": {"@type": "HowToStep", "text": "Bake."}}},
  {"@type": "ListItem", "position": 2, "item": {"@type": "Recipe", "name": "Pie", "url": "https://b.example/#pie",
    "image": "https://b.example/pie.jpg"}}]})",
      R"({"@context": "https://schema.org", "@type": "QAPage", "mainEntity": {"@type": "Question",
  "name": "Why is the sky blue?", "answerCount": 1,
  "acceptedAnswer": {"@type": "Answer", "text": "Rayleigh scattering."}}})",
  };
  for (const char* page : pages) EXPECT_THAT(Faults(page), IsEmpty()) << page;
  // The recipes are features in their own right, unlike the ListItems that hold them, so Recipe is
  // named beside Carousel. It is named once, although the list holds two recipes.
  EXPECT_EQ(Eligibility(pages[2]), "Google rich results for this ItemList: eligible for Carousel, Recipe.");
}

// A retired feature gives one notice per item and nothing else; the markup stays valid.
TEST(Features, RetiredFeaturesOnlySaySo) {
  struct Case {
    const char* page;
    std::vector<std::string> expected;
  };
  // The FAQ question has no answer and the how-to step has no text, so a check that still asked
  // for properties would add errors to these lists. The expected lines end at the colon because a
  // notice concerns the whole item and has no property path.
  const Case cases[] = {
      {R"({"@context": "https://schema.org", "@type": "FAQPage", "mainEntity": {"@type": "Question",
  "name": "Can I return it?"}})",
       {"INFO seo/feature-retired L1 FAQ:"}},
      {R"({"@context": "https://schema.org", "@type": "HowTo", "name": "Fold a crane", "step": {"@type": "HowToStep"}})",
       {"INFO seo/feature-retired L1 How-to:"}},
      {R"({"@context": "https://schema.org", "@type": "WebSite", "url": "https://shop.example/",
  "potentialAction": {"@type": "SearchAction", "target": "https://shop.example/?q={q}"}})",
       {"INFO seo/feature-retired L1 Sitelinks search box:"}},
      {R"({"@context": "https://schema.org", "@type": "ClaimReview", "claimReviewed": "The moon is cheese."})",
       {"INFO seo/feature-retired L1 Claim review:"}},
      {R"({"@context": "https://schema.org", "@type": "Quiz", "hasPart": {"@type": "Question",
  "eduQuestionType": "Multiple choice", "text": "2 + 2?"}})",
       {"INFO seo/feature-retired L1 Practice problems:"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Faults(c.page), ElementsAreArray(c.expected)) << c.page;
    // An empty string means that there is no eligibility line: a retired feature counts neither as
    // eligible nor as blocked.
    EXPECT_EQ(Eligibility(c.page), "") << c.page;
  }
  extract::Extraction extraction;
  // The short lines from Faults leave out the description and the metadata, so this reads the
  // first page again and keeps the full diagnostics. Faults leaves out the eligibility entry too,
  // so the count of one below also proves that none was made.
  const rdf::Diagnostics faq = ReadAndCheck(cases[0].page, extract::Format::kJsonLd, {"google"}, extraction);
  // This has to be a fatal assertion, because the lines after it index faq[0], which is undefined
  // for an empty list.
  ASSERT_EQ(faq.size(), 1u);
  EXPECT_EQ(faq[0].description,
            "FAQ: Google no longer shows this rich result, since 2026-05-07. The markup stays valid schema.org and "
            "needs no change for it; nothing is required of it for Google any more.");
  EXPECT_EQ(faq[0].metadata.at("guide"), "https://developers.google.com/search/docs/appearance/structured-data/faqpage");
}

// The same items in JSON-LD, Microdata and RDFa, laid out line for line, give the same
// findings at the same lines.
TEST(Features, MicrodataAndRdfaAsTheirJsonLdTwin) {
  const char* json = R"({"@context": "https://schema.org", "@type": "Product",
  "name": "Kettle",
  "offers": {"@type": "Offer",
    "price": "0", "priceCurrency": "EUR"},
  "review": {"@type": "Review",
    "author": "Sam"}
})";
  // The price is read from the element's text and the currency from a content attribute, so both
  // ways of writing a value in HTML are covered.
  const char* microdata = R"(<div itemscope itemtype="https://schema.org/Product">
  <span itemprop="name">Kettle</span>
  <div itemprop="offers" itemscope itemtype="https://schema.org/Offer">
    <span itemprop="price">0</span> <meta itemprop="priceCurrency" content="EUR"></div>
  <div itemprop="review" itemscope itemtype="https://schema.org/Review">
    <span itemprop="author">Sam</span></div>
</div>)";
  // The vocab attribute on the outer element applies to everything inside it, so the short names
  // in typeof and property become the same schema.org terms as in the other two texts.
  const char* rdfa = R"(<div vocab="https://schema.org/" typeof="Product">
  <span property="name">Kettle</span>
  <div property="offers" typeof="Offer">
    <span property="price">0</span> <meta property="priceCurrency" content="EUR"></div>
  <div property="review" typeof="Review">
    <span property="author">Sam</span></div>
</div>)";
  // The order counts, since ElementsAreArray compares element by element. It does not follow the
  // lines: the author's finding at L6 comes before the missing rating at L5. The price of 0 gives
  // only a listing finding, as the snippet accepts it.
  const std::vector<std::string> expected = {
      "ERROR seo/required-property-missing L1 Merchant listing: image",
      "ERROR seo/invalid-value L4 Merchant listing: offers.price",
      "ERROR seo/required-property-missing L6 Review snippet: author.name",
      "ERROR seo/required-property-missing L5 Review snippet: reviewRating",
  };
  EXPECT_THAT(Faults(json), ElementsAreArray(expected));
  EXPECT_THAT(Faults(microdata, extract::Format::kHtml), ElementsAreArray(expected));
  EXPECT_THAT(Faults(rdfa, extract::Format::kHtml), ElementsAreArray(expected));
}

// Items that refer to each other in a cycle, a long chain of offers and a very long list are
// checked along their paths only: each finding once, in time linear in the statements.
TEST(Features, CyclesChainsAndLongListsStayBounded) {
  std::string chain = R"({"@context": "https://schema.org", "@graph": [
{"@id": "https://shop.example/p", "@type": "Product", "name": "Kettle", "offers": {"@id": "https://shop.example/o0"}})";
  // Each offer points back to the product and on to the next offer; the remainder sends offer 999
  // to offer 0 and closes the ring. A walk that followed every reference without noting where it
  // had been would never end. The entries start with their comma, as the product stands before
  // them, and the doubled braces are how fmt writes a single one.
  for (int i = 0; i < 1000; ++i)
    chain += fmt::format(R"(,
{{"@id": "https://shop.example/o{}", "@type": "Offer", "price": "1", "priceCurrency": "EUR",
  "itemOffered": {{"@id": "https://shop.example/p"}}, "addOn": {{"@id": "https://shop.example/o{}"}}}})",
                         i, (i + 1) % 1000);
  chain += "]}";
  // The product can be reached again through each of the 1000 offers, yet its missing image must
  // be reported once. The offers themselves are complete and give nothing.
  EXPECT_THAT(Faults(chain), ElementsAreArray({"ERROR seo/required-property-missing L2 Merchant listing: image"}));

  // The long list is built statement by statement and handed to Validate directly, so no page has
  // to be written or parsed for it.
  rdf::Dataset list;
  const rdf::Term type = rdf::Term::Iri(std::string(rdf::kRdfType));
  const auto schema = [](std::string_view name) { return rdf::Term::Iri(std::string(kSchemaOrgBase) + std::string(name)); };
  const rdf::Term trail = rdf::Term::Blank("trail");
  list.Add({trail, type, schema("BreadcrumbList"), rdf::Term::DefaultGraph()});
  constexpr size_t kItems = 20000;
  for (size_t i = 1; i <= kItems; ++i) {
    const rdf::Term item = rdf::Term::Blank(fmt::format("i{}", i));
    list.Add({trail, schema("itemListElement"), item, rdf::Term::DefaultGraph()});
    list.Add({item, type, schema("ListItem"), rdf::Term::DefaultGraph()});
    // The seventh crumb gets position 20001 in place of 7. The numbers are then 1 to 6 and 8 to
    // 20001, all different, with one gap, so a check that reported each later crumb as out of step
    // would give thousands of findings.
    list.Add({item, schema("position"), rdf::Term::Literal(std::to_string(i == 7 ? kItems + 1 : i),
                                                            std::string(rdf::kXsdInteger)),
              rdf::Term::DefaultGraph()});
    // Each crumb has an item, so the rule that only the last may go without one stays quiet and
    // the missing names are the only fault besides the gap.
    list.Add({item, schema("item"), rdf::Term::Iri(fmt::format("https://shop.example/{}", i)),
              rdf::Term::DefaultGraph()});
  }
  std::vector<std::string> kinds;
  // A diagnostic need not have both keys. The operator[] gives an empty string for a missing one,
  // so the two can simply be joined; it may insert that entry, which is why d is not const.
  for (rdf::Diagnostic& d : Validate(list, std::vector<std::string>{"google"}))
    kinds.push_back(d.kind + " " + d.metadata["path"] + d.metadata["blocked"]);
  // Every crumb lacks a name: the first twenty are said at their items, the rest counted
  // once; the gap in the positions is said once.
  ASSERT_EQ(kinds.size(), 23u);
  // The total of 23 is made up of 20 single findings, one for the position, one that sums up the
  // other crumbs and one for eligibility. The indexes below rely on that order.
  for (size_t i = 0; i < 20; ++i)
    EXPECT_EQ(kinds[i], "seo/required-property-missing itemListElement.name|itemListElement.item.name");
  EXPECT_EQ(kinds[20], "seo/invalid-value itemListElement.position");
  EXPECT_EQ(kinds[21], "seo/required-property-missing itemListElement.name|itemListElement.item.name");
  EXPECT_EQ(kinds[22], "seo/eligibility Breadcrumb");
  // The loop above kept only kinds and metadata, so the check is run once more to read a
  // description. Entry 21 is the one that sums up, and its number is 20000 - 20 = 19980.
  rdf::Diagnostics again = Validate(list, std::vector<std::string>{"google"});
  EXPECT_EQ(again[21].description,
            fmt::format("Breadcrumb: {} more items of this BreadcrumbList lack `itemListElement.name` or "
                        "`itemListElement.item.name` as well; only the first ones are reported one by one.",
                        kItems - 20));
}

}  // namespace
}  // namespace kelvane::vocab::features
