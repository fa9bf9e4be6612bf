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

}  // namespace

HtmlPage ParseHtml(std::string_view page) {
  HtmlPage out;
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
