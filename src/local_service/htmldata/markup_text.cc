#include "htmldata/markup_text.h"

#include <vector>

#include "htmldata/dom.h"

namespace kelvane::htmldata {

namespace {

void Escape(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
}

std::string_view TagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece name = e.original_tag;
  gumbo_tag_from_original_text(&name);
  return {name.data, name.length};
}

}  // namespace

std::string InnerMarkup(const GumboNode* element) {
  std::string out;
  // (node, closing): a node to write, or the end tag of an element whose children are written.
  std::vector<std::pair<const GumboNode*, bool>> stack;
  auto children = [&](const GumboNode* n) {
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i > 0; --i) stack.emplace_back(static_cast<const GumboNode*>(kids.data[i - 1]), false);
  };
  children(element);
  while (!stack.empty()) {
    auto [n, closing] = stack.back();
    stack.pop_back();
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        Escape(out, n->v.text.text, false);
        break;
      case GUMBO_NODE_COMMENT:
        out += "<!--";
        out += n->v.text.text;
        out += "-->";
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = n->v.element;
        std::string_view name = TagName(e);
        if (closing) {
          out += "</";
          out += name;
          out += '>';
          break;
        }
        out += '<';
        out += name;
        for (unsigned i = 0; i < e.attributes.length; ++i) {
          auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
          out += ' ';
          out += a->name;
          out += "=\"";
          Escape(out, a->value, true);
          out += '"';
        }
        if (e.children.length == 0) {
          out += "/>";
          break;
        }
        out += '>';
        stack.emplace_back(n, true);
        children(n);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace kelvane::htmldata
