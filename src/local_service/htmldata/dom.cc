#include "htmldata/dom.h"

#include <cstring>
#include <vector>

#include "rdf/iri.h"
#include "vocab/lexical.h"

namespace kelvane::htmldata {

std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && std::strchr(" \t\n\r\f", s[pos])) ++pos;
    size_t start = pos;
    while (pos < s.size() && !std::strchr(" \t\n\r\f", s[pos])) ++pos;
    if (pos > start) out.push_back(s.substr(start, pos - start));
  }
  return out;
}

const GumboAttribute* Attr(const GumboNode* element, const char* name) {
  if (element->type != GUMBO_NODE_ELEMENT && element->type != GUMBO_NODE_TEMPLATE) return nullptr;
  return gumbo_get_attribute(&element->v.element.attributes, name);
}

std::string_view AttrValue(const GumboNode* element, const char* name) {
  const GumboAttribute* a = Attr(element, name);
  return a ? std::string_view(a->value) : std::string_view();
}

rdf::SourceRange TagRange(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  return rdf::SourceRange::Of(e.start_pos.offset, e.start_pos.offset + e.original_tag.length);
}

rdf::SourceRange ValueRange(const GumboAttribute* attr) {
  const GumboStringPiece& raw = attr->original_value;
  // On an attribute written without a value (`<meta content>`) gumbo leaves the value's
  // positions unset and points its original value at the name: the empty value sits where
  // the name ends.
  if (raw.length == 0 || raw.data == attr->original_name.data)
    return rdf::SourceRange::Of(attr->name_end.offset, attr->name_end.offset);
  size_t begin = attr->value_start.offset, end = attr->value_end.offset;
  if (raw.length >= 2 && (raw.data[0] == '"' || raw.data[0] == '\'')) {
    ++begin;
    if (end > begin) --end;
  }
  return rdf::SourceRange::Of(begin, end);
}

rdf::SourceRange ContentRange(const GumboNode* element) {
  const GumboElement& e = element->v.element;
  size_t begin = e.start_pos.offset + e.original_tag.length;
  size_t end = e.end_pos.offset;
  if (e.original_end_tag.length == 0 || end < begin) end = begin;  // no end tag written
  return rdf::SourceRange::Of(begin, end);
}

std::string TextContent(const GumboNode* node) {
  std::string out;
  // Iterative, so a deeply nested page cannot exhaust the stack.
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    switch (n->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        out += n->v.text.text;
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboVector& kids = n->v.element.children;
        for (unsigned i = kids.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
        break;
      }
      default:
        break;
    }
  }
  return out;
}

std::string_view Language(const GumboNode* element) {
  for (const GumboNode* n = element; n; n = n->parent) {
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    if (const GumboAttribute* a = Attr(n, "lang")) return a->value;
    if (const GumboAttribute* a = Attr(n, "xml:lang")) return a->value;
  }
  return {};
}

std::string Resolve(std::string_view base, std::string_view ref) {
  if (base.empty()) return std::string(ref);
  return rdf::ResolveIri(base, ref);
}

std::string TimeDatatype(std::string_view v) {
  const char* type = vocab::IsDate(v)       ? "date"
                     : vocab::IsDateTime(v) ? "dateTime"
                     : vocab::IsTime(v)     ? "time"
                     : vocab::IsDuration(v) ? "duration"
                                            : nullptr;
  return type ? std::string(rdf::kXsd) + type : std::string();
}

rdf::Term Text(std::string value, std::string_view language) {
  return rdf::Term::Literal(std::move(value), std::string(rdf::kXsdString), std::string(language));
}

void Emit(rdf::QuadSink& sink, const rdf::Term& s, const rdf::Term& p, const rdf::Term& o, rdf::SourceRange s_range,
          rdf::SourceRange p_range, rdf::SourceRange o_range) {
  static const rdf::Term kDefaultGraph = rdf::Term::DefaultGraph();
  sink.AddTerms(s, p, o, kDefaultGraph, rdf::StatementOffsets{{}, s_range, p_range, o_range});
}

}  // namespace kelvane::htmldata
