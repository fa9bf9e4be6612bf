// A page parsed in pieces gives the very tree that its parse at once gives: every node with
// its kind, tag, namespace, places, texts, attributes and links, over arbitrary page bytes,
// with pieces of a byte (a cut at every end tag that can be proven) and of a size from the
// input's length; and so does its parse with the script bodies read by gumbo.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/parse.h"
#include "html/tree.h"

namespace {

using kelvane::html::Attribute;
using kelvane::html::Node;
using kelvane::html::ParsedPage;
using kelvane::html::Tree;

bool SameAttributes(const Tree& a, const Node& x, const Tree& b, const Node& y) {
  auto p = a.Attributes(x), q = b.Attributes(y);
  if (p.size() != q.size()) return false;
  for (size_t i = 0; i < p.size(); ++i) {
    const Attribute &s = p[i], &t = q[i];
    if (s.name != t.name || s.value != t.value || s.name_begin != t.name_begin || s.name_end != t.name_end ||
        s.value_begin != t.value_begin || s.value_end != t.value_end)
      return false;
  }
  return true;
}

bool SameTree(const Tree& a, const Tree& b) {
  if (a.size() != b.size()) return false;
  for (uint32_t id = 0; id < a.size(); ++id) {
    const Node &x = a.node(id), &y = b.node(id);
    if (x.parent != y.parent || x.first_child != y.first_child || x.next_sibling != y.next_sibling ||
        x.begin != y.begin || x.end != y.end || x.tag_end != y.tag_end || x.content_end != y.content_end ||
        x.tag != y.tag || x.kind != y.kind || x.name_space != y.name_space || x.text != y.text ||
        !SameAttributes(a, x, b, y))
      return false;
  }
  return true;
}

void Compare(const ParsedPage& whole, const ParsedPage& pieces) {
  if (whole.too_deep_at != pieces.too_deep_at || whole.crowded_at != pieces.crowded_at) __builtin_trap();
  if (!whole.tree != !pieces.tree) __builtin_trap();
  if (whole.tree && !SameTree(*whole.tree, *pieces.tree)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view page(reinterpret_cast<const char*>(data), size);
  const ParsedPage whole = kelvane::html::ParsePage(page, {.piece_size = 0});
  Compare(whole, kelvane::html::ParsePage(page, {.piece_size = 1}));
  Compare(whole, kelvane::html::ParsePage(page, {.piece_size = 2 + size % 61}));
  Compare(whole, kelvane::html::ParsePage(page, {.leave_out_scripts = false, .piece_size = 0}));
  return 0;
}
