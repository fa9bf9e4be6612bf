// The schema.org vocabulary in the line form that Vocabulary::Parse reads, compiled in at
// build time from the schema-dts typings (see tools/typings_to_vocab.cc).
#pragma once

#include <string_view>

namespace kelvane::vocab {

std::string_view SchemaOrgData();

}  // namespace kelvane::vocab
