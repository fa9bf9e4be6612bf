// The rich-result features, page by page: for each feature a correct page, then one row per
// rule that a change of the page breaks, with exactly the findings it must give. Pages are
// JSON-LD, read as the service reads an upload, so that a finding's line is checked.
#include <gmock/gmock.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "extract/document.h"
#include "vocab/features/check_features.h"
#include "vocab/features/feature.h"
#include "vocab/features/forms.h"
#include "vocab/validate.h"

namespace kelvane::vocab::features {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kSeverity[] = {"?", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

std::vector<rdf::Diagnostic> Run(std::string_view page, extract::Format format, std::vector<std::string> services,
                                 extract::Extraction& extraction) {
  extract::Extract(page, format, {}, extraction);
  EXPECT_THAT(extraction.diagnostics, IsEmpty()) << page;
  return Validate(extraction.dataset, services);
}

size_t LineOf(std::string_view page, const rdf::Diagnostic& d) {
  if (!d.range.valid) return 0;
  return 1 + static_cast<size_t>(std::count(page.begin(), page.begin() + d.range.begin, '\n'));
}

// "SEVERITY kind L<line> feature: path" of each finding but the eligibility lines and the
// recommended ones, which the correct page shows.
std::vector<std::string> Faults(std::string_view page, extract::Format format = extract::Format::kJsonLd,
                                std::vector<std::string> services = {"google"}) {
  extract::Extraction extraction;
  std::vector<std::string> out;
  for (const rdf::Diagnostic& d : Run(page, format, services, extraction)) {
    if (d.kind == kEligibility || d.kind == kRecommendedPropertiesMissing) continue;
    std::string line = fmt::format("{} {} L{}", kSeverity[static_cast<int>(d.severity)], d.kind, LineOf(page, d));
    if (auto f = d.metadata.find("feature"); f != d.metadata.end()) line += " " + f->second + ":";
    if (auto p = d.metadata.find("path"); p != d.metadata.end()) line += " " + p->second;
    else if (auto t = d.metadata.find("term"); t != d.metadata.end()) line += " " + t->second.substr(19);
    out.push_back(line);
  }
  return out;
}

std::string Eligibility(std::string_view page, std::string_view service = "google") {
  extract::Extraction extraction;
  std::string out;
  for (const rdf::Diagnostic& d : Run(page, extract::Format::kJsonLd, {std::string(service)}, extraction))
    if (d.kind == kEligibility) out += (out.empty() ? "" : "\n") + d.description;
  return out;
}

// A change of the correct page: `from` replaced by `to` (once), and the findings it gives.
struct Fault {
  const char* from;
  const char* to;
  std::vector<std::string> expected;
};

struct FeaturePage {
  const char* name;
  const char* page;
  const char* eligibility;
  std::vector<Fault> faults;
};

void CheckFeature(const FeaturePage& f, std::string_view service = "google") {
  EXPECT_THAT(Faults(f.page, extract::Format::kJsonLd, {std::string(service)}), IsEmpty()) << f.name;
  EXPECT_EQ(Eligibility(f.page, service), f.eligibility) << f.name;
  for (const Fault& fault : f.faults) {
    std::string page = f.page;
    const size_t at = page.find(fault.from);
    ASSERT_NE(at, std::string::npos) << f.name << ": " << fault.from;
    page.replace(at, std::string_view(fault.from).size(), fault.to);
    EXPECT_THAT(Faults(page, extract::Format::kJsonLd, {std::string(service)}), ElementsAreArray(fault.expected))
        << f.name << ": " << fault.from << " -> " << fault.to;
  }
}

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
        // The price of a specification stands in for the offer's own.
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

TEST(Features, ProductSnippetMerchantListingAndNestedRating) { CheckFeature(kProduct); }

}  // namespace
}  // namespace kelvane::vocab::features
