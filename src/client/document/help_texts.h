// Deployment settings that appear in help texts.
#pragma once

#ifndef KELVANE_DOCS_URL
#define KELVANE_DOCS_URL "https://docs.kelvane.example"
#endif
#ifndef KELVANE_EXAMPLE_HOST
#define KELVANE_EXAMPLE_HOST "www.example.com"
#endif

namespace kelvane::document {

inline constexpr const char* kDocsURL = KELVANE_DOCS_URL;
inline constexpr const char* kExampleHost = KELVANE_EXAMPLE_HOST;

}  // namespace kelvane::document
