#include "extract/html.h"

#include "core/strings.h"
#include "html/parse.h"
#include "htmldata/dom.h"
#include "rdf/cancellation.h"

namespace kelvane::extract {
namespace {

// "application/ld+json", in any case, with parameters and spaces around it allowed.
bool IsJsonLdType(std::string_view type) { return EqualFold(MediaTypeName(type), "application/ld+json"); }

// A JSON-LD script element as a block: its text is the page's bytes, not the decoded text.
ScriptBlock Block(const html::Tree& tree, const html::Node& e) {
  ScriptBlock block;
  if (const html::Attribute* id = tree.Attr(e, "id")) block.id = std::string(id->value);
  block.element_begin = e.begin;
  block.element_end = block.offset = e.tag_end;
  const std::string_view page = tree.page();
  // A script of HTML holds raw text: all that its end tag closes.
  if (e.Namespace() == GUMBO_NAMESPACE_HTML && e.end > e.content_end) {
    block.text = page.substr(e.tag_end, e.content_end - e.tag_end);
    return block;
  }
  // Without an end tag (or in SVG and MathML, whose scripts hold markup), from its first text
  // child to the end of its last.
  const html::Node* first = nullptr;
  const html::Node* last = nullptr;
  for (const html::Node* kid = tree.FirstChild(e); kid; kid = tree.NextSibling(*kid))
    if (kid->kind == html::NodeKind::kText) {
      if (!first) first = kid;
      last = kid;
    }
  if (first && last->end >= first->begin) {
    block.offset = first->begin;
    block.text = page.substr(first->begin, last->end - first->begin);
  }
  return block;
}

// The first <base href> and the JSON-LD scripts of the page, in document order.
void ReadTree(const html::Tree& tree, HtmlPage& out) {
  const html::Node& root = tree.root();
  rdf::StopCheck stop;
  for (const html::Node* n = &root; n && !stop();) {
    bool enter = true;
    if (n->IsElement()) {
      if (n->Tag() == GUMBO_TAG_BASE && out.base_href.empty())
        if (const html::Attribute* href = tree.Attr(*n, "href")) out.base_href = std::string(href->value);
      if (n->Tag() == GUMBO_TAG_SCRIPT) {
        const html::Attribute* type = tree.Attr(*n, "type");
        if (type && IsJsonLdType(type->value)) {
          out.json_ld.push_back(Block(tree, *n));
          enter = false;
        }
      }
    }
    n = htmldata::Following(tree, *n, root, enter);
  }
}

}  // namespace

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
  html::ParsedPage parsed = html::ParsePage(page, {.leave_out_scripts = leave_out_scripts});
  HtmlPage out;
  out.too_deep_at = parsed.too_deep_at;
  out.crowded_at = parsed.crowded_at;
  out.too_large = parsed.too_large;
  out.unparsable = parsed.gumbo_failed;
  out.tree = std::move(parsed.tree);
  if (out.tree) ReadTree(*out.tree, out);
  return out;
}

}  // namespace kelvane::extract
