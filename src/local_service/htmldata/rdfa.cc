#include "htmldata/rdfa.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "htmldata/dom.h"

namespace kelvane::htmldata {

namespace {

// What an element hands down to its children.
struct Context {
  std::string vocab;
  std::map<std::string, std::string, std::less<>> prefixes;
  rdf::Term subject;
  rdf::SourceRange subject_range;
};

class RdfaReader {
 public:
  RdfaReader(std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out)
      : base_(base), blanks_(blanks), out_(out) {}

  void Run(const GumboNode* root) {
    Context top;
    // The prefixes every RDFa document knows without declaring them.
    top.prefixes = {{"schema", "http://schema.org/"},
                    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
                    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
                    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
                    {"og", "http://ogp.me/ns#"},
                    {"dc", "http://purl.org/dc/terms/"},
                    {"foaf", "http://xmlns.com/foaf/0.1/"}};
    top.subject = rdf::Term::Iri(std::string(base_));
    top.subject_range = rdf::SourceRange::Of(0, 0);  // the page, placed at its start
    // An explicit stack of (element, context) pairs: deep pages cannot exhaust the call stack.
    struct Frame {
      const GumboNode* node;
      std::shared_ptr<const Context> ctx;
    };
    std::vector<Frame> stack{{root, std::make_shared<const Context>(std::move(top))}};
    while (!stack.empty()) {
      Frame f = std::move(stack.back());
      stack.pop_back();
      if (f.node->type != GUMBO_NODE_ELEMENT && f.node->type != GUMBO_NODE_TEMPLATE) continue;
      std::shared_ptr<const Context> inner = Element(f.node, f.ctx);
      const GumboVector& kids = f.node->v.element.children;
      for (unsigned i = kids.length; i > 0; --i) stack.push_back({static_cast<const GumboNode*>(kids.data[i - 1]), inner});
    }
  }

 private:
  // A term of typeof or property: prefix:name, an absolute IRI, or a name in the vocabulary.
  std::string Expand(std::string_view term, const Context& ctx) const {
    size_t colon = term.find(':');
    if (colon != std::string_view::npos) {
      auto it = ctx.prefixes.find(term.substr(0, colon));
      if (it != ctx.prefixes.end()) return it->second + std::string(term.substr(colon + 1));
      return std::string(term);  // an absolute IRI
    }
    if (ctx.vocab.empty()) return {};
    return ctx.vocab + std::string(term);
  }

  std::shared_ptr<const Context> Element(const GumboNode* e, const std::shared_ptr<const Context>& parent) {
    const GumboAttribute* vocab = Attr(e, "vocab");
    const GumboAttribute* prefix = Attr(e, "prefix");
    const GumboAttribute* type_of = Attr(e, "typeof");
    const GumboAttribute* property = Attr(e, "property");
    const GumboAttribute* resource = Attr(e, "resource");
    if (!vocab && !prefix && !type_of && !property && !resource) return parent;

    auto ctx = std::make_shared<Context>(*parent);
    if (vocab) ctx->vocab = Resolve(base_, vocab->value);
    if (prefix) {
      std::vector<std::string_view> t = Tokens(prefix->value);
      for (size_t i = 0; i + 1 < t.size(); i += 2)
        if (t[i].size() > 1 && t[i].back() == ':') ctx->prefixes[std::string(t[i].substr(0, t[i].size() - 1))] = t[i + 1];
    }

    // A typeof starts a new resource: the resource attribute's IRI or a blank node.
    rdf::Term subject = ctx->subject;
    rdf::SourceRange subject_range = ctx->subject_range;
    bool new_subject = false;
    if (type_of || (resource && !property)) {
      subject = resource && *resource->value ? rdf::Term::Iri(Resolve(base_, resource->value))
                                             : rdf::Term::Blank(blanks_.Next());
      subject_range = TagRange(e);
      new_subject = true;
    }
    if (type_of)
      for (std::string_view t : Tokens(type_of->value)) {
        std::string iri = Expand(t, *ctx);
        if (!iri.empty())
          Emit(out_, subject, type_, rdf::Term::Iri(std::move(iri)), subject_range, ValueRange(type_of),
               ValueRange(type_of));
      }

    if (property) {
      rdf::Term value;
      rdf::SourceRange value_range;
      if (new_subject && type_of) {
        value = subject;  // the parent resource points at the new one
        value_range = TagRange(e);
      } else {
        Value(e, resource, value, value_range);
      }
      const rdf::Term& owner = new_subject && type_of ? parent->subject : subject;
      const rdf::SourceRange owner_range = new_subject && type_of ? parent->subject_range : subject_range;
      for (std::string_view p : Tokens(property->value)) {
        std::string iri = Expand(p, *ctx);
        if (!iri.empty())
          Emit(out_, owner, rdf::Term::Iri(std::move(iri)), value, owner_range, ValueRange(property), value_range);
      }
    }
    ctx->subject = std::move(subject);
    ctx->subject_range = subject_range;
    return ctx;
  }

  // The value of a property element without typeof: resource, href, src, content, datetime,
  // then the text.
  void Value(const GumboNode* e, const GumboAttribute* resource, rdf::Term& value, rdf::SourceRange& range) {
    for (const GumboAttribute* a : {resource, Attr(e, "href"), Attr(e, "src")})
      if (a) {
        value = rdf::Term::Iri(Resolve(base_, a->value));
        range = ValueRange(a);
        return;
      }
    const std::string_view language = Language(e);
    if (const GumboAttribute* a = Attr(e, "content")) {
      value = Text(a->value, language);
      range = ValueRange(a);
      return;
    }
    if (const GumboAttribute* a = Attr(e, "datetime")) {
      std::string type = TimeDatatype(a->value);
      value = type.empty() ? Text(a->value, language) : rdf::Term::Literal(a->value, std::move(type));
      range = ValueRange(a);
      return;
    }
    value = Text(TextContent(e), language);
    range = ContentRange(e);
  }

  std::string_view base_;
  rdf::BlankNodeIssuer& blanks_;
  rdf::QuadSink& out_;
  const rdf::Term type_ = rdf::Term::Iri(std::string(rdf::kRdfType));
};

}  // namespace

void ExtractRdfa(const GumboNode* root, std::string_view base, rdf::BlankNodeIssuer& blanks, rdf::QuadSink& out) {
  RdfaReader(base, blanks, out).Run(root);
}

}  // namespace kelvane::htmldata
