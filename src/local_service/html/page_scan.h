// Scans of a page's bytes before gumbo reads them: the bounds a page must keep, the script
// bodies gumbo can be spared, and the places where the page may be cut into pieces.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvane::html {

struct TagScan {
  std::optional<size_t> too_deep_at, crowded_at;
};

// A quick scan of the tags, counting elements left open and the attributes of each start
// tag, that stops where more than `depth_limit` elements are open or a tag has more than
// `attribute_limit` attributes. It over-counts depth only on pages that leave ordinary
// elements unclosed.
TagScan ScanTags(std::string_view page, size_t depth_limit, size_t attribute_limit);

// A script body, [begin, end) of the page.
struct ScriptBody {
  size_t begin, end;
};

// Script bodies that gumbo is spared, in page order. gumbo reads a script's text one
// character token at a time, and on pages of structured data most bytes are JSON-LD: the
// page is parsed with these bodies taken out, each JSON-LD text read from the page itself. A
// body qualifies only when it is plain script text: no "<!--" (which starts the escaped
// script states) and ended by the first "</script" followed by white space, "/" or ">". The
// parse then checks that each lies inside a script element exactly as found here.
std::vector<ScriptBody> FindScriptBodies(std::string_view page);

// Where the first end tag ("</" and a letter, up to the next ">") at or after `from` and
// outside `bodies` ends; npos when there is none. Only a guess at a place to cut the page:
// the parse of the piece that ends there shows whether it was an end tag that gumbo read.
size_t NextEndTag(std::string_view page, size_t from, std::span<const ScriptBody> bodies);

// Whether "<frameset" is written anywhere in the page (a frameset start tag may replace the
// body; the page is then parsed whole).
bool MayHoldFrameset(std::string_view page);

// The number of '<' and of '=' in the page: a bound on its tags and near one on its attributes.
struct MarkCounts {
  size_t tags, equals;
};
MarkCounts CountMarks(std::string_view page);

}  // namespace kelvane::html
