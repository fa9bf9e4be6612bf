#include "extract/html.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kelvane::extract {
namespace {

std::string_view Attribute(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a ? std::string_view(a->value) : std::string_view();
}

// "application/ld+json", in any case, with parameters and spaces around it allowed.
bool IsJsonLdType(std::string_view type) {
  type = type.substr(0, type.find(';'));
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front()))) type.remove_prefix(1);
  while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.remove_suffix(1);
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "application/ld+json";
}

bool IEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (IEquals(name, n)) return true;
  return false;
}

// Elements that never stay open: void elements, and those that the next of their kind (or
// their parent's end) closes.
bool DoesNotNest(std::string_view name) {
  return OneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track",
                      "wbr", "param", "keygen", "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "rb",
                      "rt", "rp", "thead", "tbody", "tfoot", "colgroup", "html", "head", "body"});
}

// A quick scan of the tags, counting elements left open, that stops where more than
// `limit` are. It over-counts only on pages that leave ordinary elements unclosed.
std::optional<size_t> DeeperThan(std::string_view page, size_t limit) {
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
    // The end of the tag, outside quoted attribute values.
    size_t k = name_start + name.size();
    char quote = 0;
    for (; k < page.size(); ++k) {
      if (quote) {
        if (page[k] == quote) quote = 0;
      } else if (page[k] == '"' || page[k] == '\'') {
        quote = page[k];
      } else if (page[k] == '>') {
        break;
      }
    }
    if (k >= page.size()) break;
    bool self_closing = page[k - 1] == '/';
    size_t tag_start = i;
    i = k + 1;
    if (end_tag) {
      if (!DoesNotNest(name) && depth > 0) --depth;
      continue;
    }
    if (OneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})) {
      // Raw text up to the matching end tag.
      size_t j = i;
      while ((j = page.find("</", j)) != std::string_view::npos && !IEquals(name_at(j + 2), name)) j += 2;
      if (j == std::string_view::npos) break;
      i = j;
      continue;
    }
    if (self_closing || DoesNotNest(name)) continue;
    if (++depth > limit) return tag_start;
  }
  return std::nullopt;
}

}  // namespace

HtmlPage ParseHtml(std::string_view page) {
  HtmlPage out;
  if ((out.too_deep_at = DeeperThan(page, kMaxHtmlDepth))) return out;
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // parse errors are not reported, so do not collect them
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
      gumbo_parse_with_options(&options, page.data(), page.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  if (!parsed) return out;
  // Document order, without recursion: the tree may be as deep as the page is long.
  std::vector<const GumboNode*> stack{parsed->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_BASE && out.base_href.empty()) out.base_href = std::string(Attribute(e, "href"));
    if (e.tag == GUMBO_TAG_SCRIPT && IsJsonLdType(Attribute(e, "type"))) {
      ScriptBlock block;
      block.element_begin = static_cast<size_t>(e.original_tag.data - page.data());
      block.element_end = block.element_begin + e.original_tag.length;
      block.offset = block.element_end;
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
        block.offset = static_cast<size_t>(begin - page.data());
        block.text = std::string_view(begin, static_cast<size_t>(end - begin));
      }
      out.json_ld.push_back(block);
      continue;
    }
    for (unsigned i = e.children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
  }
  return out;
}

}  // namespace kelvane::extract
