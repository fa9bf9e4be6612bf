#include "htmldata/microdata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "htmldata/dom.h"

namespace kelvane::htmldata {

namespace {

bool IsTag(const GumboNode* n, std::initializer_list<GumboTag> tags) {
  return std::find(tags.begin(), tags.end(), n->v.element.tag) != tags.end();
}

class MicrodataReader {
 public:
  MicrodataReader(std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out)
      : base_(base), blanks_(blanks), out_(out) {}

  void Run(const GumboNode* root) {
    std::vector<const GumboNode*> items;
    // One walk: ids for itemref, and the top-level items in document order.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
      const GumboNode* n = stack.back();
      stack.pop_back();
      if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
      if (const GumboAttribute* id = Attr(n, "id")) ids_.try_emplace(id->value, n);
      if (Attr(n, "itemscope") && !Attr(n, "itemprop")) items.push_back(n);
      const GumboVector& kids = n->v.element.children;
      for (unsigned i = kids.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    }
    for (const GumboNode* item : items) Item(item);
  }

 private:
  // The item's subject; its statements are written the first time it is met.
  rdf::Term Item(const GumboNode* item) {
    if (auto it = subjects_.find(item); it != subjects_.end()) return it->second;
    std::string_view itemid = AttrValue(item, "itemid");
    rdf::Term subject = Attr(item, "itemid") && !itemid.empty() ? rdf::Term::Iri(Resolve(base_, itemid))
                                                                : rdf::Term::Blank(blanks_.Next());
    subjects_.emplace(item, subject);
    const rdf::SourceRange subject_range = TagRange(item);

    std::string vocab;
    if (const GumboAttribute* types = Attr(item, "itemtype")) {
      for (std::string_view t : Tokens(types->value)) {
        if (t.find(':') == std::string_view::npos) continue;  // only absolute URLs name types
        if (vocab.empty()) {
          size_t cut = t.find('#');
          if (cut == std::string_view::npos) cut = t.rfind('/');
          vocab = std::string(t.substr(0, cut + 1));
        }
        rdf::SourceRange r = ValueRange(types);
        Emit(out_, subject, type_, rdf::Term::Iri(std::string(t)), subject_range, r, r);
      }
    }

    for (const GumboNode* prop : Properties(item)) {
      const GumboAttribute* names = Attr(prop, "itemprop");
      rdf::Term value;
      rdf::SourceRange value_range;
      if (!Value(prop, value, value_range)) continue;
      for (std::string_view name : Tokens(names->value)) {
        std::string predicate;
        if (name.find(':') != std::string_view::npos) predicate = std::string(name);
        else if (!vocab.empty()) predicate = vocab + std::string(name);
        else continue;  // a name with no vocabulary to place it in
        Emit(out_, subject, rdf::Term::Iri(std::move(predicate)), value, subject_range, ValueRange(names), value_range);
      }
    }
    return subject;
  }

  // The elements that give the item's properties: its descendants and the elements its
  // itemref names, not looking inside nested items, in document order.
  std::vector<const GumboNode*> Properties(const GumboNode* item) {
    std::vector<const GumboNode*> roots, found;
    std::unordered_set<const GumboNode*> seen{item};
    auto children = [&](const GumboNode* n) {
      const GumboVector& kids = n->v.element.children;
      for (unsigned i = kids.length; i > 0; --i) roots.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    };
    if (const GumboAttribute* refs = Attr(item, "itemref"))
      for (std::string_view id : Tokens(refs->value))
        if (auto it = ids_.find(std::string(id)); it != ids_.end()) roots.push_back(it->second);
    children(item);
    while (!roots.empty()) {
      const GumboNode* n = roots.back();
      roots.pop_back();
      if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
      if (!seen.insert(n).second) continue;
      if (Attr(n, "itemprop")) found.push_back(n);
      if (!Attr(n, "itemscope")) children(n);
    }
    std::sort(found.begin(), found.end(), [](const GumboNode* a, const GumboNode* b) {
      return a->v.element.start_pos.offset < b->v.element.start_pos.offset;
    });
    return found;
  }

  // The property value of an element by its kind; false for an item already being read
  // higher up (an itemref loop), which gives no value.
  bool Value(const GumboNode* e, rdf::Term& value, rdf::SourceRange& range) {
    auto from_attr = [&](const char* name, bool url) {
      const GumboAttribute* a = Attr(e, name);
      std::string_view v = a ? std::string_view(a->value) : std::string_view();
      value = url && !v.empty() ? rdf::Term::Iri(Resolve(base_, v)) : Text(std::string(v), url ? "" : Language(e));
      range = a ? ValueRange(a) : TagRange(e);
    };
    // A <time> value of a date, time or duration form gets its datatype.
    auto typed_time = [&] {
      if (std::string type = TimeDatatype(value.value); !type.empty())
        value = rdf::Term::Literal(std::move(value.value), std::move(type));
    };
    if (Attr(e, "itemscope")) {
      // Items nested deeper than any real page nests them are cut, so the reader's
      // recursion stays bounded.
      constexpr size_t kMaxDepth = 200;
      if (active_.contains(e) || active_.size() >= kMaxDepth) return false;
      active_.insert(e);
      value = Item(e);
      active_.erase(e);
      range = TagRange(e);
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
      from_attr("value", false);
    } else if (IsTag(e, {GUMBO_TAG_TIME}) && Attr(e, "datetime")) {
      from_attr("datetime", false);
      typed_time();
    } else {
      value = Text(TextContent(e), Language(e));
      if (IsTag(e, {GUMBO_TAG_TIME})) typed_time();
      range = ContentRange(e);
    }
    return true;
  }

  std::string_view base_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::QuadSink& out_;
  const rdf::Term type_ = rdf::Term::Iri(std::string(rdf::kRdfType));
  std::unordered_map<std::string, const GumboNode*> ids_;
  std::unordered_map<const GumboNode*, rdf::Term> subjects_;
  std::unordered_set<const GumboNode*> active_;
};

}  // namespace

void ExtractMicrodata(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out) {
  MicrodataReader(base, blanks, out).Run(root);
}

}  // namespace kelvane::htmldata
