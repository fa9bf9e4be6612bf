#include "jsonld/builtin_contexts.h"

#include <array>
#include <cstddef>
#include <string>

#include "core/strings.h"
#include "jsonld/schema_org_context.h"
#include "rdf/cancellation.h"

namespace kelvane::jsonld {

// The files embedded from the contexts' npm packages (see CMakeLists.txt), by their paths in
// the package.
#define KELVANE_EMBEDDED_FILES(ns)            \
  namespace ns {                              \
  struct EmbeddedFile {                       \
    const char* name;                         \
    const unsigned char* data;                \
    size_t size;                              \
  };                                          \
  extern const EmbeddedFile kEmbeddedFiles[]; \
  extern const size_t kEmbeddedFileCount;     \
  }
KELVANE_EMBEDDED_FILES(embedded_credentials)
KELVANE_EMBEDDED_FILES(embedded_security)
KELVANE_EMBEDDED_FILES(embedded_did)
#undef KELVANE_EMBEDDED_FILES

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

template <typename File>
std::string_view Find(const File* files, size_t count, std::string_view name) {
  for (size_t i = 0; i < count; ++i)
    if (name == files[i].name) return {reinterpret_cast<const char*>(files[i].data), files[i].size};
  return {};
}

struct Packaged {
  std::string_view iri;   // as its publisher names it
  std::string_view text;  // the embedded file
};

// The addresses are matched exactly, as the packages' own document loaders do.
const std::array<Packaged, 6>& PackagedContexts() {
  namespace c = embedded_credentials;
  namespace s = embedded_security;
  namespace d = embedded_did;
  static const std::array<Packaged, 6> contexts{{
      {"https://www.w3.org/2018/credentials/v1", Find(c::kEmbeddedFiles, c::kEmbeddedFileCount, "contexts/v1.jsonld")},
      {"https://www.w3.org/ns/credentials/v2", Find(c::kEmbeddedFiles, c::kEmbeddedFileCount, "contexts/v2.jsonld")},
      {"https://www.w3.org/ns/credentials/undefined-terms/v2",
       Find(c::kEmbeddedFiles, c::kEmbeddedFileCount, "contexts/undefined-terms-v2.jsonld")},
      {"https://w3id.org/security/v1", Find(s::kEmbeddedFiles, s::kEmbeddedFileCount, "contexts/security-v1.jsonld")},
      {"https://w3id.org/security/v2", Find(s::kEmbeddedFiles, s::kEmbeddedFileCount, "contexts/security-v2.jsonld")},
      {"https://www.w3.org/ns/did/v1", Find(d::kEmbeddedFiles, d::kEmbeddedFileCount, "contexts/did-v1.jsonld")},
  }};
  return contexts;
}

// Parsed once; the texts are constants of the program, so the documents stay valid. The
// first request to name a context parses it for all: a stop of that request must not cut it.
const JsonDocument* ParseOnce(std::string_view text) {
  rdf::StopScope unstoppable(nullptr);
  auto doc = JsonDocument::Parse(text);
  return doc ? new JsonDocument(std::move(*doc)) : nullptr;
}

}  // namespace

const JsonDocument* BuiltinContext(std::string_view iri) {
  if (IsSchemaOrg(iri)) {
    static const JsonDocument* const schema_org = ParseOnce(kSchemaOrgContext);
    return schema_org;
  }
  const auto& contexts = PackagedContexts();
  for (size_t i = 0; i < contexts.size(); ++i) {
    if (iri != contexts[i].iri) continue;
    static const std::array<const JsonDocument*, 6> parsed = [&] {
      std::array<const JsonDocument*, 6> docs{};
      for (size_t k = 0; k < contexts.size(); ++k) docs[k] = ParseOnce(contexts[k].text);
      return docs;
    }();
    return parsed[i];
  }
  return nullptr;
}

}  // namespace kelvane::jsonld
