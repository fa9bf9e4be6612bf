#include "htmldata/rdfa.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/strings.h"
#include "htmldata/dom.h"
#include "htmldata/markup_text.h"
#include "htmldata/rdfa_context.h"
#include "rdf/cancellation.h"
#include "rdf/iri.h"
#include "rdf/term.h"

namespace kelvane::htmldata {

namespace {

using rdf::SourceRange;
using rdf::Term;

constexpr std::string_view kXmlLiteral = "http://www.w3.org/1999/02/22-rdf-syntax-ns#XMLLiteral";
constexpr std::string_view kHtmlLiteral = "http://www.w3.org/1999/02/22-rdf-syntax-ns#HTML";

// A term with where the page states it; a null node is an unset one.
struct Node {
  Term term;
  SourceRange range;
  bool null() const { return term.IsDefaultGraph(); }
};

struct Statement {
  Term s, p, o;
  rdf::StatementOffsets where;
};

// The lists of one subject, by predicate, in the order their predicates first appear.
struct ListMapping {
  std::vector<std::pair<Node, std::vector<Node>>> lists;
  std::vector<Node>& List(const Node& predicate) {
    for (auto& [p, items] : lists)
      if (p.term.value == predicate.term.value) return items;
    return lists.emplace_back(predicate, std::vector<Node>{}).second;
  }
};

// A statement waiting for its subject or object from an element below.
struct Incomplete {
  enum class Direction { kForward, kReverse, kList };
  Node predicate;
  Direction direction = Direction::kForward;
  std::shared_ptr<ListMapping> lists;  // for kList: the mapping that holds the list
};

// What an element hands down to its children.
struct Context {
  Node parent_subject, parent_object;
  // Shared, not copied, down a run of elements that pass them on.
  std::shared_ptr<const std::vector<Incomplete>> incomplete;
  std::shared_ptr<ListMapping> lists;
  std::string language;
  std::shared_ptr<const RdfaMappings> mappings;
  std::string vocab;
};

// The RDFa attributes of one element.
struct Attributes {
  const html::Attribute *about, *resource, *href, *src, *type_of, *property, *rel, *rev, *content, *datatype, *inlist,
      *vocab, *prefix, *datetime;
  Attributes(const html::Tree& tree, const html::Node& e)
      : about(tree.Attr(e, "about")),
        resource(tree.Attr(e, "resource")),
        href(tree.Attr(e, "href")),
        src(tree.Attr(e, "src")),
        type_of(tree.Attr(e, "typeof")),
        property(tree.Attr(e, "property")),
        rel(tree.Attr(e, "rel")),
        rev(tree.Attr(e, "rev")),
        content(tree.Attr(e, "content")),
        datatype(tree.Attr(e, "datatype")),
        inlist(tree.Attr(e, "inlist")),
        vocab(tree.Attr(e, "vocab")),
        prefix(tree.Attr(e, "prefix")),
        datetime(tree.Attr(e, "datetime")) {}
};

// The element's values while it is processed.
struct Local {
  const html::Node* e;
  Attributes a;
  bool skip = false;
  Node new_subject, current_object, typed_resource;
  std::vector<Node> types, properties, rels, revs;
  std::vector<Incomplete> incomplete;
  std::shared_ptr<ListMapping> lists;
  std::string language;
  std::shared_ptr<const RdfaMappings> mappings;
  std::string vocab;
};

class Processor {
 public:
  // With `direct`, statements go straight to it as they are made; else they are held
  // for property copying and handed on by Flush.
  Processor(const html::Tree& tree, const html::Node& root, std::string_view base, rdf::BlankNodeIssuer& blanks,
            rdf::Diagnostics* findings, rdf::QuadSink* direct)
      : tree_(tree),
        root_(&root),
        base_(rdf::ResolveIri(base, "")),
        blanks_(blanks),
        findings_(findings),
        direct_(direct) {}

  void Run();
  void Flush(rdf::QuadSink& out);

 private:
  struct Frame {
    const html::Node* node;
    std::shared_ptr<const Context> inner;  // what the children get
    const html::Node* next_child = nullptr;
    std::shared_ptr<ListMapping> own_lists;  // lists this element started, written after its children
    Node subject;
  };

  Frame Element(const html::Node& e, const std::shared_ptr<const Context>& parent);
  bool Passive(const html::Node& e) const;
  void Scope(Local& l, const Context& parent);
  void Subjects(Local& l, const Context& parent);
  void Relations(Local& l);
  void Properties(Local& l);
  Node PropertyValue(Local& l);
  void Complete(const Local& l, const Context& parent);
  void WriteLists(const Node& subject, const ListMapping& lists);

  std::vector<Node> Names(const Local& l, const html::Attribute* a, bool predicate, bool drop_terms);
  std::optional<Node> Resource(const Local& l, const html::Attribute* a, bool curies);
  Node NewBlank(SourceRange where) { return {Term::Blank(blanks_.Next()), where}; }
  Node Literal(const Local& l, std::string value, std::string_view datatype, SourceRange where) const;
  void Emit(const Node& s, const Node& p, const Node& o) {
    if (s.null() || p.null() || o.null()) return;
    // A reference left relative (a page read without a base) is no IRI to export.
    for (const Node* n : {&s, &p, &o})
      if (n->term.IsIri() && !rdf::IsAbsoluteIri(n->term.value)) return LeftRelative(*n, p.range);
    if (direct_) direct_->AddTerms(s.term, p.term, o.term, Term::DefaultGraph(), {{}, s.range, p.range, o.range});
    else statements_.push_back({s.term, p.term, o.term, {{}, s.range, p.range, o.range}});
  }
  void LeftRelative(const Node& n, SourceRange statement) {
    if (relative_reported_) return;
    relative_reported_ = true;
    Finding("rdfa/relative-iri",
            "\"" + n.term.value + "\" is no absolute IRI (the page's URL is not known: send baseUrl or write " +
                "<base href>), so the statements with it, this one first, are left out.",
            n.range.end > n.range.begin ? n.range : statement);
  }
  void Miss(std::string_view word, RdfaMiss miss, bool read_as_iri, SourceRange where);
  void Finding(std::string_view kind, std::string description, SourceRange where);
  void CopyProperties();

  const html::Tree& tree_;
  const html::Node* root_;
  std::string base_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::Diagnostics* findings_;
  rdf::QuadSink* direct_;
  std::unordered_map<std::string, std::string> page_blanks_;  // "_:name" of the page -> issued label
  std::vector<Statement> statements_;
  std::set<std::pair<std::string, uint32_t>> reported_;  // findings made: kind, where
  bool relative_reported_ = false;
  rdf::StopCheck stop_;
};

void Processor::Run() {
  auto top = std::make_shared<Context>();
  top->parent_subject = {Term::Iri(base_), {}};
  top->mappings = RdfaMappings::Initial();
  // An explicit stack: a deep page cannot exhaust the call stack.
  std::vector<Frame> stack;
  stack.push_back(Element(*root_, top));
  stack.back().next_child = tree_.FirstChild(*root_);
  while (!stack.empty()) {
    if (stop_()) return;  // the request was cancelled: what is read so far is all
    Frame& f = stack.back();
    if (const html::Node* kid = f.next_child) {
      f.next_child = tree_.NextSibling(*kid);
      if (kid->IsElement()) {
        Frame child = Element(*kid, f.inner);
        child.next_child = tree_.FirstChild(*kid);
        stack.push_back(std::move(child));
      }
      continue;
    }
    if (f.own_lists) WriteLists(f.subject, *f.own_lists);
    stack.pop_back();
  }
  if (!direct_) CopyProperties();
}

// Whether the element may change what its children get: an element without any of these
// (nor the root, head or body, which name the document) hands its context on as it is.
bool Processor::Passive(const html::Node& e) const {
  if (&e == root_ || e.Tag() == GUMBO_TAG_HEAD || e.Tag() == GUMBO_TAG_BODY) return false;
  for (const html::Attribute& a : tree_.Attributes(e)) {
    const std::string_view name = a.name;
    for (std::string_view rdfa : {"about", "resource", "href", "src", "typeof", "property", "rel", "rev", "content",
                                  "datatype", "inlist", "vocab", "prefix", "lang", "xml:lang"})
      if (name == rdfa) return false;
    if (name.starts_with("xmlns:")) return false;
  }
  return true;
}

Processor::Frame Processor::Element(const html::Node& e, const std::shared_ptr<const Context>& parent) {
  if (Passive(e)) return Frame{&e, parent};
  Local l{&e, Attributes(tree_, e)};
  Scope(l, *parent);
  bool drop_terms = l.a.property != nullptr;  // beside property, rel and rev keep CURIEs and IRIs only
  l.rels = Names(l, l.a.rel, true, drop_terms);
  l.revs = Names(l, l.a.rev, true, drop_terms);
  if (drop_terms && l.rels.empty()) l.a.rel = nullptr;
  if (drop_terms && l.revs.empty()) l.a.rev = nullptr;
  l.types = Names(l, l.a.type_of, false, false);
  l.properties = Names(l, l.a.property, true, false);
  Subjects(l, *parent);
  for (const Node& type : l.types)
    Emit(l.typed_resource, {Term::Iri(std::string(rdf::kRdfType)), type.range}, type);
  l.lists = parent->lists;
  if (!l.new_subject.null() && l.new_subject.term != parent->parent_object.term)
    l.lists = std::make_shared<ListMapping>();
  Relations(l);
  Properties(l);
  if (!l.skip && !l.new_subject.null()) Complete(l, *parent);

  auto inner = std::make_shared<Context>();
  if (l.skip) {
    *inner = *parent;
  } else {
    inner->parent_subject = l.new_subject.null() ? parent->parent_subject : l.new_subject;
    inner->parent_object = !l.current_object.null() ? l.current_object : inner->parent_subject;
    if (!l.incomplete.empty()) inner->incomplete = std::make_shared<const std::vector<Incomplete>>(std::move(l.incomplete));
  }
  inner->lists = l.lists;
  inner->language = std::move(l.language);
  inner->mappings = std::move(l.mappings);
  inner->vocab = std::move(l.vocab);
  Frame f{&e, std::move(inner)};
  if (l.lists != parent->lists) {
    f.own_lists = l.lists;
    f.subject = l.new_subject;
  }
  return f;
}

// vocab, prefix and xmlns:* declarations, and the language.
void Processor::Scope(Local& l, const Context& parent) {
  l.vocab = parent.vocab;
  if (l.a.vocab) {
    std::string_view v = TrimSpace(l.a.vocab->value);
    l.vocab = v.empty() ? std::string() : rdf::ResolveIri(base_, v);
    // The page says which vocabulary it uses (when the page's own IRI is known: this one
    // statement is the processor's, not the author's, and gives no finding).
    if (!l.vocab.empty() && rdf::IsAbsoluteIri(base_))
      Emit({Term::Iri(base_), TagRange(*l.e)},
           {Term::Iri(std::string(kRdfaNs) + "usesVocabulary"), ValueRange(*l.a.vocab)},
           {Term::Iri(l.vocab), ValueRange(*l.a.vocab)});
  }
  l.mappings = parent.mappings;
  std::shared_ptr<RdfaMappings> declared;
  auto declare = [&] {
    if (!declared) declared = std::make_shared<RdfaMappings>(*parent.mappings);
    return declared.get();
  };
  for (const html::Attribute& a : tree_.Attributes(*l.e))
    if (a.name.starts_with("xmlns:")) declare()->DeclarePrefix(a.name.substr(6), TrimSpace(a.value));
  if (l.a.prefix) declare()->DeclarePrefixes(l.a.prefix->value);
  if (declared) l.mappings = std::move(declared);
  l.language = parent.language;
  const html::Attribute* lang = tree_.Attr(*l.e, "xml:lang");
  if (!lang) lang = tree_.Attr(*l.e, "lang");
  if (lang) l.language = TrimSpace(lang->value);
}

// The new subject, the current object resource and the typed resource.
void Processor::Subjects(Local& l, const Context& parent) {
  const Attributes& a = l.a;
  const bool root = l.e == root_;
  const GumboTag tag = l.e->Tag();
  const bool head_or_body = tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY;
  const Node document{Term::Iri(base_), TagRange(*l.e)};
  std::optional<Node> about = Resource(l, a.about, true);
  auto first_of =
      [&](std::initializer_list<std::pair<const html::Attribute*, bool>> attributes) -> std::optional<Node> {
    for (auto [attribute, curies] : attributes)
      if (std::optional<Node> n = Resource(l, attribute, curies)) return n;
    return std::nullopt;
  };
  if (!a.rel && !a.rev) {
    if (a.property && !a.content && !a.datatype) {
      if (about) l.new_subject = *about;
      else if (root) l.new_subject = document;
      else l.new_subject = parent.parent_object;
      if (a.type_of) {
        if (about) l.typed_resource = *about;
        else if (root) l.typed_resource = document;
        else if (std::optional<Node> r = first_of({{a.resource, true}, {a.href, false}, {a.src, false}}))
          l.typed_resource = *r;
        else if (head_or_body) l.typed_resource = parent.parent_object;
        else l.typed_resource = NewBlank(TagRange(*l.e));
        l.current_object = l.typed_resource;
      }
      return;
    }
    if (std::optional<Node> r = first_of({{a.about, true}, {a.resource, true}, {a.href, false}, {a.src, false}}))
      l.new_subject = *r;
    else if (head_or_body) l.new_subject = parent.parent_object;
    else if (root) l.new_subject = document;
    else if (a.type_of) l.new_subject = NewBlank(TagRange(*l.e));
    else {
      l.new_subject = parent.parent_object;
      l.skip = !a.property;
    }
    if (a.type_of) l.typed_resource = l.new_subject;
    return;
  }
  if (about) l.new_subject = *about;
  else if (head_or_body) l.new_subject = parent.parent_object;
  else if (root) l.new_subject = document;
  else l.new_subject = parent.parent_object;
  if (a.type_of && about) l.typed_resource = *about;
  if (std::optional<Node> r = first_of({{a.resource, true}, {a.href, false}, {a.src, false}})) l.current_object = *r;
  else if (a.type_of && !about) l.current_object = NewBlank(TagRange(*l.e));
  if (a.type_of && !about) l.typed_resource = l.current_object;
}

// rel and rev: statements to the current object resource, or incomplete ones for the
// elements below.
void Processor::Relations(Local& l) {
  if (!l.current_object.null()) {
    for (const Node& p : l.rels) {
      if (l.a.inlist) l.lists->List(p).push_back(l.current_object);
      else Emit(l.new_subject, p, l.current_object);
    }
    for (const Node& p : l.revs) Emit(l.current_object, p, l.new_subject);
    return;
  }
  if (l.rels.empty() && l.revs.empty()) return;
  l.current_object = NewBlank(TagRange(*l.e));
  for (const Node& p : l.rels) {
    if (l.a.inlist) {
      l.lists->List(p);
      l.incomplete.push_back({p, Incomplete::Direction::kList, l.lists});
    } else {
      l.incomplete.push_back({p, Incomplete::Direction::kForward, nullptr});
    }
  }
  for (const Node& p : l.revs) l.incomplete.push_back({p, Incomplete::Direction::kReverse, nullptr});
}

void Processor::Properties(Local& l) {
  if (l.properties.empty()) return;
  Node value = PropertyValue(l);
  for (const Node& p : l.properties) {
    if (l.a.inlist) l.lists->List(p).push_back(value);
    else Emit(l.new_subject, p, value);
  }
}

Node Processor::PropertyValue(Local& l) {
  const Attributes& a = l.a;
  const bool time = l.e->Tag() == GUMBO_TAG_TIME;
  auto text = [&] {
    if (a.content) return std::pair{std::string(a.content->value), ValueRange(*a.content)};
    if (time && a.datetime) return std::pair{std::string(a.datetime->value), ValueRange(*a.datetime)};
    return std::pair{TextContent(tree_, *l.e), ContentRange(*l.e)};
  };
  if (a.datatype) {
    std::string_view written = TrimSpace(a.datatype->value);
    std::optional<RdfaName> type;
    RdfaMiss miss;
    if (!written.empty()) {
      type = l.mappings->ResolveTerm(written, l.vocab, true, &miss);
      if (miss != RdfaMiss::kNone) Miss(written, miss, type.has_value(), ValueRange(*a.datatype));
    }
    if (type && (type->value == kXmlLiteral || type->value == kHtmlLiteral))
      return Literal(l, InnerMarkup(tree_, *l.e), type->value, ContentRange(*l.e));
    auto [value, where] = text();
    return Literal(l, std::move(value), type ? std::string_view(type->value) : std::string_view(), where);
  }
  if (a.content) return Literal(l, std::string(a.content->value), {}, ValueRange(*a.content));
  if (time) {
    auto [value, where] = text();
    std::string type = TimeDatatype(value);
    return Literal(l, std::move(value), type, where);
  }
  if (!a.rel && !a.rev)
    if (std::optional<Node> r = [&]() -> std::optional<Node> {
          if (auto n = Resource(l, a.resource, true)) return n;
          if (auto n = Resource(l, a.href, false)) return n;
          return Resource(l, a.src, false);
        }())
      return *r;
  if (a.type_of && !a.about) return l.typed_resource;
  auto [value, where] = text();
  return Literal(l, std::move(value), {}, where);
}

Node Processor::Literal(const Local& l, std::string value, std::string_view datatype, SourceRange where) const {
  if (!datatype.empty()) return {Term::Literal(std::move(value), std::string(datatype)), where};
  return {Term::Literal(std::move(value), std::string(rdf::kXsdString), l.language), where};
}

// The statements that waited for this element's subject.
void Processor::Complete(const Local& l, const Context& parent) {
  if (!parent.incomplete) return;
  for (const Incomplete& i : *parent.incomplete) {
    switch (i.direction) {
      case Incomplete::Direction::kForward:
        Emit(parent.parent_subject, i.predicate, l.new_subject);
        break;
      case Incomplete::Direction::kReverse:
        Emit(l.new_subject, i.predicate, parent.parent_subject);
        break;
      case Incomplete::Direction::kList:
        i.lists->List(i.predicate).push_back(l.new_subject);
        break;
    }
  }
}

void Processor::WriteLists(const Node& subject, const ListMapping& mapping) {
  const Term first = Term::Iri(std::string(rdf::kRdfFirst)), rest = Term::Iri(std::string(rdf::kRdfRest));
  const Term nil = Term::Iri(std::string(rdf::kRdfNil));
  for (const auto& [predicate, items] : mapping.lists) {
    if (items.empty()) {
      Emit(subject, predicate, {nil, predicate.range});
      continue;
    }
    Node cell = NewBlank(items.front().range);
    Emit(subject, predicate, cell);
    for (size_t i = 0; i < items.size(); ++i) {
      Emit(cell, {first, items[i].range}, items[i]);
      Node next = i + 1 < items.size() ? NewBlank(items[i + 1].range) : Node{nil, items[i].range};
      Emit(cell, {rest, items[i].range}, next);
      cell = std::move(next);
    }
  }
}

// The IRIs of a typeof, property, rel or rev value, each with where the page writes it.
std::vector<Node> Processor::Names(const Local& l, const html::Attribute* a, bool predicate, bool drop_terms) {
  std::vector<Node> out;
  if (!a) return out;
  const SourceRange whole = ValueRange(*a);
  // Word by word when the value is written as it reads (no character references).
  const bool exact = whole.end - whole.begin == a->value.size();
  for (std::string_view word : Tokens(a->value)) {
    SourceRange where = whole;
    if (exact) {
      const size_t at = whole.begin + (word.data() - a->value.data());
      where = SourceRange::Of(at, at + word.size());
    }
    if (drop_terms && word.find(':') == std::string_view::npos) continue;
    RdfaMiss miss;
    std::optional<RdfaName> name = l.mappings->ResolveTerm(word, l.vocab, predicate, &miss);
    if (miss != RdfaMiss::kNone) Miss(word, miss, name.has_value(), where);
    if (!name) continue;
    if (name->kind == RdfaName::Kind::kBlank) {
      auto [it, added] = page_blanks_.try_emplace(name->value);
      if (added) it->second = blanks_.Next();
      out.push_back({Term::Blank(it->second), where});
    } else {
      out.push_back({Term::Iri(std::move(name->value)), where});
    }
  }
  return out;
}

// The resource of about or resource (`curies`: CURIEs and safe CURIEs allowed), href or src.
std::optional<Node> Processor::Resource(const Local& l, const html::Attribute* a, bool curies) {
  if (!a) return std::nullopt;
  const SourceRange where = ValueRange(*a);
  std::string_view value = TrimSpace(a->value);
  if (!curies) return Node{Term::Iri(rdf::ResolveIri(base_, value)), where};
  RdfaMiss miss;
  std::optional<RdfaName> name = l.mappings->ResolveResource(value, base_, &miss);
  if (!name) {
    Finding("rdfa/unknown-curie",
            "\"" + std::string(value) + "\" is a safe CURIE with no declared prefix, so the attribute is ignored.",
            where);
    return std::nullopt;
  }
  if (name->kind == RdfaName::Kind::kIri) return Node{Term::Iri(std::move(name->value)), where};
  auto [it, added] = page_blanks_.try_emplace(name->value);
  if (added) it->second = blanks_.Next();
  return Node{Term::Blank(it->second), where};
}

// The finding of a typeof, property, rel, rev or datatype word that names nothing (or an
// IRI that was most likely meant as a CURIE).
void Processor::Miss(std::string_view word, RdfaMiss miss, bool read_as_iri, SourceRange where) {
  const std::string quoted = "\"" + std::string(word) + "\"";
  switch (miss) {
    case RdfaMiss::kUnknownTerm:
      return Finding("rdfa/unknown-term",
                     quoted + " is no term of the RDFa initial context and no vocab is in force, so it is ignored.",
                     where);
    case RdfaMiss::kUnknownPrefix:
      return Finding("rdfa/unknown-prefix",
                     quoted + " uses the prefix \"" + std::string(word.substr(0, word.find(':'))) +
                         "\", which is not declared" +
                         (read_as_iri ? ", so it is read as that IRI." : ", so it is ignored."),
                     where);
    case RdfaMiss::kNotAllowed:
      return Finding("rdfa/blank-predicate", quoted + " is a blank node, which cannot name a property, so it is ignored.",
                     where);
    default:
      return Finding("rdfa/not-an-iri", quoted + " is neither a term, a CURIE nor an absolute IRI, so it is ignored.",
                     where);
  }
}

void Processor::Finding(std::string_view kind, std::string description, SourceRange where) {
  // An attribute may be read more than once (about names the subject and the typed resource).
  if (!findings_ || !reported_.emplace(std::string(kind), where.begin).second) return;
  rdf::Diagnostic d;
  d.kind = std::string(kind);
  d.severity = rdf::Severity::kWarning;
  d.description = std::move(description);
  d.range = where;
  findings_->push_back(std::move(d));
}

// Property copying: a resource with rdfa:copy of an rdfa:Pattern gets the pattern's
// statements; the patterns and the copy statements go.
void Processor::CopyProperties() {
  const std::string copy = std::string(kRdfaNs) + "copy", pattern = std::string(kRdfaNs) + "Pattern";
  auto is_copy = [&](const Statement& s) { return s.p.value == copy && !s.o.IsLiteral(); };
  if (std::none_of(statements_.begin(), statements_.end(), is_copy)) return;
  auto key = [](const Term& t) { return (t.IsBlank() ? "_:" : "") + t.value; };
  // Patterns that some resource copies; one that none copies stays as it is.
  std::unordered_set<std::string> typed, patterns;
  for (const Statement& s : statements_)
    if (s.p.value == rdf::kRdfType && s.o.IsIri() && s.o.value == pattern) typed.insert(key(s.s));
  for (const Statement& s : statements_)
    if (is_copy(s) && typed.contains(key(s.o))) patterns.insert(key(s.o));
  std::unordered_map<std::string, std::vector<size_t>> by_subject;
  for (size_t i = 0; i < statements_.size(); ++i)
    if (patterns.contains(key(statements_[i].s))) by_subject[key(statements_[i].s)].push_back(i);
  std::vector<Statement> out;
  for (const Statement& s : statements_) {
    if (patterns.contains(key(s.s))) continue;
    if (!is_copy(s) || !patterns.contains(key(s.o))) {
      out.push_back(s);
      continue;
    }
    for (size_t i : by_subject[key(s.o)]) {
      const Statement& from = statements_[i];
      if (from.p.value == rdf::kRdfType && from.o.value == pattern) continue;
      if (from.p.value == copy) continue;  // nested patterns are not followed
      out.push_back({s.s, from.p, from.o, {{}, s.where.s, from.where.p, from.where.o}});
    }
  }
  statements_ = std::move(out);
}

void Processor::Flush(rdf::QuadSink& out) {
  const Term graph = Term::DefaultGraph();
  for (const Statement& s : statements_) out.AddTerms(s.s, s.p, s.o, graph, s.where);
}

// Whether a property, rel or rev value of the page may name rdfa:copy. Every IRI such a
// word names ends with what follows its first ":" (a CURIE's reference, the rest of an
// IRI), or with the whole word (a term, after the vocabulary), so a page none of whose
// words ends rdfa:copy so (in any case) copies nothing.
bool MayCopy(const html::Tree& tree, const html::Node& root) {
  const std::string copy = std::string(kRdfaNs) + "copy";
  auto may_name_copy = [&](std::string_view word) {
    if (size_t colon = word.find(':'); colon != std::string_view::npos) word.remove_prefix(colon + 1);
    while (word.ends_with(']')) word.remove_suffix(1);
    return word.empty() ||
           (word.size() <= copy.size() && EqualFold(std::string_view(copy).substr(copy.size() - word.size()), word));
  };
  rdf::StopCheck stop;
  for (const html::Node* n = &root; n && !stop(); n = Following(tree, *n, root)) {
    if (!n->IsElement()) continue;
    for (std::string_view name : {"property", "rel", "rev"})
      if (const html::Attribute* a = tree.Attr(*n, name))
        for (std::string_view word : Tokens(a->value))
          if (may_name_copy(word)) return true;
  }
  return false;
}

}  // namespace

void ReadRdfa(const html::Tree& tree, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out,
              rdf::Diagnostics* findings) {
  const html::Node* root = DocumentElement(tree);
  if (!root) return;
  // Only copying needs the page's statements together; without it they are handed on as
  // they come, in the same order.
  const bool copying = MayCopy(tree, *root);
  Processor p(tree, *root, base, blanks, findings, copying ? nullptr : &out);
  p.Run();
  if (copying) p.Flush(out);
}

}  // namespace kelvane::htmldata
