#include "extract/html.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "core/strings.h"
#include "htmldata/dom.h"
#include "html/gumbo_arena.h"

namespace kelvane::extract {
namespace {

std::string_view Attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? std::string_view(a->value) : std::string_view();
}

// "application/ld+json", in any case, with parameters and spaces around it allowed.
bool IsJsonLdType(std::string_view type) { return EqualFold(MediaTypeName(type), "application/ld+json"); }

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
std::vector<HtmlPage::Cut> FindScriptBodies(std::string_view page) {
  std::vector<HtmlPage::Cut> cuts;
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

bool CarriesProperty(const GumboNode* n) { return htmldata::Attr(n, "itemprop") || htmldata::Attr(n, "property"); }

// Reads the parse of `text` (the page, or the page without the bodies `out.cuts`) into
// `out`. Returns false when a cut is not the whole body of a script element in the HTML
// namespace, or lies inside an element whose text is a property value (Microdata and RDFa
// read the text of all descendants, scripts included): the page must then be parsed whole.
bool ParseTree(std::string_view page, std::string_view text, HtmlPage& out) {
  std::shared_ptr<GumboOutput> parsed = html::ParseGumbo(text);
  if (!parsed) return out.cuts.empty();
  out.tree = parsed;
  size_t confirmed = 0;
  auto at = [&](const char* p) { return static_cast<size_t>(p - text.data()); };
  // Document order, without recursion: the tree may be as deep as the page is long.
  std::vector<std::pair<const GumboNode*, bool>> stack{{parsed->root, false}};
  while (!stack.empty()) {
    auto [node, in_property] = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& e = node->v.element;
    in_property = in_property || CarriesProperty(node);
    if (e.tag == GUMBO_TAG_BASE && out.base_href.empty()) out.base_href = std::string(Attribute(e, "href"));
    const HtmlPage::Cut* cut = nullptr;
    if (e.tag == GUMBO_TAG_SCRIPT && !out.cuts.empty() && e.original_tag.data) {
      size_t tag_end = at(e.original_tag.data) + e.original_tag.length;
      auto it = std::lower_bound(out.cuts.begin(), out.cuts.end(), tag_end,
                                 [](const HtmlPage::Cut& c, size_t x) { return c.at < x; });
      if (it != out.cuts.end() && it->at == tag_end) {
        if (in_property || e.tag_namespace != GUMBO_NAMESPACE_HTML || e.children.length != 0 ||
            e.original_end_tag.data != text.data() + tag_end)
          return false;
        cut = &*it;
        ++confirmed;
      }
    }
    if (e.tag == GUMBO_TAG_SCRIPT && IsJsonLdType(Attribute(e, "type"))) {
      ScriptBlock block;
      block.id = std::string(Attribute(e, "id"));
      block.element_begin = out.ToPage(at(e.original_tag.data));
      block.element_end = block.element_begin + e.original_tag.length;
      block.offset = block.element_end;
      if (cut) {
        block.offset = cut->begin;
        block.text = page.substr(cut->begin, cut->end - cut->begin);
      } else {
        // The raw text between the tags: gumbo may split it into several text nodes.
        const char* begin = nullptr;
        const char* end = nullptr;
        for (unsigned i = 0; i < e.children.length; ++i) {
          auto* child = static_cast<const GumboNode*>(e.children.data[i]);
          if (child->type != GUMBO_NODE_TEXT && child->type != GUMBO_NODE_WHITESPACE &&
              child->type != GUMBO_NODE_CDATA)
            continue;
          const GumboStringPiece& raw = child->v.text.original_text;
          if (raw.data == nullptr) continue;
          if (begin == nullptr) begin = raw.data;
          end = raw.data + raw.length;
        }
        if (begin != nullptr && end >= begin) {
          block.offset = out.ToPage(at(begin));
          block.text = page.substr(block.offset, static_cast<size_t>(end - begin));
        }
      }
      out.json_ld.push_back(block);
      continue;
    }
    for (unsigned i = e.children.length; i-- > 0;)
      stack.push_back({static_cast<const GumboNode*>(e.children.data[i]), in_property});
  }
  return confirmed == out.cuts.size();
}

}  // namespace

size_t HtmlPage::ToPage(size_t offset) const {
  // The last cut before `offset`, and all before it, moved what follows.
  auto it = std::lower_bound(cuts.begin(), cuts.end(), offset, [](const Cut& c, size_t x) { return c.at < x; });
  if (it == cuts.begin()) return offset;
  const Cut& last = *(it - 1);
  return offset - last.at + last.end;
}

std::expected<std::vector<const ScriptBlock*>, std::string> SelectScripts(const HtmlPage& page,
                                                                         std::string_view document_url,
                                                                         bool first_only) {
  std::vector<const ScriptBlock*> out;
  if (size_t hash = document_url.find('#'); hash != std::string_view::npos && hash + 1 < document_url.size()) {
    std::string_view id = document_url.substr(hash + 1);
    for (const ScriptBlock& block : page.json_ld)
      if (block.id == id) return std::vector<const ScriptBlock*>{&block};
    return std::unexpected("the page has no JSON-LD script with the id \"" + std::string(id) + "\"");
  }
  for (const ScriptBlock& block : page.json_ld) {
    out.push_back(&block);
    if (first_only) break;
  }
  if (first_only && out.empty()) return std::unexpected(std::string("the page has no JSON-LD script"));
  return out;
}

HtmlPage ParseHtml(std::string_view page, bool leave_out_scripts) {
  HtmlPage out;
  TagScan scan = ScanTags(page, kMaxHtmlDepth, kMaxHtmlAttributes);
  out.too_deep_at = scan.too_deep_at;
  out.crowded_at = scan.crowded_at;
  if (out.too_deep_at || out.crowded_at) return out;
  if (leave_out_scripts) out.cuts = FindScriptBodies(page);
  if (!out.cuts.empty()) {
    auto text = std::make_shared<std::string>();
    text->reserve(page.size());
    size_t from = 0;
    for (const HtmlPage::Cut& c : out.cuts) {
      text->append(page.substr(from, c.begin - from));
      from = c.end;
    }
    text->append(page.substr(from));
    out.text = text;
    if (ParseTree(page, *text, out)) return out;
    // Not as the scan saw it: parse the page whole.
    HtmlPage whole;
    out = std::move(whole);
  }
  ParseTree(page, page, out);
  return out;
}

}  // namespace kelvane::extract
