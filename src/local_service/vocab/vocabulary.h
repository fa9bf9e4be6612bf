// A vocabulary as data: types with their supertypes, properties with domains, ranges and
// supersession, enumerations with their members, data types and pending terms.
//
// The data is one record per line, fields separated by tabs, lists by commas, "-" for none:
//   T <Type> <flags> <supertypes> <superseded by>
//   P <property> <flags> <domains> <ranges> <superseded by>
//   M <Member> <enumerations>
// Type flags: d = data type, e = enumeration, p = pending; property flags: p = pending.
// Lines starting with "#" are comments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"

namespace kelvane::vocab {

inline constexpr std::string_view kSchemaOrgBase = "https://schema.org/";

using TypeId = uint32_t;

struct Type {
  std::string_view name;
  std::vector<TypeId> supers;
  std::vector<TypeId> ancestors;  // the type itself and every supertype, transitively
  std::vector<std::string_view> superseded_by;
  bool datatype = false;
  bool enumeration = false;
  bool pending = false;
};

struct Property {
  std::string_view name;
  std::vector<TypeId> domains;
  std::vector<TypeId> ranges;
  std::vector<std::string_view> superseded_by;
  bool pending = false;
};

struct Member {
  std::string_view name;
  std::vector<TypeId> enumerations;
};

enum class TermKind { kType, kProperty, kMember };

class Vocabulary {
 public:
  // Reads the line form above; every name a record refers to must be a type of the data.
  static Result<Vocabulary> Parse(std::string_view data);
  // schema.org, parsed from the compiled-in data on first use (thread-safe).
  static const Vocabulary& SchemaOrg();

  const Type* FindType(std::string_view name) const;
  const Property* FindProperty(std::string_view name) const;
  const Member* FindMember(std::string_view name) const;
  const Type& type(TypeId id) const { return types_[id]; }
  TypeId IdOf(const Type& t) const { return static_cast<TypeId>(&t - types_.data()); }
  // True when `t` is `ancestor` or one of its subtypes.
  bool IsA(TypeId t, TypeId ancestor) const;
  // The nearest known term of `kind` one or two edits away from `name`, or empty.
  std::string_view Suggest(std::string_view name, TermKind kind) const;

  size_t type_count() const { return types_.size(); }
  size_t property_count() const { return properties_.size(); }
  size_t member_count() const { return members_.size(); }

 private:
  struct Refs;
  // One record line; its references to types are kept in `refs` for Resolve().
  Result<> AddRecord(std::string_view line, size_t line_no, Refs& refs);
  Result<> Resolve(const Refs& refs);
  // Fills each type's `ancestors`.
  void FindAncestors();

  std::unique_ptr<std::string> text_;  // owns the bytes every name views (stable across moves)
  std::vector<Type> types_;
  std::vector<Property> properties_;
  std::vector<Member> members_;
  std::unordered_map<std::string_view, uint32_t> type_index_, property_index_, member_index_;
};

// Levenshtein distance between `a` and `b`, or `limit + 1` once it exceeds `limit`.
size_t BoundedEditDistance(std::string_view a, std::string_view b, size_t limit);

}  // namespace kelvane::vocab
