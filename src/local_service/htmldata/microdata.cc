/*
 * Turns the microdata items of a page into RDF statements. Reader::Run first walks the whole tree
 * to index ids and collect the top-level items and property elements, then reads each item. Item
 * writes the types, asks Properties for the elements that belong to the item and PropertyValue for
 * what each is worth, and PropertyValue calls Item again for a nested item. Statements go through
 * Emit, which drops those holding a relative IRI. The id index and the crawl budget must be set
 * before the first item is read, since Properties relies on both.
 */
#include "htmldata/microdata.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/strings.h"
#include "htmldata/dom.h"
#include "htmldata/markup_text.h"
#include "rdf/cancellation.h"
#include "rdf/iri.h"
#include "rdf/term.h"

namespace kelvane::htmldata {

namespace {

using html::Node;
using rdf::SourceRange;
using rdf::Term;

bool IsTag(const Node& n, std::initializer_list<GumboTag> tags) {
  return std::find(tags.begin(), tags.end(), n.Tag()) != tags.end();
}

// The datatype of a <data> or <meter> value: xsd:integer or xsd:double by the HTML number
// forms, else none.
std::string_view NumberDatatype(std::string_view v) {
  // A minus sign is accepted but a plus sign is not, and digits are required on both sides of a
  // point: "-12" is an integer, "1.5" and "1e5" are doubles, and ".5" and "1." have no number
  // type.
  size_t pos = v.starts_with('-') ? 1 : 0;
  auto digits = [&] {
    size_t start = pos;
    while (pos < v.size() && v[pos] >= '0' && v[pos] <= '9') ++pos;
    return pos > start;
  };
  if (!digits()) return {};
  if (pos == v.size()) return rdf::kXsdInteger;
  if (v[pos] == '.') {
    ++pos;
    if (!digits()) return {};
  }
  if (pos < v.size() && (v[pos] == 'e' || v[pos] == 'E')) {
    ++pos;
    if (pos < v.size() && (v[pos] == '+' || v[pos] == '-')) ++pos;
    if (!digits()) return {};
  }
  return pos == v.size() ? rdf::kXsdDouble : std::string_view();
}

// The attributes that decide an element's part in the items, found in one pass over its
// attributes (the walks ask them of every element of the page).
struct Roles {
  const html::Attribute *id = nullptr, *itemprop = nullptr, *reverse = nullptr, *itemscope = nullptr;
  Roles(const html::Tree& tree, const Node& n) {
    for (const html::Attribute& a : tree.Attributes(n)) {
      const std::string_view name = a.name;
      // All four names start with "i", so one character rules out other attributes before the full
      // comparisons.
      if (!name.starts_with('i')) continue;
      const html::Attribute** slot = name == "id"                 ? &id
                                     : name == "itemprop"         ? &itemprop
                                     : name == "itemprop-reverse" ? &reverse
                                     : name == "itemscope"        ? &itemscope
                                                                  : nullptr;
      // The first attribute of a name is kept.
      if (slot && !*slot) *slot = &a;
    }
  }
  bool property() const { return itemprop || reverse; }
};

// A term together with the markup it was read from, which is reported as the object's range, or as
// the subject's for a reverse property.
struct Value {
  Term term;
  SourceRange range;
  bool item = false;  // the value is a nested item (or a URL): it may be a reverse property's subject
};

// The vocabulary in force for an item's properties.
struct Vocabulary {
  std::string uri;
  // Null when the item's type is not in the registry; the properties then have no list rules and
  // no added properties.
  const MicrodataVocabulary* entry = nullptr;
};

// Holds the state of reading one page. The subjects, the crawl marks and the budget are shared by
// all items, so an instance serves a single Run.
class Reader {
 public:
  Reader(const html::Tree& tree, std::string_view base, const MicrodataRegistry& registry, rdf::BlankNodeIssuer& blanks,
         rdf::Diagnostics* findings)
      : tree_(tree),
        base_(base),
        document_(rdf::ResolveIri(base, "")),
        registry_(registry),
        blanks_(blanks),
        findings_(findings) {}

  void Run(const Node& root, rdf::QuadSink& out);

 private:
  Term Item(const Node& item, const Vocabulary& inherited, size_t depth);
  std::vector<const Node*> Properties(const Node& item);
  bool PropertyValue(const Node& e, const Vocabulary& vocab, size_t depth, Value& value);
  std::string PropertyUri(std::string_view name, const Vocabulary& vocab) const;
  void Emit(const Term& s, SourceRange s_range, const Term& p, SourceRange p_range, const Value& o);
  void WriteList(const Term& subject, SourceRange s_range, const Term& p, SourceRange p_range,
                 const std::vector<Value>& values);
  void Finding(rdf::Severity severity, std::string_view kind, std::string description, SourceRange where);

  const html::Tree& tree_;
  std::string_view base_;
  // The base resolved against an empty reference; names with no vocabulary are built on it.
  std::string document_;
  const MicrodataRegistry& registry_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::Diagnostics* findings_;
  rdf::QuadSink* out_ = nullptr;
  std::unordered_map<std::string_view, const Node*> ids_;  // views of the tree's values
  // By node id.
  std::unordered_map<uint32_t, Term> subjects_;
  // active_ holds the nested items now being read, from the outermost inwards, to detect loops.
  // crawled_ holds the property elements that some item has reached; what is left over at the end
  // lies outside any item.
  std::unordered_set<uint32_t> active_, crawled_;
  // Limits the relative IRI warning to one for the page, though each statement concerned is
  // dropped.
  bool relative_reported_ = false;
  size_t budget_ = 0;  // elements the property crawls may still visit
  rdf::StopCheck stop_;
};

void Reader::Run(const Node& root, rdf::QuadSink& out) {
  out_ = &out;
  std::vector<const Node*> items, props;
  // One walk: ids for itemref, the top-level items and every itemprop, in document order.
  size_t elements = 0;
  for (const Node* n = &root; n; n = Following(tree_, *n, root)) {
    if (stop_()) return;
    if (!n->IsElement()) continue;
    ++elements;
    const Roles roles(tree_, *n);
    // When an id is repeated, the first element in document order keeps it.
    if (roles.id) ids_.try_emplace(roles.id->value, n);
    // An itemscope element that is also a property is left out here: it is read as the value of
    // the item it belongs to.
    if (roles.itemscope && !roles.property()) items.push_back(n);
    if (roles.property()) props.push_back(n);
  }
  // itemref can make items share their property elements; a page that makes the crawls
  // visit far more elements than it has is cut short.
  budget_ = 16 * elements + 4096;
  crawled_.reserve(props.size());
  for (const Node* item : items) {
    Item(*item, {}, 0);
    out.EndScope();
    // Leaves before the findings below: crawled_ is incomplete after a stop, and properties not
    // yet reached would be reported as outside any item.
    if (stop_.stopped()) return;
  }
  if (budget_ == 0)
    Finding(rdf::Severity::kError, "microdata/itemref-overload",
            "The page's itemref attributes make its items share more elements than it is read for; the items after this "
            "point are incomplete.",
            TagRange(root));
  for (const Node* p : props)
    if (!crawled_.contains(tree_.id(*p))) {
      // props holds only elements with at least one of these two attributes, so a is set after the
      // second lookup.
      const html::Attribute* a = tree_.Attr(*p, "itemprop");
      if (!a) a = tree_.Attr(*p, "itemprop-reverse");
      Finding(rdf::Severity::kWarning, "microdata/itemprop-outside-item",
              "This itemprop belongs to no item (no itemscope element around it, nor an itemref naming it), so it "
              "gives no statement.",
              ValueRange(*a));
    }
}

// The item's subject; its statements are written the first time it is met.
Term Reader::Item(const Node& item, const Vocabulary& inherited, size_t depth) {
  // An item reached again, for example by the itemref of two other items, gives the same subject
  // without writing its statements twice.
  if (auto it = subjects_.find(tree_.id(item)); it != subjects_.end()) return it->second;
  const html::Attribute* itemid = tree_.Attr(item, "itemid");
  std::string_view id = itemid ? TrimSpace(itemid->value) : std::string_view();
  // An itemid that is missing or only white space gives a blank node.
  Term subject = !id.empty() ? Term::Iri(rdf::ResolveIri(base_, id)) : Term::Blank(blanks_.Next());
  subjects_.emplace(tree_.id(item), subject);
  const SourceRange subject_range = TagRange(item);

  // An item without an absolute type keeps the vocabulary of the item around it.
  Vocabulary vocab = inherited;
  if (const html::Attribute* types = tree_.Attr(item, "itemtype")) {
    bool first = true;
    for (std::string_view t : Tokens(types->value)) {
      if (!rdf::IsAbsoluteIri(t)) continue;  // only absolute URLs name types
      // Only the first absolute type chooses the vocabulary, but each absolute type gives an
      // rdf:type statement.
      if (first) {
        first = false;
        vocab.entry = registry_.Find(t);
        if (vocab.entry) {
          vocab.uri = vocab.entry->uri;
        } else {
          // Keeps everything up to and including the last "#" or "/", so a type ending in
          // "terms#Person" gives a prefix ending in "terms#". With neither character, npos + 1
          // wraps to 0 and the prefix is empty, so names fall back to the page URL.
          size_t cut = t.find_last_of("#/");
          vocab.uri = std::string(t.substr(0, cut + 1));
        }
      }
      SourceRange r = ValueRange(*types);
      Emit(subject, subject_range, Term::Iri(std::string(rdf::kRdfType)), r, {Term::Iri(std::string(t)), r, true});
    }
  }

  // List values are gathered by predicate, in order of first appearance, and written after the
  // loop, because the values of one list may come from several elements.
  std::vector<std::pair<std::pair<Term, SourceRange>, std::vector<Value>>> lists;
  for (const Node* prop : Properties(item)) {
    // Read once for each element, even when it has both attributes, so a nested item or a loop
    // finding is not handled twice.
    Value value;
    if (!PropertyValue(*prop, vocab, depth, value)) continue;
    for (std::string_view attribute : {"itemprop", "itemprop-reverse"}) {
      const html::Attribute* names = tree_.Attr(*prop, attribute);
      if (!names) continue;
      // "itemprop" has 8 characters, so only the reverse attribute is longer.
      const bool reverse = attribute.size() > 8;
      const SourceRange whole = ValueRange(*names);
      if (reverse && !value.item) {  // a literal cannot be a subject
        Finding(rdf::Severity::kWarning, "microdata/reverse-of-text",
                "This itemprop-reverse is on an element whose value is text, which cannot be the subject of a "
                "statement, so it gives none (it needs an item or a URL).",
                whole);
        continue;
      }
      // Offsets in the value match offsets in the page only if the two lengths agree; a character
      // reference, for one, makes the written form longer. With the value "name title" starting at
      // byte 100, "title" gets the range 105 to 110; without a match, each name gets the whole
      // value's range.
      const bool exact = whole.end - whole.begin == names->value.size();
      for (std::string_view name : Tokens(names->value)) {
        SourceRange where = whole;
        if (exact) {
          const size_t at = whole.begin + (name.data() - names->value.data());
          where = SourceRange::Of(at, at + name.size());
        }
        std::string uri = PropertyUri(name, vocab);
        if (uri.empty()) {
          Finding(rdf::Severity::kWarning, "microdata/bad-property-name",
                  "\"" + std::string(name) + "\" is neither a property name nor an absolute URL, so it is ignored.", where);
          continue;
        }
        Term predicate = Term::Iri(uri);
        // The value becomes the subject and the item the object. The list rules and added
        // properties below do not apply to this direction.
        if (reverse) {
          Emit(value.term, value.range, predicate, where, {subject, subject_range, true});
          continue;
        }
        if (vocab.entry && vocab.entry->IsList(name)) {
          auto it = std::find_if(lists.begin(), lists.end(), [&](const auto& l) { return l.first.first == predicate; });
          // The list keeps the range of the name that first used the predicate.
          if (it == lists.end()) it = lists.insert(lists.end(), {{predicate, where}, {}});
          it->second.push_back(value);
        } else {
          Emit(subject, subject_range, predicate, where, value);
        }
        // Added properties point straight at each value, even when the property itself is written
        // as a list.
        if (const MicrodataVocabulary::Property* p = vocab.entry ? vocab.entry->Find(name) : nullptr)
          for (const std::string& also : p->also) Emit(subject, subject_range, Term::Iri(also), where, value);
      }
    }
  }
  for (const auto& [predicate, values] : lists)
    WriteList(subject, subject_range, predicate.first, predicate.second, values);
  return subject;
}

// The elements that give the item's properties: its descendants and the elements its
// itemref names, not looking inside nested items, in document order.
std::vector<const Node*> Reader::Properties(const Node& item) {
  // pending is a stack with the next node at its back, so nesting in the page does not deepen the
  // call stack.
  std::vector<const Node*> pending, found;
  // The children, the first on top.
  auto children = [&](const Node& n) {
    const size_t from = pending.size();
    for (const Node* kid = tree_.FirstChild(n); kid; kid = tree_.NextSibling(*kid)) pending.push_back(kid);
    // The children were pushed first to last; reversing just the new part lets pop_back meet the
    // first child first.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
  };
  children(item);
  // Only elements that itemref adds can be met twice (or lead back to the item): the walk
  // of the item's own subtree meets each element once.
  const html::Attribute* refs = tree_.Attr(item, "itemref");
  std::unordered_set<uint32_t> seen;
  if (refs) {
    // With the item itself marked as seen, an itemref that leads back to it does not make it its
    // own property.
    seen.insert(tree_.id(item));
    for (std::string_view id : Tokens(refs->value))
      if (auto it = ids_.find(id); it != ids_.end()) pending.push_back(it->second);
  }
  while (!pending.empty() && budget_ > 0 && !stop_()) {
    const Node* n = pending.back();
    pending.pop_back();
    // Text, comments and elements already seen are dropped here, before they cost any budget.
    if (!n->IsElement() || (refs && !seen.insert(tree_.id(*n)).second)) continue;
    --budget_;
    const Roles roles(tree_, *n);
    if (roles.property()) {
      found.push_back(n);
      crawled_.insert(tree_.id(*n));
    }
    // A nested itemscope element may itself be a property of this item, but what lies inside it
    // belongs to the nested item.
    if (!roles.itemscope) children(*n);
  }
  // Elements named by itemref lie on top of the stack and are visited before the item's own
  // children; sorting by start position puts all of them in page order, which also decides the
  // order inside lists.
  std::sort(found.begin(), found.end(), [](const Node* a, const Node* b) { return a->begin < b->begin; });
  return found;
}

// The value of a property element by its kind; false for an item already being read higher
// up (an itemref loop, reported), which gives no value.
bool Reader::PropertyValue(const Node& e, const Vocabulary& vocab, size_t depth, Value& value) {
  // Without a datatype the text becomes a string carrying the language in force on the element;
  // with one, no language is attached.
  auto literal = [&](std::string text, std::string_view datatype, SourceRange where) {
    if (datatype.empty())
      value = {Term::Literal(std::move(text), std::string(rdf::kXsdString), std::string(Language(tree_, e))), where};
    else value = {Term::Literal(std::move(text), std::string(datatype)), where};
  };
  auto from_attr = [&](std::string_view name, bool url) {
    const html::Attribute* a = tree_.Attr(e, name);
    std::string_view v = a ? a->value : std::string_view();
    SourceRange where = a ? ValueRange(*a) : TagRange(e);
    std::string resolved = url && a ? rdf::ResolveIri(base_, TrimSpace(v)) : std::string();
    // A URL attribute that is missing or does not resolve to an absolute IRI gives an empty text
    // value, not a relative IRI. Its item flag then stays false, so it cannot be a reverse
    // property's subject.
    if (url && rdf::IsAbsoluteIri(resolved)) value = {Term::Iri(std::move(resolved)), where, true};
    else literal(url ? std::string() : std::string(v), {}, where);
  };
  // Tested before the element's tag, so a link with itemscope is a nested item and its href is not
  // its value.
  if (tree_.Attr(e, "itemscope")) {
    // Items nested deeper than any real page nests them are cut, so the recursion stays
    // bounded.
    constexpr size_t kMaxDepth = 200;
    const uint32_t id = tree_.id(e);
    // Must come before the call to Item: this item's subject is already stored, so Item would
    // return it and the loop would be written as a statement.
    if (active_.contains(id)) {
      Finding(rdf::Severity::kError, "microdata/itemref-loop",
              "This item contains itself through itemref, so it is not read again inside itself.", TagRange(e));
      return false;
    }
    // Top-level items have depth 0. An item at depth 200 still gives its other properties, but the
    // items nested in it give no value and no finding.
    if (depth >= kMaxDepth) return false;
    active_.insert(id);
    value = {Item(e, vocab, depth + 1), TagRange(e), true};
    // Unmarked once read, so a different item may later have this one as its value without that
    // counting as a loop.
    active_.erase(id);
  } else if (IsTag(e, {GUMBO_TAG_META})) {
    from_attr("content", false);
  } else if (IsTag(e, {GUMBO_TAG_AUDIO, GUMBO_TAG_EMBED, GUMBO_TAG_IFRAME, GUMBO_TAG_IMG, GUMBO_TAG_SOURCE,
                       GUMBO_TAG_TRACK, GUMBO_TAG_VIDEO})) {
    from_attr("src", true);
  } else if (IsTag(e, {GUMBO_TAG_A, GUMBO_TAG_AREA, GUMBO_TAG_LINK})) {
    from_attr("href", true);
  } else if (IsTag(e, {GUMBO_TAG_OBJECT})) {
    from_attr("data", true);
  } else if (IsTag(e, {GUMBO_TAG_DATA, GUMBO_TAG_METER})) {
    const html::Attribute* a = tree_.Attr(e, "value");
    std::string v = a ? std::string(a->value) : std::string();
    std::string_view type = NumberDatatype(v);
    // The type refers to a constant and not to v, so moving v leaves it valid. A value that is no
    // number becomes plain text with a language.
    literal(std::move(v), type, a ? ValueRange(*a) : TagRange(e));
  } else if (IsTag(e, {GUMBO_TAG_TIME})) {
    const html::Attribute* a = tree_.Attr(e, "datetime");
    // Without a datetime attribute the element's text is tried for a date form instead, and the
    // range covers its content.
    std::string v = a ? std::string(a->value) : TextContent(tree_, e);
    std::string type = TimeDatatype(v);
    literal(std::move(v), type, a ? ValueRange(*a) : ContentRange(e));
  } else {
    literal(TextContent(tree_, e), {}, ContentRange(e));
  }
  return true;
}

std::string Reader::PropertyUri(std::string_view name, const Vocabulary& vocab) const {
  // A colon marks a full URL: it is used unchanged if absolute, and otherwise the empty result
  // tells Item to report and skip the name.
  if (name.find(':') != std::string_view::npos) return rdf::IsAbsoluteIri(name) ? std::string(name) : std::string();
  if (vocab.uri.empty()) return document_ + "#" + std::string(name);
  if (vocab.uri.ends_with('/') || vocab.uri.ends_with('#')) return vocab.uri + std::string(name);
  // A prefix may lack a closing separator when it comes from the registry; "#" is put in, so
  // "vocab" and "name" give "vocab#name".
  return vocab.uri + "#" + std::string(name);
}

void Reader::Emit(const Term& s, SourceRange s_range, const Term& p, SourceRange p_range, const Value& o) {
  // One relative IRI in any of the three places drops the whole statement. Blank nodes and
  // literals pass.
  for (auto [t, where] : {std::pair{&s, s_range}, {&p, p_range}, {&o.term, o.range}})
    if (t->IsIri() && !rdf::IsAbsoluteIri(t->value)) {  // never a relative IRI
      if (!relative_reported_)
        Finding(rdf::Severity::kWarning, "microdata/relative-iri",
                "\"" + t->value + "\" is no absolute IRI (the page's URL is not known: send baseUrl or write " +
                    "<base href>), so the statements with it, this one first, are left out.",
                where);
      relative_reported_ = true;
      return;
    }
  out_->AddTerms(s, p, o.term, Term::DefaultGraph(), {{}, s_range, p_range, o.range});
}

void Reader::WriteList(const Term& subject, SourceRange s_range, const Term& p, SourceRange p_range,
                       const std::vector<Value>& values) {
  const Term first = Term::Iri(std::string(rdf::kRdfFirst)), rest = Term::Iri(std::string(rdf::kRdfRest));
  // Needs at least one value, which holds because Item adds a value whenever it opens a list. The
  // subject points at this first cell.
  Value cell{Term::Blank(blanks_.Next()), values.front().range};
  Emit(subject, s_range, p, p_range, cell);
  for (size_t i = 0; i < values.size(); ++i) {
    Emit(cell.term, cell.range, first, p_range, values[i]);
    // For values a and b the statements are: cell 1 first a, cell 1 rest cell 2, cell 2 first b,
    // cell 2 rest nil. Each new cell takes the range of its value, and nil takes that of the last
    // one.
    Value next = i + 1 < values.size() ? Value{Term::Blank(blanks_.Next()), values[i + 1].range}
                                       : Value{Term::Iri(std::string(rdf::kRdfNil)), values[i].range};
    Emit(cell.term, cell.range, rest, p_range, next);
    cell = std::move(next);
  }
}

void Reader::Finding(rdf::Severity severity, std::string_view kind, std::string description, SourceRange where) {
  // The caller may pass no list for findings; the statements are the same either way.
  if (!findings_) return;
  rdf::Diagnostic d;
  d.kind = std::string(kind);
  d.severity = severity;
  d.description = std::move(description);
  d.range = where;
  findings_->push_back(std::move(d));
}

}  // namespace

void ReadMicrodata(const html::Tree& tree, std::string_view base, const MicrodataRegistry& registry,
                   rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out, rdf::Diagnostics* findings) {
  const Node* root = DocumentElement(tree);
  if (!root) return;
  // A new Reader for each call keeps ids, subjects and budget from carrying over between pages.
  Reader(tree, base, registry, blanks, findings).Run(*root, out);
}

}  // namespace kelvane::htmldata
