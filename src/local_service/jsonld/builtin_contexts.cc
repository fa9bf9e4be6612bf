#include "jsonld/builtin_contexts.h"
#include "core/strings.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "jsonld/schema_org_context.h"

namespace kelvane::jsonld {
namespace {


bool IsSchemaOrg(std::string_view iri) {
  std::string s = AsciiLower(iri);
  for (std::string_view scheme : {"https://", "http://"}) {
    if (!s.starts_with(scheme)) continue;
    std::string_view rest = std::string_view(s).substr(scheme.size());
    if (rest.starts_with("www.")) rest.remove_prefix(4);
    return rest == "schema.org" || rest == "schema.org/" || rest == "schema.org/docs/jsonldcontext.json" ||
           rest == "schema.org/docs/jsonldcontext.jsonld";
  }
  return false;
}

}  // namespace

const JsonDocument* BuiltinContext(std::string_view iri) {
  if (!IsSchemaOrg(iri)) return nullptr;
  // Parsed once; the text is a constant of the program, so the document stays valid.
  static const JsonDocument* const schema_org = [] {
    auto doc = JsonDocument::Parse(kSchemaOrgContext);
    return doc ? new JsonDocument(std::move(*doc)) : nullptr;
  }();
  return schema_org;
}

}  // namespace kelvane::jsonld
