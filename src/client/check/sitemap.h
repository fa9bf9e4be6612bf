// Sitemaps and sitemap indexes (the sitemaps.org XML format), read with expat: the <loc> of
// each <url> or <sitemap> entry, in document order. Bounded: at most kMaxSitemapBytes of XML,
// kMaxSitemapDepth levels of elements, kMaxSitemapEntries entries.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kelvane::check {

inline constexpr size_t kMaxSitemapBytes = size_t{64} << 20;
inline constexpr int kMaxSitemapDepth = 32;
inline constexpr size_t kMaxSitemapEntries = 100'000;

struct SitemapEntries {
  bool index = false;             // a <sitemapindex>: the locations are sitemaps
  std::vector<std::string> locs;  // trimmed, empty ones left out
};

// Errors: "not a sitemap" (another root element), "XML: <expat's text> at line L", "too
// large", "too deeply nested", "too many entries".
Result<SitemapEntries> ParseSitemap(std::string_view xml);

// The bytes of a gzip stream inflated (for a sitemap.xml.gz); other bytes as they are.
Result<std::string> InflateIfGzip(std::string bytes);

}  // namespace kelvane::check
