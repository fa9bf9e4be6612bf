/*
 * Builds the page's node tree as flat vectors linked by index, and looks up names in it. The
 * builder keeps a stack of open nodes and, parallel to it, the last child of each, so appending a
 * node needs no walk along its siblings. Opening an element pushes on both stacks and closing it
 * pops both. Names, values and texts are stored as views of the page where its bytes match, else
 * of copies the tree owns.
 */
#include "html/tree.h"

#include <algorithm>

namespace kelvane::html {

const Attribute* Tree::Attr(const Node& n, std::string_view name) const {
  if (!n.IsElement()) return nullptr;
  for (const Attribute& a : Attributes(n))
    if (a.name.size() == name.size() && a.name[0] == name[0] && a.name == name) return &a;
  return nullptr;
}

std::string_view Tree::TagName(const Node& n) const {
  // OpenElement stores a name in the node only for unknown tags, so a known tag's name has to come
  // from gumbo.
  if (n.Tag() != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(n.Tag());
  return n.text;
}

TreeBuilder::TreeBuilder(std::string_view page) : tree_(std::make_unique<Tree>(page)) {
  tree_->nodes_.push_back(Node{});
  open_.push_back(0);
  last_child_.push_back(kNoNode);
}

void TreeBuilder::Reserve(size_t nodes, size_t attributes) {
  tree_->nodes_.reserve(nodes);
  tree_->attributes_.reserve(attributes);
}

// `parent` must be on the open stack, as the search down from the top has no other stop.
uint32_t TreeBuilder::Append(uint32_t parent, Node node) {
  std::vector<Node>& nodes = tree_->nodes_;
  const auto id = static_cast<uint32_t>(nodes.size());
  node.parent = parent;
  // The parent is open: its last child is on record beside it.
  size_t slot = open_.size() - 1;
  while (open_[slot] != parent) --slot;
  if (last_child_[slot] == kNoNode) nodes[parent].first_child = id;
  else nodes[last_child_[slot]].next_sibling = id;
  last_child_[slot] = id;
  nodes.push_back(node);
  return id;
}

std::string_view TreeBuilder::Keep(std::string_view text, uint32_t at) {
  std::string_view page = tree_->page_;
  // The bound comes first because substr throws past the page's end. Text decoded from "a &amp; b"
  // is "a & b", which differs from the page's "a &am", so it is copied.
  if (at <= page.size() && page.substr(at, text.size()) == text) return page.substr(at, text.size());
  return tree_->texts_.emplace_back(text);
}

uint32_t TreeBuilder::OpenElement(GumboTag tag, GumboNamespaceEnum name_space, std::string_view unknown_name,
                                  uint32_t begin, uint32_t tag_end) {
  Node n;
  n.kind = NodeKind::kElement;
  n.tag = static_cast<uint16_t>(tag);
  n.name_space = static_cast<uint8_t>(name_space);
  n.begin = begin;
  n.tag_end = n.content_end = n.end = tag_end;
  n.first_attribute = static_cast<uint32_t>(tree_->attributes_.size());
  if (tag == GUMBO_TAG_UNKNOWN) n.text = Keep(unknown_name, begin + 1);
  // Append runs before the push, while Current() is still the parent.
  const uint32_t id = Append(Current(), n);
  open_.push_back(id);
  last_child_.push_back(kNoNode);
  return id;
}

void TreeBuilder::AddAttribute(std::string_view name, std::string_view value, uint32_t name_begin, uint32_t name_end,
                               uint32_t value_begin, uint32_t value_end) {
  Node& e = tree_->nodes_[Current()];
  tree_->attributes_.push_back(
      {Keep(name, name_begin), Keep(value, value_begin), name_begin, name_end, value_begin, value_end});
  ++e.attribute_count;
}

void TreeBuilder::CloseElement(uint32_t content_end, uint32_t end) {
  Node& e = tree_->nodes_[Current()];
  // An end of 0 stands for no end tag: with a start tag at [10, 15), (0, 0) gives 15 for both
  // ends, while (40, 46) is kept.
  e.content_end = std::max(content_end, e.tag_end);
  e.end = std::max(end, e.content_end);
  open_.pop_back();
  last_child_.pop_back();
}

void TreeBuilder::AddText(std::string_view text, uint32_t begin, uint32_t end) {
  Node n;
  n.kind = NodeKind::kText;
  n.begin = n.tag_end = n.content_end = begin;
  n.end = end;
  n.text = Keep(text, begin);
  Append(Current(), n);
}

void TreeBuilder::AddComment(std::string_view text, uint32_t begin, uint32_t end) {
  AddCommentTo(Current(), text, begin, end);
}

void TreeBuilder::AddCommentTo(uint32_t parent, std::string_view text, uint32_t begin, uint32_t end) {
  Node n;
  n.kind = NodeKind::kComment;
  n.begin = n.tag_end = n.content_end = begin;
  n.end = end;
  n.text = Keep(text, begin + 4);  // after "<!--"
  Append(parent, n);
}

std::unique_ptr<Tree> TreeBuilder::Finish() {
  while (open_.size() > 1) CloseElement(0, 0);
  // The builder is left without a tree, so nothing can be added afterwards.
  return std::move(tree_);
}

}  // namespace kelvane::html
