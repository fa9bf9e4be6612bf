#include "vocab/seo_checks.h"

#include <fmt/format.h>

#include <algorithm>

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
void PresentProperties(const Node& node, std::vector<std::string_view>& out) {
  out.clear();
  for (const Statement& st : node.statements) {
    std::string_view name = SchemaOrgName(st.property);
    if (name.empty()) continue;
    if (st.value.kind == ValueKind::kLiteral && st.value.text.find_first_not_of(" \t\r\n") == std::string_view::npos)
      continue;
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

void CheckSeo(const Input& input, const NodeIndex& index, const Vocabulary& v, const SeoService& service,
              std::vector<Finding>& out) {
  // Rules resolved and split once; a type missing from the vocabulary applies to nothing.
  std::vector<ParsedRule> rules;
  for (const SeoRule& r : service.rules)
    if (const Type* t = v.FindType(r.type))
      rules.push_back({&r, v.IdOf(*t), SplitWords(r.required), SplitWords(r.recommended)});

  std::vector<std::string_view> present;
  std::vector<const std::vector<std::string_view>*> reported;
  for (size_t n = 0; n < input.nodes.size(); ++n) {
    const std::vector<TypeId>& types = index.TypesOf(n);
    if (types.empty()) continue;
    const Node& node = input.nodes[n];
    bool listed = false;  // `present` is filled for the first rule that applies
    reported.clear();
    for (const ParsedRule& pr : rules) {
      if (!std::any_of(types.begin(), types.end(), [&](TypeId t) { return v.IsA(t, pr.type); })) continue;
      if (!listed) {
        PresentProperties(node, present);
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
          const SeoRule* rule = pr.rule;
          Finding& f = out.emplace_back();
          f.kind = required ? kRequiredPropertyMissing : kRecommendedPropertyMissing;
          f.severity = required ? Severity::kError : Severity::kWarning;
          f.description = fmt::format("{} {} {} by {} for {} {} rich result.",
                                      alts.size() > 1 ? "One of" : "The property", Listed(alts),
                                      required ? "is required" : "is recommended", service.label,
                                      Article(rule->type), rule->type);
          f.metadata.emplace_back("service", std::string(service.name));
          f.metadata.emplace_back("type", fmt::format("{}{}", kSchemaOrgBase, rule->type));
          f.metadata.emplace_back("term", fmt::format("{}{}", kSchemaOrgBase, alts.front()));
          if (!rule->guide.empty()) f.links.push_back({fmt::format("{} rich result", rule->type), std::string(rule->guide)});
          f.links.push_back({fmt::format("schema.org: {}", alts.front()), TermUrl(alts.front())});
          f.span = node.span;
          f.service = service.name;
          f.node = n;
          f.part = Finding::Part::kSubject;
        }
      }
    }
  }
}

std::vector<Finding> Validate(const Input& input, std::span<const std::string> services, const Vocabulary& vocabulary) {
  std::vector<Finding> out;
  NodeIndex index(input, vocabulary);
  CheckTerms(input, index, vocabulary, out);
  std::vector<const SeoService*> done;
  for (const std::string& name : services) {
    const SeoService* s = FindSeoService(name);
    if (!s) {
      Finding& f = out.emplace_back();
      f.kind = kUnknownService;
      f.severity = Severity::kWarning;
      f.description = fmt::format("Unknown service {}; the known services are {} and {}.", Quote(name),
                                  Quote(GoogleSeoHints().name), Quote(YandexSeoHints().name));
      f.metadata.emplace_back("service", name);
      f.service = name;
      continue;
    }
    if (std::find(done.begin(), done.end(), s) != done.end()) continue;  // named twice
    done.push_back(s);
    CheckSeo(input, index, vocabulary, *s, out);
  }
  return out;
}

}  // namespace kelvane::vocab
