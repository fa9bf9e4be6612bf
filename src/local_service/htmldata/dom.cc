#include "htmldata/dom.h"

#include <cstring>
#include <vector>

#include "rdf/iri.h"
#include "rdf/term.h"
#include "vocab/lexical.h"

namespace kelvane::htmldata {

namespace {

// Digits, at least `min` of them, from `pos`; advances `pos` past them.
bool Digits(std::string_view s, size_t& pos, size_t min, size_t max = std::string_view::npos) {
  size_t start = pos;
  while (pos < s.size() && pos - start < max && s[pos] >= '0' && s[pos] <= '9') ++pos;
  return pos - start >= min;
}

// An optional time zone ("Z", "+hh:mm", "-hh:mm") that ends the value.
bool ZoneEnds(std::string_view s, size_t pos) {
  if (pos == s.size()) return true;
  if (s[pos] == 'Z') return pos + 1 == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  ++pos;
  if (!Digits(s, pos, 2, 2) || pos >= s.size() || s[pos++] != ':' || !Digits(s, pos, 2, 2)) return false;
  return pos == s.size();
}

// "-"? YYYY(YY...) then, for a year-month, "-MM"; a time zone may end either.
bool IsYear(std::string_view s, bool with_month) {
  size_t pos = s.starts_with('-') ? 1 : 0;
  if (!Digits(s, pos, 4)) return false;
  if (with_month && (pos >= s.size() || s[pos++] != '-' || !Digits(s, pos, 2, 2))) return false;
  return ZoneEnds(s, pos);
}

}  // namespace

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
  // gumbo writes attribute names in lower case (those it renames in SVG and MathML are none
  // that are looked up), so a plain comparison finds them: gumbo_get_attribute's comparison
  // without case takes several times longer, on every element of the page.
  const GumboVector& attributes = element->v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (a->name[0] == name[0] && std::strcmp(a->name, name) == 0) return a;
  }
  return nullptr;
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
  // One pass over each element's attributes: this runs up the tree for every literal.
  for (const GumboNode* n = element; n; n = n->parent) {
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    const GumboAttribute* xml_lang = nullptr;
    const GumboVector& attributes = n->v.element.attributes;
    for (unsigned i = 0; i < attributes.length; ++i) {
      auto* a = static_cast<const GumboAttribute*>(attributes.data[i]);
      if (std::strcmp(a->name, "lang") == 0) return a->value;
      if (!xml_lang && std::strcmp(a->name, "xml:lang") == 0) xml_lang = a;
    }
    if (xml_lang) return xml_lang->value;
  }
  return {};
}

std::string TimeDatatype(std::string_view v) {
  const char* type = vocab::IsDate(v)       ? "date"
                     : vocab::IsDateTime(v) ? "dateTime"
                     : vocab::IsTime(v)     ? "time"
                     : vocab::IsDuration(v) ? "duration"
                     : IsYear(v, true)      ? "gYearMonth"
                     : IsYear(v, false)     ? "gYear"
                                            : nullptr;
  return type ? std::string(rdf::kXsd) + type : std::string();
}

}  // namespace kelvane::htmldata
