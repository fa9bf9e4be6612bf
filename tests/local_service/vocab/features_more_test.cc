// The rest of Google's current features, page by page (see features_test.cc for the form of
// the tables), and Yandex's.
#include "local_service/vocab/feature_pages.h"

namespace kelvane::vocab::features {
namespace {

// Checks JSON-LD pages against the rich result rules of Google and Yandex by handing each table to
// CheckFeature, which tests the correct page and then one altered copy per listed change. A change
// replaces the first occurrence of its text, and the result must still parse, so commas are
// removed together with their members. In the expected findings, a missing property carries the
// line where the object lacking it opens, and a bad value carries its own line, both counted in
// the altered page. Names joined by "|" are alternatives, one of which is enough. Eligibility is
// compared for the correct page only.
const FeaturePage kCourseList = {
    "Course list",
    R"({"@context": "https://schema.org", "@type": "ItemList", "itemListElement": [
  {"@type": "ListItem", "position": 1, "url": "https://school.example/c/1",
    "item": {"@type": "Course", "name": "Algebra", "description": "Equations and functions."}},
  {"@type": "ListItem", "position": 2, "url": "https://school.example/c/2",
    "item": {"@type": "Course", "name": "Geometry", "description": "Shapes and proofs."}},
  {"@type": "ListItem", "position": 3, "url": "https://school.example/c/3",
    "item": {"@type": "Course", "name": "Calculus", "description": "Limits and derivatives."}}]
})",
    "Google rich results for this ItemList: eligible for Course list.",
    {
        {R"(,
  {"@type": "ListItem", "position": 3, "url": "https://school.example/c/3",
    "item": {"@type": "Course", "name": "Calculus", "description": "Limits and derivatives."}}])",
         "]", {"ERROR seo/required-property-missing L1 Course list: itemListElement"}},
        {R"("position": 2, "url": "https://school.example/c/2",)", R"("position": 2,)",
         {"ERROR seo/required-property-missing L4 Course list: itemListElement.url|itemListElement.item.url"}},
        {R"(, "description": "Shapes and proofs.")", "",
         {"ERROR seo/required-property-missing L5 Course list: description"}},
    },
};

const FeaturePage kDataset = {
    "Dataset",
    R"({"@context": "https://schema.org", "@type": "Dataset", "name": "Springfield rainfall 1990-2025",
  "description": "Daily rainfall in millimetres at the Springfield weather station, 1990 to 2025.",
  "distribution": {"@type": "DataDownload", "contentUrl": "https://data.example/rain.csv"}
})",
    "Google rich results for this Dataset: eligible for Dataset.",
    {
        {R"("Daily rainfall in millimetres at the Springfield weather station, 1990 to 2025.")", R"("Rainfall.")",
         {"ERROR seo/invalid-value L2 Dataset: description"}},
        {R"("contentUrl": "https://data.example/rain.csv")", R"("encodingFormat": "text/csv")",
         {"ERROR seo/required-property-missing L3 Dataset: distribution.contentUrl"}},
    },
};

// The post and its comment each need a text, image or video of their own: with the post's text
// gone, the comment's text does not stand in for it. Likewise, removing "Kim" leaves the comment's
// author named, and only the post's author is reported.
const FeaturePage kDiscussion = {
    "Discussion forum",
    R"({"@context": "https://schema.org", "@type": "DiscussionForumPosting", "headline": "Best bread flour?",
  "text": "Which flour gives the best crust?", "datePublished": "2026-04-01T09:00:00Z",
  "author": {"@type": "Person", "name": "Kim"},
  "comment": {"@type": "Comment", "text": "Try a strong flour.", "datePublished": "2026-04-01T10:00:00Z",
    "author": {"@type": "Person", "name": "Lee"}}
})",
    "Google rich results for this DiscussionForumPosting: eligible for Discussion forum.",
    {
        {R"("text": "Which flour gives the best crust?", )", "",
         {"ERROR seo/required-property-missing L1 Discussion forum: text|image|video"}},
        {R"(, "name": "Kim")", "", {"ERROR seo/required-property-missing L3 Discussion forum: author.name"}},
        {R"("text": "Try a strong flour.", )", "",
         {"ERROR seo/required-property-missing L4 Discussion forum: comment.text|comment.image|comment.video"}},
    },
};

// "Open" is refused as a value, so the finding is invalid-value although the property is there.
// Removing "Lima" leaves the question's own text in place, and the path through hasPart and
// acceptedAnswer shows which text is meant.
const FeaturePage kEducationQa = {
    "Education Q&A",
    R"({"@context": "https://schema.org", "@type": "Quiz", "hasPart": {"@type": "Question",
  "eduQuestionType": "Flashcard", "text": "What is the capital of Peru?",
  "acceptedAnswer": {"@type": "Answer", "text": "Lima"}}
})",
    "Google rich results for this Quiz: eligible for Education Q&A.",
    {
        {R"("eduQuestionType": "Flashcard")", R"("eduQuestionType": "Open")",
         {"ERROR seo/invalid-value L2 Education Q&A: hasPart.eduQuestionType"}},
        {R"(, "text": "Lima")", "",
         {"ERROR seo/required-property-missing L3 Education Q&A: hasPart.acceptedAnswer.text"}},
    },
};

// A bestRating does not replace a count, so the first change still lacks ratingCount or
// reviewCount. The page states no worstRating, and schema.org then takes 1 as the lowest, which
// puts 0.5 out of range and 4.1 within it.
const FeaturePage kEmployerRating = {
    "Employer aggregate rating",
    R"({"@context": "https://schema.org", "@type": "EmployerAggregateRating",
  "itemReviewed": {"@type": "Organization", "name": "Springfield Mills"},
  "ratingValue": "4.1", "ratingCount": "212"
})",
    "Google rich results for this EmployerAggregateRating: eligible for Employer aggregate rating.",
    {
        {R"("ratingCount": "212")", R"("bestRating": "5")",
         {"ERROR seo/required-property-missing L1 Employer aggregate rating: ratingCount|reviewCount"}},
        {R"("ratingValue": "4.1")", R"("ratingValue": "0.5")",
         {"ERROR seo/invalid-value L3 Employer aggregate rating: ratingValue"}},
    },
};

// The first change renames only the key, so the same address under thumbnailUrl does not count as
// the image's location. The second has to remove license and creator together, because either one
// alone would satisfy the group of four.
const FeaturePage kImage = {
    "Image metadata",
    R"({"@context": "https://schema.org", "@type": "ImageObject", "contentUrl": "https://photo.example/owl.jpg",
  "license": "https://photo.example/licence", "creator": {"@type": "Person", "name": "Rae"}
})",
    "Google rich results for this ImageObject: eligible for Image metadata.",
    {
        {R"("contentUrl")", R"("thumbnailUrl")",
         {"ERROR seo/required-property-missing L1 Image metadata: contentUrl|url"}},
        {R"(,
  "license": "https://photo.example/licence", "creator": {"@type": "Person", "name": "Rae"})", "",
         {"ERROR seo/required-property-missing L1 Image metadata: creator|creditText|copyrightNotice|license"}},
    },
};

const FeaturePage kJob = {
    "Job posting",
    R"({"@context": "https://schema.org", "@type": "JobPosting", "title": "Baker",
  "description": "<p>Early shifts, fresh bread.</p>", "datePosted": "2026-04-01",
  "hiringOrganization": {"@type": "Organization", "name": "Corner Bakery"},
  "jobLocation": {"@type": "Place", "address": {"@type": "PostalAddress", "addressCountry": "IE"}}
})",
    "Google rich results for this JobPosting: eligible for Job posting.",
    {
        {R"("title": "Baker",)", "", {"ERROR seo/required-property-missing L1 Job posting: title"}},
        {R"({"@type": "PostalAddress", "addressCountry": "IE"})", R"({"@type": "PostalAddress"})",
         {"ERROR seo/required-property-missing L4 Job posting: jobLocation.address.addressCountry"}},
        {R"("addressCountry": "IE")", R"("addressCountry": "Ireland")",
         {"ERROR seo/invalid-value L4 Job posting: jobLocation.address.addressCountry"}},
        // A remote job names where applicants may live instead.
        {R"("jobLocation": {"@type": "Place", "address": {"@type": "PostalAddress", "addressCountry": "IE"}})",
         R"("applicantLocationRequirements": {"@type": "Country", "name": "IE"}, "jobLocationType": "TELECOMMUTE")",
         {}},
    },
};

const FeaturePage kMathSolver = {
    "Math solver",
    R"({"@context": "https://schema.org", "@type": ["MathSolver", "LearningResource"],
  "url": "https://math.example/", "usageInfo": "https://math.example/privacy", "learningResourceType": "Math Solver",
  "potentialAction": {"@type": "SolveMathAction", "target": "https://math.example/solve?q={math_expression_string}",
    "mathExpression-input": "required name=math_expression_string"}
})",
    "Google rich results for this MathSolver: eligible for Math solver.",
    {
        {R"("learningResourceType": "Math Solver")", R"("learningResourceType": "Calculator")",
         {"ERROR seo/invalid-value L2 Math solver: learningResourceType"}},
        {R"(?q={math_expression_string})", "?q=", {"ERROR seo/invalid-value L3 Math solver: potentialAction.target"}},
        {R"("usageInfo": "https://math.example/privacy", )", "",
         {"ERROR seo/required-property-missing L1 Math solver: usageInfo"}},
    },
};

const FeaturePage kMovie = {
    "Movie carousel",
    R"({"@context": "https://schema.org", "@type": "Movie", "name": "The Long Summer",
  "image": "https://films.example/summer.jpg"
})",
    "Google rich results for this Movie: eligible for Movie carousel.",
    {
        {R"(,
  "image": "https://films.example/summer.jpg")", "", {"ERROR seo/required-property-missing L1 Movie carousel: image"}},
    },
};

const FeaturePage kOrganization = {
    "Organization and its policies",
    R"({"@context": "https://schema.org", "@type": "OnlineStore", "name": "Kitchen Shop",
  "hasMerchantReturnPolicy": {"@type": "MerchantReturnPolicy", "applicableCountry": "DE",
    "returnPolicyCategory": "https://schema.org/MerchantReturnFiniteReturnWindow", "merchantReturnDays": 30},
  "hasMemberProgram": {"@type": "MemberProgram", "name": "Friends", "description": "Points on every order.",
    "hasTiers": {"@type": "MemberProgramTier", "name": "Gold", "hasTierBenefit": "https://schema.org/TierBenefitLoyaltyPoints"}}
})",
    "Google rich results for this OnlineStore: eligible for Organization, Return policy, Loyalty program.",
    {
        {R"(, "merchantReturnDays": 30)", "",
         {"ERROR seo/required-property-missing L2 Return policy: hasMerchantReturnPolicy.merchantReturnDays"}},
        // A link to the policy page is enough.
        {R"("applicableCountry": "DE",
    "returnPolicyCategory": "https://schema.org/MerchantReturnFiniteReturnWindow", "merchantReturnDays": 30)",
         R"("merchantReturnLink": "https://shop.example/returns")", {}},
        {R"("applicableCountry": "DE")", R"("applicableCountry": "EU")",
         {"ERROR seo/invalid-value L2 Return policy: hasMerchantReturnPolicy.applicableCountry"}},
        {R"(, "hasTierBenefit": "https://schema.org/TierBenefitLoyaltyPoints")", "",
         {"ERROR seo/required-property-missing L5 Loyalty program: hasMemberProgram.hasTiers.hasTierBenefit"}},
    },
};

const FeaturePage kProfile = {
    "Profile page",
    R"({"@context": "https://schema.org", "@type": "ProfilePage",
  "mainEntity": {"@type": "Person", "name": "Kim Park", "alternateName": "kimbakes"}
})",
    "Google rich results for this ProfilePage: eligible for Profile page.",
    {
        {R"("name": "Kim Park", )", "", {}},
        {R"("name": "Kim Park", "alternateName": "kimbakes")", R"("description": "Baker")",
         {"ERROR seo/required-property-missing L2 Profile page: mainEntity.name|mainEntity.alternateName"}},
    },
};

// An upvoteCount does not stand in for answerCount. A suggested answer without text is reported
// under its own path even though the accepted answer is complete. The last change removes both
// answers at once, since one of them would be enough, and the answerCount of 2 left behind raises
// no finding of its own.
const FeaturePage kQa = {
    "Q&A",
    R"({"@context": "https://schema.org", "@type": "QAPage", "mainEntity": {"@type": "Question",
  "name": "How long do I knead dough?", "answerCount": 2,
  "acceptedAnswer": {"@type": "Answer", "text": "About ten minutes."},
  "suggestedAnswer": {"@type": "Answer", "text": "Until it is smooth."}}
})",
    "Google rich results for this QAPage: eligible for Q&A.",
    {
        {R"("answerCount": 2)", R"("upvoteCount": 2)",
         {"ERROR seo/required-property-missing L1 Q&A: mainEntity.answerCount"}},
        {R"("text": "Until it is smooth.")", R"("url": "https://qa.example/a/2")",
         {"ERROR seo/required-property-missing L4 Q&A: mainEntity.suggestedAnswer.text"}},
        {R"(,
  "acceptedAnswer": {"@type": "Answer", "text": "About ten minutes."},
  "suggestedAnswer": {"@type": "Answer", "text": "Until it is smooth."})",
         "", {"ERROR seo/required-property-missing L1 Q&A: mainEntity.acceptedAnswer|mainEntity.suggestedAnswer"}},
    },
};

// A price of "0" counts as a price, so a free app passes; only an offer without the property
// fails. The rating also makes the page eligible for Review snippet, but once it is removed only
// Software app reports an error.
const FeaturePage kSoftware = {
    "Software app",
    R"({"@context": "https://schema.org", "@type": "MobileApplication", "name": "Bread Timer",
  "offers": {"@type": "Offer", "price": "0"},
  "aggregateRating": {"@type": "AggregateRating", "ratingValue": "4.6", "ratingCount": "815"}
})",
    "Google rich results for this MobileApplication: eligible for Review snippet, Software app.",
    {
        {R"("price": "0")", R"("url": "https://apps.example/timer")",
         {"ERROR seo/required-property-missing L2 Software app: offers.price"}},
        {R"(,
  "aggregateRating": {"@type": "AggregateRating", "ratingValue": "4.6", "ratingCount": "815"})",
         "", {"ERROR seo/required-property-missing L1 Software app: aggregateRating|review"}},
    },
};

const FeaturePage kSpeakable = {
    "Speakable",
    R"({"@context": "https://schema.org", "@type": "WebPage", "name": "Tram news",
  "speakable": {"@type": "SpeakableSpecification", "cssSelector": ".summary"}
})",
    "Google rich results for this WebPage: eligible for Speakable.",
    {
        {R"("cssSelector": ".summary")", R"("name": "summary")",
         {"ERROR seo/required-property-missing L2 Speakable: speakable.cssSelector|speakable.xPath"}},
    },
};

// The line break in the searched text ties the change to the article's own flag, as the one inside
// hasPart is followed by a space. That inner flag stays and does not make up for the missing one.
// The Article feature, which the page also qualifies for, reports nothing.
const FeaturePage kPaywall = {
    "Subscription and paywalled content",
    R"({"@context": "https://schema.org", "@type": "NewsArticle", "headline": "Budget analysis",
  "isAccessibleForFree": false,
  "hasPart": {"@type": "WebPageElement", "isAccessibleForFree": false, "cssSelector": ".paywall"}
})",
    "Google rich results for this NewsArticle: eligible for Article, Subscription and paywalled content.",
    {
        {R"("isAccessibleForFree": false,
)", "", {"ERROR seo/required-property-missing L1 Subscription and paywalled content: isAccessibleForFree"}},
    },
};

const FeaturePage kVacationRental = {
    "Vacation rental",
    R"({"@context": "https://schema.org", "@type": "VacationRental", "name": "Harbour Cottage", "identifier": "hc-1",
  "latitude": 54.59731, "longitude": -5.93012,
  "image": ["https://stay.example/1.jpg", "https://stay.example/2.jpg", "https://stay.example/3.jpg",
    "https://stay.example/4.jpg", "https://stay.example/5.jpg", "https://stay.example/6.jpg",
    "https://stay.example/7.jpg", "https://stay.example/8.jpg"],
  "containsPlace": {"@type": "Accommodation", "occupancy": {"@type": "QuantitativeValue", "value": 4}}
})",
    "Google rich results for this VacationRental: eligible for Vacation rental.",
    {
        {R"(, "https://stay.example/8.jpg")", "",
         {"ERROR seo/required-property-missing L1 Vacation rental: image"}},
        {R"("value": 4)", R"("value": 4.5)",
         {"ERROR seo/invalid-value L6 Vacation rental: containsPlace.occupancy.value"}},
        {R"("latitude": 54.59731, )", "",
         {"ERROR seo/required-property-missing L1 Vacation rental: latitude|geo.latitude"}},
    },
};

// A table has no effect until its address is in this list. If a change's text is not found in its
// page, the assertion leaves CheckFeature for that page only and the loop goes on to the next one.
TEST(Features, TheRestOfGooglesCurrentSet) {
  for (const FeaturePage* f : {&kCourseList, &kDataset, &kDiscussion, &kEducationQa, &kEmployerRating, &kImage, &kJob,
                               &kMathSolver, &kMovie, &kOrganization, &kProfile, &kQa, &kSoftware, &kSpeakable,
                               &kPaywall, &kVacationRental})
    CheckFeature(*f);
}

// What an offer needs depends on its type: turned into an AggregateOffer with only a highPrice, it
// is asked for lowPrice and not for price. The currency must be a code such as "RUB"; "руб" also
// has three letters but is an invalid value.
const FeaturePage kYandexProduct = {
    "Yandex product",
    R"({"@context": "https://schema.org", "@type": "Product", "name": "Copper Kettle",
  "description": "A 1.7 litre kettle.",
  "offers": {"@type": "Offer", "price": "59.90", "priceCurrency": "RUB"},
  "brand": {"@type": "Organization", "name": "Copperware"}
})",
    "Yandex rich results for this Product: eligible for Product snippet.",
    {
        {R"("description": "A 1.7 litre kettle.",)", "",
         {"ERROR seo/required-property-missing L1 Product snippet: description"}},
        {R"("@type": "Offer", "price": "59.90")", R"("@type": "AggregateOffer", "highPrice": "79.90")",
         {"ERROR seo/required-property-missing L3 Product snippet: offers.lowPrice"}},
        {R"("priceCurrency": "RUB")", R"("priceCurrency": "руб")",
         {"ERROR seo/invalid-value L3 Product snippet: offers.priceCurrency"}},
    },
};

// "Yandex recipe" appears only in failure messages, while the findings and the eligibility line
// call the feature "Recipe". With the ingredients gone the page has just a name, and the
// ingredients are the one error expected.
const FeaturePage kYandexRecipe = {
    "Yandex recipe",
    R"({"@context": "https://schema.org", "@type": "Recipe", "name": "Lemon tart",
  "recipeIngredient": ["3 lemons", "4 eggs"]
})",
    "Yandex rich results for this Recipe: eligible for Recipe.",
    {
        {R"(,
  "recipeIngredient": ["3 lemons", "4 eggs"])", "", {"ERROR seo/required-property-missing L1 Recipe: recipeIngredient"}},
    },
};

const FeaturePage kYandexVideo = {
    "Yandex video",
    R"({"@context": "https://schema.org", "@type": "VideoObject", "name": "Folding a crane",
  "url": "https://video.example/crane", "description": "Step by step.", "duration": "PT4M",
  "isFamilyFriendly": true, "uploadDate": "2026-03-01",
  "thumbnail": {"@type": "ImageObject", "contentUrl": "https://video.example/crane.jpg"}
})",
    "Yandex rich results for this VideoObject: eligible for Video.",
    {
        {R"("isFamilyFriendly": true, )", "", {"ERROR seo/required-property-missing L1 Video: isFamilyFriendly"}},
    },
};

// Yandex checks only what its pages source: no Organization requirement on a product's brand,
// nothing for events or breadcrumbs.
TEST(Features, YandexSourcedRulesOnly) {
  // "yandex" must be passed here because CheckFeature checks for Google by default, and these
  // tables expect Yandex's eligibility lines.
  for (const FeaturePage* f : {&kYandexProduct, &kYandexRecipe, &kYandexVideo}) CheckFeature(*f, "yandex");
  // The breadcrumb list has no items at all, so a rule for it would have something to report.
  // Faults leaves out eligibility lines and recommended properties, which means an empty result
  // rules out the other kinds of finding only.
  EXPECT_THAT(Faults(R"({"@context": "https://schema.org", "@type": "BreadcrumbList"})", extract::Format::kJsonLd,
                     {"yandex"}),
              IsEmpty());
}

}  // namespace
}  // namespace kelvane::vocab::features
