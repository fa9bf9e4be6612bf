/*
 * Parses tab-separated term records into tables of types, properties and members, and answers
 * name, subtype and spelling queries on them. Parsing has three steps in a fixed order: AddRecord
 * fills the tables and notes the type names each record refers to, Resolve turns those names into
 * ids, and FindAncestors follows the ids upwards so that IsA can search a sorted list. A record
 * may therefore refer to a type defined further down. Names are views into text the object owns,
 * and the first error ends the parse.
 */
#include "vocab/vocabulary.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/strings.h"
#include "vocab/schema_org_data.h"

namespace kelvane::vocab {

namespace {

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Runs one step past the end so that the last field is emitted too: "a,,b" gives "a", "" and
  // "b", and empty input gives one empty field, so the result always has a first element.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::vector<std::string_view> List(std::string_view field) {
  // Without this, Split would hand back "-" or an empty string as a name to be looked up.
  if (field == "-" || field.empty()) return {};
  return Split(field, ',');
}

}  // namespace

size_t BoundedEditDistance(std::string_view a, std::string_view b, size_t limit) {
  if (a.size() > b.size()) std::swap(a, b);
  // Each edit changes the length by at most one, so lengths 4 and 7 need at least 3 edits and with
  // a limit of 2 the answer is 3 without any table.
  if (b.size() - a.size() > limit) return limit + 1;
  // Two rows of the classic table; names are short, so this stays cheap.
  std::vector<size_t> prev(a.size() + 1), cur(a.size() + 1);
  for (size_t i = 0; i <= a.size(); ++i) prev[i] = i;
  for (size_t j = 1; j <= b.size(); ++j) {
    cur[0] = j;
    size_t row_min = cur[0];
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[i] = std::min({prev[i] + 1, cur[i - 1] + 1, prev[i - 1] + cost});
      row_min = std::min(row_min, cur[i]);
    }
    // The smallest value of a row never drops in later rows, so once it passes the limit the final
    // distance must pass it as well.
    if (row_min > limit) return limit + 1;
    std::swap(prev, cur);
  }
  // After the swap `prev` holds the last row. "Evnt" against "Event" with limit 2 ends in 1, for
  // the one missing letter.
  return std::min(prev[a.size()], limit + 1);
}

// The names each record refers to, resolved in a second pass, once every type is known.
struct Vocabulary::Refs {
  struct Names {
    size_t line;
    std::vector<std::string_view> names;
  };
  // Each list runs parallel to its table: entry i belongs to type, property or member i. AddRecord
  // must push to both or Resolve would link the wrong records.
  std::vector<Names> type_supers, prop_domains, prop_ranges, member_enums;
};

Result<> Vocabulary::AddRecord(std::string_view line, size_t line_no, Refs& refs) {
  std::vector<std::string_view> f = Split(line, '\t');
  auto bad = [&](std::string_view why) { return Fail(fmt::format("vocabulary: line {}: {}", line_no, why)); };
  // The field count must match exactly; a record with a field too many or too few falls through to
  // the error at the end.
  if (f[0] == "T" && f.size() == 5) {
    if (type_index_.contains(f[1])) return bad("duplicate type " + Quote(f[1]));
    Type t;
    t.name = f[1];
    t.datatype = f[2].find('d') != std::string_view::npos;
    t.enumeration = f[2].find('e') != std::string_view::npos;
    t.pending = f[2].find('p') != std::string_view::npos;
    t.superseded_by = List(f[4]);
    // The id is the table size before the push, which is the position the type is about to take.
    type_index_.emplace(t.name, static_cast<uint32_t>(types_.size()));
    refs.type_supers.push_back({line_no, List(f[3])});
    types_.push_back(std::move(t));
  } else if (f[0] == "P" && f.size() == 6) {
    if (property_index_.contains(f[1])) return bad("duplicate property " + Quote(f[1]));
    Property p;
    p.name = f[1];
    p.pending = f[2].find('p') != std::string_view::npos;
    p.superseded_by = List(f[5]);
    property_index_.emplace(p.name, static_cast<uint32_t>(properties_.size()));
    refs.prop_domains.push_back({line_no, List(f[3])});
    refs.prop_ranges.push_back({line_no, List(f[4])});
    properties_.push_back(std::move(p));
  } else if (f[0] == "M" && f.size() == 3) {
    if (member_index_.contains(f[1])) return bad("duplicate member " + Quote(f[1]));
    member_index_.emplace(f[1], static_cast<uint32_t>(members_.size()));
    refs.member_enums.push_back({line_no, List(f[2])});
    members_.push_back(Member{f[1], {}});
  } else {
    return bad("not a type, property or member record");
  }
  return {};
}

Result<> Vocabulary::Resolve(const Refs& refs) {
  // Stops at the first name that is no type and reports the line of the record that used it.
  auto resolve = [&](const Refs::Names& names, std::vector<TypeId>& out) -> Result<> {
    for (std::string_view name : names.names) {
      auto it = type_index_.find(name);
      if (it == type_index_.end())
        return Fail(fmt::format("vocabulary: line {}: unknown type {}", names.line, Quote(name)));
      out.push_back(it->second);
    }
    return {};
  };
  for (size_t i = 0; i < types_.size(); ++i)
    if (auto r = resolve(refs.type_supers[i], types_[i].supers); !r) return r;
  for (size_t i = 0; i < properties_.size(); ++i) {
    if (auto r = resolve(refs.prop_domains[i], properties_[i].domains); !r) return r;
    if (auto r = resolve(refs.prop_ranges[i], properties_[i].ranges); !r) return r;
  }
  for (size_t i = 0; i < members_.size(); ++i)
    if (auto r = resolve(refs.member_enums[i], members_[i].enumerations); !r) return r;
  return {};
}

// `seen` holds the id of the last walk that reached each type, so it needs no clearing between
// walks; UINT32_MAX marks a type not yet reached.
void Vocabulary::FindAncestors() {
  // A walk up from each type; a cycle in the data only stops the walk.
  std::vector<uint32_t> seen(types_.size(), UINT32_MAX);
  for (TypeId id = 0; id < types_.size(); ++id) {
    std::vector<TypeId> stack{id};
    std::vector<TypeId>& anc = types_[id].ancestors;
    while (!stack.empty()) {
      TypeId cur = stack.back();
      stack.pop_back();
      // Also keeps a supertype reached by two paths from being listed twice.
      if (seen[cur] == id) continue;
      seen[cur] = id;
      anc.push_back(cur);
      for (TypeId s : types_[cur].supers) stack.push_back(s);
    }
    // IsA uses a binary search, which needs this order.
    std::sort(anc.begin(), anc.end());
  }
}

Result<Vocabulary> Vocabulary::Parse(std::string_view data) {
  Vocabulary v;
  // The copy lives on the heap, so the names viewing it stay valid when the vocabulary is moved
  // and after the caller's `data` is gone. The split below must therefore run on this copy.
  v.text_ = std::make_unique<std::string>(data);
  Refs refs;
  size_t line_no = 0;
  for (std::string_view line : Split(*v.text_, '\n')) {
    // Counted before blank and comment lines are skipped, so error messages give the real line of
    // the data.
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto r = v.AddRecord(line, line_no, refs); !r) return std::unexpected(r.error());
  }
  if (auto r = v.Resolve(refs); !r) return std::unexpected(r.error());
  v.FindAncestors();
  return v;
}

const Vocabulary& Vocabulary::SchemaOrg() {
  static const Vocabulary vocabulary = [] {
    auto parsed = Parse(SchemaOrgData());
    if (!parsed) {
      // The data is generated and checked at build time; failing here is a build fault.
      std::fprintf(stderr, "built-in schema.org vocabulary: %s\n", parsed.error().message().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return vocabulary;
}

const Type* Vocabulary::FindType(std::string_view name) const {
  auto it = type_index_.find(name);
  return it == type_index_.end() ? nullptr : &types_[it->second];
}

const Property* Vocabulary::FindProperty(std::string_view name) const {
  auto it = property_index_.find(name);
  return it == property_index_.end() ? nullptr : &properties_[it->second];
}

const Member* Vocabulary::FindMember(std::string_view name) const {
  auto it = member_index_.find(name);
  return it == member_index_.end() ? nullptr : &members_[it->second];
}

bool Vocabulary::IsA(TypeId t, TypeId ancestor) const {
  const auto& anc = types_[t].ancestors;
  return std::binary_search(anc.begin(), anc.end(), ancestor);
}

std::string_view Vocabulary::Suggest(std::string_view name, TermKind kind) const {
  constexpr size_t kMaxEdits = 2;
  std::string_view best;
  size_t best_distance = kMaxEdits + 1;
  auto consider = [&](std::string_view candidate) {
    // The limit shrinks with the best distance so far. After a hit at 1, a candidate 2 edits away
    // returns 2 and loses, while another at 1 is still measured exactly and can win the tie by
    // name.
    size_t d = BoundedEditDistance(name, candidate, std::min(best_distance, kMaxEdits));
    // Ties go to the alphabetically first name, so the suggestion never depends on order.
    if (d < best_distance || (d == best_distance && d <= kMaxEdits && candidate < best)) {
      best = candidate;
      best_distance = d;
    }
  };
  switch (kind) {
    case TermKind::kType:
      for (const Type& t : types_) consider(t.name);
      break;
    case TermKind::kProperty:
      for (const Property& p : properties_) consider(p.name);
      break;
    case TermKind::kMember:
      for (const Member& m : members_) consider(m.name);
      break;
  }
  // The starting distance of 3 is left in place when nothing came within two edits.
  return best_distance <= kMaxEdits ? best : std::string_view();
}

}  // namespace kelvane::vocab
