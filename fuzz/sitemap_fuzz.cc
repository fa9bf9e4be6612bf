// The sitemap reader of `check` over arbitrary bytes, gzip-wrapped or not.
#include <cstdint>
#include <string>

#include "check/sitemap.h"

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto xml = check::InflateIfGzip(std::string(reinterpret_cast<const char*>(data), size));
  if (xml) (void)check::ParseSitemap(*xml);
  return 0;
}
