/*
 * Writes the nodes below an element back out as markup in one loop, without recursion or a stack.
 * Start tags, text and comments are written on the way down and end tags on the way up, with
 * Escape applied to text and attribute values.
 */
#include "htmldata/markup_text.h"

#include "htmldata/dom.h"
#include "rdf/cancellation.h"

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
        // Outside an attribute a double quote needs no escape and is copied as it is.
        [[fallthrough]];
      default: out += c;
    }
  }
}

}  // namespace

std::string InnerMarkup(const html::Tree& tree, const html::Node& element) {
  std::string out;
  rdf::StopCheck stop;
  // In document order along the tree's links: an element's end tag is written when the walk
  // climbs back out of it.
  const html::Node* n = tree.FirstChild(element);
  while (n && !stop()) {
    // Stays null for anything but an element with children; such an element is closed in its own
    // tag, and the walk moves on from it.
    const html::Node* child = nullptr;
    switch (n->kind) {
      case html::NodeKind::kText: Escape(out, n->text, false); break;
      case html::NodeKind::kComment:
        out += "<!--";
        out += n->text;
        out += "-->";
        break;
      case html::NodeKind::kElement:
        out += '<';
        out += tree.TagName(*n);
        for (const html::Attribute& a : tree.Attributes(*n)) {
          out += ' ';
          out += a.name;
          out += "=\"";
          Escape(out, a.value, true);
          out += '"';
        }
        child = tree.FirstChild(*n);
        out += child ? ">" : "/>";
        break;
      case html::NodeKind::kDocument: break;
    }
    if (child) {
      n = child;
      continue;
    }
    for (;;) {
      if (const html::Node* sibling = tree.NextSibling(*n)) {
        n = sibling;
        break;
      }
      n = tree.Parent(*n);
      // This test comes before the end tag is written, because the outer element's own tags are
      // not part of its inner markup.
      if (n == &element) {
        n = nullptr;
        break;
      }
      out += "</";
      out += tree.TagName(*n);
      out += '>';
    }
  }
  return out;
}

}  // namespace kelvane::htmldata
