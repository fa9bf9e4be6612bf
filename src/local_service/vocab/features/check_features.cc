/*
 * Checks the typed nodes of a document against a service's features and reports what is missing or
 * wrong. Run offers each such node to every placement; Trigger finds the root item and the path
 * prefix, Evaluate tests types and condition, and Scope leads each rule entry to the nodes that
 * CheckAt judges. Blocked paths gather in an ItemResult and pass through Record to the root's
 * eligibility line, which Run emits last, when all nodes are done. The evaluated_ and reported_
 * sets last for the whole run, so an item is evaluated once per feature however many ways lead to
 * it.
 */
#include "vocab/features/check_features.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/strings.h"
#include "vocab/features/compiled.h"
#include "vocab/features/forms.h"
#include "vocab/features/findings.h"
#include "vocab/features/items.h"
#include "vocab/features/paths.h"

namespace kelvane::vocab::features {

namespace {

// What one top-level item's eligibility line gathers: per feature name, the paths that block it.
struct Eligibility {
  // Index of the root item in Nodes, also the key of line_of_.
  uint32_t item;
  std::vector<std::pair<std::string_view, std::vector<std::string>>> features;
};

class Checker {
 public:
  Checker(const Nodes& nodes, const NodeTypes& types, const Vocabulary& v, const Service& service,
          rdf::FindingList& out)
      : walker_(nodes, types, v), items_(nodes), features_(Compile(service, v)), say_(walker_, service, out) {}

  void Run() {
    const Nodes& nodes = walker_.nodes();
    for (size_t n = 0; n < nodes.size(); ++n) {
      const Node& node = nodes[n];
      if (walker_.TypesOf(node).empty()) continue;
      for (const CompiledFeature& f : features_)
        for (const Placement& p : f.at) Trigger(f, p, node, n);
    }
    // Lines were made in the order items were first evaluated; sorting puts them in node order.
    // The positions kept in line_of_ no longer hold after this, so Record must not be called
    // again.
    std::sort(lines_.begin(), lines_.end(), [](const Eligibility& a, const Eligibility& b) { return a.item < b.item; });
    for (const Eligibility& e : lines_) say_.EligibilityLine(walker_.nodes()[e.item], e.features);
  }

 private:
  void Trigger(const CompiledFeature& f, const Placement& p, const Node& node, size_t n) {
    switch (p.kind) {
      case Placement::Kind::kTop:
        if (items_.top(n)) Evaluate(f, node, static_cast<uint32_t>(n), {});
        return;
      case Placement::Kind::kMain:
        if (items_.main_of(n) != Items::kNone) Evaluate(f, node, items_.main_of(n), "mainEntity");
        return;
      case Placement::Kind::kAny:
        // The "…" marks a nested item whose path from the root is not known; Record leaves it out
        // of the paths it writes.
        Evaluate(f, node, items_.root(n), items_.top(n) ? std::string_view() : std::string_view("…"));
        return;
      case Placement::Kind::kUnder:
        // The parent of an "under" placement may be a top-level item or the main entity of one; a
        // node nested elsewhere does not count.
        if (!items_.top(n) && items_.main_of(n) == Items::kNone) return;
        if (!walker_.Matches(node, p.parent)) return;
        for (const Path& path : p.paths) Under(f, node, path, 0, items_.root(n), p.text);
        return;
    }
  }

  // The nodes at `path` below a top-level item, each checked as the feature's item.
  void Under(const CompiledFeature& f, const Node& at, const Path& path, size_t step, uint32_t root,
             std::string_view prefix) {
    // One step is taken per call: for "itemListElement.item" step 0 goes to each list element and
    // step 1 evaluates the nodes under its item. Values that are not nodes are passed over. The
    // path must have at least one step.
    walker_.ForEach(at, path[step], [&](const Found& v) {
      if (!v.node) return true;
      if (step + 1 < path.size()) Under(f, *v.node, path, step + 1, root, prefix);
      else Evaluate(f, *v.node, root, prefix);
      return true;
    });
  }

  void Evaluate(const CompiledFeature& f, const Node& item, uint32_t root, std::string_view prefix) {
    if (!walker_.Matches(item, f.types)) return;
    if (f.when.op != Condition::Op::kNone && !walker_.Holds(f.when, Found{&item, item.first, false})) return;
    const size_t n = walker_.nodes().IndexOf(item);
    // Marked only after the types and the condition have matched. An item reached again, through
    // another placement or a second parent, stops here, so it counts on the line of the root that
    // reached it first.
    if (!evaluated_.insert(Key(&f - features_.data(), n)).second) return;
    // A retired feature gets its one notice and no rules, and as Record is not reached it does not
    // appear on the eligibility line.
    if (f.feature->status == Status::kRetired) {
      say_.Retired(*f.feature, item);
      return;
    }
    ItemResult result{f, item, prefix, {}, {}, {}};
    for (size_t r = 0; r < f.rules.size(); ++r)
      for (size_t e = 0; e < f.rules[r].entries.size(); ++e) Scope(result, r, e, item, 0, nullptr);
    // Room goes on counting after it stops allowing findings, so 57 faults of one entry give 20
    // findings and one that counts the other 37. The low byte of the key is the entry index, or
    // 0xFE for value rules, which CheckValue counts per rule.
    for (const auto& [key, said] : result.said)
      if (said.count > kMaxEach) say_.More(*f.feature, said.path, said.count - kMaxEach, (key & 0xFF) == 0xFE, item);
    if (!result.recommended.empty()) say_.Recommended(*f.feature, item, result.recommended);
    // Recorded even when nothing is blocked, as an empty list of paths is what shows that the item
    // qualifies.
    Record(root, *f.feature, prefix, result.blocked);
  }

  void Record(uint32_t root, const Feature& f, std::string_view prefix, const std::vector<std::string>& blocked) {
    // The size of lines_ before the push is the index the new line will have, so a root seen for
    // the first time is mapped and appended together.
    auto [it, added] = line_of_.try_emplace(root, lines_.size());
    if (added) lines_.push_back({root, {}});
    auto& features = lines_[it->second].features;
    // Several items under one root, or several table rows of one name, share an entry, and their
    // blocked paths are merged without repeats.
    auto at = std::find_if(features.begin(), features.end(), [&](const auto& p) { return p.first == f.name; });
    if (at == features.end()) at = features.insert(features.end(), {f.name, {}});
    for (const std::string& path : blocked) {
      // With prefix "itemListElement.item" the path "name" becomes "itemListElement.item.name";
      // for an item that is the root itself it stays "name".
      std::string full = prefix.empty() || prefix == "…" ? path : fmt::format("{}.{}", prefix, path);
      if (std::find(at->second.begin(), at->second.end(), full) == at->second.end()) at->second.push_back(full);
    }
  }

  // Walks an entry's scope from `node` (at `step`), then checks each node it reaches.
  void Scope(ItemResult& result, size_t r, size_t e, const Node& node, size_t step, const Found* via) {
    const CompiledRule& rule = result.feature.rules[r];
    const Entry& entry = rule.entries[e];
    if (step == entry.scope.size()) {
      // Keeps the statement that led to the node; the triggering item itself, reached with no
      // step, stands at its own first statement.
      Found self{&node, via ? via->statement : node.first, false};
      CheckAt(result, r, e, self, false);
      return;
    }
    const bool last_step = step + 1 == entry.scope.size();
    StatementIndex last = LastSibling(rule, node, entry.scope[step], last_step);
    walker_.ForEach(node, entry.scope[step], [&](const Found& v) {
      // The last item is spared here because the choice needs its siblings, which CheckAt does not
      // see.
      if (last_step && rule.when.op == Condition::Op::kNotLast && v.statement == last) return true;
      // Text at the last step stands where an item should be and is checked as such; text at an
      // earlier step ends that branch without a finding.
      if (v.node) Scope(result, r, e, *v.node, step + 1, &v);
      else if (v.literal && last_step) CheckAt(result, r, e, v, true);
      return true;
    });
  }

  // The value of `property` on `node` with the highest position (an item without one stands
  // at its place in the document), for rules that spare the last item of a list.
  StatementIndex LastSibling(const CompiledRule& rule, const Node& node, std::string_view property, bool last_step) {
    if (!last_step || rule.when.op != Condition::Op::kNotLast) return 0xFFFFFFFF;
    StatementIndex last = 0xFFFFFFFF;
    double best = -1e300;
    double index = 0;
    walker_.ForEach(node, property, [&](const Found& v) {
      // Counting from 1 gives the default position: after items at 1 and 2, a third without a
      // position stands at 3 and is the last.
      double position = ++index;
      if (v.node)
        walker_.ForEach(*v.node, "position", [&](const Found& p) {
          if (auto x = ParseNumber(walker_.Text(p))) position = *x;
          return false;
        });
      // On equal positions the later value wins.
      if (position >= best) {
        best = position;
        last = v.statement;
      }
      return true;
    });
    return last;
  }

  void CheckAt(ItemResult& result, size_t r, size_t e, const Found& at, bool literal);
  void CheckValues(ItemResult& result, const CompiledRule& rule, const Entry& entry, const Node& node);
  void CheckValue(ItemResult& result, const CompiledRule& rule, const std::string& path, const Found& v,
                  const Node& holder);
  void CheckPositions(ItemResult& result, const CompiledRule& rule, const std::string& path, const Node& list);
  // Whether the vocabulary checks already report `text` as a value of `property` (it fails the
  // lexical test of a data type of the range, or names no member of its enumeration), so
  // that a fault is said once.
  bool VocabularyReports(std::string_view property, Form form, std::string_view text) const;
  // The number `property` of `node` gives, else `otherwise`.
  double Bound(const Node& node, std::string_view property, double otherwise) const {
    double out = otherwise;
    walker_.ForEach(node, property, [&](const Found& v) {
      // Only the first value is read; when it is no number, the default applies.
      out = ParseNumber(walker_.Text(v)).value_or(otherwise);
      return false;
    });
    return out;
  }
  // True the first time a finding is made for this rule's entry at this node.
  bool First(const ItemResult& result, size_t r, size_t e, size_t place) {
    const uint64_t feature = static_cast<uint64_t>(&result.feature - features_.data());
    // The key packs the feature from bit 48, the rule in 8 bits, the entry in 8 bits and the place
    // in 32. Rule and entry indices must stay below 256, and entries below 0xFE, as CheckValue and
    // CheckPositions use 0xFE and 0xFF in the entry's stead.
    return reported_.insert(feature << 48 | uint64_t{r & 0xFF} << 40 | uint64_t{e & 0xFF} << 32 | (place & 0xFFFFFFFF))
        .second;
  }

  // Whether one more finding of this rule's entry may be made for the item: past kMaxEach,
  // the item gets one finding that counts the rest (a list of a million crumbs, each without
  // a name, is said twenty times and counted once).
  static constexpr size_t kMaxEach = 20;
  bool Room(ItemResult& result, size_t r, size_t e, std::string_view path) {
    ItemResult::Said& said = result.said[r << 8 | (e & 0xFF)];
    if (said.path.empty()) said.path = std::string(path);
    return ++said.count <= kMaxEach;
  }

  uint64_t Key(size_t a, size_t b) const { return uint64_t{static_cast<uint32_t>(a)} << 32 | static_cast<uint32_t>(b); }

  Walker walker_;
  Items items_;
  // Not changed after construction: the index of a feature is found by subtracting data() from its
  // address, and the keys of both sets rest on it.
  std::vector<CompiledFeature> features_;
  Say say_;
  std::unordered_set<uint64_t> evaluated_;
  std::unordered_set<uint64_t> reported_;
  std::unordered_map<uint32_t, size_t> line_of_;
  std::vector<Eligibility> lines_;
};

void Checker::CheckAt(ItemResult& result, size_t r, size_t e, const Found& at, bool literal) {
  const CompiledRule& rule = result.feature.rules[r];
  const Entry& entry = rule.entries[e];
  // A kNotLast condition was settled in Scope, so here it is not tested on the node.
  if (rule.when.op != Condition::Op::kNotLast && !walker_.Holds(rule.when, at)) return;
  const Feature& f = *result.feature.feature;
  const size_t place = literal ? at.statement : walker_.nodes().IndexOf(*at.node);
  switch (rule.rule->check) {
    case Check::kRequired:
    case Check::kRecommended: {
      // One alternative with a value is enough. Text in place of the item can hold no properties,
      // so every required or recommended path is missing there.
      const bool present = !literal && std::any_of(entry.suffixes.begin(), entry.suffixes.end(), [&](const Path& p) {
        return walker_.Reaches(*at.node, p);
      });
      if (present) return;
      std::vector<std::string>& list =
          rule.rule->check == Check::kRequired ? result.blocked : result.recommended;
      if (std::find(list.begin(), list.end(), entry.text) == list.end()) list.push_back(entry.text);
      // The path blocks each item that reaches the node, but the finding is made once per node.
      // First must come before Room, so that repeats do not use up the item's twenty.
      if (rule.rule->check == Check::kRequired && First(result, r, e, place) && Room(result, r, e, entry.text))
        say_.Missing(f, *rule.rule, entry, at, literal);
      return;
    }
    case Check::kAtLeast: {
      if (literal) return;  // text in place of the item is the required rules' to say
      // For a single path the suffix is its last step alone, so "a.b" counts the b values on each
      // a. Only the first alternative is counted.
      const size_t found = walker_.Count(*at.node, entry.suffixes.front().front(), rule.rule->min);
      if (found >= rule.rule->min) return;
      if (rule.rule->blocks && std::find(result.blocked.begin(), result.blocked.end(), entry.text) ==
                                   result.blocked.end())
        result.blocked.push_back(entry.text);
      if (First(result, r, e, place) && Room(result, r, e, entry.text)) say_.TooFew(f, *rule.rule, entry, *at.node, found);
      return;
    }
    case Check::kValue:
      if (!literal) CheckValues(result, rule, entry, *at.node);
      return;
  }
}

// Each value at the end of the entry's paths from `node`, with the node that holds it.
void Checker::CheckValues(ItemResult& result, const CompiledRule& rule, const Entry& entry, const Node& node) {
  for (size_t a = 0; a < entry.suffixes.size(); ++a) {
    const Path& suffix = entry.suffixes[a];
    // Walks all but the last step of the suffix, one level of nodes at a time. A suffix is longer
    // than one step only where alternatives part early: for
    // "offers.price|offers.priceSpecification.price" the second goes through priceSpecification
    // first.
    std::vector<const Node*> level{&node}, next;
    for (size_t s = 0; s + 1 < suffix.size(); ++s) {
      next.clear();
      for (const Node* at : level)
        walker_.ForEach(*at, suffix[s], [&](const Found& v) {
          if (v.node) next.push_back(v.node);
          return true;
        });
      level.swap(next);
    }
    for (const Node* holder : level) {
      // Positions are judged together as one list, so the holder is passed on instead of each
      // value.
      if (rule.rule->form == Form::kPositions) {
        CheckPositions(result, rule, entry.full[a], *holder);
        continue;
      }
      walker_.ForEach(*holder, suffix.back(), [&](const Found& v) {
        if (!v.node) CheckValue(result, rule, entry.full[a], v, *holder);
        return true;
      });
    }
  }
}

void Checker::CheckValue(ItemResult& result, const CompiledRule& rule, const std::string& path, const Found& v,
                         const Node& holder) {
  const Rule& r = *rule.rule;
  // For a path without a dot rfind gives npos, and npos + 1 is 0, so the whole path is taken.
  const std::string_view property = std::string_view(path).substr(path.rfind('.') + 1);
  const std::string_view text = walker_.Text(v);
  std::string expected;
  if (r.form == Form::kRating) {
    const std::optional<double> value = ParseNumber(text);
    if (!value) return;  // a fraction ("6 / 10") or a percentage carries its own scale
    // Both bounds are read from the node that holds the rating: 8 fails against the default 1 to 5
    // but passes when bestRating is 10. The ends of the range are allowed.
    const double best = Bound(holder, "bestRating", 5), worst = Bound(holder, "worstRating", 1);
    if (*value >= worst && *value <= best) return;
    expected = fmt::format("a rating from {} to {} (worstRating to bestRating, 1 and 5 unless given)", worst, best);
  } else {
    // An IRI is tested only against a list of allowed names; the other forms describe written
    // text.
    if (!v.literal && r.form != Form::kOneOf) return;
    if (HasForm(text, r, property) || VocabularyReports(property, r.form, text)) return;
    expected = Expected(r, property);
  }
  if (r.blocks && std::find(result.blocked.begin(), result.blocked.end(), path) == result.blocked.end())
    result.blocked.push_back(path);
  const uint64_t feature = static_cast<uint64_t>(&result.feature - features_.data()) & 0x7F;
  // Bit 63 keeps these keys apart from those of First. The key holds the statement and the form
  // but not the rule, so two rules of a feature asking the same form of one value give one
  // finding.
  if (reported_.insert(uint64_t{1} << 63 | feature << 48 | uint64_t{v.statement} << 8 | static_cast<uint8_t>(r.form))
          .second &&
      Room(result, static_cast<size_t>(&rule - result.feature.rules.data()), 0xFE, path))
    say_.Invalid(*result.feature.feature, r, path, Quote(text), expected, v.statement);
}

void Checker::CheckPositions(ItemResult& result, const CompiledRule& rule, const std::string& path,
                             const Node& list) {
  std::vector<std::pair<uint64_t, StatementIndex>> positions;
  bool whole = true;
  walker_.ForEach(list, std::string_view(path).substr(path.rfind('.') + 1), [&](const Found& item) {
    if (!item.node) return true;
    walker_.ForEach(*item.node, "position", [&](const Found& p) {
      const std::string_view text = walker_.Text(p);
      uint64_t n = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      // The whole text must be digits: "1.0", "-1" or an empty text sets the flag, and the list is
      // then not judged. Items without a position are left out of the sequence.
      if (ec != std::errc() || end != text.data() + text.size()) whole = false;
      else positions.emplace_back(n, p.statement);
      return false;
    });
    return true;
  });
  if (!whole || positions.empty()) return;  // a position that is no whole number is the integer rule's
  // Sorted, entry i must hold i + 1. For 1, 2, 2, 4 the first mismatch is index 2, and the finding
  // goes to the later of the two repeats, since equal numbers are ordered by statement.
  std::sort(positions.begin(), positions.end());
  size_t wrong = 0;
  while (wrong < positions.size() && positions[wrong].first == wrong + 1) ++wrong;
  if (wrong == positions.size()) return;
  std::string found;
  for (size_t i = 0; i < positions.size() && i < 10; ++i) found += fmt::format("{}{}", i ? ", " : "", positions[i].first);
  if (positions.size() > 10) found += ", ...";
  const std::string at = path + ".position";
  if (rule.rule->blocks && std::find(result.blocked.begin(), result.blocked.end(), at) == result.blocked.end())
    result.blocked.push_back(at);
  // One finding per rule and list, whatever the number of wrong positions, so Room is not needed.
  if (!First(result, static_cast<size_t>(&rule - result.feature.rules.data()), 0xFF, walker_.nodes().IndexOf(list)))
    return;
  say_.Invalid(*result.feature.feature, *rule.rule, at, found, Expected(*rule.rule, {}), positions[wrong].second);
}

bool Checker::VocabularyReports(std::string_view property, Form form, std::string_view text) const {
  const Vocabulary& v = walker_.vocabulary();
  const Property* p = v.FindProperty(property);
  if (!p) return false;
  // A range that takes any text (Text and its kin) takes this value too.
  if (std::any_of(p->ranges.begin(), p->ranges.end(),
                  [&](TypeId t) { return v.type(t).datatype && !CheckedDatatype(v.type(t)); }))
    return false;
  // An enumeration has no lexical form to test, so membership decides, and only if some type of
  // the range is an enumeration.
  if (form == Form::kOneOf) {
    // A word that names no member of the range's enumeration.
    return !v.FindMember(text) &&
           std::any_of(p->ranges.begin(), p->ranges.end(), [&](TypeId t) { return v.type(t).enumeration; });
  }
  // The zone is this rule's own demand: a date-time without one still passes as kDate, so it is
  // not taken as reported and CheckValue speaks.
  if (HasForm(text, Rule{.form = form == Form::kZonedDateTime ? Form::kDate : form}, property)) return false;
  return std::any_of(p->ranges.begin(), p->ranges.end(), [&](TypeId t) {
    // The range must name a type that tests this form. With a range of Number, 1.5 is valid to the
    // vocabulary, so an integer rule has to report it itself.
    const std::string_view name = v.type(t).name;
    switch (form) {
      case Form::kDate:
      case Form::kZonedDateTime: return name == "Date" || name == "DateTime";
      case Form::kDuration: return name == "Duration";
      case Form::kInteger: return name == "Integer";
      case Form::kNumber: return name == "Number" || name == "Integer" || name == "Float";
      default: return false;
    }
  });
}

}  // namespace

// Accepts "service/google-seo-hints", "google-seo-hints" and "google" alike, by exact,
// case-sensitive match; null for any other name. The prefix is cut from table names by length, so
// each must begin with "service/".
const Service* FindService(std::string_view name) {
  if (name.starts_with("service/")) name.remove_prefix(8);
  for (const Service* s : {&Google(), &Yandex()}) {
    std::string_view full = s->name.substr(8);               // "google-seo-hints"
    std::string_view bare = full.substr(0, full.find('-'));  // "google"
    if (name == full || name == bare) return s;
  }
  return nullptr;
}

void CheckFeatures(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary, const Service& service,
                   rdf::FindingList& out) {
  // The checker lives for this call only, so nothing counted or marked as reported carries over to
  // the next document. The service must outlive it, as the compiled features point into its table.
  Checker(nodes, types, vocabulary, service, out).Run();
}

}  // namespace kelvane::vocab::features
