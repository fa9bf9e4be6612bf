#include "html/parse.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <vector>

#include "core/strings.h"
#include "html/gumbo_arena.h"

namespace kelvane::html {
namespace {

// A script body left out of the text gumbo parses: it stood at `at` of that text, and is
// [begin, end) of the page.
struct Cut {
  size_t at, begin, end;
};

bool OneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Elements that never stay open: void elements, and those that the next of their kind (or
// their parent's end) closes.
bool DoesNotNest(GumboTag tag) {
  return OneOf(tag, {GUMBO_TAG_AREA,   GUMBO_TAG_BASE,     GUMBO_TAG_BR,       GUMBO_TAG_COL,   GUMBO_TAG_EMBED,
                     GUMBO_TAG_HR,     GUMBO_TAG_IMG,      GUMBO_TAG_INPUT,    GUMBO_TAG_LINK,  GUMBO_TAG_META,
                     GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK,    GUMBO_TAG_WBR,      GUMBO_TAG_PARAM, GUMBO_TAG_KEYGEN,
                     GUMBO_TAG_P,      GUMBO_TAG_LI,       GUMBO_TAG_DT,       GUMBO_TAG_DD,    GUMBO_TAG_OPTION,
                     GUMBO_TAG_OPTGROUP, GUMBO_TAG_TR,     GUMBO_TAG_TD,       GUMBO_TAG_TH,    GUMBO_TAG_RB,
                     GUMBO_TAG_RT,     GUMBO_TAG_RP,       GUMBO_TAG_THEAD,    GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
                     GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML,   GUMBO_TAG_HEAD,     GUMBO_TAG_BODY});
}

struct TagScan {
  std::optional<size_t> too_deep_at, crowded_at;
};

// A quick scan of the tags, counting elements left open and the attributes of each start
// tag, that stops where more than `depth_limit` elements are open or a tag has more than
// `attribute_limit` attributes. It over-counts depth only on pages that leave ordinary
// elements unclosed.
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
    if (page.substr(i, 4) == "<!--") {
      i = page.find("-->", i + 4);
      if (i == std::string_view::npos) break;
      i += 3;
      continue;
    }
    bool end_tag = i + 1 < page.size() && page[i + 1] == '/';
    size_t name_start = i + (end_tag ? 2 : 1);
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
    if (k >= page.size()) break;
    bool self_closing = page[k - 1] == '/';
    size_t tag_start = i;
    i = k + 1;
    if (end_tag) {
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
    if (++depth > depth_limit) {
      scan.too_deep_at = tag_start;
      return scan;
    }
  }
  return scan;
}

// Script bodies that gumbo is spared. gumbo reads a script's text one character token at a
// time, and on pages of structured data most bytes are JSON-LD: the page is parsed with
// these bodies taken out, each JSON-LD text read from the page itself. A body qualifies only
// when it is plain script text: no "<!--" (which starts the escaped script states) and ended
// by the first "</script" followed by white space, "/" or ">". The parse then checks that
// each cut lies inside a script element exactly as found here; see ParseTree.
std::vector<Cut> FindScriptBodies(std::string_view page) {
  std::vector<Cut> cuts;
  size_t removed = 0;
  auto one_of = [](char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; };
  auto ends_name = [&](size_t k) { return k < page.size() && one_of(page[k], " \t\n\r\f/>"); };
  auto script_at = [&](size_t k, bool end_tag) {
    std::string_view open = end_tag ? "</script" : "<script";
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
    if (end > body) {
      cuts.push_back({body - removed, body, end});
      removed += end - body;
    }
    i = end + 8;
  }
  return cuts;
}


// The text gumbo parsed (the page, or the page without some script bodies) and its way back
// to page offsets.
class ParsedText {
 public:
  ParsedText(std::string_view page, std::string_view text, const std::vector<Cut>& cuts)
      : page_(page), text_(text), cuts_(cuts) {}

  std::string_view page() const { return page_; }
  // The page offset of an offset in the parsed text. An offset where a body was cut out
  // maps to the body's start.
  uint32_t ToPage(size_t offset) const {
    auto it = std::lower_bound(cuts_.begin(), cuts_.end(), offset, [](const Cut& c, size_t x) { return c.at < x; });
    if (it == cuts_.begin()) return static_cast<uint32_t>(offset);
    const Cut& last = *(it - 1);
    return static_cast<uint32_t>(offset - last.at + last.end);
  }
  uint32_t ToPage(const char* p) const { return ToPage(static_cast<size_t>(p - text_.data())); }
  // The cut made at `offset` of the parsed text, if any.
  const Cut* CutAt(size_t offset) const {
    auto it = std::lower_bound(cuts_.begin(), cuts_.end(), offset, [](const Cut& c, size_t x) { return c.at < x; });
    return it != cuts_.end() && it->at == offset ? &*it : nullptr;
  }
  size_t Offset(const char* p) const { return static_cast<size_t>(p - text_.data()); }

 private:
  std::string_view page_, text_;
  const std::vector<Cut>& cuts_;
};

// A script body's text as the tokenizer would give it: CR LF and CR as LF, NUL as U+FFFD.
std::string ScriptText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r') {
      out += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (raw[i] == '\0') {
      out += "\xEF\xBF\xBD";
    } else {
      out += raw[i];
    }
  }
  return out;
}

void AddAttributes(const GumboElement& e, const ParsedText& text, TreeBuilder& out) {
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    const uint32_t name_begin = text.ToPage(a->name_start.offset), name_end = text.ToPage(a->name_end.offset);
    uint32_t value_begin = name_end, value_end = name_end;
    const GumboStringPiece& raw = a->original_value;
    // On an attribute written without a value (`<meta content>`) gumbo leaves the value's
    // positions unset and points its original value at the name: the empty value sits where
    // the name ends.
    if (raw.length != 0 && raw.data != a->original_name.data) {
      size_t begin = a->value_start.offset, end = a->value_end.offset;
      if (raw.length >= 2 && (raw.data[0] == '"' || raw.data[0] == '\'')) {
        ++begin;
        if (end > begin) --end;
      }
      value_begin = text.ToPage(begin);
      value_end = text.ToPage(end);
    }
    out.AddAttribute(a->name, a->value, name_begin, name_end, value_begin, value_end);
  }
}

// Copies gumbo's tree into `out`, in document order, without recursion: the tree may be as
// deep as the page is long. False when a cut is not the whole body of a script element in
// the HTML namespace, as the scan took it to be: the page must then be parsed whole.
bool CopyTree(const GumboNode* root, const ParsedText& text, size_t cuts, TreeBuilder& out) {
  size_t confirmed = 0;
  // (node, closing): a node to copy, or an element whose children are copied.
  std::vector<std::pair<const GumboNode*, bool>> stack;
  auto children = [&](const GumboNode* n) {
    const GumboVector& kids = n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
    for (unsigned i = kids.length; i > 0; --i) stack.emplace_back(static_cast<const GumboNode*>(kids.data[i - 1]), false);
  };
  children(root);
  while (!stack.empty()) {
    auto [n, closing] = stack.back();
    stack.pop_back();
    switch (n->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = n->v.element;
        if (closing) {
          const uint32_t content_end = text.ToPage(e.end_pos.offset);
          if (e.original_end_tag.length == 0) out.CloseElement(0, 0);
          else out.CloseElement(content_end, text.ToPage(e.end_pos.offset + e.original_end_tag.length));
          break;
        }
        const size_t tag_end = e.start_pos.offset + e.original_tag.length;
        std::string_view unknown;
        if (e.tag == GUMBO_TAG_UNKNOWN) {
          GumboStringPiece name = e.original_tag;
          gumbo_tag_from_original_text(&name);
          unknown = {name.data, name.length};
        }
        out.OpenElement(e.tag, e.tag_namespace, unknown, text.ToPage(e.start_pos.offset), text.ToPage(tag_end));
        AddAttributes(e, text, out);
        const Cut* cut = e.tag == GUMBO_TAG_SCRIPT && e.original_tag.length ? text.CutAt(tag_end) : nullptr;
        if (cut) {
          if (e.tag_namespace != GUMBO_NAMESPACE_HTML || e.children.length != 0 || e.original_end_tag.length == 0 ||
              e.end_pos.offset != tag_end)
            return false;
          ++confirmed;
          out.AddText(ScriptText(text.page().substr(cut->begin, cut->end - cut->begin)),
                      static_cast<uint32_t>(cut->begin), static_cast<uint32_t>(cut->end));
          out.CloseElement(static_cast<uint32_t>(cut->end), static_cast<uint32_t>(cut->end + e.original_end_tag.length));
          break;
        }
        stack.emplace_back(n, true);
        children(n);
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        const GumboText& t = n->v.text;
        out.AddText(t.text, text.ToPage(t.start_pos.offset), text.ToPage(t.start_pos.offset + t.original_text.length));
        break;
      }
      case GUMBO_NODE_COMMENT: {
        const GumboText& t = n->v.text;
        out.AddComment(t.text, text.ToPage(t.start_pos.offset),
                       text.ToPage(t.start_pos.offset + t.original_text.length));
        break;
      }
      default:
        break;
    }
  }
  return confirmed == cuts;
}

// The tree of `parsed` (the page, or the page without the bodies `cuts`), or null when the
// cuts were not as the scan saw them.
std::unique_ptr<Tree> Build(std::string_view page, std::string_view parsed, const std::vector<Cut>& cuts) {
  std::shared_ptr<GumboOutput> output = ParseGumbo(parsed);
  TreeBuilder builder(page);
  if (output && !CopyTree(output->document, ParsedText(page, parsed, cuts), cuts.size(), builder)) return nullptr;
  return builder.Finish();
}

}  // namespace

ParsedPage ParsePage(std::string_view page, const ParseOptions& options) {
  ParsedPage out;
  if (page.size() >= std::numeric_limits<uint32_t>::max()) {
    out.too_large = true;
    return out;
  }
  TagScan scan = ScanTags(page, kMaxDepth, kMaxAttributes);
  out.too_deep_at = scan.too_deep_at;
  out.crowded_at = scan.crowded_at;
  if (out.too_deep_at || out.crowded_at) return out;
  std::vector<Cut> cuts;
  if (options.leave_out_scripts) cuts = FindScriptBodies(page);
  if (!cuts.empty()) {
    std::string text;
    text.reserve(page.size());
    size_t from = 0;
    for (const Cut& c : cuts) {
      text.append(page.substr(from, c.begin - from));
      from = c.end;
    }
    text.append(page.substr(from));
    out.tree = Build(page, text, cuts);
    if (out.tree) return out;
    // Not as the scan saw it: parse the page whole.
  }
  out.tree = Build(page, page, {});
  return out;
}

}  // namespace kelvane::html
