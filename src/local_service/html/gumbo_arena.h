// gumbo parses whose memory comes from an arena, freed at once with the tree.
#pragma once

#include <gumbo.h>

#include <memory>
#include <string_view>

namespace kelvane::html {

// Parses `text` (which must outlive the result) with parse errors not collected. The tree
// and everything gumbo allocated for it live in one arena, given back whole when the last
// copy of the result goes; gumbo_destroy_output must not be called on it. Null when gumbo
// gives no tree.
std::shared_ptr<GumboOutput> ParseGumbo(std::string_view text);

}  // namespace kelvane::html
