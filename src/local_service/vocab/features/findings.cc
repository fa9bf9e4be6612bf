/*
 * Turns the outcomes of the feature checks into diagnostics a person can read. The checking code
 * calls one public method of Say per finding; the method composes the sentence and passes it to
 * Add, which fills in the service, feature, path and guide and hands the diagnostic to the finding
 * list. The eligibility line sums up several features at once and therefore builds its diagnostic
 * by itself. Say holds references to the walker, the service and the list, so all three must
 * outlive it.
 */
#include "vocab/features/findings.h"

#include <fmt/format.h>

#include "vocab/features/check_features.h"

namespace kelvane::vocab::features {

namespace {

// Looks for capital vowels only, which suits type names: "Offer" gets "an", "Movie" gets "a". The
// empty check must come first, since front() on an empty view is undefined.
std::string_view Article(std::string_view word) {
  return !word.empty() && std::string_view("AEIOU").find(word.front()) != std::string_view::npos ? "an" : "a";
}

// "a Recipe or Movie" for "Recipe|Movie".
std::string Typed(std::string_view types) {
  std::string names(types);
  // The replacement holds no '|', so every round removes one and the loop ends. The article is
  // then chosen by the first name alone.
  for (size_t at; (at = names.find('|')) != std::string::npos;) names.replace(at, 1, " or ");
  return fmt::format("{} {}", Article(names), names);
}

// Either part may be empty: the dot is added only between two parts that both have text, so a
// condition on the node itself gives just the scope.
std::string Joined(const Path& scope, std::string_view rest) {
  std::string out = JoinPath(scope);
  if (!rest.empty()) {
    if (!out.empty()) out += '.';
    out += rest;
  }
  return out;
}

// The condition of a rule, as words: " when `offers` is an Offer".
std::string When(std::string_view when, const Path& scope) {
  if (when.empty()) return {};
  // Has to come before the '!' is stripped, or the condition would read as a property called
  // `last` that is not given.
  if (when == "!last") return " on every item but the last";
  const bool negate = when.starts_with('!');
  if (negate) when.remove_prefix(1);
  const std::string_view is = negate ? "is not" : "is";
  // With scope `offers`, "@Offer" becomes " when `offers` is an Offer"; with an empty scope there
  // is no path to name, and it becomes " for an Offer".
  if (size_t at = when.find('@'); at != std::string_view::npos) {
    std::string path = Joined(scope, when.substr(0, at));
    if (path.empty()) return fmt::format(" for {}", Typed(when.substr(at + 1)));
    return fmt::format(" when `{}` {} {}", path, is, Typed(when.substr(at + 1)));
  }
  if (size_t eq = when.find('='); eq != std::string_view::npos) {
    std::string values(when.substr(eq + 1));
    for (size_t at; (at = values.find('|')) != std::string::npos;) values.replace(at, 1, " or ");
    return fmt::format(" when `{}` {} {}", Joined(scope, when.substr(0, eq)), is, values);
  }
  // What is left is a bare property: with scope `offers`, "!price" reads " when `offers.price` is
  // not given".
  return fmt::format(" when `{}` {} given", Joined(scope, when), negate ? "is not" : "is");
}

}  // namespace

std::string ShowPath(std::string_view text) {
  std::string out = "`";
  // A '|' closes one pair of backticks and opens the next, so the outer pair added before and
  // after the loop always balances.
  for (char c : text) out += c == '|' ? std::string("` or `") : std::string(1, c);
  return out + "`";
}

std::string Say::Named(const Feature& f) const {
  // The note of an active feature, such as "desktop only", stays out of the messages. Retired
  // features use the note as a date and word it themselves.
  if ((f.status == Status::kLimited || f.status == Status::kBeta) && !f.note.empty())
    return fmt::format("{} ({})", f.name, f.note);
  return std::string(f.name);
}

void Say::Add(std::string_view kind, rdf::Severity severity, const Feature& f, std::string_view path,
              rdf::SourceRange where, std::string description) {
  rdf::Diagnostic d;
  d.kind = kind;
  d.severity = severity;
  d.description = std::move(description);
  d.range = where;
  d.metadata["service"] = std::string(service_.name);
  d.metadata["feature"] = std::string(f.name);
  // A finding about the whole item passes an empty path and gets no "path" key, rather than an
  // empty one.
  if (!path.empty()) d.metadata["path"] = std::string(path);
  d.metadata["guide"] = std::string(f.guide);
  d.links.emplace_back(fmt::format("{}: {}", service_.label, f.name), std::string(f.guide));
  out_.Add(std::move(d));
}

// The sentence names the first alternative and puts the others in brackets: paths a, b and c give
// "`a` is required (or give `b` or `c`)". The entry must therefore have at least one full path.
void Say::Missing(const Feature& f, const Rule& rule, const Entry& entry, const Found& at, bool text) {
  std::string alternatives;
  for (size_t i = 1; i < entry.full.size(); ++i)
    alternatives += fmt::format("{}`{}`", i == 1 ? " (or give " : " or ", entry.full[i]);
  if (!alternatives.empty()) alternatives += ")";
  std::string lacks;
  // Text has no properties to lack, so the message says that an item was expected, and the finding
  // is placed on the text itself, the object of the statement, instead of on a node.
  if (text) lacks = fmt::format("`{}` here is text, not an item", JoinPath(entry.scope));
  else if (entry.suffixes.size() == 1)
    lacks = fmt::format("this {} has no `{}`", walker_.TypeName(*at.node), JoinPath(entry.suffixes.front()));
  else lacks = fmt::format("this {} has none of them", walker_.TypeName(*at.node));
  const rdf::SourceRange where =
      text ? walker_.nodes().FirstPlace(at.statement).o : walker_.nodes().PlaceOf(*at.node);
  Add(kRequiredPropertyMissing, rdf::Severity::kError, f, entry.text, where,
      fmt::format("{}: `{}` is required{}{}, and {}.", Named(f), entry.full.front(), When(rule.when, entry.scope),
                  alternatives, lacks));
}

// Unlike a missing path, which is always an error, too few values are an error only when the rule
// blocks the feature.
void Say::TooFew(const Feature& f, const Rule& rule, const Entry& entry, const Node& node, size_t found) {
  Add(kRequiredPropertyMissing, rule.blocks ? rdf::Severity::kError : rdf::Severity::kWarning, f, entry.text,
      walker_.nodes().PlaceOf(node),
      fmt::format("{}: `{}` needs at least {} values{}, and this {} has {}.", Named(f), entry.full.front(), rule.min,
                  When(rule.when, entry.scope), walker_.TypeName(node), found));
}

void Say::Invalid(const Feature& f, const Rule& rule, std::string_view path, std::string_view found,
                  const std::string& expected, StatementIndex statement) {
  // Points at the object of the statement, so that the wrong value is marked and not the item
  // around it.
  rdf::SourceRange where = walker_.nodes().FirstPlace(statement).o;
  Add(kInvalidValue, rule.blocks ? rdf::Severity::kError : rdf::Severity::kWarning, f, path, where,
      fmt::format("{}: `{}` is {}; expected {}.", Named(f), path, found, expected));
}

// `values` decides both the kind of the finding and its wording, so that the summary is filed
// under the same kind as the single findings it stands for.
void Say::More(const Feature& f, std::string_view path, size_t more, bool values, const Node& item) {
  Add(values ? kInvalidValue : kRequiredPropertyMissing, rdf::Severity::kError, f, path, walker_.nodes().PlaceOf(item),
      fmt::format("{}: {} more {} of this {} {} {} as well; only the first ones are reported one by one.", Named(f),
                  more, more == 1 ? "item" : "items", walker_.TypeName(item), values ? "have a wrong value at" : "lack",
                  ShowPath(path)));
}

void Say::Recommended(const Feature& f, const Node& item, const std::vector<std::string>& paths) {
  // Two forms of one list: `listed` has backticks and "or" for the sentence, `plain` keeps the
  // paths as written for the metadata. A path with alternatives counts as one property.
  std::string listed, plain;
  for (const std::string& p : paths) {
    if (!listed.empty()) {
      listed += ", ";
      plain += ", ";
    }
    listed += ShowPath(p);
    plain += p;
  }
  Add(kRecommendedPropertiesMissing, rdf::Severity::kWarning, f, plain, walker_.nodes().PlaceOf(item),
      fmt::format("{}: this {} lacks {} recommended {}: {}. They never block the rich result; each one given can "
                  "improve it.",
                  Named(f), walker_.TypeName(item), paths.size(), paths.size() == 1 ? "property" : "properties",
                  listed));
}

// Uses the bare name and puts the note after "since", so the note of a retired feature has to read
// as a date there.
void Say::Retired(const Feature& f, const Node& item) {
  Add(kFeatureRetired, rdf::Severity::kInfo, f, {}, walker_.nodes().PlaceOf(item),
      fmt::format("{}: {} no longer shows this rich result, since {}. The markup stays valid schema.org and "
                  "needs no change for it; nothing is required of it for {} any more.",
                  f.name, service_.label, f.note, service_.label));
}

void Say::EligibilityLine(const Node& item,
                          const std::vector<std::pair<std::string_view, std::vector<std::string>>>& features) {
  std::string eligible, blocked, names;
  for (const auto& [name, paths] : features) {
    // No blocking paths means eligible. With Recipe clear and Video lacking `name`, the text
    // becomes "eligible for Recipe; Video blocked by: `name`".
    if (paths.empty()) {
      eligible += eligible.empty() ? "" : ", ";
      eligible += name;
      continue;
    }
    std::string listed;
    for (const std::string& p : paths) listed += (listed.empty() ? "" : ", ") + ShowPath(p);
    blocked += fmt::format("{}{} blocked by: {}", blocked.empty() ? "" : "; ", name, listed);
    names += (names.empty() ? "" : ", ") + std::string(name);
  }
  std::string says = eligible.empty() ? "not eligible" : "eligible for " + eligible;
  if (!blocked.empty()) says += "; " + blocked;
  rdf::Diagnostic d;
  d.kind = kEligibility;
  d.severity = rdf::Severity::kInfo;
  d.description = fmt::format("{} rich results for this {}: {}.", service_.label, walker_.TypeName(item), says);
  d.range = walker_.nodes().PlaceOf(item);
  d.metadata["service"] = std::string(service_.name);
  if (!eligible.empty()) d.metadata["eligible"] = eligible;
  if (!names.empty()) d.metadata["blocked"] = names;
  out_.Add(std::move(d));
}

}  // namespace kelvane::vocab::features
