/*
 * Walks a page's bytes directly, without building a tree, and reports positions as byte offsets
 * into the page. ParsePage runs the tag scan first and gives up on a page over either bound before
 * gumbo parses any of it. The script ranges come out ascending and disjoint, and the search for a
 * cutting place relies on that order. Each scan hops from one "<" to the next and keeps no state
 * between calls; the tag rules are approximations of gumbo's.
 */
#include "html/page_scan.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "core/strings.h"

namespace kelvane::html {
namespace {

bool OneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Elements that never stay open: void elements, and those that the next of their kind (or
// their parent's end) closes.
bool DoesNotNest(GumboTag tag) {
  return OneOf(tag, {GUMBO_TAG_AREA,     GUMBO_TAG_BASE,  GUMBO_TAG_BR,    GUMBO_TAG_COL,   GUMBO_TAG_EMBED,
                     GUMBO_TAG_HR,       GUMBO_TAG_IMG,   GUMBO_TAG_INPUT, GUMBO_TAG_LINK,  GUMBO_TAG_META,
                     GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK, GUMBO_TAG_WBR,   GUMBO_TAG_PARAM, GUMBO_TAG_KEYGEN,
                     GUMBO_TAG_P,        GUMBO_TAG_LI,    GUMBO_TAG_DT,    GUMBO_TAG_DD,    GUMBO_TAG_OPTION,
                     GUMBO_TAG_OPTGROUP, GUMBO_TAG_TR,    GUMBO_TAG_TD,    GUMBO_TAG_TH,    GUMBO_TAG_RB,
                     GUMBO_TAG_RT,       GUMBO_TAG_RP,    GUMBO_TAG_THEAD, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
                     GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML,  GUMBO_TAG_HEAD,  GUMBO_TAG_BODY});
}

}  // namespace

// The first excess returns at once, so at most one of the two fields is set; both stay empty for a
// page within bounds.
TagScan ScanTags(std::string_view page, size_t depth_limit, size_t attribute_limit) {
  TagScan scan;
  size_t depth = 0;
  size_t i = 0;
  auto name_at = [&](size_t k) {
    size_t end = k;
    while (end < page.size() && (std::isalnum(static_cast<unsigned char>(page[end])) || page[end] == '-')) ++end;
    return page.substr(k, end - k);
  };
  while ((i = page.find('<', i)) != std::string_view::npos) {
    // Tags inside a comment open nothing. A comment that never ends takes the rest of the page, so
    // the scan stops there.
    if (page.substr(i, 4) == "<!--") {
      i = page.find("-->", i + 4);
      if (i == std::string_view::npos) break;
      i += 3;
      continue;
    }
    bool end_tag = i + 1 < page.size() && page[i + 1] == '/';
    size_t name_start = i + (end_tag ? 2 : 1);
    // A "<" with no letter after it, as in "a < b" or a doctype, is no tag.
    if (name_start >= page.size() || !std::isalpha(static_cast<unsigned char>(page[name_start]))) {
      ++i;
      continue;
    }
    std::string_view name = name_at(name_start);
    // gumbo's own lookup of tag names (without case), one hash for the checks below.
    const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
    // The end of the tag, outside quoted attribute values, counting the attribute names on
    // the way (a name starts after white space, "/" or a value, not right after "=").
    size_t k = name_start + name.size();
    char quote = 0;
    size_t attributes = 0;
    // Starting inside a word keeps leftovers of the tag name, such as ":b" in "<a:b>", from
    // counting as an attribute.
    bool in_word = true, after_equals = false;
    for (; k < page.size(); ++k) {
      const char c = page[k];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '>') {
        break;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/') {
        in_word = false;
      } else if (c == '=') {
        after_equals = true;
        in_word = false;
      } else if ((c == '"' || c == '\'') && after_equals) {
        quote = c;
        after_equals = false;
      } else if (!in_word) {
        in_word = true;
        if (after_equals) after_equals = false;
        else if (++attributes > attribute_limit && !end_tag) {
          scan.crowded_at = i;
          return scan;
        }
      }
    }
    // The page ends inside the tag, perhaps in an unclosed quote, so no further tag can follow.
    if (k >= page.size()) break;
    bool self_closing = page[k - 1] == '/';
    size_t tag_start = i;
    i = k + 1;
    if (end_tag) {
      // Elements that DoesNotNest lists were not added at their start tag, so their end tags must
      // not subtract. The test for zero keeps a stray end tag from wrapping the unsigned depth.
      if (!DoesNotNest(tag) && depth > 0) --depth;
      continue;
    }
    if (OneOf(tag, {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE, GUMBO_TAG_XMP,
                    GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES})) {
      // Raw text up to the matching end tag.
      size_t j = i;
      while ((j = page.find("</", j)) != std::string_view::npos && !EqualFold(name_at(j + 2), name)) j += 2;
      if (j == std::string_view::npos) break;
      i = j;
      continue;
    }
    if (self_closing || DoesNotNest(tag)) continue;
    // With a limit of 2, "<div><div><div>" is reported at offset 10, the third tag's "<".
    if (++depth > depth_limit) {
      scan.too_deep_at = tag_start;
      return scan;
    }
  }
  return scan;
}

std::vector<ScriptBody> FindScriptBodies(std::string_view page) {
  std::vector<ScriptBody> cuts;
  // strchr also matches the terminating null of the set, so a null byte in the page is ruled out
  // first.
  auto one_of = [](char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; };
  auto ends_name = [&](size_t k) { return k < page.size() && one_of(page[k], " \t\n\r\f/>"); };
  auto script_at = [&](size_t k, bool end_tag) {
    std::string_view open = end_tag ? "</script" : "<script";
    // Asking for a byte beyond the name keeps ends_name meaningful: "<scripts" and a "<script" cut
    // off by the page's end both fail.
    return page.size() - k > open.size() && EqualFold(page.substr(k, open.size()), open) && ends_name(k + open.size());
  };
  size_t i = 0;
  while ((i = page.find('<', i)) != std::string_view::npos) {
    if (page.substr(i, 4) == "<!--") {
      i = page.find("-->", i + 4);
      if (i == std::string_view::npos) break;
      continue;
    }
    if (!script_at(i, false)) {
      ++i;
      continue;
    }
    // The end of the start tag: a ">" outside the quoted attribute values.
    size_t k = i + 7;
    char quote = 0;
    for (bool after_equals = false; k < page.size(); ++k) {
      char c = page[k];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '>') {
        break;
      } else if ((c == '"' || c == '\'') && after_equals) {
        quote = c;
      }
      // White space keeps the flag, so the quote in 'type = "x"' still opens a value; any other
      // character clears it.
      if (c == '=') after_equals = true;
      else if (!one_of(c, " \t\n\r\f")) after_equals = false;
    }
    if (k >= page.size()) break;
    const size_t body = k + 1;
    size_t end = body;
    while ((end = page.find('<', end)) != std::string_view::npos && page.substr(end, 4) != "<!--" &&
           !EqualFold(page.substr(end, 8), "</script"))
      ++end;
    // Anything else than a plain body ends the cutting: what follows is left to gumbo whole.
    if (end == std::string_view::npos || !script_at(end, true)) break;
    // In "<script>x=1</script>" the body is [8, 11) and the search resumes at 19, past "</script".
    // An empty body spares gumbo nothing and is left out.
    if (end > body) cuts.push_back({body, end});
    i = end + 8;
  }
  return cuts;
}

size_t NextEndTag(std::string_view page, size_t from, std::span<const ScriptBody> bodies) {
  // The body that `at` lies inside (begin < at < end, or begin <= at for a tag's start), if any.
  auto inside = [&](size_t at, bool tag_start) -> const ScriptBody* {
    // Finds the first body ending after `at`, the only one that can contain it, since the bodies
    // are sorted and disjoint.
    auto b =
        std::upper_bound(bodies.begin(), bodies.end(), at, [](size_t x, const ScriptBody& y) { return x < y.end; });
    // A cut exactly at a body's begin or end is allowed, as the body then falls whole into one
    // piece.
    return b != bodies.end() && (b->begin < at || (tag_start && b->begin == at)) ? &*b : nullptr;
  };
  for (size_t i = from; (i = page.find("</", i)) != std::string_view::npos;) {
    if (const ScriptBody* b = inside(i, true)) {
      i = b->end;
      continue;
    }
    if (i + 2 >= page.size() || !std::isalpha(static_cast<unsigned char>(page[i + 2]))) {
      i += 2;
      continue;
    }
    const size_t close = page.find('>', i + 3);
    if (close == std::string_view::npos) return close;
    // A piece holds each body whole.
    if (const ScriptBody* b = inside(close + 1, false)) {
      i = b->end;
      continue;
    }
    // The offset is just past the ">": for "<p>a</p>b" searched from 0 it is 8.
    return close + 1;
  }
  return std::string_view::npos;
}

bool MayHoldFrameset(std::string_view page) {
  constexpr std::string_view kName = "frameset";
  // Only the prefix is compared, and comments and scripts are searched too; a false match merely
  // makes ParsePage forgo cutting.
  for (size_t i = 0; (i = page.find('<', i)) != std::string_view::npos; ++i)
    if (page.size() - i > kName.size() && EqualFold(page.substr(i + 1, kName.size()), kName)) return true;
  return false;
}

MarkCounts CountMarks(std::string_view page) {
  // Marks in text, comments and scripts count as well; PieceBuilder uses the figures only to
  // reserve room.
  return {static_cast<size_t>(std::count(page.begin(), page.end(), '<')),
          static_cast<size_t>(std::count(page.begin(), page.end(), '='))};
}

}  // namespace kelvane::html
