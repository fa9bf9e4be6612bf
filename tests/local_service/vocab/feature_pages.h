// What the feature tests share: reading a page as the service does, the findings it gives
// in a short form, and the table of a feature (a correct page, then one change per rule).
#pragma once

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "extract/document.h"
#include "vocab/features/check_features.h"
#include "vocab/features/feature.h"
#include "vocab/validate.h"

namespace kelvane::vocab::features {


using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

inline constexpr const char* kSeverity[] = {"?", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"};

inline std::vector<rdf::Diagnostic> ReadAndCheck(std::string_view page, extract::Format format, std::vector<std::string> services,
                                 extract::Extraction& extraction) {
  extract::Extract(page, format, {}, extraction);
  EXPECT_THAT(extraction.diagnostics, IsEmpty()) << page;
  return Validate(extraction.dataset, services);
}

inline size_t LineOf(std::string_view page, const rdf::Diagnostic& d) {
  if (!d.range.valid) return 0;
  return 1 + static_cast<size_t>(std::count(page.begin(), page.begin() + d.range.begin, '\n'));
}

// "SEVERITY kind L<line> feature: path" of each finding but the eligibility lines and the
// recommended ones, which the correct page shows.
inline std::vector<std::string> Faults(std::string_view page, extract::Format format = extract::Format::kJsonLd,
                                std::vector<std::string> services = {"google"}) {
  extract::Extraction extraction;
  std::vector<std::string> out;
  for (const rdf::Diagnostic& d : ReadAndCheck(page, format, services, extraction)) {
    if (d.kind == kEligibility || d.kind == kRecommendedPropertiesMissing) continue;
    std::string line = fmt::format("{} {} L{}", kSeverity[static_cast<int>(d.severity)], d.kind, LineOf(page, d));
    if (auto f = d.metadata.find("feature"); f != d.metadata.end()) line += " " + f->second + ":";
    if (auto p = d.metadata.find("path"); p != d.metadata.end()) line += " " + p->second;
    else if (auto t = d.metadata.find("term"); t != d.metadata.end()) line += " " + t->second.substr(19);
    out.push_back(line);
  }
  return out;
}

inline std::string Eligibility(std::string_view page, std::string_view service = "google") {
  extract::Extraction extraction;
  std::string out;
  for (const rdf::Diagnostic& d : ReadAndCheck(page, extract::Format::kJsonLd, {std::string(service)}, extraction))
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
  std::vector<std::string> baseline = {};  // what the correct page gives besides (other checks')
};

inline void CheckFeature(const FeaturePage& f, std::string_view service = "google") {
  EXPECT_THAT(Faults(f.page, extract::Format::kJsonLd, {std::string(service)}), ElementsAreArray(f.baseline))
      << f.name;
  EXPECT_EQ(Eligibility(f.page, service), f.eligibility) << f.name;
  for (const Fault& fault : f.faults) {
    std::string page = f.page;
    const size_t at = page.find(fault.from);
    ASSERT_NE(at, std::string::npos) << f.name << ": " << fault.from;
    page.replace(at, std::string_view(fault.from).size(), fault.to);
    std::vector<std::string> expected = f.baseline;
    expected.insert(expected.end(), fault.expected.begin(), fault.expected.end());
    EXPECT_THAT(Faults(page, extract::Format::kJsonLd, {std::string(service)}), ElementsAreArray(expected))
        << f.name << ": " << fault.from << " -> " << fault.to;
  }
}

}  // namespace kelvane::vocab::features
