// Google's rich-result features: the 25 of the search gallery (active, limited and beta) with
// the required and recommended paths their guides give, and the retired ones, which only say
// so. Each row names its guide and the guide's "last updated" date as read; every row was
// last held against the guides on kChecked. Where the guides leave a case open, the row says
// what it does.
#include "vocab/features/feature.h"

namespace kelvane::vocab::features {

namespace {

// Joins the page to the prefix by placing two string literals side by side, so the argument has to
// be a literal itself; a constexpr variable would not compile. All three macros of this section
// are undefined after the last table.
#define GUIDE(page) "https://developers.google.com/search/docs/appearance/structured-data/" page
// For retired features whose source is an announcement and not a guide. The argument carries the
// year and month as well as the page name.
#define BLOG(page) "https://developers.google.com/search/blog/" page

// Shared by every row, active or retired, so changing it states that all of them were compared
// with their guides again. The date before it in a row belongs to that guide alone and is left
// empty for retired features.
constexpr std::string_view kChecked = "2027-01-02";

// Where most features' items sit: on their own, or as the page's main entity.
constexpr std::string_view kPage = "top; main";

// The types whose items take nested reviews and ratings (review-snippet guide).
#define REVIEWED                                                                                                      \
  "Book+ Course+ CreativeWorkSeason+ CreativeWorkSeries+ Episode+ Event+ Game+ HowTo+ LocalBusiness+ MediaObject+ " \
  "Movie+ MusicPlaylist+ MusicRecording+ Organization+ Product+ Recipe+ SoftwareApplication+"

// Nothing here is required, so an article is not blocked by this table; gaps are recommendations,
// and the closing `false` keeps a badly formed date from blocking. "2026-05-17" passes the date
// form, while "2026-05-17T19:00:00" fails for lack of a time zone. `author.url|author.sameAs` is
// one entry, met by either property.
constexpr Rule kArticle[] = {
    Rec("author author.name author.url|author.sameAs dateModified datePublished headline image"),
    Value("datePublished dateModified", Form::kZonedDateTime, false),
};

// In a trail of three crumbs the first two need `item` and the third may omit it. Positions are
// checked twice: kInteger looks at each value by itself, while kPositions looks at the list as a
// whole, so 1, 2, 4 passes the first check and fails the second.
constexpr Rule kBreadcrumb[] = {
    AtLeast(2, "itemListElement"),
    Req("itemListElement.position"),
    // The last crumb may leave out `item`: Google takes the page's URL.
    Req("itemListElement.item", "!last"),
    // `name` may come from the item itself.
    Req("itemListElement.name|itemListElement.item.name"),
    Value("itemListElement.position", Form::kInteger),
    Value("itemListElement", Form::kPositions),
};

// The host list of a carousel of recipes, movies or restaurants; the items' own rules come
// from their features (placed at "ItemList > itemListElement.item").
constexpr Rule kCarousel[] = {
    AtLeast(2, "itemListElement"),
    Req("itemListElement.position"),
    Req("itemListElement.url|itemListElement.item"),
    Req("itemListElement.item.name itemListElement.item.url"),
    Value("itemListElement.position", Form::kInteger),
    Value("itemListElement", Form::kPositions, false),
};

// The rules for a single course, whether it stands on its own or inside a list. The list around it
// is held to kCourseList, under the same feature name, so one page can be checked against both
// tables.
constexpr Rule kCourse[] = {
    Req("name description"),
    Rec("provider"),
};

// Asks for three entries where the other lists ask for two. The address may be on the list entry
// or on the course inside it. There is no kPositions rule here, so each position must be a whole
// number but gaps between them are not reported.
constexpr Rule kCourseList[] = {
    AtLeast(3, "itemListElement"),
    Req("itemListElement.position"),
    Req("itemListElement.url|itemListElement.item.url"),
    Value("itemListElement.position", Form::kInteger),
};

// `distribution` is only recommended, but one that is given must have a `contentUrl`. A
// description has to be present and also 50 to 5000 long, both ends included, so a one-line
// description meets the first rule and fails the length. The long lists are literals joined by the
// compiler: each piece but the last needs its trailing space, or two property names would run
// together.
constexpr Rule kDataset[] = {
    Req("name description"),
    Req("distribution.contentUrl"),
    Length("description", 50, 5000),
    Rec("alternateName creator citation funder hasPart|isPartOf identifier isAccessibleForFree keywords license "
        "measurementTechnique sameAs spatialCoverage temporalCoverage variableMeasured version url "
        "includedInDataCatalog distribution distribution.encodingFormat"),
};

// One of `text`, `image` and `video` is enough to carry a post, and likewise a comment; all three
// appear again among the recommended paths, so a post with only an image is accepted and still
// told about the others. Rules that begin with `comment` or `interactionStatistic` concern the
// ones that are given. `headline` is recommended to one of the two types that share this table,
// which is why it has a rule of its own.
constexpr Rule kDiscussionForum[] = {
    Req("author author.name datePublished"),
    // Not needed of a post that only points through `url` to the page that shows it.
    Req("text|image|video", "!url"),
    Req("comment.author comment.datePublished comment.text|comment.image|comment.video"),
    Req("interactionStatistic.userInteractionCount interactionStatistic.interactionType"),
    Value("interactionStatistic.userInteractionCount", Form::kInteger),
    Value("datePublished comment.datePublished", Form::kDate),
    Rec("author.url comment commentCount creativeWorkStatus dateModified digitalSourceType image "
        "interactionStatistic isPartOf sharedContent text url video"),
    Rec("headline", "@DiscussionForumPosting"),
};

// The questions sit under `hasPart`, and each must be a Flashcard with its text and an accepted
// answer. Quizzes with multiple-choice or checkbox questions do not get here, because the
// feature's row excludes them; any other question type is reported as a wrong value. An unexpected
// `alignmentType` does not block.
constexpr Rule kEducationQa[] = {
    Req("hasPart hasPart.acceptedAnswer hasPart.acceptedAnswer.text hasPart.eduQuestionType hasPart.text"),
    OneOf("hasPart.eduQuestionType", "Flashcard"),
    Rec("about about.name educationalAlignment educationalAlignment.alignmentType educationalAlignment.targetName"),
    OneOf("educationalAlignment.alignmentType", "educationalSubject|educationalLevel", false),
};

// Either kind of count will do. The rating is measured from worstRating to bestRating, which are 1
// and 5 unless given: 4.5 fits as it is, while 7 needs a higher `bestRating`. `itemReviewed` is
// required because this rating stands on its own, with no parent item to tell what was rated.
constexpr Rule kEmployerRating[] = {
    Req("itemReviewed ratingValue ratingCount|reviewCount"),
    Rec("bestRating worstRating"),
    Value("ratingValue", Form::kRating),
};

// `eventStatus` is normally just recommended. Once `previousStartDate` is given it becomes
// required and must be EventRescheduled: an event with an old start date and the status
// EventPostponed passes the list of four values but fails the conditional rule. That rule is
// written out field by field because it needs both a condition and a list of values. A wrongly
// formed price or currency blocks, while a wrongly formed start or end date does not.
constexpr Rule kEvent[] = {
    Req("name startDate location location.address"),
    Rec("description endDate image location.name offers eventStatus organizer organizer.name organizer.url "
        "performer performer.name"),
    Rec("offers.availability offers.price offers.priceCurrency offers.validFrom offers.url"),
    OneOf("eventStatus", "EventScheduled|EventCancelled|EventPostponed|EventRescheduled", false),
    // A rescheduled event keeps its old start as `previousStartDate`.
    Req("eventStatus", "previousStartDate"),
    {Check::kValue, "eventStatus", "previousStartDate", Form::kOneOf, true, 0, 0, "EventRescheduled"},
    Value("startDate endDate", Form::kZonedDateTime, false),
    Value("offers.price", Form::kPrice),  // 0 for a free event
    Value("offers.priceCurrency", Form::kCurrency),
    OneOf("offers.availability", "InStock|SoldOut|PreOrder", false),
};

// Two things are needed: where the image is, and at least one of four statements about its origin
// or rights. These return among the recommended properties, so an image with nothing but
// `creditText` is not blocked and is still told what else it could state.
constexpr Rule kImageMetadata[] = {
    Req("contentUrl|url creator|creditText|copyrightNotice|license"),
    Rec("acquireLicensePage creator creator.name creditText copyrightNotice license"),
};

// The address rules concern a `jobLocation` that is given, so a remote job with only
// `applicantLocationRequirements` passes them. The country must be a two-letter code: "DE" passes
// and "Germany" blocks. A salary may lack its currency with no more than a recommendation, but a
// currency that is given and is not a known code blocks. The fixed words for salary unit,
// employment type and location type do not block.
constexpr Rule kJobPosting[] = {
    Req("datePosted description hiringOrganization title"),
    // A fully remote job with `applicantLocationRequirements` may leave out `jobLocation`.
    Req("jobLocation|applicantLocationRequirements"),
    Req("jobLocation.address jobLocation.address.addressCountry"),
    Value("jobLocation.address.addressCountry", Form::kCountry),
    Value("datePosted validThrough", Form::kDate),
    Rec("applicantLocationRequirements baseSalary directApply employmentType identifier validThrough"),
    Rec("baseSalary.currency baseSalary.value"),
    Value("baseSalary.currency", Form::kCurrency),
    OneOf("baseSalary.value.unitText", "HOUR|DAY|WEEK|MONTH|YEAR", false),
    OneOf("employmentType", "FULL_TIME|PART_TIME|CONTRACTOR|TEMPORARY|INTERN|VOLUNTEER|PER_DIEM|OTHER", false),
    OneOf("jobLocationType", "TELECOMMUTE", false),
};

// `aggregateRating` and `review` are recommended only to sites that collect reviews of other
// businesses (a business's reviews of itself make it ineligible), so they are not asked for.
constexpr Rule kLocalBusiness[] = {
    Req("name address"),
    Rec("department geo.latitude geo.longitude menu openingHoursSpecification priceRange servesCuisine telephone url"),
    Value("geo.latitude geo.longitude", Form::kNumber),
    Length("priceRange", 1, 99, false),
};

// The target address and the input annotation have to name the same placeholder: the first must
// contain it in braces somewhere, the second must equal the whole annotation. If one of these
// strings changes, the other must follow. The "-input" ending is part of the property name. Both
// spellings of the resource type are listed because values are compared with their case.
constexpr Rule kMathSolver[] = {
    Req("url usageInfo potentialAction potentialAction.target potentialAction.mathExpression-input "
        "learningResourceType"),
    Contains("potentialAction.target", "{math_expression_string}"),
    OneOf("potentialAction.mathExpression-input", "required name=math_expression_string"),
    // The guide's definition writes "Math Solver", its example "Math solver".
    OneOf("learningResourceType", "Math Solver|Math solver"),
    Rec("inLanguage assesses potentialAction.eduQuestionType"),
};

// A condition is read beside the property it governs, so "price" here means `offers.price`. An
// offer with its own price needs its own currency; one priced through `priceSpecification` may
// give the currency in either place. Unlike in the product snippet, a price of 0 fails. `isbn`
// counts as an identifier but is left out of the GTIN check, which reads the number of digits from
// the property name. Delivery times must be in days. The shipping and return rules go down level
// by level and ask nothing about a level that is absent.
constexpr Rule kMerchantListing[] = {
    Req("name image"),
    Req("offers.price|offers.priceSpecification.price", "@Offer"),
    // The currency goes with the price given; `offers.price` wins when both are.
    Req("offers.priceCurrency", "price"),
    Req("offers.priceCurrency|offers.priceSpecification.priceCurrency", "!price"),
    Value("offers.price offers.priceSpecification.price", Form::kPositivePrice),
    Value("offers.priceCurrency offers.priceSpecification.priceCurrency", Form::kCurrency),
    Rec("aggregateRating audience brand.name category color description "
        "gtin|gtin8|gtin12|gtin13|gtin14|isbn hasAdultConsideration hasCertification inProductGroupWithID isVariantOf "
        "material mpn pattern review size sku subjectOf"),
    Rec("offers.availability offers.hasMerchantReturnPolicy offers.itemCondition offers.priceValidUntil "
        "offers.shippingDetails offers.url offers.validFrom offers.validThrough"),
    Value("gtin gtin8 gtin12 gtin13 gtin14", Form::kGtin, false),
    OneOf("offers.itemCondition", "NewCondition|RefurbishedCondition|UsedCondition", false),
    OneOf("offers.priceSpecification.priceType", "StrikethroughPrice|ListPrice", false),
    // Shipping details, when given (a details entry that points to a shipping service of the
    // organization is complete as it is).
    Req("offers.shippingDetails.deliveryTime offers.shippingDetails.shippingDestination "
        "offers.shippingDetails.shippingRate",
        "!hasShippingService"),
    Req("offers.shippingDetails.shippingDestination.addressCountry offers.shippingDetails.shippingRate.currency "
        "offers.shippingDetails.shippingRate.value|offers.shippingDetails.shippingRate.maxValue"),
    Value("offers.shippingDetails.shippingDestination.addressCountry", Form::kCountry),
    Value("offers.shippingDetails.shippingRate.currency", Form::kCurrency),
    Req("offers.shippingDetails.deliveryTime.handlingTime.minValue "
        "offers.shippingDetails.deliveryTime.handlingTime.maxValue "
        "offers.shippingDetails.deliveryTime.handlingTime.unitCode "
        "offers.shippingDetails.deliveryTime.transitTime.minValue "
        "offers.shippingDetails.deliveryTime.transitTime.maxValue "
        "offers.shippingDetails.deliveryTime.transitTime.unitCode"),
    OneOf("offers.shippingDetails.deliveryTime.handlingTime.unitCode "
          "offers.shippingDetails.deliveryTime.transitTime.unitCode",
          "DAY|d"),
    // The return policy, when given.
    Req("offers.hasMerchantReturnPolicy.applicableCountry offers.hasMerchantReturnPolicy.returnPolicyCategory"),
    Req("offers.hasMerchantReturnPolicy.merchantReturnDays", "returnPolicyCategory=MerchantReturnFiniteReturnWindow"),
    Value("offers.hasMerchantReturnPolicy.applicableCountry", Form::kCountry),
    OneOf("offers.hasMerchantReturnPolicy.returnPolicyCategory",
          "MerchantReturnFiniteReturnWindow|MerchantReturnNotPermitted|MerchantReturnUnlimitedWindow"),
    Value("offers.hasMerchantReturnPolicy.merchantReturnDays", Form::kInteger),
    OneOf("offers.hasMerchantReturnPolicy.returnFees", "FreeReturn|ReturnFeesCustomerResponsibility|ReturnShippingFees",
          false),
    OneOf("offers.hasMerchantReturnPolicy.returnMethod", "ReturnAtKiosk|ReturnByMail|ReturnInStore", false),
};

// Holds the movie's own properties, whether it stands alone or in a list. The position and number
// of list entries are the business of kCarousel, so a movie inside a carousel is checked by both
// tables.
constexpr Rule kMovie[] = {
    Req("name image"),
    Rec("aggregateRating dateCreated director review"),
};

// Any one of review, rating or offer is enough to begin with. After that the type of the offer
// chooses the rules: an Offer needs a price, an AggregateOffer needs `lowPrice` and a currency.
// For a plain Offer the currency is only recommended here, while kMerchantListing requires it, so
// the same product can pass this feature and be blocked in the other. The rules on pros and cons
// apply to reviews that have such notes.
constexpr Rule kProductSnippet[] = {
    Req("name review|aggregateRating|offers"),
    Req("offers.price|offers.priceSpecification.price", "@Offer"),  // 0 is allowed here
    Req("offers.lowPrice offers.priceCurrency", "@AggregateOffer"),
    Value("offers.price offers.priceSpecification.price offers.lowPrice offers.highPrice", Form::kPrice),
    Value("offers.priceCurrency offers.priceSpecification.priceCurrency", Form::kCurrency),
    Rec("aggregateRating offers review"),
    Rec("offers.availability offers.priceCurrency|offers.priceSpecification.priceCurrency offers.priceValidUntil",
        "@Offer"),
    Rec("offers.highPrice offers.offerCount", "@AggregateOffer"),
    OneOf("offers.availability",
          "BackOrder|Discontinued|InStock|InStoreOnly|LimitedAvailability|OnlineOnly|OutOfStock|PreOrder|PreSale|"
          "SoldOut",
          false),
    // Pros and cons, when given.
    Req("review.positiveNotes.itemListElement review.positiveNotes.itemListElement.name "
        "review.negativeNotes.itemListElement review.negativeNotes.itemListElement.name"),
};

// Has no required path, and its one form check does not block, so an organization is not kept from
// this feature by anything here. The country is checked when an address gives it; the other
// properties are looked at only for being present.
constexpr Rule kOrganization[] = {
    Rec("name alternateName legalName url description logo address contactPoint telephone email sameAs "
        "foundingDate numberOfEmployees vatID taxID iso6523Code duns leiCode globalLocationNumber naics"),
    Value("address.addressCountry", Form::kCountry, false),
};

// "!merchantReturnLink" is read on the policy itself, so a policy with a link may omit country and
// category. Whatever it gives anyway is still checked for form. `merchantReturnDays` is needed for
// the finite window alone, since the other two categories have no number of days. A seasonal
// override is optional, but one that is given must name its category.
constexpr Rule kReturnPolicy[] = {
    // Either the country and category, or a link to the policy.
    Req("hasMerchantReturnPolicy.applicableCountry hasMerchantReturnPolicy.returnPolicyCategory", "!merchantReturnLink"),
    Req("hasMerchantReturnPolicy.merchantReturnDays", "returnPolicyCategory=MerchantReturnFiniteReturnWindow"),
    Value("hasMerchantReturnPolicy.applicableCountry hasMerchantReturnPolicy.returnPolicyCountry", Form::kCountry),
    OneOf("hasMerchantReturnPolicy.returnPolicyCategory",
          "MerchantReturnFiniteReturnWindow|MerchantReturnNotPermitted|MerchantReturnUnlimitedWindow"),
    Req("hasMerchantReturnPolicy.returnPolicySeasonalOverride.returnPolicyCategory"),
};

// Applied to organizations that have a shipping service, as the feature's row demands, so the
// rules describe a service that is there. `shippingConditions` is the one thing that can block; an
// unknown fulfillment type, a missing name or a missing description does not.
constexpr Rule kShippingPolicy[] = {
    Req("hasShippingService.shippingConditions"),
    OneOf("hasShippingService.fulfillmentType", "FulfillmentTypeDelivery|FulfillmentTypeCollectionPoint", false),
    Rec("hasShippingService.name hasShippingService.description"),
};

// The rules follow the nesting from program to tier to benefit. Every tier needs its own name and
// benefit, so a program with one complete tier and one without a benefit is still blocked. The
// value of the benefit is checked too, and has to be one of the two listed.
constexpr Rule kLoyaltyProgram[] = {
    Req("hasMemberProgram.name hasMemberProgram.description hasMemberProgram.hasTiers "
        "hasMemberProgram.hasTiers.name hasMemberProgram.hasTiers.hasTierBenefit"),
    OneOf("hasMemberProgram.hasTiers.hasTierBenefit", "TierBenefitLoyaltyPoints|TierBenefitLoyaltyPrice"),
    Rec("hasMemberProgram.url"),
};

// The group's identifier may be on the group or on its variants, but a variant needs a `sku` or
// some GTIN of its own to be told apart. `hasVariant` itself is only recommended. The form of the
// GTINs is not checked here; the merchant listing does that when a variant has an Offer.
constexpr Rule kProductVariants[] = {
    Req("name productGroupID|hasVariant.inProductGroupWithID hasVariant.sku|hasVariant.gtin|hasVariant.gtin8|"
        "hasVariant.gtin12|hasVariant.gtin13|hasVariant.gtin14"),
    Rec("aggregateRating brand brand.name description hasAdultConsideration hasVariant productGroupID review "
        "variesBy"),
};

// The item checked is the page, so everything about the person or organization is reached through
// `mainEntity`. Either name satisfies the requirement, yet `alternateName` is also recommended by
// itself, so a profile that gives only `name` is told about it.
constexpr Rule kProfilePage[] = {
    Req("mainEntity mainEntity.name|mainEntity.alternateName"),
    Rec("dateCreated dateModified mainEntity.agentInteractionStatistic mainEntity.interactionStatistic "
        "mainEntity.alternateName mainEntity.description mainEntity.identifier mainEntity.image mainEntity.sameAs"),
};

// The question is the `mainEntity` of the page. It needs one kind of answer, accepted or
// suggested, not both; the `text` rules then cover the answers and comments that are there.
// `answerCount` must be present and a whole number, so "two" blocks just as its absence does. The
// question's `name` is required, while its longer `text` is only recommended.
constexpr Rule kQa[] = {
    Req("mainEntity mainEntity.name mainEntity.answerCount mainEntity.acceptedAnswer|mainEntity.suggestedAnswer"),
    Req("mainEntity.acceptedAnswer.text mainEntity.suggestedAnswer.text mainEntity.comment.text "
        "mainEntity.acceptedAnswer.comment.text mainEntity.suggestedAnswer.comment.text"),
    Value("mainEntity.answerCount mainEntity.upvoteCount", Form::kInteger),
    Rec("mainEntity.author mainEntity.author.url mainEntity.commentCount mainEntity.datePublished "
        "mainEntity.text mainEntity.upvoteCount"),
    Rec("mainEntity.acceptedAnswer.author mainEntity.acceptedAnswer.datePublished mainEntity.acceptedAnswer.upvoteCount "
        "mainEntity.acceptedAnswer.url mainEntity.suggestedAnswer.author mainEntity.suggestedAnswer.datePublished "
        "mainEntity.suggestedAnswer.upvoteCount mainEntity.suggestedAnswer.url"),
};

// `recipeYield` is normally recommended and becomes required when calories are given. The time
// entries overlap on purpose: `totalTime` alone meets both, while `cookTime` alone still leaves
// "prepTime|totalTime" open. Instructions can be nested as section, step and direction, and the
// type in the condition chooses the rule at each level, so a step directly in the recipe and a
// step inside a section are both asked for text or parts of their own.
constexpr Rule kRecipe[] = {
    Req("name image"),
    Req("recipeYield", "nutrition.calories"),
    Rec("aggregateRating author datePublished description keywords recipeCategory recipeCuisine recipeIngredient "
        "video nutrition.calories recipeInstructions recipeYield"),
    // `cookTime` and `prepTime` together, or `totalTime`.
    Rec("cookTime|totalTime prepTime|totalTime"),
    Value("cookTime prepTime totalTime", Form::kDuration),
    // The steps: HowToStep, HowToSection (with its own steps) or text.
    Req("recipeInstructions.text|recipeInstructions.itemListElement", "@HowToStep"),
    Req("recipeInstructions.name recipeInstructions.itemListElement", "@HowToSection"),
    Req("recipeInstructions.itemListElement.text|recipeInstructions.itemListElement.itemListElement", "@HowToStep"),
    Req("recipeInstructions.itemListElement.text recipeInstructions.itemListElement.itemListElement.text",
        "@HowToDirection|HowToTip"),
};

// For a review nested in the item it is about. The parent already says what is reviewed, so
// `itemReviewed` is not asked for. The author's name may be at most 99 long, and the rating is
// measured against the bounds given with it.
constexpr Rule kReview[] = {
    Req("author author.name reviewRating reviewRating.ratingValue"),
    Length("author.name", 1, 99),
    Value("reviewRating.ratingValue", Form::kRating),
    Rec("datePublished reviewRating.bestRating reviewRating.worstRating"),
};

// For a review that is not nested and so has to name its subject itself. Apart from that first
// rule it repeats kReview, and a change to one table usually belongs in the other as well.
constexpr Rule kStandaloneReview[] = {
    Req("itemReviewed itemReviewed.name"),
    Req("author author.name reviewRating reviewRating.ratingValue"),
    Length("author.name", 1, 99),
    Value("reviewRating.ratingValue", Form::kRating),
    Rec("datePublished reviewRating.bestRating reviewRating.worstRating"),
};

// For a rating nested in the item it rates. One of the two counts is enough, but both are checked
// when both are given, and a count such as "1,200" blocks because it is not a whole number in
// digits.
constexpr Rule kRating[] = {
    Req("ratingValue ratingCount|reviewCount"),
    Value("ratingValue", Form::kRating),
    Value("ratingCount reviewCount", Form::kInteger),
    Rec("bestRating worstRating"),
};

// The same rules as kRating, with the subject added because there is no parent item to supply it.
// The two tables differ in that one rule and should be changed together.
constexpr Rule kStandaloneRating[] = {
    Req("itemReviewed itemReviewed.name"),
    Req("ratingValue ratingCount|reviewCount"),
    Value("ratingValue", Form::kRating),
    Value("ratingCount reviewCount", Form::kInteger),
    Rec("bestRating worstRating"),
};

// A free application has to state a price of "0"; leaving the price out blocks. The currency may
// be missing with a mere recommendation, but a wrong code blocks. The category is compared with
// the listed names, and one outside the list does not block.
constexpr Rule kSoftwareApp[] = {
    Req("name offers offers.price aggregateRating|review"),
    Value("offers.price", Form::kPrice),  // 0 when free
    Value("offers.priceCurrency", Form::kCurrency),
    Rec("offers.priceCurrency applicationCategory operatingSystem"),
    OneOf("applicationCategory",
          "GameApplication|SocialNetworkingApplication|TravelApplication|ShoppingApplication|SportsApplication|"
          "LifestyleApplication|BusinessApplication|DesignApplication|DeveloperApplication|DriverApplication|"
          "EducationalApplication|HealthApplication|FinanceApplication|SecurityApplication|BrowserApplication|"
          "CommunicationApplication|DesktopEnhancementApplication|EntertainmentApplication|MultimediaApplication|"
          "HomeApplication|UtilitiesApplication|ReferenceApplication",
          false),
};

// The feature's row applies this to items that have `speakable`, so an article without it is not
// reported. The spoken parts must be pointed at in one of the two ways.
constexpr Rule kSpeakable[] = {
    Req("speakable.cssSelector|speakable.xPath"),
};

// Covers items whose parts say whether they are free: the item as a whole must then say so too.
// Each part should also have a selector, so that the section of the page can be found.
constexpr Rule kPaywalled[] = {
    Req("isAccessibleForFree"),
    Rec("hasPart.cssSelector"),
};

// Comes from the other side: the item as a whole is marked as not free, and the sections this
// concerns are recommended. Nothing here blocks, since the whole item may be behind the paywall.
// An item marked at both levels is checked by both tables.
constexpr Rule kPaywalledSections[] = {
    Rec("hasPart hasPart.isAccessibleForFree hasPart.cssSelector"),
};

// `image` is required and also counted, so seven images meet the first rule and fail the second.
// Coordinates may be on the rental itself or under `geo`, chosen separately for latitude and
// longitude. A review needs its date and a floor size needs its unit, but neither has to be given
// at all. The unit is one of four spellings and blocks when wrong, whereas the kind of place does
// not.
constexpr Rule kVacationRental[] = {
    Req("containsPlace containsPlace.occupancy containsPlace.occupancy.value identifier image name "
        "latitude|geo.latitude longitude|geo.longitude"),
    AtLeast(8, "image"),
    Value("containsPlace.occupancy.value", Form::kInteger),
    Req("review.datePublished"),
    Req("containsPlace.floorSize.unitCode"),
    OneOf("containsPlace.floorSize.unitCode", "FTK|SQFT|MTK|SQM"),
    Rec("additionalType address address.addressCountry aggregateRating review brand.name checkinTime checkoutTime "
        "description knowsLanguage containsPlace.additionalType containsPlace.bed containsPlace.floorSize "
        "containsPlace.numberOfBathroomsTotal containsPlace.numberOfBedrooms containsPlace.numberOfRooms "
        "containsPlace.amenityFeature"),
    Value("address.addressCountry", Form::kCountry, false),
    OneOf("containsPlace.additionalType", "EntirePlace|PrivateRoom|SharedRoom", false),
};

// `hasPart` and `potentialAction` may hold other things than key moments, so their required
// properties are tied to the types Clip and SeekToAction. The two rules written out field by field
// need both such a type condition and a value; they check the same placeholder, in braces in the
// target and by name in the input annotation, and must change together. A `publication` that is
// given needs all three of its properties. The region lists and the upload date do not block when
// wrong.
constexpr Rule kVideo[] = {
    Req("name thumbnailUrl uploadDate"),
    Value("uploadDate", Form::kZonedDateTime, false),
    Rec("contentUrl|embedUrl creator|author description duration expires hasPart ineligibleRegion|regionsAllowed "
        "interactionStatistic publication"),
    Value("duration", Form::kDuration),
    Value("ineligibleRegion regionsAllowed", Form::kRegion, false),
    // The LIVE badge, when `publication` is given.
    Req("publication.isLiveBroadcast publication.startDate publication.endDate"),
    // Key moments: clips, or a seek action.
    Req("hasPart.name hasPart.startOffset hasPart.url", "@Clip"),
    Value("hasPart.startOffset hasPart.endOffset", Form::kNumber),
    Rec("hasPart.endOffset", "@Clip"),
    Req("potentialAction.target potentialAction.startOffset-input", "@SeekToAction"),
    {Check::kValue, "potentialAction.target", "@SeekToAction", Form::kContains, true, 0, 0, "{seek_to_second_number}"},
    {Check::kValue, "potentialAction.startOffset-input", "@SeekToAction", Form::kOneOf, true, 0, 0,
     "required name=seek_to_second_number"},
};

// A row gives name, status, note, guide, the guide's date, the date of the check, types, places, a
// condition the item must meet, and the rules. Among types a space means "or", "&" means "and",
// "!" excludes and "+" takes in subtypes; places are separated by ";". Rows may share a name when
// one feature covers several kinds of item, as Review snippet does. The two Quiz rows use one
// condition, negated in the first, so that a quiz falls under one of them; edit both together.
constexpr Feature kFeatures[] = {
    {"Article", Status::kActive, {}, GUIDE("article"), "2026-09-08", kChecked, "Article NewsArticle BlogPosting",
     kPage, {}, kArticle},
    {"Breadcrumb", Status::kActive, "desktop only", GUIDE("breadcrumb"), "2026-09-08", kChecked, "BreadcrumbList",
     "top; main; WebPage+ > breadcrumb", {}, kBreadcrumb},
    {"Carousel", Status::kActive, {}, GUIDE("carousel"), "2026-09-08", kChecked, "ItemList", kPage,
     "itemListElement.item@Recipe|Movie|Restaurant", kCarousel},
    {"Course list", Status::kActive, "English only", GUIDE("course"), "2026-09-08", kChecked, "Course",
     "top; main; ItemList > itemListElement.item", {}, kCourse},
    {"Course list", Status::kActive, "English only", GUIDE("course"), "2026-09-08", kChecked, "ItemList", kPage,
     "itemListElement.item@Course", kCourseList},
    {"Dataset", Status::kLimited, "shown only in Dataset Search", GUIDE("dataset"), "2026-09-08", kChecked, "Dataset",
     kPage, {}, kDataset},
    {"Discussion forum", Status::kActive, {}, GUIDE("discussion-forum"), "2026-09-08", kChecked,
     "DiscussionForumPosting SocialMediaPosting", kPage, {}, kDiscussionForum},
    // A quiz of multiple-choice or checkbox questions is a practice problem (retired, below).
    {"Education Q&A", Status::kActive, {}, GUIDE("education-qa"), "2026-09-08", kChecked, "Quiz", kPage,
     "!hasPart.eduQuestionType=Multiple choice|Checkbox", kEducationQa},
    {"Employer aggregate rating", Status::kActive, {}, GUIDE("employer-rating"), "2026-09-08", kChecked,
     "EmployerAggregateRating", kPage, {}, kEmployerRating},
    // Broadcasts and publications are events of a video (Video, below), not places to go.
    {"Event", Status::kActive, {}, GUIDE("event"), "2026-09-08", kChecked, "Event+&!PublicationEvent+", kPage, {},
     kEvent},
    // Top-level image objects only: a nested ImageObject (a logo, a recipe's photo) is part of
    // the item that holds it.
    {"Image metadata", Status::kActive, {}, GUIDE("image-license-metadata"), "2025-12-10", kChecked, "ImageObject",
     kPage, {}, kImageMetadata},
    {"Job posting", Status::kActive, {}, GUIDE("job-posting"), "2026-09-08", kChecked, "JobPosting", kPage, {},
     kJobPosting},
    // A vacation rental is a lodging business of schema.org, with a feature of its own (below).
    {"Local business", Status::kActive, {}, GUIDE("local-business"), "2026-09-08", kChecked,
     "LocalBusiness+&!VacationRental",
     "top; main; LocalBusiness+ > department", {}, kLocalBusiness},
    {"Math solver", Status::kActive, {}, GUIDE("math-solvers"), "2025-12-18", kChecked, "MathSolver&LearningResource",
     kPage, {}, kMathSolver},
    // Only a product with an Offer can be bought on the page (an AggregateOffer is not accepted).
    {"Merchant listing", Status::kActive, {}, GUIDE("merchant-listing"), "2026-09-08", kChecked, "Product",
     "top; main; ProductGroup > hasVariant", "offers@Offer", kMerchantListing},
    {"Movie carousel", Status::kActive, "mobile only", GUIDE("movie"), "2026-09-08", kChecked, "Movie",
     "top; main; ItemList > itemListElement.item", {}, kMovie},
    {"Product snippet", Status::kActive, {}, GUIDE("product-snippet"), "2026-09-08", kChecked, "Product", kPage, {},
     kProductSnippet},
    {"Product variants", Status::kActive, {}, GUIDE("product-variants"), "2026-09-08", kChecked, "ProductGroup",
     kPage, {}, kProductVariants},
    {"Organization", Status::kActive, {}, GUIDE("organization"), "2026-09-08", kChecked,
     "Organization+&!VacationRental", kPage, {}, kOrganization},
    {"Return policy", Status::kActive, {}, GUIDE("return-policy"), "2026-09-08", kChecked, "Organization+", kPage,
     "hasMerchantReturnPolicy", kReturnPolicy},
    {"Shipping policy", Status::kActive, {}, GUIDE("shipping-policy"), "2026-09-08", kChecked, "Organization+", kPage,
     "hasShippingService", kShippingPolicy},
    {"Loyalty program", Status::kActive, {}, GUIDE("loyalty-program"), "2026-09-08", kChecked, "Organization+",
     kPage, "hasMemberProgram", kLoyaltyProgram},
    {"Profile page", Status::kActive, {}, GUIDE("profile-page"), "2026-09-08", kChecked, "ProfilePage", "top", {},
     kProfilePage},
    {"Q&A", Status::kActive, {}, GUIDE("qapage"), "2026-09-08", kChecked, "QAPage", "top", {}, kQa},
    {"Recipe", Status::kActive, {}, GUIDE("recipe"), "2026-09-08", kChecked, "Recipe",
     "top; main; ItemList > itemListElement.item", {}, kRecipe},
    {"Review snippet", Status::kActive, {}, GUIDE("review-snippet"), "2026-09-08", kChecked, "Review", kPage, {},
     kStandaloneReview},
    {"Review snippet", Status::kActive, {}, GUIDE("review-snippet"), "2026-09-08", kChecked, "AggregateRating",
     kPage, {}, kStandaloneRating},
    {"Review snippet", Status::kActive, {}, GUIDE("review-snippet"), "2026-09-08", kChecked, "Review",
     REVIEWED " > review", {}, kReview},
    {"Review snippet", Status::kActive, {}, GUIDE("review-snippet"), "2026-09-08", kChecked, "AggregateRating",
     REVIEWED " > aggregateRating", {}, kRating},
    // A video game is one only when co-typed with an application type.
    {"Software app", Status::kActive, {}, GUIDE("software-app"), "2026-09-08", kChecked,
     "SoftwareApplication MobileApplication WebApplication", kPage, {}, kSoftwareApp},
    {"Speakable", Status::kBeta, "beta, US English only", GUIDE("speakable"), "2026-09-08", kChecked,
     "Article+ WebPage+", kPage, "speakable", kSpeakable},
    {"Subscription and paywalled content", Status::kActive, {}, GUIDE("paywalled-content"), "2026-09-08", kChecked,
     "CreativeWork+", kPage, "hasPart.isAccessibleForFree", kPaywalled},
    {"Subscription and paywalled content", Status::kActive, {}, GUIDE("paywalled-content"), "2026-09-08", kChecked,
     "CreativeWork+", kPage, "isAccessibleForFree=false|False", kPaywalledSections},
    {"Vacation rental", Status::kLimited, "for Hotel Center partners only", GUIDE("vacation-rental"), "2026-09-08",
     kChecked, "VacationRental", kPage, {}, kVacationRental},
    // Wherever it sits: a recipe's or an article's video is one too.
    {"Video", Status::kActive, {}, GUIDE("video"), "2026-09-24", kChecked, "VideoObject", "any", {}, kVideo},

    // Retired: one notice per item, no checks.
    {"FAQ", Status::kRetired, "2026-05-07", GUIDE("faqpage"), {}, kChecked, "FAQPage", kPage, {}, {}},
    {"How-to", Status::kRetired, "2023-09-13", BLOG("2023/08/howto-faq-changes"), {}, kChecked, "HowTo", kPage, {},
     {}},
    // Course info went too, but Course items now serve Course list (above).
    {"Claim review", Status::kRetired, "September 2025 (the Fact Check Explorer still reads it)",
     BLOG("2025/06/simplifying-search-results"), {}, kChecked, "ClaimReview", kPage, {}, {}},
    {"Estimated salary", Status::kRetired, "September 2025", BLOG("2025/06/simplifying-search-results"), {}, kChecked,
     "Occupation", kPage, {}, {}},
    {"Learning video", Status::kRetired, "September 2025 (the video's own rich result stays)",
     BLOG("2025/06/simplifying-search-results"), {}, kChecked, "VideoObject&LearningResource", "any", {}, {}},
    {"Special announcement", Status::kRetired, "2025-07-31", BLOG("2025/06/simplifying-search-results"), {}, kChecked,
     "SpecialAnnouncement", kPage, {}, {}},
    // A Car co-typed as a Product is a merchant listing (above).
    {"Vehicle listing", Status::kRetired, "September 2025", BLOG("2025/06/simplifying-search-results"), {}, kChecked,
     "Car&!Product", kPage, {}, {}},
    {"Practice problems", Status::kRetired, "2025-11-05", "https://developers.google.com/search/updates", {}, kChecked,
     "Quiz", kPage, "hasPart.eduQuestionType=Multiple choice|Checkbox", {}},
    {"Sitelinks search box", Status::kRetired, "2024-11-21 (a leftover SearchAction does no harm)",
     BLOG("2024/10/sitelinks-search-box"), {}, kChecked, "WebSite", kPage, "potentialAction@SearchAction", {}},
};

#undef REVIEWED
#undef BLOG
#undef GUIDE

}  // namespace

// The service is a constant with static storage, so the reference stays valid for the whole run,
// which matters because Say keeps it. The first string goes into the metadata as the service's
// identifier; the second is the label people read in messages and links.
const Service& Google() {
  static constexpr Service kService{"service/google-seo-hints", "Google", kFeatures};
  return kService;
}

}  // namespace kelvane::vocab::features
