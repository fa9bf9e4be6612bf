/*
 * Answers shared questions about a parsed page tree: which text, language and byte ranges belong
 * to an element, and which words or XSD datatype a value holds. Following is the single step a
 * subtree walk is built on, and TextContent is such a walk, while Language climbs the parent links
 * instead. The digit, zone and year checks serve TimeDatatype alone. Nothing is kept between
 * calls; Tokens returns views into its argument, so that text must outlive them.
 */
#include "htmldata/dom.h"

#include <cstring>
#include <vector>

#include "rdf/cancellation.h"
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
  // The colon is stepped over as it is tested, so a zone "+05:30" moves pos on by six characters
  // in all.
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

const html::Node* DocumentElement(const html::Tree& tree) {
  for (const html::Node* n = tree.FirstChild(tree.root()); n; n = tree.NextSibling(*n))
    if (n->IsElement()) return n;
  return nullptr;
}

const html::Node* Following(const html::Tree& tree, const html::Node& n, const html::Node& top, bool enter) {
  if (enter)
    if (const html::Node* child = tree.FirstChild(n)) return child;
  // Comparing with top before asking for a sibling keeps the walk inside the subtree: the siblings
  // of top are not returned, and a childless top ends the walk at once.
  for (const html::Node* at = &n; at != &top; at = tree.Parent(*at))
    if (const html::Node* sibling = tree.NextSibling(*at)) return sibling;
  return nullptr;
}

rdf::SourceRange TagRange(const html::Node& element) { return rdf::SourceRange::Of(element.begin, element.tag_end); }

rdf::SourceRange ValueRange(const html::Attribute& attr) {
  return rdf::SourceRange::Of(attr.value_begin, attr.value_end);
}

rdf::SourceRange ContentRange(const html::Node& element) {
  return rdf::SourceRange::Of(element.tag_end, element.content_end);
}

std::string TextContent(const html::Tree& tree, const html::Node& node) {
  std::string out;
  rdf::StopCheck stop;
  // A stop request ends the walk early, and the text gathered so far is returned.
  for (const html::Node* n = &node; n && !stop(); n = Following(tree, *n, node))
    if (n->kind == html::NodeKind::kText) out += n->text;
  return out;
}

std::string_view Language(const html::Tree& tree, const html::Node& element) {
  // One pass over each element's attributes: this runs up the tree for every literal. A
  // template element of HTML is passed over: its lang does not reach its content.
  for (const html::Node* n = &element; n; n = tree.Parent(*n)) {
    if (!n->IsElement() || (n->Tag() == GUMBO_TAG_TEMPLATE && n->Namespace() == GUMBO_NAMESPACE_HTML)) continue;
    // Held back until all the attributes are seen, so that lang wins over xml:lang whichever is
    // written first.
    const html::Attribute* xml_lang = nullptr;
    for (const html::Attribute& a : tree.Attributes(*n)) {
      // An empty lang also ends the climb: it hides the language of the ancestors.
      if (a.name == "lang") return a.value;
      if (!xml_lang && a.name == "xml:lang") xml_lang = &a;
    }
    if (xml_lang) return xml_lang->value;
  }
  return {};
}

std::string TimeDatatype(std::string_view v) {
  // The first match wins. "2024-05" is a year-month, while "2024-05:00" fails that test at the
  // colon and is then taken as the year 2024 with the zone -05:00.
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
