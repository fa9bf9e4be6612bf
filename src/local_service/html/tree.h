// An HTML page's element tree, compact and in page coordinates: what the readers of JSON-LD
// scripts, Microdata and RDFa walk. gumbo builds the tree (html/parse), a piece of the page
// at a time, and its own nodes are let go as soon as they are copied here: gumbo spends
// 128 bytes on a node and 104 on an attribute before any text, so its tree of a whole page
// of markup is ten times the page, where this one is two to three.
#pragma once

#include <gumbo.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::html {

enum class NodeKind : uint8_t { kDocument, kElement, kText, kComment };

inline constexpr uint32_t kNoNode = 0xFFFFFFFF;

// An attribute as the HTML parser gives it: its name in lower case (with the SVG and MathML
// adjustments), its value with character references decoded. Both view the page when they
// are its bytes, else the tree's own text.
struct Attribute {
  std::string_view name, value;
  // In page bytes: the name as written, and the value as written without its quotes (empty
  // at name_end for an attribute written without a value).
  uint32_t name_begin = 0, name_end = 0, value_begin = 0, value_end = 0;
};

// A node. Ids index Tree::nodes; kNoNode is none. The document is node 0.
struct Node {
  uint32_t parent = kNoNode, first_child = kNoNode, next_sibling = kNoNode;
  // An element: its start tag is [begin, tag_end) and its end tag [content_end, end); without
  // an end tag written, content_end == end == tag_end. Elements the parser implied (an html,
  // head or body not written) have an empty start tag where the parser made them.
  // Text and comments: [begin, end) is the node as written (a comment with its "<!--"/"-->").
  uint32_t begin = 0, end = 0, tag_end = 0, content_end = 0;
  uint32_t first_attribute = 0;
  uint16_t attribute_count = 0;
  uint16_t tag = GUMBO_TAG_UNKNOWN;  // a GumboTag, for elements
  NodeKind kind = NodeKind::kDocument;
  uint8_t name_space = GUMBO_NAMESPACE_HTML;  // a GumboNamespaceEnum, for elements
  // Text and comments: the text, decoded (character references, CR LF as LF, NUL as U+FFFD);
  // elements of unknown tags: the tag name, as written.
  std::string_view text;

  bool IsElement() const { return kind == NodeKind::kElement; }
  GumboTag Tag() const { return static_cast<GumboTag>(tag); }
  GumboNamespaceEnum Namespace() const { return static_cast<GumboNamespaceEnum>(name_space); }
};

// Quirks mode and the like are left out: nothing read from the tree depends on them.
class Tree {
 public:
  explicit Tree(std::string_view page) : page_(page) {}
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::string_view page() const { return page_; }
  const Node& root() const { return nodes_[0]; }
  const Node& node(uint32_t id) const { return nodes_[id]; }
  uint32_t id(const Node& n) const { return static_cast<uint32_t>(&n - nodes_.data()); }
  size_t size() const { return nodes_.size(); }

  const Node* Parent(const Node& n) const { return n.parent == kNoNode ? nullptr : &nodes_[n.parent]; }
  const Node* FirstChild(const Node& n) const { return n.first_child == kNoNode ? nullptr : &nodes_[n.first_child]; }
  const Node* NextSibling(const Node& n) const {
    return n.next_sibling == kNoNode ? nullptr : &nodes_[n.next_sibling];
  }
  std::span<const Attribute> Attributes(const Node& n) const {
    return {attributes_.data() + n.first_attribute, n.attribute_count};
  }
  // The element's attribute `name` (in lower case), or null; null on a node that is no element.
  const Attribute* Attr(const Node& n, std::string_view name) const;
  // The element's tag name: gumbo's normalized name for a known tag, else as written.
  std::string_view TagName(const Node& n) const;

 private:
  friend class TreeBuilder;
  std::string_view page_;
  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;
  std::deque<std::string> texts_;  // decoded texts that are not the page's bytes; never moved
};

// Builds a Tree in document order. Elements open and close in the order of their start and
// end tags; text and comments go into the element open last.
class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view page);

  // Room for about this many nodes and attributes, so that the tree is not copied as it grows.
  void Reserve(size_t nodes, size_t attributes);

  // The element open last, or the document.
  uint32_t Current() const { return open_.back(); }
  size_t Depth() const { return open_.size(); }
  // The document, then the open elements, outermost first.
  std::span<const uint32_t> OpenNodes() const { return open_; }
  // The tree as built so far.
  const Tree& tree() const { return *tree_; }

  // Opens an element as the last child of the current node; its attributes follow with
  // AddAttribute, before anything else is added.
  uint32_t OpenElement(GumboTag tag, GumboNamespaceEnum name_space, std::string_view unknown_name, uint32_t begin,
                       uint32_t tag_end);
  void AddAttribute(std::string_view name, std::string_view value, uint32_t name_begin, uint32_t name_end,
                    uint32_t value_begin, uint32_t value_end);
  // Closes the current element: with its end tag at [content_end, end), or none when
  // content_end == end.
  void CloseElement(uint32_t content_end, uint32_t end);
  void AddText(std::string_view text, uint32_t begin, uint32_t end);
  void AddComment(std::string_view text, uint32_t begin, uint32_t end);
  // Adds a node to `parent`, an open element or the document, rather than to the current
  // node (the parser puts a comment after </body> in the html element, after </html> in the
  // document).
  void AddCommentTo(uint32_t parent, std::string_view text, uint32_t begin, uint32_t end);

  // Closes what is open (as at the page's end, without end tags) and hands the tree over.
  std::unique_ptr<Tree> Finish();

 private:
  uint32_t Append(uint32_t parent, Node node);
  // `text` as a view of the page when it is the page's bytes at `at`, else of a copy.
  std::string_view Keep(std::string_view text, uint32_t at);

  std::unique_ptr<Tree> tree_;
  std::vector<uint32_t> open_;        // the document, then the open elements
  std::vector<uint32_t> last_child_;  // for each open node (parallel to open_)
};

}  // namespace kelvane::html
