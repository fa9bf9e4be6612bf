/*
 * Turns the tables' texts into paths, type tests and conditions, and evaluates them on a
 * document's nodes. Walker's path walks are built on ForEach, which takes one property step, while
 * its type checks start from TypesOf. Parsed paths and values are string views, so the text they
 * came from must outlive them.
 */
#include "vocab/features/paths.h"

#include <algorithm>

#include "core/strings.h"

namespace kelvane::vocab::features {

namespace {

// Unknown names are dropped; if none is left, a typed condition finds no match before negation.
std::vector<TypeId> TypeIds(std::string_view names, const Vocabulary& v) {
  std::vector<TypeId> out;
  for (std::string_view name : SplitList(names, '|'))
    if (const Type* t = v.FindType(name)) out.push_back(v.IdOf(*t));
  return out;
}

}  // namespace

Path SplitPath(std::string_view text) { return SplitList(text, '.'); }

// `to` is exclusive and may lie past the end: a.b.c from 1 to 2 gives "b".
std::string JoinPath(const Path& path, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < path.size() && i < to; ++i) {
    if (!out.empty()) out += '.';
    out += path[i];
  }
  return out;
}

// PropertyName indexes name_of_ by term id without a bounds check, so each term gets its slot here
// and the dataset must not gain terms while the walker is in use.
Walker::Walker(const Nodes& nodes, const NodeTypes& types, const Vocabulary& vocabulary)
    : nodes_(nodes), types_(types), vocabulary_(vocabulary), name_of_(nodes.dataset().terms().size(), kUnknown) {}

bool Walker::Reaches(const Node& node, const Path& path, size_t from) const {
  if (from >= path.size()) return true;
  bool found = false;
  // Tries each value in turn: for a.b, if the first a has no b, the walk goes on to the second a.
  // Returning !found ends it at the first success.
  ForEach(node, path[from], [&](const Found& v) {
    if (from + 1 == path.size()) found = true;
    else if (v.node) found = Reaches(*v.node, path, from + 1);
    return !found;
  });
  return found;
}

size_t Walker::Count(const Node& node, std::string_view property, size_t limit) const {
  size_t n = 0;
  // With limit 2 the second value returns false and stops the walk, so five values still count as
  // 2.
  ForEach(node, property, [&](const Found&) { return ++n < limit; });
  return n;
}

bool Walker::Has(const Node& node, const TypeTest::Need& need) const {
  const std::vector<TypeId>& have = TypesOf(node);
  return std::any_of(have.begin(), have.end(),
                     [&](TypeId t) { return t == need.type || (need.subtypes && vocabulary_.IsA(t, need.type)); });
}

bool Walker::Matches(const Node& node, const TypeTest& test) const {
  if (TypesOf(node).empty()) return false;
  const auto has = [&](const TypeTest::Need& need) { return Has(node, need); };
  // all_of[a] and none_of[a] describe the same alternative, so both lists must have equal length.
  for (size_t a = 0; a < test.all_of.size(); ++a)
    if (std::all_of(test.all_of[a].begin(), test.all_of[a].end(), has) &&
        std::none_of(test.none_of[a].begin(), test.none_of[a].end(), has))
      return true;
  return false;
}

bool Walker::HasExactType(const Node& node, const std::vector<TypeId>& types) const {
  const std::vector<TypeId>& have = TypesOf(node);
  return std::any_of(types.begin(), types.end(),
                     [&](TypeId t) { return std::find(have.begin(), have.end(), t) != have.end(); });
}

std::string_view Walker::Text(const Found& v) const {
  const rdf::Dataset& d = nodes_.dataset();
  std::string_view text = d.term(d.ids(v.statement).o).value;
  std::string_view name = SchemaOrgName(text);
  return name.empty() ? text : name;
}

std::string_view Walker::TypeName(const Node& node) const {
  const std::vector<TypeId>& have = TypesOf(node);
  return have.empty() ? std::string_view("item") : vocabulary_.type(have.front()).name;
}

bool Walker::Holds(const Condition& c, const Found& v) const {
  bool holds = false;
  switch (c.op) {
    case Condition::Op::kNone:
    // Returns before negation is applied; a single value cannot show whether it is the last.
    case Condition::Op::kNotLast: return true;
    case Condition::Op::kTyped:
      // "@Offer" tests the value itself, while "offers@Offer" falls through and tests what the
      // path reaches.
      if (c.path.empty()) {
        holds = v.node && HasExactType(*v.node, c.types);
        break;
      }
      [[fallthrough]];
    case Condition::Op::kExists:
    case Condition::Op::kEquals: {
      // A literal or reference leaves holds false, so only a negated condition accepts it.
      if (!v.node) break;
      // The values at the end of the path, each tested.
      std::vector<Found> level{v}, next;
      // Keeps every value of each step, not just the first, because any one at the end may satisfy
      // the test.
      for (std::string_view step : c.path) {
        next.clear();
        for (const Found& at : level)
          if (at.node) ForEach(*at.node, step, [&](const Found& x) {
              next.push_back(x);
              return true;
            });
        level.swap(next);
      }
      holds = std::any_of(level.begin(), level.end(), [&](const Found& x) {
        if (c.op == Condition::Op::kExists) return true;
        if (c.op == Condition::Op::kTyped) return x.node && HasExactType(*x.node, c.types);
        return std::find(c.values.begin(), c.values.end(), Text(x)) != c.values.end();
      });
      break;
    }
  }
  // "!a=x" therefore holds when no value of a is x, including when a is absent.
  return holds != c.negate;
}

// With known types, "Product+&!Vehicle Offer" gives two alternatives: Product or a subtype but not
// exactly Vehicle, or exactly Offer.
TypeTest ParseTypes(std::string_view text, const Vocabulary& v) {
  TypeTest out;
  for (std::string_view alternative : SplitList(text, ' ')) {
    std::vector<TypeTest::Need> all;
    std::vector<TypeTest::Need> none;
    bool known = true;
    for (std::string_view part : SplitList(alternative, '&')) {
      const bool negate = part.starts_with('!');
      if (negate) part.remove_prefix(1);
      const bool subtypes = part.ends_with('+');
      if (subtypes) part.remove_suffix(1);
      const Type* t = v.FindType(part);
      // An unknown required type rules out the whole alternative; an unknown excluded one is
      // ignored.
      if (!t) known = known && negate;
      else if (negate) none.push_back({v.IdOf(*t), subtypes});
      else all.push_back({v.IdOf(*t), subtypes});
    }
    // An alternative with only exclusions is dropped too, since an empty all_of entry would let
    // std::all_of pass for any typed node.
    if (!known || all.empty()) continue;
    out.all_of.push_back(std::move(all));
    out.none_of.push_back(std::move(none));
  }
  return out;
}

Condition ParseCondition(std::string_view text, const Vocabulary& v) {
  Condition c;
  if (text.empty()) return c;
  // Must come before the '!' is stripped, or this would parse as a negated test for a property
  // named last.
  if (text == "!last") {
    c.op = Condition::Op::kNotLast;
    return c;
  }
  c.negate = text.starts_with('!');
  if (c.negate) text.remove_prefix(1);
  // '@' is looked for before '=', so a text with both is a typed condition. "!a.b=x|y" gets
  // negate, path a.b and values x and y.
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    c.op = Condition::Op::kTyped;
    c.path = SplitPath(text.substr(0, at));
    c.types = TypeIds(text.substr(at + 1), v);
  } else if (size_t eq = text.find('='); eq != std::string_view::npos) {
    c.op = Condition::Op::kEquals;
    c.path = SplitPath(text.substr(0, eq));
    c.values = SplitList(text.substr(eq + 1), '|');
  } else {
    c.op = Condition::Op::kExists;
    c.path = SplitPath(text);
  }
  return c;
}

}  // namespace kelvane::vocab::features
