// URL parsing, reference resolution, encoding and redaction. Input: a base and a reference
// separated by a NUL byte. Checks that what parses prints as text that parses again, and
// that a redacted URL never keeps its password.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "net/url.h"

using namespace kelvane::net;

namespace {

void CheckRedacted(std::string_view text) {
  auto url = ParseURL(text);
  if (!url || !url->has_userinfo) return;
  size_t colon = url->userinfo.find(':');
  if (colon == std::string::npos) return;
  auto redacted = ParseURL(Redacted(text));
  if (!redacted || redacted->userinfo != url->userinfo.substr(0, colon) + ":xxxxx") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto fields = kelvane::fuzz::Split(data, size);
  const std::string_view base = fields[0];
  const std::string_view ref = fields.size() > 1 ? fields[1] : std::string_view();
  for (std::string_view text : {base, ref}) {
    CheckRedacted(text);
    if (auto url = ParseURL(text); url && !ParseURL(url->String())) __builtin_trap();
    (void)EscapePathSegment(text);
    (void)QueryEscape(text);
  }
  if (auto target = ResolveReference(base, ref); target) (void)ParseURL(*target);
  (void)EncodeQuery({{std::string(base), std::string(ref)}, {std::string(ref), std::string(base)}});
  return 0;
}
