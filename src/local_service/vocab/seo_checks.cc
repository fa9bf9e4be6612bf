#include "vocab/seo_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings.h"

namespace kelvane::vocab {

namespace {

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(' ', pos);
    if (end == std::string_view::npos) end = s.size();
    if (end > pos) out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::vector<std::string_view> Alternatives(std::string_view word) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  for (size_t bar; (bar = word.find('|', pos)) != std::string_view::npos; pos = bar + 1)
    out.push_back(word.substr(pos, bar - pos));
  out.push_back(word.substr(pos));
  return out;
}

// The local names of the vocabulary properties a node states with a value that is not
// empty text, sorted, into `out`.
void PresentProperties(const rdf::Dataset& dataset, const Node& node, std::vector<std::string_view>& out) {
  out.clear();
  for (StatementIndex i : node.statements) {
    const rdf::QuadIds q = dataset.ids(i);
    std::string_view name = SchemaOrgName(dataset.term(q.p).value);
    if (name.empty()) continue;
    const rdf::TermView value = dataset.term(q.o);
    if (value.IsLiteral() && value.value.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
}

// A rule with its words split once: each word is one or more alternatives.
struct ParsedRule {
  const SeoRule* rule;
  TypeId type;
  std::vector<std::vector<std::string_view>> required, recommended;
};

std::vector<std::vector<std::string_view>> SplitWords(std::string_view words) {
  std::vector<std::vector<std::string_view>> out;
  for (std::string_view w : Words(words)) out.push_back(Alternatives(w));
  return out;
}

// "an Event", "a Product".
std::string_view Article(std::string_view word) {
  return !word.empty() && std::string_view("AEIOU").find(word.front()) != std::string_view::npos ? "an" : "a";
}

std::string Listed(const std::vector<std::string_view>& alternatives) {
  std::string out;
  for (size_t i = 0; i < alternatives.size(); ++i) {
    if (i > 0) out += i + 1 == alternatives.size() ? " or " : ", ";
    out += Quote(alternatives[i]);
  }
  return out;
}

// The message of a property the rule asks for that the item lacks: a service's message,
// about the item as a whole.
rdf::Diagnostic MissingProperty(const SeoService& service, const SeoRule& rule,
                                const std::vector<std::string_view>& alternatives, bool required) {
  rdf::Diagnostic d;
  d.kind = required ? kRequiredPropertyMissing : kRecommendedPropertyMissing;
  d.severity = required ? rdf::Severity::kError : rdf::Severity::kWarning;
  d.description = fmt::format("{} {} {} by {} for {} {} rich result.",
                              alternatives.size() > 1 ? "One of" : "The property", Listed(alternatives),
                              required ? "is required" : "is recommended", service.label, Article(rule.type),
                              rule.type);
  d.metadata["service"] = std::string(service.name);
  d.metadata["type"] = TermUrl(rule.type);
  d.metadata["term"] = TermUrl(alternatives.front());
  if (!rule.guide.empty()) d.links.emplace_back(fmt::format("{} rich result", rule.type), std::string(rule.guide));
  d.links.emplace_back(fmt::format("schema.org: {}", alternatives.front()), TermUrl(alternatives.front()));
  return d;
}

}  // namespace

const SeoService* FindSeoService(std::string_view name) {
  if (name.starts_with("service/")) name.remove_prefix(8);
  for (const SeoService* s : {&GoogleSeoHints(), &YandexSeoHints()}) {
    std::string_view full = s->name.substr(8);                      // "google-seo-hints"
    std::string_view bare = full.substr(0, full.find('-'));         // "google"
    if (name == full || name == bare) return s;
  }
  return nullptr;
}

void CheckSeo(const Nodes& nodes, const NodeTypes& node_types, const Vocabulary& v, const SeoService& service,
              rdf::Diagnostics& out) {
  // Rules resolved and split once; a type missing from the vocabulary applies to nothing.
  std::vector<ParsedRule> rules;
  for (const SeoRule& r : service.rules)
    if (const Type* t = v.FindType(r.type))
      rules.push_back({&r, v.IdOf(*t), SplitWords(r.required), SplitWords(r.recommended)});

  std::vector<std::string_view> present;
  std::vector<const std::vector<std::string_view>*> reported;
  for (size_t n = 0; n < nodes.size(); ++n) {
    const std::vector<TypeId>& types = node_types.Of(n);
    if (types.empty()) continue;
    const Node& node = nodes[n];
    bool listed = false;  // `present` is filled for the first rule that applies
    reported.clear();
    for (const ParsedRule& pr : rules) {
      if (!std::any_of(types.begin(), types.end(), [&](TypeId t) { return v.IsA(t, pr.type); })) continue;
      if (!listed) {
        PresentProperties(nodes.dataset(), node, present);
        listed = true;
      }
      for (bool required : {true, false}) {
        for (const std::vector<std::string_view>& alts : required ? pr.required : pr.recommended) {
          if (std::any_of(alts.begin(), alts.end(),
                          [&](std::string_view a) { return std::binary_search(present.begin(), present.end(), a); }))
            continue;
          // A type and its supertype may ask for the same property: say it once.
          if (std::any_of(reported.begin(), reported.end(), [&](const auto* r) { return *r == alts; })) continue;
          reported.push_back(&alts);
          out.push_back(MissingProperty(service, *pr.rule, alts, required));
          out.back().range = nodes.PlaceOf(node);
        }
      }
    }
  }
}

}  // namespace kelvane::vocab
