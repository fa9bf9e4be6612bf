// The page's tree written out, to compare trees in tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "html/tree.h"

namespace kelvane::html {

// The tree in document order, a line a node: its kind or tag, its places, its attributes
// and text.
inline std::string Outline(const Tree& tree) {
  std::string out;
  // An explicit stack in place of recursion, so that the nesting depth of a page does not use up
  // the call stack.
  std::vector<std::pair<const Node*, int>> stack{{&tree.root(), 0}};
  while (!stack.empty()) {
    // Copied, not referenced: the pop and the pushes below would leave a reference dangling.
    auto [n, depth] = stack.back();
    stack.pop_back();
    out += std::string(2 * depth, ' ');
    switch (n->kind) {
      case NodeKind::kDocument: out += "#document"; break;
      case NodeKind::kText: out += "#text"; break;
      case NodeKind::kComment: out += "#comment"; break;
      case NodeKind::kElement:
        // HTML elements get no prefix, so an svg title and an HTML title give different lines.
        if (n->Namespace() != GUMBO_NAMESPACE_HTML) out += n->Namespace() == GUMBO_NAMESPACE_SVG ? "svg:" : "math:";
        out += tree.TagName(*n);
        break;
    }
    out += " [" + std::to_string(n->begin) + "," + std::to_string(n->end) + ")";
    if (n->IsElement())
      out += " tag_end=" + std::to_string(n->tag_end) + " content_end=" + std::to_string(n->content_end);
    for (const Attribute& a : tree.Attributes(*n))
      out += " " + std::string(a.name) + "=\"" + std::string(a.value) + "\"@" + std::to_string(a.name_begin) + "-" +
             std::to_string(a.name_end) + "/" + std::to_string(a.value_begin) + "-" + std::to_string(a.value_end);
    if (!n->IsElement() && n->kind != NodeKind::kDocument) out += " \"" + std::string(n->text) + "\"";
    out += "\n";
    // Siblings are walked forwards but pushed last to first, so the first child is popped next:
    // for children a and b, b is pushed, then a, and a's whole subtree is written before b.
    std::vector<const Node*> kids;
    for (const Node* k = tree.FirstChild(*n); k; k = tree.NextSibling(*k)) kids.push_back(k);
    for (size_t i = kids.size(); i > 0; --i) stack.push_back({kids[i - 1], depth + 1});
  }
  return out;
}

}  // namespace kelvane::html
